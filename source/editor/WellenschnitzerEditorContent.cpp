/*
 * Paints the layers of the equalizer editor that lie behind its child components, from the
 * background glow up to the status line, and last the backdrop of the EqDisplay handed over
 * through paintBackdropOf. A KeptPicture, installed as the component's cached image by
 * keepChildrenExcept, works alongside this painting. It is given describeInputs, which turns
 * values the painting depends on into one text, and it is told to forget when a change would not
 * reliably show there. Without a KeptPicture the methods that reach for it do nothing or return an
 * empty list.
 */
#include "editor/WellenschnitzerEditor.h"

#include "BinaryData.h"
#include "style/Palette.h"
#include "style/ZelvoFont.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
// The literals with umlauts and dashes need this, because juce::String's plain const char*
// constructor expects ASCII.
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

    // If the text does not parse, badge stays null and paintBadge draws nothing. The element lives
    // only inside this if; the finished drawable does not need it.
    if (auto svg = juce::parseXML (text))
        badge = juce::Drawable::createFromSVG (*svg);
}

void WellenschnitzerEditor::Content::paint (juce::Graphics& g)
{
    // Has to come first, since its fills cover the component outside the display and everything
    // after is drawn on top.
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

// Fonts and colours from the look and feel are not part of describeInputs, so the picture has to
// be dropped explicitly.
void WellenschnitzerEditor::Content::lookAndFeelChanged()
{
    if (auto* picture = getKeptPicture())
        picture->forget();
}

// Null when no cached image is set or when it is of another type, so each caller checks the
// result. The pointer is borrowed; the component keeps ownership.
KeptPicture* WellenschnitzerEditor::Content::getKeptPicture() const noexcept
{
    return dynamic_cast<KeptPicture*> (getCachedComponentImage());
}

const std::vector<KeptPicture::Piece>& WellenschnitzerEditor::Content::getKeptBackdrop() const noexcept
{
    // Static, so that the returned reference stays valid when there is no picture to take pieces
    // from.
    static const std::vector<KeptPicture::Piece> none;
    auto* picture = getKeptPicture();
    return picture != nullptr ? picture->getPieces() : none;
}

// Keeps a plain pointer, so the display must outlive the painting done here. From this call on its
// backdrop is drawn by paintDisplayBackdrop, and a picture made earlier would lack it.
void WellenschnitzerEditor::Content::paintBackdropOf (EqDisplay& d)
{
    display = &d;
    d.setBackdropPaintedByParent (true);

    if (auto* picture = getKeptPicture())
        picture->forget();
}

void WellenschnitzerEditor::Content::keepChildrenExcept (std::vector<juce::Component*> live)
{
    auto picture = std::make_unique<KeptPicture> (*this, std::move (live));
    // Capturing this is sound because the component owns the picture and so outlives the callback.
    picture->describeInputs = [this] { return describeInputs(); };
    setCachedComponentImage (picture.release()); // owned by the component from here
}

// Has an effect only after keepChildrenExcept has installed a picture.
void WellenschnitzerEditor::Content::setKeepsBackdrop (bool keep)
{
    if (auto* picture = getKeptPicture())
        picture->setEnabled (keep);
}

// Two states that paint differently should give different texts, so a new changeable value read by
// a paint method belongs in here too. The separators matter: without the x, sizes 11 by 1 and 1 by
// 11 would both read 111.
juce::String WellenschnitzerEditor::Content::describeInputs() const
{
    juce::String text;
    text << bandPanel.toString() << "|" << knobPanel.toString() << "|" << outputPanel.toString() << "|"
         << displayArea.toString() << "|" << dynamicsX << "|" << accentColour.toString() << "|" << bandLine;

    if (display != nullptr)
    {
        const auto d = display->getBackdropInputs();
        text << "|" << d.width << "x" << d.height << ":" << d.scaleIndex;
    }

    return text;
}

void WellenschnitzerEditor::Content::paintDisplayBackdrop (juce::Graphics& g) const
{
    if (display == nullptr || !display->isVisible())
        return;

    // The display is our first child, painted right after us and over none of the layers above: its
    // backdrop goes here in the context the framework gives the display.
    const juce::Graphics::ScopedSaveState state (g);

    // The bounds are in this component's coordinates, so the clip must be set before the origin
    // moves. The result is false when nothing of the display needs painting, which saves the
    // backdrop work.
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

    // The radius is 0.8 of the height, measured from the middle of the top edge: at height 500 the
    // rim colour is reached 400 px out, and the stop at 0.55 lies at 220 px.
    juce::ColourGradient glow (zelvo::navy, w * 0.5f, 0.0f, zelvo::inkNavy, w * 0.5f, 0.8f * h, true);
    glow.addColour (0.55, zelvo::deepNavy);
    g.setGradientFill (glow);

    {
        // Inside its rounded corners the display covers the glow with its own opaque background, at
        // every frame it repaints; a radial fill of that area would be thrown away each time.
        const juce::Graphics::ScopedSaveState state (g);
        // The two exclusions overlap as a cross and leave just the corner squares to paint. For a
        // 600 x 300 display they remove 576 x 300 and 600 x 276, so four squares of 12 x 12
        // remain.
        g.excludeClipRegion (displayArea.reduced (displayCorner, 0));
        g.excludeClipRegion (displayArea.reduced (0, displayCorner));

        // Below the gradient's radius every pixel is the rim colour: a plain fill gives the same
        // picture there for a fraction of the radial one's work.
        const juce::Rectangle<int> glowRows (0, 0, getWidth(), (int) std::ceil (0.8f * h));
        {
            // This inner state ends before the rows are excluded below; with the clip still
            // reduced to them, the exclusion would leave nothing for the plain fill.
            const juce::Graphics::ScopedSaveState rows (g);
            g.reduceClipRegion (glowRows);
            g.fillAll();
        }

        g.excludeClipRegion (glowRows);
        g.setColour (zelvo::inkNavy);
        g.fillAll();
    }

    // Drawn after the clip is restored, so the strip runs across the full width.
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
    // With a text width of 300 the block is 364 and tx is 154: the left line runs from 122 to 146,
    // the right one from 462 to 486. A width of 100 falls back to the minimum block of 208, which
    // puts tx at 176.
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
        // The cast selects the 0 to 255 overload of withAlpha; 0x8c is about 55 percent, so the
        // glow shows through.
        g.setColour (zelvo::inkNavy.withAlpha ((juce::uint8) 0x8c));
        g.fillRoundedRectangle (area, 12.0f);
        g.setColour (zelvo::cardLine);
        // A 1 px stroke is centred on its path, so the half pixel inset keeps it inside the panel.
        g.drawRoundedRectangle (area.reduced (0.5f), 12.0f, 1.0f);
    }

    g.setColour (accentColour);
    // The inset of 14 exceeds the corner radius of 12, which keeps the accent line on the straight
    // part of the top edge.
    g.fillRoundedRectangle ((float) bandPanel.getX() + 14.0f, (float) bandPanel.getY() + 1.0f,
                            (float) bandPanel.getWidth() - 28.0f, 2.5f, 1.25f);
}

void WellenschnitzerEditor::Content::paintCaptions (juce::Graphics& g) const
{
    g.setColour (zelvo::iceBlue);
    g.setFont (captionFont());

    // The text becomes a juce::String directly, so captions must stay ASCII or go through utf8
    // first.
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
    // A knob panel 200 high gives a strip of 30 and a text area 22 high that ends 4 px above the
    // panel's bottom. In a panel only 6 high the height would be -2, which the clamp turns into 0.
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
