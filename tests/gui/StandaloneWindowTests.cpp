// The texts the framework's standalone window writes without its translation, given theirs.

#include "editor/StandaloneTexts.h"

#include <gtest/gtest.h>

TEST (StandaloneWindow, TheNoticeAndTheButtonsItWritesPlainlyAreTranslated)
{
    // A window's parts as the framework names them, one level down, beside an unrelated label and button.
    juce::Component window, bar;
    juce::Label notice ("notification", "Audio input is muted to avoid feedback loop");
    juce::Label other ("other", "Audio input is muted to avoid feedback loop");
    juce::TextButton options ("Options"), settings ("Settings..."), unrelated ("Test");
    window.addChildComponent (options);
    window.addChildComponent (bar);
    bar.addChildComponent (notice);
    bar.addChildComponent (other);
    bar.addChildComponent (settings);
    bar.addChildComponent (unrelated);

    installStandaloneTexts();
    translateStandaloneWindow (window);
    translateStandaloneWindow (window); // a second pass changes nothing more
    juce::LocalisedStrings::setCurrentMappings (nullptr);

    EXPECT_EQ (notice.getText(),
               juce::String::fromUTF8 ("Der Audioeingang ist stumm, damit keine Rückkopplung entsteht"));
    EXPECT_EQ (options.getButtonText(), "Optionen");
    EXPECT_EQ (settings.getButtonText(), juce::String::fromUTF8 ("Audio …"));
    EXPECT_EQ (other.getText(), "Audio input is muted to avoid feedback loop");
    EXPECT_EQ (unrelated.getButtonText(), "Test");
}
