#include "kormi/crypto/KeyFile.h"

#include "kormi/Strings.h"

namespace kormi::crypto
{
juce::StringArray readKeyFile(juce::File const& file)
{
    juce::StringArray keys;
    if (! file.existsAsFile())
        return keys;
    keys.addLines(kormi::loadText(file));
    while (! keys.isEmpty() && keys.strings.getLast().isEmpty())
        keys.remove(keys.size() - 1); // the final line break adds no entry
    return keys;
}
} // namespace kormi::crypto
