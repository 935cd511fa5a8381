#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// JUCE's message manager and singletons exist for the whole test run, as they do in the programs.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
