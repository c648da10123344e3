#pragma once

// An engine header that includes a view, spaced as a preprocessor allows: the engine
// libraries' check refuses it.
// clang-format off
#include "kormi/dsp/EqProcessor.h"
  #  include <vantelo/ui/plugins/PluginWindow.h>
// clang-format on
