#pragma once

#include <juce_graphics/juce_graphics.h>

/** The drawing that a playing editor repeats on every frame over the most pixels (the spectra's
    gradient fills, the curves' solid fills and outlines, the copies of its kept pictures), done into
    the framework's software renderer with the same coverage, colours and rounding as its own fills,
    only in tighter loops.

    The framework's fillers step through pixels by a stride read at run time and ask the gradient for
    every pixel's colour, which keeps the compiler from working on several pixels at once. Here the
    clip, edge table, lookup table and offsets are the framework's own, built by the very calls its
    fill makes; only the per-pixel loops of the common cases are ours: a row of one colour blended over
    (or, opaque, set into) ARGB pixels, an ARGB image blended over ARGB pixels, an opaque RGB image set
    into ARGB pixels.
    Each comes out exactly as the framework's (tested pixel for pixel against it).

    Each call returns false, having drawn nothing, where it does not apply: another kind of context,
    a destination that is not ARGB, a transform that tilts the gradient or scales the image. The
    caller then draws through the Graphics as usual. None of them changes the context's fill. */
namespace pixel_spans
{
/** Fills path (in the context's user space) with gradient, whose two points lie one above the other:
    what g.setGradientFill (gradient); g.fillPath (path) draws. */
bool fillWithVerticalGradient (juce::Graphics& g, const juce::Path& path,
                               const juce::ColourGradient& gradient);

/** Fills path with the context's colour: what g.fillPath (path) draws. */
bool fillWithColour (juce::Graphics& g, const juce::Path& path);

/** Strokes path with the context's colour: what g.strokePath (path, type) draws. */
bool strokeWithColour (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& type);

/** Draws image as g.drawImageTransformed (image, transform) does with low resampling quality, where
    the transform comes to a whole-pixel offset on the device. */
bool drawImageOnWholePixels (juce::Graphics& g, const juce::Image& image,
                             const juce::AffineTransform& transform);
} // namespace pixel_spans
