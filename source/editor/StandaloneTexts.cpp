#include "editor/StandaloneTexts.h"

juce::String standaloneGermanTexts()
{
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
)texts");
}

void installStandaloneTexts()
{
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (standaloneGermanTexts(), false));
}
