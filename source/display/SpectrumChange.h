#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

/** Where moving spectra change the display's pixels between two frames, so that only that is painted
    again.

    A shown spectrum is a polyline with one point per plot column (point i at x = 1 + i), closed down
    to the plot's bottom edge, filled with a gradient fixed to the plot and outlined 1 px wide. Between
    two frames a pixel can change only near a segment with a moved end: between the highest and the
    lowest of its ends' old and new heights, and within reach of them (the outline's half width, its
    mitred corners, at most 1.5 px from a point, and the anti-aliased pixel beyond). Below that the fill
    paints the same pixels as before; above it nothing is drawn. Columns whose points did not move
    change nothing at all.

    The areas are found per group of columns, then joined with their neighbours where that adds the
    least area, until there are few enough (each area is one more rectangle for the window to paint
    and send to the screen). They never overlap. */
class SpectrumChange
{
public:
    /** How far beyond a segment its outline can change pixels, in the display's units. */
    static constexpr float reach = 3.0f;

    /** Columns per group. */
    static constexpr int groupWidth = 8;

    /** Forgets the areas found so far, for a plot (in the display's coordinates). */
    void begin (juce::Rectangle<float> plot);

    /** How a spectrum moved from one frame to the next, as far as its pixels show it: levels that move
        below the plot's floor or above its top change none. */
    enum class Moved
    {
        none,
        inColumns, // where, is added to the areas
        wholly     // it appeared, went or changed its number of columns: nothing is added
    };

    /** Adds where a spectrum moving from before to after changes pixels. */
    Moved add (const std::vector<float>& before, const std::vector<float>& after);

    /** The areas found since begin(), as at most maxAreas rectangles that do not overlap, in
        ascending x; none if nothing moved. Found again at each call. */
    const std::vector<juce::Rectangle<int>>& getAreas (int maxAreas);

private:
    // The rows a group of columns changes; top > bottom where it changes none.
    struct Rows
    {
        float top, bottom;
        bool isEmpty() const noexcept { return top > bottom; }
    };

    juce::Rectangle<float> plot;
    std::vector<Rows> groups;
    std::vector<juce::Rectangle<int>> areas;
    std::vector<std::int64_t> costs;
};
