#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A knob's slider that the arrow keys step along its own scale, as a small drag would: a frequency by
    a fraction of an octave, a level by a tenth of a dB, anything else by a share of the knob's travel
    (so Q and the times follow their skew). Shift makes the step finer, Page Up and Page Down coarser.
    Every key press is one change gesture. */
class KnobSlider : public juce::Slider
{
public:
    /** How a key moves the value. */
    enum class Scale
    {
        travel,  // a share of the knob's travel
        octaves, // a frequency, by fractions of an octave
        decibels // a level, by tenths of a dB
    };

    enum class Step
    {
        fine,
        normal,
        coarse
    };

    KnobSlider();

    void setKeyScale (Scale scale) noexcept { keyScale = scale; }
    Scale getKeyScale() const noexcept { return keyScale; }

    /** The value a key press moves to from value, up (direction +1) or down (-1), within the range. */
    double valueAfterKey (double value, int direction, Step step);

    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

private:
    Scale keyScale = Scale::travel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobSlider)
};
