#pragma once

// An engine header that reaches a view by a path relative to its own folder: the
// engine libraries' check resolves it as the compiler does and refuses it.
#include "kormi/dsp/EqProcessor.h"
#include "../../vantelo/ui/main/MainComponent.h"
