#pragma once

#include "vantelo/style/Style.h"

namespace vantelo::vast
{
/** True for an audio style file: extension ".vast", case ignored. */
bool is(juce::File const& file);

/*  An audio style. Audio styles cannot be loaded yet: read returns false, so a song
    or preset that names one loads without its style.
*/
class Vast : public Style
{
public:
    Vast() = default;
    bool read(juce::File const& file, IProgress* progress) override;
};
} // namespace vantelo::vast
