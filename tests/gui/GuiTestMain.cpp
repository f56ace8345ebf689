#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// One message manager and desktop for the whole run: components, fonts and mouse events expect them.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
