#include "engine/SwitchParameter.h"

void SwitchParameter::valueChanged (bool isOn)
{
    // The base class keeps its setter to itself; through the public interface the write lands in the base
    // again and calls back here once more with the exact value, which then stays.
    juce::AudioProcessorParameter& parameter = *this;
    const auto held = isOn ? 1.0f : 0.0f;

    if (parameter.getValue() != held)
        parameter.setValue (held);
}
