#include "editor/WellenschnitzerEditor.h"

#include "engine/WellenschnitzerProcessor.h"

WellenschnitzerEditor::WellenschnitzerEditor (WellenschnitzerProcessor& processor)
    : juce::AudioProcessorEditor (processor)
    , generic (processor)
{
    addAndMakeVisible (generic);
    setResizable (true, false);
    setSize (generic.getWidth(), generic.getHeight());
}

WellenschnitzerEditor::~WellenschnitzerEditor() = default;

void WellenschnitzerEditor::resized() { generic.setBounds (getLocalBounds()); }
