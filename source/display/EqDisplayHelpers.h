#pragma once

#include "engine/EqDesign.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>

/** Small helpers that the source files of EqDisplay share. */
namespace eq_display_helpers
{
/** The frequency axis runs logarithmically from 10 Hz to 30 kHz: ln (30000 / 10). */
constexpr double lnFrequencyRange = 8.006367567650246;

/** The frequency at a proportion of the axis (0 at its left edge, 1 at its right). */
inline double frequencyAtProportion (double proportion) noexcept
{
    return 10.0 * std::exp (proportion * lnFrequencyRange);
}

/** " · ", between the parts of the info box and the tooltip texts. */
inline const juce::String separator = juce::String::fromUTF8 (" · ");

/** a below lo becomes lo; otherwise a above hi becomes hi (juce::jlimit's order of tests). */
inline float limit (float lo, float hi, float a) noexcept { return a < lo ? lo : (a > hi ? hi : a); }
/** Where a spectrum level lies: +6 dB at the plot's top edge to -90 dB at its bottom edge, whatever the
    "scale" choice, held at the edges. */
inline float spectrumY (float dB, const juce::Rectangle<float>& plot) noexcept
{
    return limit (plot.getY(), plot.getBottom(), plot.getY() + (6.0f - dB) / 96.0f * plot.getHeight());
}
} // namespace eq_display_helpers
