#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// One message manager for the whole run: parameter objects and value trees expect it to exist.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
