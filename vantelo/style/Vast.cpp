/*
 * Recognises a style file by its extension alone; reading is refused, unopened.
 */
#include "vantelo/style/Vast.h"

namespace vantelo::vast
{
bool is(juce::File const& file)
{
    return file.getFileExtension().equalsIgnoreCase(".vast");
}

bool Vast::read(juce::File const&, IProgress*)
{
    return false;
}
} // namespace vantelo::vast
