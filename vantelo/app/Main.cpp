/*
 * Hands vanteloApplication to JUCE's macro, which defines the program's entry point.
 */
#include "vantelo/app/Application.h"

START_JUCE_APPLICATION(vanteloApplication)
