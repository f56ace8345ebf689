#include "editor/WellenschnitzerEditor.h"

#include "engine/WellenschnitzerProcessor.h"

WellenschnitzerEditor::WellenschnitzerEditor (WellenschnitzerProcessor& owner)
    : juce::AudioProcessorEditor (owner)
    , generic (owner)
{
    addAndMakeVisible (generic);
    setResizable (true, false);
    setSize (generic.getWidth(), generic.getHeight());
}

WellenschnitzerEditor::~WellenschnitzerEditor() = default;

void WellenschnitzerEditor::resized() { generic.setBounds (getLocalBounds()); }
