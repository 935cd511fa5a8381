#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The message manager, the desktop and the font machinery exist for the whole run, as in the program.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
