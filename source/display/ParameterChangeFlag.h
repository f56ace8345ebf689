#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

/** A flag that any change of the watched parameters raises, from whatever thread makes it (a host may
    automate on its audio thread), and that the message thread takes down when it looks. Raising it is
    one atomic store: the thread that changed the value waits for nothing. */
class ParameterChangeFlag : private juce::AudioProcessorParameter::Listener
{
public:
    ParameterChangeFlag() = default;
    ~ParameterChangeFlag() override;

    /** Starts watching a parameter, which must outlive this object. */
    void watch (juce::AudioProcessorParameter& parameter);

    /** True when a watched parameter changed since the previous call. */
    bool takeChange() noexcept { return changed.exchange (false, std::memory_order_acq_rel); }

private:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    std::atomic<bool> changed{ false };
    std::vector<juce::AudioProcessorParameter*> watched;

    JUCE_DECLARE_NON_COPYABLE (ParameterChangeFlag)
};
