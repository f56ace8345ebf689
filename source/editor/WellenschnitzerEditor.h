#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class WellenschnitzerProcessor;

/** The plug-in window. For now the framework's generic controls. */
class WellenschnitzerEditor : public juce::AudioProcessorEditor
{
public:
    explicit WellenschnitzerEditor (WellenschnitzerProcessor& owner);
    ~WellenschnitzerEditor() override;

    void resized() override;

private:
    juce::GenericAudioProcessorEditor generic;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WellenschnitzerEditor)
};
