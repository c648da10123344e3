// The part of the harnesses' support that is Vantelo's own (see FuzzSupport.h).
#include "FuzzSupport.h"

#include "vantelo/music/Scale.h"
#include "vantelo/style/MidiFile.h"

namespace fuzz
{
void startProgram()
{
    vantelo::Scale::createScales();
}

void stopProgram()
{
    vantelo::Scale::deleteScales();
}

juce::DynamicObject* documentObjectOf(uint8_t const* data, size_t size, juce::var& holder)
{
    if (vantelo::MidiFile::parseJson(juce::MemoryBlock(data, size), holder).failed())
        return nullptr;
    return holder.getDynamicObject();
}
} // namespace fuzz
