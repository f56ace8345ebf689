#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** An on/off parameter that holds exactly 0 or 1, whatever a host writes. The framework's switch keeps the
    raw value it is given (say 0.87), reports that back to the host and restores the stored "on" without
    touching it, so a host's automation and a reopened session would disagree with what the band does. A
    value of 0.5 and above counts as on: that is the framework's own text and rounding for the same value. */
class SwitchParameter : public juce::AudioParameterBool
{
public:
    using juce::AudioParameterBool::AudioParameterBool;

protected:
    /** Replaces the value just written by the one the switch acts on. */
    void valueChanged (bool isOn) override;
};
