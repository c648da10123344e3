#pragma once

#include "vantelo/ui/style/TrackComponent.h"

#include <memory>

namespace vantelo::ui
{
/*  The factory of the header pages built so far (vantelo/ui/style/pages/); the others
    stay blank until built. install() makes it the headers' page factory.
*/
struct TrackPages
{
    static std::unique_ptr<TrackComponent::Page> make(TrackComponent& header, int bit);
    static void install();
};
} // namespace vantelo::ui
