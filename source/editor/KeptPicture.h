#pragma once

#include "style/PixelSpans.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** Keeps a picture of a component whose own layers and most children change rarely, and paints it
    from that picture with only its "live" children (the ones that move at their own pace) painted
    over it afresh.

    What it keeps: the owner's paint() and every visible child that is not live, painted into one
    image of the device pixels the owner covers, exactly as the framework would paint them there.

    What it depends on: the owner's size and transform, the context's pixel scale, each child's
    bounds, visibility, alpha and stacking, and the owner's own inputs, which the owner describes
    through describeInputs (any text; a different text repaints the whole picture). A child that
    repaints reaches this as the owner's cached image (no hook per child is needed): only its area of
    the picture is painted again. A repaint inside a live child's bounds leaves the picture alone.

    When it falls back to painting everything: a context other than the software renderer, a
    transform other than a plain scale, a visible opaque child (the framework clips its parent around
    it with soft edges at most scales), or keeping switched off. A child that is not live but lies
    above a live one and overlaps it is painted live too, so that the stacking stays right. */
class KeptPicture : public juce::CachedComponentImage
{
public:
    KeptPicture (juce::Component& owner, std::vector<juce::Component*> liveChildren);

    /** Everything the owner's own paint() is drawn from, beyond its size and children. */
    std::function<juce::String()> describeInputs;

    /** Off: every paint paints everything (for tests that compare against it). */
    void setEnabled (bool shouldKeep);

    /** A piece of the kept picture: its pixels and where they go, in device pixels of the owner. */
    using Piece = pixel_spans::Piece;

    /** The kept picture; empty until a paint could use it, after any input of it changed until the
        next such paint, and while nothing of it would show. */
    const std::vector<Piece>& getPieces() const noexcept { return pieces; }

    /** The pixel scale the picture was kept at (0 while nothing is kept). */
    float getScale() const noexcept { return hasPicture ? keptScale : 0.0f; }

    void paint (juce::Graphics& g) override;
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>& area) override;
    void releaseResources() override { forget(); }

    /** Drops the picture; the next paint keeps a new one. */
    void forget();

private:
    struct ChildState
    {
        juce::Component* component = nullptr;
        juce::Rectangle<int> bounds;
        bool visible = false;
        bool opaque = false;
        bool hasTransform = false;
        float alpha = 1.0f;

        bool operator== (const ChildState& other) const noexcept
        {
            return component == other.component && bounds == other.bounds && visible == other.visible
                   && opaque == other.opaque && hasTransform == other.hasTransform && alpha == other.alpha;
        }
    };

    bool canCopyPixels (juce::Graphics& g, float& scale) const;
    std::vector<ChildState> childStates() const;
    std::vector<bool> whichArePaintedLive() const;
    void keep (float scale);
    bool repaintDirtyAreas();
    void paintKeptLayers (juce::Graphics& g, const std::vector<bool>& live) const;
    void paintLiveChildren (juce::Graphics& g, const std::vector<bool>& live) const;
    static void paintChild (juce::Graphics& g, juce::Component& child);
    void makePieces();
    juce::Rectangle<int> toPixels (juce::Rectangle<int> area) const;

    juce::Component& owner;
    std::vector<juce::Component*> declaredLive;
    bool enabled = true;

    bool hasPicture = false;
    float keptScale = 1.0f;
    juce::Rectangle<int> keptBounds;
    juce::AffineTransform keptTransform;
    juce::String keptInputs;
    std::vector<ChildState> keptChildren;
    std::vector<bool> keptLive;

    juce::Image picture; // every pixel, with alpha
    std::vector<Piece> pieces;
    juce::RectangleList<int> dirty; // in owner coordinates

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeptPicture)
};
