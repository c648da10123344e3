#pragma once

// An audio header that reaches up to the arranger: the check refuses it at line 6.
#include "kormi/Highlander.h"
#include "vantelo/audio/AudioSource.h"
#include <vantelo/arranger/Arranger.h>
