#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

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
    Each comes out exactly as the framework's (tested pixel for pixel against it). Under a clip of
    several rectangles (a window repainting a few areas) every pixel inside them is exactly what the
    framework draws without that clip, so that the areas' edges never show: the framework's own cut
    there starts each piece of a row with a lone pixel, blended one level apart where the coverage is
    partial.

    Each call returns false, having drawn nothing, where it does not apply: another kind of context,
    a destination that is not ARGB, a transform that tilts the gradient or scales the image. The
    caller then draws through the Graphics as usual. None of them changes the context's fill. The
    drawing calls at the end do both: the loops where they apply, the framework's fill elsewhere. */
namespace pixel_spans
{
/** The framework's own software renderer, not a context derived from it (which may want to see the
    drawing itself rather than pixels written for it): the only context these loops draw into. */
bool isFrameworksRenderer (juce::Graphics& g);

/** Whether the loops may use the processor's wider vectors where it has them (the default). Off,
    they take the instructions every x86-64 has: for tests of both. */
void allowWideRows (bool shouldAllow) noexcept;

/** Fills path (in the context's user space) with gradient, whose two points lie one above the other:
    what g.setGradientFill (gradient); g.fillPath (path) draws. */
bool fillWithVerticalGradient (juce::Graphics& g, const juce::Path& path,
                               const juce::ColourGradient& gradient);

/** Fills path with the context's colour: what g.fillPath (path) draws. */
bool fillWithColour (juce::Graphics& g, const juce::Path& path);

/** Strokes path with the context's colour: what g.strokePath (path, type) draws. */
bool strokeWithColour (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& type);

/** Draws image as g.drawImageTransformed (image, transform) does with low resampling quality, where
    the transform comes to a whole-pixel offset on the device. With everyPixelOpaque (the caller knows
    that every pixel of an ARGB image has full alpha, so that the framework's blend would replace what
    is there), whole rows are copied instead of blended. */
bool drawImageOnWholePixels (juce::Graphics& g, const juce::Image& image,
                             const juce::AffineTransform& transform, bool everyPixelOpaque = false);

/** g.fillPath (path), through the loops where they apply. */
void fill (juce::Graphics& g, const juce::Path& path);

/** g.strokePath (path, type), through the loops where they apply. */
void stroke (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& type);

/** g.setGradientFill (gradient); g.fillPath (path), through the loops where they apply. */
void fillWithGradient (juce::Graphics& g, const juce::Path& path, const juce::ColourGradient& gradient);

/** A piece of a picture kept at device pixels: its pixels and where they go. */
struct Piece
{
    juce::Point<int> origin;
    juce::Image image;
    bool opaque = false; // every pixel has full alpha
};

/** Draws a kept picture's pieces back onto the context, each pixel as it is: toDevice takes a
    piece's origin to the context's user space (the inverse of the picture's own scale and offset).
    Low resampling quality makes the framework round a whole-pixel offset instead of ever resampling. */
void drawPieces (juce::Graphics& g, const std::vector<Piece>& pieces, const juce::AffineTransform& toDevice);
} // namespace pixel_spans
