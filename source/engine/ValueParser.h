#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** Reading a value the way a user types it into a value box or a host's parameter field. */
namespace value_text
{
/** What a value measures, which decides the units and signs it may carry. */
enum class Unit
{
    hertz,       // frequency: "2.5 kHz", "2,5k", "2500 Hz", "2500"
    decibels,    // gain, dynamic range, threshold, output: "-3,5", "+6 dB", "−12dB"
    factor,      // Q: "0.71", "Q 2", "1,5"
    milliseconds // attack, release: "10 ms", "1,5 s", "250"
};

/** The value in the unit's base (Hz, dB, plain factor, ms), or nothing when the text is not a value of
    that kind. Accepts a decimal point or comma, spaces anywhere, a leading sign ("+", "-", the minus
    sign or a dash) where the kind can be negative, and the unit with or without its prefix ("k" for
    kilohertz, "s" for seconds), in any letter case. A plain number is in the base unit. The value is
    not limited to any range: the parameter does that. */
std::optional<double> parse (const juce::String& text, Unit unit);
} // namespace value_text
