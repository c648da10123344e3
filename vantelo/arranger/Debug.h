#pragma once

#include "kormi/Highlander.h"

namespace vantelo
{
/*  While an instance exists the arranger writes its chord debug lines (with option 0,
    lib::debug_log, on). The engine singleton keeps one for its whole life.
*/
class Debug : public Highlander<Debug>
{
public:
    Debug() = default;
    ~Debug() override = default;
};
} // namespace vantelo
