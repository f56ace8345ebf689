// Typing into the knobs' value boxes: what a user types is read as the value meant, Enter applies it as
// one host gesture, Escape and text that is no value leave the parameter alone.

#include "EditorTestHelpers.h"

#include <gtest/gtest.h>

using gui_testing::EditorFixture;
using gui_testing::GestureRecorder;

namespace
{
juce::Label* valueBoxOf (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;

    return nullptr;
}

struct TypedCase
{
    const char* name;
    int knob; // index into the band knobs, -1 for the output knob
    const char* id;
    const char* typed; // UTF-8
    float expected;
};

const std::vector<TypedCase> typedCases{
    { "FrequencyInKilohertz", 0, "b1_freq", "2.5 kHz", 2500.0f },
    { "FrequencyWithCommaAndPrefix", 0, "b1_freq", "2,5k", 2500.0f },
    { "FrequencyPlain", 0, "b1_freq", "440", 440.0f },
    { "GainWithComma", 1, "b1_gain", "-3,5", -3.5f },
    { "GainWithMinusSign", 1, "b1_gain",
      "\xe2\x88\x92"
      "6 dB",
      -6.0f },
    { "Q", 2, "b1_q", "1,5", 1.5f },
    { "Range", 3, "b1_range", "+4 dB", 4.0f },
    { "Threshold", 4, "b1_thresh", "-30,5 dB", -30.5f },
    { "AttackInSeconds", 5, "b1_attack", "0,1 s", 100.0f },
    { "ReleaseInSeconds", 6, "b1_release", "1,5s", 1500.0f },
    { "Output", -1, "output", "-3,5", -3.5f },
};

struct ValueBoxTest : ::testing::TestWithParam<TypedCase>, EditorFixture
{
    void SetUp() override
    {
        setBand (0, "used", 1.0f);
        open();
    }

    juce::Slider& sliderOf (int knob)
    {
        return knob < 0 ? probe->outputKnob.slider : probe->knobs[(size_t) knob].slider;
    }

    /** Opens the box's text field as a click does, types the text and ends with the given key. */
    void type (juce::Slider& slider, const juce::String& text, int key)
    {
        auto* box = valueBoxOf (slider);
        ASSERT_NE (box, nullptr);
        box->showEditor();
        auto* field = box->getCurrentTextEditor();
        ASSERT_NE (field, nullptr) << "one click does not open the value box for typing";
        field->setText (text, false); // as typed: off screen the field has no focus to keep it open
        field->keyPressed (juce::KeyPress (key));
        gui_testing::pumpMessages (30); // the field reports Enter and Escape through a message
        EXPECT_EQ (box->getCurrentTextEditor(), nullptr) << "the text field stays open";
    }
};

TEST_P (ValueBoxTest, EnterAppliesTheTypedValueAsOneGesture)
{
    const auto& c = GetParam();
    GestureRecorder recorder (*processor);

    type (sliderOf (c.knob), juce::String::fromUTF8 (c.typed), juce::KeyPress::returnKey);

    EXPECT_NEAR (get (c.id), c.expected, 1e-3f * std::max (1.0f, std::abs (c.expected)));

    gui_testing::expectOneGesture (recorder, c.id);
    EXPECT_TRUE (recorder.unbalanced().empty());
}

TEST_P (ValueBoxTest, EscapeAndTextThatIsNoValueChangeNothing)
{
    const auto& c = GetParam();
    const auto before = get (c.id);
    GestureRecorder recorder (*processor);

    type (sliderOf (c.knob), juce::String::fromUTF8 (c.typed), juce::KeyPress::escapeKey);
    EXPECT_EQ (get (c.id), before);

    type (sliderOf (c.knob), "viel", juce::KeyPress::returnKey);
    EXPECT_EQ (get (c.id), before);

    EXPECT_TRUE (recorder.log.empty()) << recorder.log.front();

    // The box shows the value again, not what was typed.
    EXPECT_EQ (valueBoxOf (sliderOf (c.knob))->getText(), sliderOf (c.knob).getTextFromValue (before));
}

INSTANTIATE_TEST_SUITE_P (Knobs, ValueBoxTest, ::testing::ValuesIn (typedCases),
                          [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });
} // namespace
