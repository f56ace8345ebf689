#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The German texts of the framework's standalone window (menu, settings dialog, messages), in the
    framework's translation format. */
juce::String standaloneGermanTexts();

/** Makes the framework's translation (TRANS) give the standalone window's texts in German. Only for the
    standalone app: inside a host the mappings would be the host's business. */
void installStandaloneTexts();

/** Gives the texts that the framework's standalone window writes without its translation (the muted-input
    notice, its "Settings..." button, the "Options" button) the translated text, wherever they are below
    root. Safe to call again: a text already translated is left alone. */
void translateStandaloneWindow (juce::Component& root);

/** What the standalone app does with its window once an editor is shown in it; empty in every other
    format. The standalone target's own code sets it. */
std::function<void (juce::Component& editor)>& standaloneWindowHook();
