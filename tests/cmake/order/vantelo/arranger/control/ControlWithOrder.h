#pragma once

// An arranger header that includes its own folder (from the root and by relative paths)
// and the folders below it: the check lets it pass. Above it only in comments:
// #include "vantelo/engine/Lib.h"
#include "kormi/Highlander.h"
#include "vantelo/arranger/Arranger.h"
#include "../Cursor.h"
#include "../../style/Style.h"
#include "vantelo/audio/AudioSource.h"
#include "vantelo/midi/MidiPorts.h"
#include "vantelo/settings/Options.h"
#include <juce_core/juce_core.h>
