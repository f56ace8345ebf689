#pragma once

#include "display/EqDisplay.h"

#include <juce_audio_processors/juce_audio_processors.h>

class WellenschnitzerProcessor;

/** The plug-in window. For now the response display at its design size above the framework's generic
    controls. */
class WellenschnitzerEditor : public juce::AudioProcessorEditor
{
public:
    explicit WellenschnitzerEditor (WellenschnitzerProcessor& owner);
    ~WellenschnitzerEditor() override;

    void resized() override;

    static constexpr int displayWidth = 1068;
    static constexpr int displayHeight = 392;

private:
    EqDisplay display;
    juce::GenericAudioProcessorEditor generic;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WellenschnitzerEditor)
};
