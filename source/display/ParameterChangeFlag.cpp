#include "display/ParameterChangeFlag.h"

ParameterChangeFlag::~ParameterChangeFlag()
{
    // Removing takes the parameter's listener lock, so no call is still running here afterwards.
    for (auto* parameter : watched)
        parameter->removeListener (this);
}

void ParameterChangeFlag::watch (juce::AudioProcessorParameter& parameter)
{
    watched.push_back (&parameter);
    parameter.addListener (this);
}

void ParameterChangeFlag::parameterValueChanged (int, float)
{
    changed.store (true, std::memory_order_release);
}

// A gesture alone changes nothing that is drawn.
void ParameterChangeFlag::parameterGestureChanged (int, bool) {}
