// What a user types into a value box (or a host's parameter field), read as the value meant.

#include "engine/ValueParser.h"
#include "engine/WellenschnitzerProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace
{
using value_text::Unit;

struct ParseCase
{
    Unit unit;
    const char* text; // UTF-8
    std::optional<double> expected;
};

const char* unitName (Unit unit)
{
    switch (unit)
    {
        case Unit::hertz:
            return "hertz";
        case Unit::decibels:
            return "decibels";
        case Unit::factor:
            return "factor";
        case Unit::milliseconds:
            return "milliseconds";
    }
    return "?";
}

const std::vector<ParseCase> parseCases{
    // Frequency: what the box shows, prefixes, both decimal marks, spaces or none.
    { Unit::hertz, "2.5 kHz", 2500.0 },
    { Unit::hertz, "2,5k", 2500.0 },
    { Unit::hertz, "2500 Hz", 2500.0 },
    { Unit::hertz, "2500", 2500.0 },
    { Unit::hertz, "1.50 kHz", 1500.0 },
    { Unit::hertz, "12.5 kHz", 12500.0 },
    { Unit::hertz, " 440hz ", 440.0 },
    { Unit::hertz, "1 K", 1000.0 },
    { Unit::hertz, "2 KHZ", 2000.0 },
    { Unit::hertz, "+80", 80.0 },
    { Unit::hertz, ".5k", 500.0 },
    { Unit::hertz, "50 kHz", 50000.0 }, // beyond the range: the parameter limits it
    { Unit::hertz, "-100", std::nullopt },
    { Unit::hertz, "2.5 dB", std::nullopt },
    { Unit::hertz, "2.5 MHz", std::nullopt },
    { Unit::hertz, "1,2,3", std::nullopt },
    { Unit::hertz, "1.000,5", std::nullopt },
    { Unit::hertz, "k", std::nullopt },
    { Unit::hertz, "", std::nullopt },
    { Unit::hertz, "abc", std::nullopt },
    { Unit::hertz, "2.5 kHz x", std::nullopt },

    // Gain, dynamic range, threshold and output: signs of every kind, the comma, "dB" in any case.
    { Unit::decibels, "-3,5", -3.5 },
    { Unit::decibels, "-3.5 dB", -3.5 },
    { Unit::decibels, "+6 dB", 6.0 },
    { Unit::decibels, "6", 6.0 },
    { Unit::decibels, "0.0 dB", 0.0 },
    { Unit::decibels,
      "\xe2\x88\x92"
      "12dB",
      -12.0 }, // the minus sign
    { Unit::decibels,
      "\xe2\x80\x93"
      "4,25 db",
      -4.25 }, // a dash
    { Unit::decibels, "- 7 DB", -7.0 },
    { Unit::decibels, "-80", -80.0 },
    { Unit::decibels, "3 Hz", std::nullopt },
    { Unit::decibels, "--3", std::nullopt },
    { Unit::decibels, "3-", std::nullopt },
    { Unit::decibels, "dB", std::nullopt },

    // Q: a plain factor, optionally with its caption.
    { Unit::factor, "0.71", 0.71 },
    { Unit::factor, "1,5", 1.5 },
    { Unit::factor, "Q 2", 2.0 },
    { Unit::factor, "q0,7", 0.7 },
    { Unit::factor, "12", 12.0 },
    { Unit::factor, "-1", std::nullopt },
    { Unit::factor, "2 dB", std::nullopt },

    // Attack and release: milliseconds by default, seconds on request.
    { Unit::milliseconds, "10 ms", 10.0 },
    { Unit::milliseconds, "1,5 s", 1500.0 },
    { Unit::milliseconds, "0.2s", 200.0 },
    { Unit::milliseconds, "250", 250.0 },
    { Unit::milliseconds, "2.5MS", 2.5 },
    { Unit::milliseconds, "-5 ms", std::nullopt },
    { Unit::milliseconds, "5 min", std::nullopt },
    { Unit::milliseconds, "5 Hz", std::nullopt },
};

class ValueParserTest : public testing::TestWithParam<ParseCase>
{
};

TEST_P (ValueParserTest, ReadsWhatAUserTypes)
{
    const auto& c = GetParam();
    const auto result = value_text::parse (juce::String::fromUTF8 (c.text), c.unit);
    SCOPED_TRACE (std::string (unitName (c.unit)) + " \"" + c.text + "\"");

    ASSERT_EQ (result.has_value(), c.expected.has_value());

    if (c.expected)
    {
        EXPECT_NEAR (*result, *c.expected, 1e-9 * std::max (1.0, std::abs (*c.expected)));
    }
}

INSTANTIATE_TEST_SUITE_P (Table, ValueParserTest, testing::ValuesIn (parseCases));

struct ParameterCase
{
    const char* id;
    const char* text;
    float expected; // NAN: unchanged
};

// The parameters read typed text through the same rules, limited to their ranges; text that is no
// value leaves the parameter where it was (every parameter starts at 1234 of its own here, or the
// nearest it can hold, so that "unchanged" is told apart from a default).
const std::vector<ParameterCase> parameterCases{
    { "b1_freq", "2.5 kHz", 2500.0f }, { "b1_freq", "2,5k", 2500.0f },  { "b1_freq", "50 kHz", 30000.0f },
    { "b1_freq", "zwei", NAN },        { "b1_gain", "-3,5", -3.5f },    { "b1_gain", "+40 dB", 30.0f },
    { "b1_gain", "laut", NAN },        { "b1_range", "-6 dB", -6.0f },  { "b1_thresh", "-30,5", -30.5f },
    { "b1_thresh", "5 Hz", NAN },      { "b1_q", "1,5", 1.5f },         { "b1_q", "-1", NAN },
    { "b1_attack", "1,5 s", 200.0f },  { "b1_attack", "2,5 ms", 2.5f }, { "b1_release", "1,5 s", 1500.0f },
    { "b1_release", "x", NAN },        { "output", "-3,5 dB", -3.5f },  { "output", "", NAN },
};

TEST (ValueParserParameters, TypedTextSetsTheValueOrLeavesItUnchanged)
{
    WellenschnitzerProcessor processor;

    for (const auto& c : parameterCases)
    {
        SCOPED_TRACE (std::string (c.id) + " \"" + c.text + "\"");
        auto* parameter = processor.apvts.getParameter (c.id);
        ASSERT_NE (parameter, nullptr);

        parameter->setValueNotifyingHost (parameter->convertTo0to1 (1234.0f));
        const auto before = parameter->convertFrom0to1 (parameter->getValue());

        const auto typed =
            parameter->convertFrom0to1 (parameter->getValueForText (juce::String::fromUTF8 (c.text)));

        if (std::isnan (c.expected))
            EXPECT_EQ (typed, before);
        else
            EXPECT_NEAR (typed, c.expected, 1e-3f * std::max (1.0f, std::abs (c.expected)));
    }
}
} // namespace
