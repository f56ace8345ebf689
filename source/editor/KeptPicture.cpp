#include "editor/KeptPicture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace
{
/** Ranges of one row of pixels that are all opaque (kind 2) or all translucent (kind 1). */
struct Span
{
    int x0, x1, kind;

    bool operator== (const Span& other) const noexcept
    {
        return x0 == other.x0 && x1 == other.x1 && kind == other.kind;
    }
};

void spansOfRow (const juce::PixelARGB* line, int width, std::vector<Span>& spans)
{
    spans.clear();

    for (int x = 0; x < width;)
    {
        const auto kindAt = [line] (int i)
        {
            const auto a = line[i].getAlpha();
            return a == 0xff ? 2 : (a == 0 ? 0 : 1);
        };

        const auto kind = kindAt (x);
        auto end = x + 1;

        while (end < width && kindAt (end) == kind)
            ++end;

        if (kind != 0)
            spans.push_back ({ x, end, kind });

        x = end;
    }
}
} // namespace

KeptPicture::KeptPicture (juce::Component& c, std::vector<juce::Component*> liveChildren)
    : owner (c)
    , declaredLive (std::move (liveChildren))
{
}

void KeptPicture::setEnabled (bool shouldKeep)
{
    enabled = shouldKeep;
    forget();
}

void KeptPicture::forget()
{
    hasPicture = false;
    picture = {};
    pieces.clear();
    dirty.clear();
}

bool KeptPicture::invalidateAll()
{
    forget();
    return true;
}

bool KeptPicture::invalidate (const juce::Rectangle<int>& area)
{
    if (!hasPicture)
        return true;

    // A live child repainting itself changes nothing that is kept.
    for (auto* child : declaredLive)
        if (child->isVisible() && child->getBounds().contains (area))
            return true;

    dirty.add (area);
    return true;
}

std::vector<KeptPicture::ChildState> KeptPicture::childStates() const
{
    std::vector<ChildState> states;
    states.reserve ((size_t) owner.getNumChildComponents());

    for (auto* child : owner.getChildren())
        states.push_back ({ child, child->getBounds(), child->isVisible(), child->isOpaque(),
                            !child->getTransform().isIdentity(), child->getAlpha() });

    return states;
}

std::vector<bool> KeptPicture::whichArePaintedLive() const
{
    // In the framework's order: a child above a live one that it overlaps must be painted after it.
    std::vector<bool> live;
    std::vector<juce::Rectangle<int>> liveAreas;

    for (auto* child : owner.getChildren())
    {
        const auto bounds = child->getBounds().expanded (1);
        auto isLive = child->isVisible()
                      && (std::find (declaredLive.begin(), declaredLive.end(), child) != declaredLive.end()
                          || child->isPaintingUnclipped()
                          || std::any_of (liveAreas.begin(), liveAreas.end(),
                                          [&bounds] (auto& area) { return area.intersects (bounds); }));

        if (isLive)
            liveAreas.push_back (bounds);

        live.push_back (isLive);
    }

    return live;
}

bool KeptPicture::canCopyPixels (juce::Graphics& g, float& scale) const
{
    auto& context = g.getInternalContext();

    if (!enabled || dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&context) == nullptr)
        return false;

    // Only a plain scale about the owner's own origin; everything above it may scale further, but
    // only moves by whole pixels.
    const auto t = owner.getTransform();

    if ((!t.isIdentity() && !owner.getPosition().isOrigin()) || t.mat01 != 0.0f || t.mat10 != 0.0f
        || t.mat02 != 0.0f || t.mat12 != 0.0f || t.mat00 <= 0.0f || t.mat00 != t.mat11)
        return false;

    // An opaque child clips its parent's paint to around it, with soft edges between pixels at most
    // scales, which a copy of the picture would not come out the same through.
    for (auto* child : owner.getChildren())
        if (child->isVisible() && (child->isOpaque() || !child->getTransform().isIdentity()))
            return false;

    scale = context.getPhysicalPixelScaleFactor();
    return scale > 0.0f && std::isfinite (scale);
}

juce::Rectangle<int> KeptPicture::toPixels (juce::Rectangle<int> area) const
{
    return (area.toFloat() * keptScale)
        .getSmallestIntegerContainer()
        .expanded (1)
        .getIntersection (picture.getBounds());
}

void KeptPicture::paint (juce::Graphics& g)
{
    auto scale = 1.0f;

    if (!canCopyPixels (g, scale))
    {
        owner.paintEntireComponent (g, false);
        return;
    }

    const auto live = whichArePaintedLive();
    const auto inputs = describeInputs ? describeInputs() : juce::String();

    if (!hasPicture || scale != keptScale || owner.getLocalBounds() != keptBounds
        || owner.getTransform() != keptTransform || inputs != keptInputs || live != keptLive
        || childStates() != keptChildren)
    {
        keptInputs = inputs;
        keep (scale);
    }
    else if (!dirty.isEmpty() && !repaintDirtyAreas())
    {
        keep (scale);
    }

    // Back to device pixels.
    pixel_spans::drawPieces (g, pieces, juce::AffineTransform::scale (1.0f / keptScale));

    paintLiveChildren (g, live);

    const juce::Graphics::ScopedSaveState state (g);
    owner.paintOverChildren (g);
}

void KeptPicture::paintKeptLayers (juce::Graphics& g, const std::vector<bool>& live) const
{
    // The steps the framework takes from the owner's context to its paint and to each child's.
    {
        const juce::Graphics::ScopedSaveState state (g);
        owner.paint (g);
    }

    for (int i = 0; i < owner.getNumChildComponents(); ++i)
    {
        auto& child = *owner.getChildComponent (i);

        if (!child.isVisible() || live[(size_t) i])
            continue;

        const juce::Graphics::ScopedSaveState state (g);

        if (g.reduceClipRegion (child.getBounds()))
            paintChild (g, child);
    }
}

void KeptPicture::paintLiveChildren (juce::Graphics& g, const std::vector<bool>& live) const
{
    const auto clip = g.getClipBounds();

    for (int i = 0; i < owner.getNumChildComponents(); ++i)
    {
        auto& child = *owner.getChildComponent (i);

        if (!live[(size_t) i] || !child.isVisible())
            continue;

        const juce::Graphics::ScopedSaveState state (g);

        if (child.isPaintingUnclipped()
            || (clip.intersects (child.getBounds()) && g.reduceClipRegion (child.getBounds())))
            paintChild (g, child);
    }
}

void KeptPicture::paintChild (juce::Graphics& g, juce::Component& child)
{
    // As the framework paints a child within its parent (clipped to it by the caller).
    g.setOrigin (child.getPosition());

    if (auto* cached = child.getCachedComponentImage())
        cached->paint (g);
    else
        child.paintEntireComponent (g, false);
}

void KeptPicture::keep (float scale)
{
    keptScale = scale;
    keptBounds = owner.getLocalBounds();
    keptTransform = owner.getTransform();
    keptLive = whichArePaintedLive();
    keptChildren = childStates();
    dirty.clear();

    const auto size = (keptBounds.toFloat() * scale).getSmallestIntegerContainer();
    picture = juce::Image (juce::Image::ARGB, juce::jmax (1, size.getRight()),
                           juce::jmax (1, size.getBottom()), true, juce::SoftwareImageType());

    {
        juce::Graphics g (picture);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.reduceClipRegion (keptBounds);
        paintKeptLayers (g, keptLive);
    }

    makePieces();
    hasPicture = true;
}

bool KeptPicture::repaintDirtyAreas()
{
    juce::RectangleList<int> areas;

    for (auto& area : dirty)
        areas.add (toPixels (area));

    dirty.clear();

    // Only areas that are and stay opaque can be painted again in place: their pieces are copied, not
    // blended.
    juce::RectangleList<int> opaque;

    for (auto& piece : pieces)
        if (piece.opaque)
            opaque.addWithoutMerging (
                { piece.origin.x, piece.origin.y, piece.image.getWidth(), piece.image.getHeight() });

    for (auto& area : areas)
        if (!opaque.containsRectangle (area))
            return false;

    // The framework's fills come out slightly differently in the last pixel before a clip's edge, so
    // the layers are painted a little beyond the areas that are then taken. Only the pages of this
    // image that those areas touch are ever written.
    juce::Image scratch (juce::Image::ARGB, picture.getWidth(), picture.getHeight(), false,
                         juce::SoftwareImageType());
    juce::RectangleList<int> margins;

    for (auto& area : areas)
        margins.add (area.expanded (4).getIntersection (picture.getBounds()));

    for (auto& area : margins)
        scratch.clear (area);

    {
        juce::Graphics g (scratch);
        g.reduceClipRegion (margins);
        g.addTransform (juce::AffineTransform::scale (keptScale));
        g.reduceClipRegion (keptBounds);
        paintKeptLayers (g, keptLive);
    }

    const juce::Image::BitmapData from (scratch, juce::Image::BitmapData::readOnly);

    for (auto& area : areas)
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (reinterpret_cast<const juce::PixelARGB*> (from.getPixelPointer (x, y))->getAlpha()
                    != 0xff)
                    return false;

    const juce::Image::BitmapData to (picture, juce::Image::BitmapData::writeOnly);

    for (auto& area : areas)
        for (int y = area.getY(); y < area.getBottom(); ++y)
            std::memcpy (to.getPixelPointer (area.getX(), y), from.getPixelPointer (area.getX(), y),
                         (size_t) area.getWidth() * sizeof (juce::PixelARGB));

    return true;
}

void KeptPicture::makePieces()
{
    // Nearly every pixel is opaque. The framework's blend of an opaque pixel replaces what was there:
    // those areas are marked opaque and copied row by row. The few that are not (anti-aliased edges
    // with nothing under them) are blended; fully transparent ones would change nothing and are left
    // out. Rows with the same runs are joined into one rectangle as they are read.
    pieces.clear();

    struct Open
    {
        Span span;
        int y0;
    };

    std::vector<Open> open, stillOpen;
    std::vector<Span> spans;
    const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);

    const auto close = [this] (const Open& o, int y)
    {
        const juce::Rectangle<int> r (o.span.x0, o.y0, o.span.x1 - o.span.x0, y - o.y0);
        pieces.push_back ({ r.getPosition(), picture.getClippedImage (r), o.span.kind == 2 });
    };

    for (int y = 0; y <= pixels.height; ++y)
    {
        if (y < pixels.height)
            spansOfRow (reinterpret_cast<const juce::PixelARGB*> (pixels.getLinePointer (y)), pixels.width,
                        spans);
        else
            spans.clear();

        stillOpen.clear();

        for (auto& o : open)
        {
            if (std::find (spans.begin(), spans.end(), o.span) != spans.end())
                stillOpen.push_back (o);
            else
                close (o, y);
        }

        for (auto& s : spans)
            if (std::none_of (stillOpen.begin(), stillOpen.end(),
                              [&s] (const Open& o) { return o.span == s; }))
                stillOpen.push_back ({ s, y });

        std::swap (open, stillOpen);
    }
}
