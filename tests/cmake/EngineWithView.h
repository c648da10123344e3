#pragma once

// An engine header that includes a view: the engine libraries' check refuses it.
#include "kormi/dsp/EqProcessor.h"
#include <vantelo/ui/plugins/PluginWindow.h>
