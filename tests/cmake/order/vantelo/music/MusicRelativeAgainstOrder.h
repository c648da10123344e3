#pragma once

// A music header that reaches up to the styles by a relative path.
#include "../settings/Options.h"
#include "../style/Style.h"
