#pragma once

#include "engine/WellenschnitzerProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** A control that follows one parameter of the selected band, re-bound to another band in one call. */
class BandBound
{
public:
    virtual ~BandBound() = default;

    /** Binds to the band's parameter (0..7) or leaves the control unbound (-1). */
    virtual void bindToBand (juce::AudioProcessorValueTreeState& state, int band) = 0;
};

/** Binds one control (slider, button or combo box) to a parameter through the framework's attachment
    for its kind, which takes the control's range, steps, texts and gestures from the parameter. A band
    control also names the suffix of its band parameter ("freq", "on", "type"). */
template <typename Control, typename Attachment>
class ControlBinding : public BandBound
{
public:
    ControlBinding (Control& controlToBind, const char* bandSuffix = nullptr)
        : control (controlToBind)
        , suffix (bandSuffix)
    {
    }

    /** Binds to the parameter with this ID, for good. */
    void bindTo (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID)
    {
        attachment.reset();
        attachment = std::make_unique<Attachment> (state, parameterID, control);
    }

    void bindToBand (juce::AudioProcessorValueTreeState& state, int band) override
    {
        attachment.reset();

        if (band >= 0 && suffix != nullptr)
            bindTo (state, WellenschnitzerProcessor::bandId (band, suffix));
    }

    bool isBound() const noexcept { return attachment != nullptr; }
    const Attachment* get() const noexcept { return attachment.get(); }

private:
    Control& control;
    const char* suffix;
    std::unique_ptr<Attachment> attachment;

    JUCE_DECLARE_NON_COPYABLE (ControlBinding)
};

using SliderBinding = ControlBinding<juce::Slider, juce::AudioProcessorValueTreeState::SliderAttachment>;
using ButtonBinding = ControlBinding<juce::Button, juce::AudioProcessorValueTreeState::ButtonAttachment>;
using ComboBoxBinding =
    ControlBinding<juce::ComboBox, juce::AudioProcessorValueTreeState::ComboBoxAttachment>;
