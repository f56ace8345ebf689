#include "editor/WellenschnitzerEditor.h"

#include "engine/WellenschnitzerProcessor.h"

WellenschnitzerEditor::WellenschnitzerEditor (WellenschnitzerProcessor& owner)
    : juce::AudioProcessorEditor (owner)
    , display (owner)
    , generic (owner)
{
    addAndMakeVisible (display);
    addAndMakeVisible (generic);

    // Start with the lowest band in use selected, as the finished editor will.
    for (int b = 0; b < numBands; ++b)
    {
        if (owner.bandParams[(size_t) b].used->load() > 0.5f)
        {
            display.setSelectedBand (b);
            break;
        }
    }

    // The display keeps its design size; the generic controls take the rest of the window.
    const auto controlsHeight = juce::jmax (200, generic.getHeight());
    setResizable (true, false);
    setResizeLimits (displayWidth, displayHeight + 150, 4 * displayWidth, displayHeight + 4000);
    setSize (juce::jmax (displayWidth, generic.getWidth()), displayHeight + juce::jmin (controlsHeight, 400));
}

WellenschnitzerEditor::~WellenschnitzerEditor() = default;

void WellenschnitzerEditor::resized()
{
    auto area = getLocalBounds();
    display.setBounds (area.removeFromTop (displayHeight).withWidth (displayWidth));
    generic.setBounds (area);
}
