#include "app/QuendaleApp.h"

START_JUCE_APPLICATION (QuendaleApp)
