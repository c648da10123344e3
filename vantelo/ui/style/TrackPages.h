#pragma once

#include "vantelo/ui/style/TrackComponent.h"

#include <memory>

namespace vantelo::ui
{
/** The factory of the headers' pages (vantelo/ui/style/pages/): a page of each bit, a blank one for a bit without a page. */
struct TrackPages
{
    static std::unique_ptr<TrackComponent::Page> make(TrackComponent& header, int bit);
};
} // namespace vantelo::ui
