#include "engine/ValueParser.h"

#include <cmath>
#include <string>

namespace value_text
{
namespace
{
/** The text in lower case without any kind of space, the minus sign and the dashes made a hyphen, so
    that what is left is plain ASCII for everything a value can hold. */
std::string normalise (const juce::String& text)
{
    std::string result;

    for (auto c : text)
    {
        if (juce::CharacterFunctions::isWhitespace (c) || c == 0x00a0 || c == 0x202f || c == 0x2009)
            continue;

        if (c == 0x2212 || c == 0x2013 || c == 0x2012)
            c = '-';

        // Anything else outside ASCII makes the text no value; a placeholder keeps it from matching.
        if (c > 0x7f)
            c = '?';

        result.push_back ((char) juce::CharacterFunctions::toLowerCase (c));
    }

    return result;
}

/** The multiplier a unit suffix stands for, or 0 when the suffix is not one of the unit's. */
double multiplierOf (const std::string& suffix, Unit unit)
{
    switch (unit)
    {
        case Unit::hertz:
            if (suffix.empty() || suffix == "hz")
                return 1.0;
            if (suffix == "k" || suffix == "khz")
                return 1000.0;
            return 0.0;

        case Unit::decibels:
            return suffix.empty() || suffix == "db" ? 1.0 : 0.0;

        case Unit::factor:
            return suffix.empty() ? 1.0 : 0.0;

        case Unit::milliseconds:
            if (suffix.empty() || suffix == "ms")
                return 1.0;
            if (suffix == "s")
                return 1000.0;
            return 0.0;
    }

    return 0.0;
}
} // namespace

std::optional<double> parse (const juce::String& text, Unit unit)
{
    const auto s = normalise (text);
    size_t i = 0;

    // The caption of a Q may come with it ("Q 2", as the band's info box writes it).
    if (unit == Unit::factor && i < s.size() && s[i] == 'q')
        ++i;

    auto negative = false;

    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';

    // Digits with at most one decimal mark, point or comma, and at least one digit.
    std::string number;
    auto digits = 0;
    auto marks = 0;

    for (; i < s.size(); ++i)
    {
        const auto c = s[i];

        if (c >= '0' && c <= '9')
        {
            number.push_back (c);
            ++digits;
        }
        else if (c == '.' || c == ',')
        {
            number.push_back ('.');
            ++marks;
        }
        else
        {
            break;
        }
    }

    if (digits == 0 || marks > 1)
        return std::nullopt;

    const auto multiplier = multiplierOf (s.substr (i), unit);

    if (multiplier == 0.0)
        return std::nullopt;

    // Only levels go below zero; a negative frequency, Q or time is a slip, not a value.
    if (negative && unit != Unit::decibels)
        return std::nullopt;

    // The framework's reader takes a point whatever the user's locale.
    auto value = juce::String (number).getDoubleValue();
    value *= multiplier;

    if (!std::isfinite (value))
        return std::nullopt;

    return negative ? -value : value;
}
} // namespace value_text
