#pragma once

// A kormi header that includes the engine, which sits above all of kormi.
#include "kormi/JSON.h"
#include "vantelo/settings/Options.h"
