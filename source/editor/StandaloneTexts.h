#pragma once

#include <juce_core/juce_core.h>

/** The German texts of the framework's standalone window (menu, settings dialog, messages), in the
    framework's translation format. */
juce::String standaloneGermanTexts();

/** Makes the framework's translation (TRANS) give the standalone window's texts in German. Only for the
    standalone app: inside a host the mappings would be the host's business. */
void installStandaloneTexts();
