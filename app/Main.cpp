/*
 * Creates the program's entry point, which runs ClopwrightApp under JUCE.
 */
#include "app/ClopwrightApp.h"

START_JUCE_APPLICATION(clop::ClopwrightApp)
