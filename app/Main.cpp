/*
 * Generates the JUCE program entry point that runs QuendaleApp.
 */
#include "app/QuendaleApp.h"

using namespace orvantide::app;

START_JUCE_APPLICATION (QuendaleApp)
