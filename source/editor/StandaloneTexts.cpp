/*
 * Puts the standalone window into German in two passes and holds the callback that links an editor
 * to its window. The table is parsed into the process-wide mappings first, since the walk over the
 * components looks its replacements up there through TRANS. The editor tests the hook for being
 * empty, then calls it from the message loop after it has gained a parent.
 */
#include "editor/StandaloneTexts.h"

juce::String standaloneGermanTexts()
{
    // The delimiter "texts" is needed because entries such as "(no audio output channels found)"
    // contain a bracket followed by a quote, which would end a plain raw string. Keys must match
    // the framework's English exactly, dots included.
    return juce::String::fromUTF8 (R"texts(language: Deutsch
countries: de at ch

"Audio/MIDI Settings..." = "Audio- und MIDI-Einstellungen …"
"Audio/MIDI Settings" = "Audio- und MIDI-Einstellungen"
"Save current state..." = "Zustand speichern …"
"Load a saved state..." = "Gespeicherten Zustand laden …"
"Reset to default state" = "Auf den Grundzustand zurücksetzen"
"Save current state" = "Zustand speichern"
"Load a saved state" = "Gespeicherten Zustand laden"
"Error whilst saving" = "Fehler beim Speichern"
"Couldn't write to the specified file!" = "Die Datei konnte nicht geschrieben werden."
"Error whilst loading" = "Fehler beim Laden"
"Couldn't read from the specified file!" = "Die Datei konnte nicht gelesen werden."
"Error when trying to open audio device!" = "Das Audiogerät konnte nicht geöffnet werden."
"Audio device type:" = "Audiotreiber:"
"Output:" = "Ausgang:"
"Input:" = "Eingang:"
"Device:" = "Gerät:"
"Test" = "Test"
"Plays a test tone" = "Spielt einen Testton"
"Sample rate:" = "Abtastrate:"
"Audio buffer size:" = "Puffergröße:"
"Active output channels:" = "Aktive Ausgangskanäle:"
"Active input channels:" = "Aktive Eingangskanäle:"
"(no audio output channels found)" = "(keine Ausgangskanäle gefunden)"
"(no audio input channels found)" = "(keine Eingangskanäle gefunden)"
"Active MIDI inputs:" = "Aktive MIDI-Eingänge:"
"No MIDI inputs available" = "Keine MIDI-Eingänge vorhanden"
"MIDI Output:" = "MIDI-Ausgang:"
"Control Panel" = "Systemsteuerung"
"Reset Device" = "Gerät zurücksetzen"
"Show advanced settings..." = "Erweiterte Einstellungen …"
"Hide advanced settings" = "Erweiterte Einstellungen ausblenden"
"none" = "keines"
"Cancel" = "Abbrechen"
"Options" = "Optionen"
"Audio input is muted to avoid feedback loop" = "Der Audioeingang ist stumm, damit keine Rückkopplung entsteht"
"Settings..." = "Audio …"
"Reset all settings to their defaults? Every band is removed." = "Alle Einstellungen auf den Grundzustand zurücksetzen? Alle Bänder werden entfernt."
"Reset" = "Zurücksetzen"
)texts");
}

void installStandaloneTexts()
{
    // The framework takes ownership of the new object and deletes it when other mappings replace
    // it. The false keeps the key lookup case-sensitive.
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (standaloneGermanTexts(), false));
}

// Checks root itself, then everything below it. Without the mappings installed, TRANS returns its
// English argument and the texts stay as they are.
void translateStandaloneWindow (juce::Component& root)
{
    // The window writes these as plain text; only the names and texts it gives them identify them.
    if (auto* label = dynamic_cast<juce::Label*> (&root);
        label != nullptr && label->getName() == "notification")
        label->setText (TRANS ("Audio input is muted to avoid feedback loop"), juce::dontSendNotification);

    // The button's text is its own marker: once "Options" reads "Optionen", neither entry matches
    // on a later call.
    if (auto* button = dynamic_cast<juce::TextButton*> (&root))
        for (const auto* text : { "Settings...", "Options" })
            if (button->getButtonText() == text)
                button->setButtonText (TRANS (text));

    for (auto* child : root.getChildren())
        translateStandaloneWindow (*child);
}

std::function<void (juce::Component& editor)>& standaloneWindowHook()
{
    // Built on the first call, so code setting it during static initialisation in another source
    // file never meets an unconstructed object.
    static std::function<void (juce::Component&)> hook;
    return hook;
}
