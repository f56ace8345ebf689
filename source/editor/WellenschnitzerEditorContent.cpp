#include "editor/WellenschnitzerEditor.h"

#include "BinaryData.h"
#include "style/Palette.h"
#include "style/ZelvoFont.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// The display's corner radius: the glow is left out only where its rounded rectangle surely covers it.
constexpr int displayCorner = 12;

juce::Font captionFont() { return zelvo::font (11.5f, zelvo::bold).withExtraKerningFactor (0.3f); }
} // namespace

WellenschnitzerEditor::Content::Content()
{
    // 7.0.5 has no Drawable::createFromSVGString; it parses the text into an element and builds the
    // drawable from that, which is what we do here.
    const auto text = juce::String::fromUTF8 (BinaryData::zelvobadge_svg, BinaryData::zelvobadge_svgSize);

    if (auto svg = juce::parseXML (text))
        badge = juce::Drawable::createFromSVG (*svg);
}

/** Stands in for a kept child's painting: nothing while the picture holds it, the child's own paint
    otherwise. Any repaint of the child or of anything inside it reaches this first. */
class WellenschnitzerEditor::Content::ChildHook : public juce::CachedComponentImage
{
public:
    ChildHook (Content& c, juce::Component& child)
        : content (c)
        , owner (child)
    {
    }

    void paint (juce::Graphics& g) override
    {
        if (!content.isHolding (owner))
            owner.paintEntireComponent (g, false);
    }

    bool invalidateAll() override
    {
        content.childChanged (owner);
        return true;
    }

    bool invalidate (const juce::Rectangle<int>&) override
    {
        content.childChanged (owner);
        return true;
    }

    void releaseResources() override {}

private:
    Content& content;
    juce::Component& owner;
};

void WellenschnitzerEditor::Content::paint (juce::Graphics& g)
{
    holdingChildren = false;

    if (!canCopyPixels (g))
    {
        paintLayers (g);
        return;
    }

    const auto inputs = getBackdropInputs();

    // Taken first: a child that asks to repaint while it is being painted is painted again next time.
    const auto changed = std::exchange (changedChildren, {});

    if (!hasKept || inputs != keptInputs || !repaintChangedChildren (changed))
        keepBackdrop (inputs);

    holdingChildren = true;

    // Undoing our own transform leaves the context's whole-pixel offset: the framework copies the
    // pixels as they are. Low quality makes it round that offset instead of ever resampling.
    const juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    const auto toPixels = getTransform().inverted();

    for (auto& piece : kept)
        g.drawImageTransformed (
            piece.image, juce::AffineTransform::translation (piece.origin.toFloat()).followedBy (toPixels));
}

void WellenschnitzerEditor::Content::paintOverChildren (juce::Graphics&) { holdingChildren = false; }

void WellenschnitzerEditor::Content::lookAndFeelChanged() { forgetKept(); }

void WellenschnitzerEditor::Content::forgetKept()
{
    kept.clear();
    keptWithoutAlpha = {};
    keptOpaque.clear();
    changedChildren.clear();
    hasKept = false;
}

void WellenschnitzerEditor::Content::paintBackdropOf (EqDisplay& d)
{
    display = &d;
    d.setBackdropPaintedByParent (true);
    forgetKept();
}

void WellenschnitzerEditor::Content::keepChildrenExcept (std::initializer_list<juce::Component*> live)
{
    for (auto* child : getChildren())
    {
        if (std::find (live.begin(), live.end(), child) != live.end())
            continue;

        auto* hook = new ChildHook (*this, *child);
        child->setCachedComponentImage (hook); // the child owns it
        hooks.emplace_back (child, hook);
    }

    forgetKept();
}

void WellenschnitzerEditor::Content::setKeepsBackdrop (bool keep)
{
    keepsBackdrop = keep;
    forgetKept();
}

bool WellenschnitzerEditor::Content::BackdropInputs::operator== (const BackdropInputs& other) const
{
    return children == other.children && bounds == other.bounds && transform == other.transform
           && bandPanel == other.bandPanel && knobPanel == other.knobPanel && outputPanel == other.outputPanel
           && displayArea == other.displayArea && dynamicsX == other.dynamicsX && bandLine == other.bandLine
           && accentColour == other.accentColour && displayBounds == other.displayBounds
           && display == other.display;
}

WellenschnitzerEditor::Content::BackdropInputs WellenschnitzerEditor::Content::getBackdropInputs() const
{
    BackdropInputs inputs;
    inputs.bounds = getBounds();
    inputs.transform = getTransform();
    inputs.bandPanel = bandPanel;
    inputs.knobPanel = knobPanel;
    inputs.outputPanel = outputPanel;
    inputs.displayArea = displayArea;
    inputs.dynamicsX = dynamicsX;
    inputs.bandLine = bandLine;
    inputs.accentColour = accentColour;

    if (display != nullptr && display->isVisible())
    {
        inputs.displayBounds = display->getBounds();
        inputs.display = display->getBackdropInputs();
    }

    // The kept children, in the order the framework paints them; one that has lost its hook (to a
    // test's repaint counter) is painted by the framework.
    std::vector<juce::Rectangle<int>> others;
    auto keepsAny = true;

    for (auto* child : getChildren())
    {
        const auto hook = std::find_if (hooks.begin(), hooks.end(),
                                        [child] (const auto& h) { return h.first.getComponent() == child; });
        const auto hooked = hook != hooks.end() && child->getCachedComponentImage() == hook->second;

        if (hooked)
            inputs.children.push_back ({ child, child->getBounds(), child->isVisible(), child->getAlpha() });
        else if (child->isVisible())
            others.push_back (pixelArea (*child));
    }

    // A kept child painted before one that is not, but above it, would come out beneath it.
    for (auto& c : inputs.children)
        for (auto& area : others)
            keepsAny = keepsAny && !(c.visible && pixelArea (*c.component).intersects (area));

    if (!keepsAny)
        inputs.children.clear();

    return inputs;
}

bool WellenschnitzerEditor::Content::isHolding (const juce::Component& child) const noexcept
{
    return holdingChildren
           && std::any_of (keptInputs.children.begin(), keptInputs.children.end(),
                           [&child] (const KeptChild& c) { return c.component == &child; });
}

void WellenschnitzerEditor::Content::childChanged (juce::Component& child)
{
    if (std::find (changedChildren.begin(), changedChildren.end(), &child) == changedChildren.end())
        changedChildren.push_back (&child);
}

juce::Rectangle<int> WellenschnitzerEditor::Content::pixelArea (const juce::Component& child) const
{
    // Where the framework clips the child to, in the parent's pixels (we sit at its origin).
    return child.getBounds().transformedBy (getTransform());
}

bool WellenschnitzerEditor::Content::canCopyPixels (juce::Graphics& g) const
{
    auto& context = g.getInternalContext();

    if (!keepsBackdrop || dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&context) == nullptr)
        return false;

    // Only a plain scale about our own origin, which the editor is all it ever sets.
    const auto t = getTransform();

    if (!getPosition().isOrigin() || t.mat01 != 0.0f || t.mat10 != 0.0f || t.mat02 != 0.0f || t.mat12 != 0.0f
        || t.mat00 <= 0.0f || t.mat00 != t.mat11)
        return false;

    // An opaque child clips our paint to around it, with soft edges between pixels at most scales,
    // which a copy of the picture would not come out the same through.
    for (auto* child : getChildren())
        if (child->isVisible() && child->isOpaque())
            return false;

    // The context scales by exactly our transform: above us it only moves by whole pixels, so its pixels
    // are the kept image's. (A peer with a display scale, or a scaled snapshot, scales further.)
    return std::abs (context.getPhysicalPixelScaleFactor() - t.mat00) <= 1.0e-4f * t.mat00;
}

void WellenschnitzerEditor::Content::keepBackdrop (const BackdropInputs& inputs)
{
    const auto area = getBoundsInParent();
    juce::Image picture (juce::Image::ARGB, juce::jmax (1, area.getRight()), juce::jmax (1, area.getBottom()),
                         true, juce::SoftwareImageType());

    {
        juce::Graphics g (picture);
        std::vector<juce::Component*> children;
        for (auto& c : inputs.children)
            if (c.visible)
                children.push_back (c.component);
        paintAsTheWindowWould (g, children);
    }

    keptInputs = inputs;
    keepPieces (picture);
    hasKept = true;
}

void WellenschnitzerEditor::Content::paintAsTheWindowWould (
    juce::Graphics& g, const std::vector<juce::Component*>& children) const
{
    // The same steps as the framework takes from the parent's context to our paint() and then to each
    // child's.
    g.addTransform (getTransform());
    g.reduceClipRegion (getBounds());
    g.setOrigin (getPosition());

    {
        const juce::Graphics::ScopedSaveState state (g);
        paintLayers (g);
    }

    for (auto* child : children)
        paintKeptChild (g, *child);
}

void WellenschnitzerEditor::Content::paintKeptChild (juce::Graphics& g, juce::Component& child) const
{
    const juce::Graphics::ScopedSaveState state (g);

    if (child.isPaintingUnclipped() || g.reduceClipRegion (child.getBounds()))
    {
        g.setOrigin (child.getPosition());
        child.paintEntireComponent (g, false);
    }
}

bool WellenschnitzerEditor::Content::repaintChangedChildren (const std::vector<juce::Component*>& changedNow)
{
    // Only the pixels of a child that asked to repaint are painted again, over our layers painted
    // again under it: as long as no other kept child shares any of them and they stay opaque.
    std::vector<juce::Component*> changed;
    juce::RectangleList<int> areas;

    for (auto& c : keptInputs.children)
    {
        if (!c.visible || std::find (changedNow.begin(), changedNow.end(), c.component) == changedNow.end())
            continue;

        const auto area = pixelArea (*c.component);

        for (auto& other : keptInputs.children)
            if (other.component != c.component && other.visible
                && pixelArea (*other.component).intersects (area))
                return false;

        if (!keptOpaque.containsRectangle (area) || c.component->isPaintingUnclipped())
            return false;

        changed.push_back (c.component);
        areas.addWithoutMerging (area);
    }

    if (changed.empty())
        return true;

    // Only the changed areas' pages of this image are ever touched.
    const auto size = keptWithoutAlpha.getBounds();
    juce::Image picture (juce::Image::ARGB, size.getWidth(), size.getHeight(), false,
                         juce::SoftwareImageType());

    // The framework's fills come out slightly differently in the last pixel before a clip's edge, so
    // our layers are painted a little beyond the areas that are then taken.
    juce::RectangleList<int> margins;

    for (auto& area : areas)
        margins.add (area.expanded (4).getIntersection (size));

    for (auto& area : margins)
        picture.clear (area);

    {
        juce::Graphics g (picture);
        g.reduceClipRegion (margins);
        paintAsTheWindowWould (g, changed);
    }

    const juce::Image::BitmapData from (picture, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (keptWithoutAlpha, juce::Image::BitmapData::writeOnly);

    for (auto& area : areas)
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (reinterpret_cast<const juce::PixelARGB*> (from.getPixelPointer (x, y))->getAlpha()
                    != 0xff)
                    return false;

    for (auto& area : areas)
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                reinterpret_cast<juce::PixelRGB*> (to.getPixelPointer (x, y))
                    ->set (*reinterpret_cast<const juce::PixelARGB*> (from.getPixelPointer (x, y)));

    return true;
}

void WellenschnitzerEditor::Content::keepPieces (const juce::Image& picture)
{
    // Nearly every pixel is opaque. The framework's blend of an opaque pixel replaces what was there,
    // and so does its copy of a pixel without alpha, at half the cost: those areas are kept without
    // alpha. The few that are not (the display card's right edge, whose fill is not quite opaque)
    // keep theirs; fully transparent ones would change nothing and are left out.
    juce::RectangleList<int> translucent;
    keptOpaque.clear();
    const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < pixels.height; ++y)
    {
        auto* line = reinterpret_cast<const juce::PixelARGB*> (pixels.getLinePointer (y));
        const auto kind = [line] (int x)
        { return line[x].getAlpha() == 0xff ? 2 : (line[x].getAlpha() == 0 ? 0 : 1); };

        for (int x = 0; x < pixels.width;)
        {
            const auto k = kind (x);
            auto end = x + 1;

            while (end < pixels.width && kind (end) == k)
                ++end;

            if (k == 2)
                keptOpaque.addWithoutMerging ({ x, y, end - x, 1 });
            else if (k == 1)
                translucent.addWithoutMerging ({ x, y, end - x, 1 });

            x = end;
        }
    }

    keptOpaque.consolidate();
    translucent.consolidate();

    kept.clear();
    keptWithoutAlpha = picture.convertedToFormat (juce::Image::RGB);

    for (auto& r : keptOpaque)
        kept.push_back ({ r.getPosition(), keptWithoutAlpha.getClippedImage (r) });

    for (auto& r : translucent)
        kept.push_back ({ r.getPosition(), picture.getClippedImage (r).createCopy() });
}

void WellenschnitzerEditor::Content::paintLayers (juce::Graphics& g) const
{
    paintBackground (g);
    paintBadge (g);
    paintWordmark (g);
    paintTitle (g);
    paintSubtitle (g);
    paintPanels (g);
    paintCaptions (g);
    paintSeparator (g);
    paintStatusLine (g);
    paintDisplayBackdrop (g);
}

void WellenschnitzerEditor::Content::paintDisplayBackdrop (juce::Graphics& g) const
{
    if (display == nullptr || !display->isVisible())
        return;

    // The display is our first child, painted right after us and over none of the layers above: its
    // backdrop goes here in the context the framework gives the display.
    const juce::Graphics::ScopedSaveState state (g);

    if (g.reduceClipRegion (display->getBounds()))
    {
        g.setOrigin (display->getPosition());
        display->paintBackdrop (g);
    }
}

void WellenschnitzerEditor::Content::paintBackground (juce::Graphics& g) const
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    juce::ColourGradient glow (zelvo::navy, w * 0.5f, 0.0f, zelvo::inkNavy, w * 0.5f, 0.8f * h, true);
    glow.addColour (0.55, zelvo::deepNavy);
    g.setGradientFill (glow);

    {
        // Inside its rounded corners the display covers the glow with its own opaque background, at
        // every frame it repaints; a radial fill of that area would be thrown away each time.
        const juce::Graphics::ScopedSaveState state (g);
        g.excludeClipRegion (displayArea.reduced (displayCorner, 0));
        g.excludeClipRegion (displayArea.reduced (0, displayCorner));

        // Below the gradient's radius every pixel is the rim colour: a plain fill gives the same
        // picture there for a fraction of the radial one's work.
        const juce::Rectangle<int> glowRows (0, 0, getWidth(), (int) std::ceil (0.8f * h));
        {
            const juce::Graphics::ScopedSaveState rows (g);
            g.reduceClipRegion (glowRows);
            g.fillAll();
        }

        g.excludeClipRegion (glowRows);
        g.setColour (zelvo::inkNavy);
        g.fillAll();
    }

    juce::ColourGradient strip (zelvo::amber, 0.0f, 0.0f, zelvo::softBlue, w, 0.0f, false);
    strip.addColour (0.5, zelvo::orange);
    g.setGradientFill (strip);
    g.fillRect (0.0f, 0.0f, w, 3.0f);
}

void WellenschnitzerEditor::Content::paintBadge (juce::Graphics& g) const
{
    if (badge != nullptr)
        badge->drawWithin (g, { 18.0f, 12.0f, 88.0f, 88.0f }, juce::RectanglePlacement::centred, 1.0f);
}

void WellenschnitzerEditor::Content::paintWordmark (juce::Graphics& g) const
{
    const auto font = zelvo::font (38.0f, zelvo::bold).withExtraKerningFactor (-0.01f);

    juce::AttributedString wordmark;
    wordmark.setWordWrap (juce::AttributedString::none);
    wordmark.setJustification (juce::Justification::left);
    wordmark.append ("Zelvo ", font, zelvo::white);
    wordmark.append ("Zire", font, zelvo::softBlue);
    wordmark.draw (g, { 122.0f, 12.0f, 260.0f, 48.0f });
}

void WellenschnitzerEditor::Content::paintTitle (juce::Graphics& g) const
{
    const juce::String title{ "VAZIZIRIVEZ WELLENSCHNITZER" };
    const auto font = zelvo::font (13.5f, zelvo::bold).withExtraKerningFactor (0.3f);

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, title, 0.0f, 0.0f);
    const auto tw = glyphs.getBoundingBox (0, -1, true).getWidth();

    // The title sits centred in a block from x = 122, with a hairline each side 8 px off the text.
    const auto block = juce::jmax (tw + 64.0f, 208.0f);
    const auto tx = 122.0f + (block - tw) * 0.5f;

    g.setColour (zelvo::titleLine);
    g.fillRect (122.0f, 68.0f, juce::jmax (6.0f, tx - 130.0f), 1.0f);
    g.fillRect (tx + tw + 8.0f, 68.0f, juce::jmax (6.0f, 122.0f + block - tx - tw - 8.0f), 1.0f);

    g.setColour (zelvo::iceBlue);
    g.setFont (font);
    g.drawSingleLineText (title, juce::roundToInt (tx), 73, juce::Justification::left);
}

void WellenschnitzerEditor::Content::paintSubtitle (juce::Graphics& g) const
{
    g.setColour (zelvo::mutedText);
    g.setFont (zelvo::font (12.0f, zelvo::italic));
    g.drawText (utf8 ("Vazizirivez Equalizer – acht Bänder, statisch oder dynamisch"),
                juce::Rectangle<float> (122.0f, 78.0f, 380.0f, 18.0f), juce::Justification::centredLeft,
                true);
}

void WellenschnitzerEditor::Content::paintPanels (juce::Graphics& g) const
{
    for (auto* panel : { &bandPanel, &knobPanel, &outputPanel })
    {
        const auto area = panel->toFloat();
        g.setColour (zelvo::inkNavy.withAlpha ((juce::uint8) 0x8c));
        g.fillRoundedRectangle (area, 12.0f);
        g.setColour (zelvo::cardLine);
        g.drawRoundedRectangle (area.reduced (0.5f), 12.0f, 1.0f);
    }

    g.setColour (accentColour);
    g.fillRoundedRectangle ((float) bandPanel.getX() + 14.0f, (float) bandPanel.getY() + 1.0f,
                            (float) bandPanel.getWidth() - 28.0f, 2.5f, 1.25f);
}

void WellenschnitzerEditor::Content::paintCaptions (juce::Graphics& g) const
{
    g.setColour (zelvo::iceBlue);
    g.setFont (captionFont());

    const auto caption = [&g] (const char* text, int x, int y, int width)
    { g.drawText (text, juce::Rectangle<int> (x, y, width, 16), juce::Justification::centredLeft, true); };

    caption ("BAND", bandPanel.getX() + 14, bandPanel.getY() + 8, 200);
    caption ("FILTER", knobPanel.getX() + 14, knobPanel.getY() + 8, 200);
    caption ("DYNAMIK", dynamicsX, knobPanel.getY() + 8, 200);
    caption ("AUSGANG", outputPanel.getX() + 14, outputPanel.getY() + 8, 100);
}

void WellenschnitzerEditor::Content::paintSeparator (juce::Graphics& g) const
{
    // Between the filter knobs and the dynamics group.
    g.setColour (zelvo::cardLine);
    g.fillRect ((float) dynamicsX - 12.0f, (float) knobPanel.getY() + 14.0f, 1.0f,
                (float) knobPanel.getHeight() - 28.0f);
}

void WellenschnitzerEditor::Content::paintStatusLine (juce::Graphics& g) const
{
    const auto strip = juce::jmin (knobPanel.getHeight(), 30);
    const juce::Rectangle<int> area (knobPanel.getX() + 14, knobPanel.getBottom() - strip + 4,
                                     juce::jmax (0, knobPanel.getWidth() - 28), juce::jmax (0, strip - 8));

    if (bandLine.isEmpty())
    {
        g.setColour (zelvo::mutedText);
        g.setFont (zelvo::font (12.0f, zelvo::italic));
        g.drawText (utf8 ("Kein Band ausgewählt – Doppelklick in die Kurve oder auf eine Nummer klicken"),
                    area, juce::Justification::centred, true);
    }
    else
    {
        g.setColour (zelvo::paleText);
        g.setFont (zelvo::font (12.0f, zelvo::regular));
        g.drawText (bandLine, area, juce::Justification::centred, true);
    }
}
