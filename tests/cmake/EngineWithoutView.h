#pragma once

// An engine header that names the views only where they are no include: the check
// lets it pass.
#include "kormi/dsp/EqProcessor.h"
#include "vantelo/uiless/Model.h"
// #include "kormi/ui/MsgBox.h" is what the views write
