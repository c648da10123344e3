/*
 * Inserts a random tag into file names to keep them distinct, and strips tags and number prefixes
 * again for display.
 */
#include "ombrix/FileUtils.h"

namespace ombrix
{
namespace
{
constexpr int kUniqueTagLength = 32;
} // namespace

juce::File FileUtils::makeUnique(juce::File const& file)
{
    auto const name = file.getFileNameWithoutExtension() + "." + juce::Uuid().toString() + file.getFileExtension();
    return file.getParentDirectory().getChildFile(name);
}

juce::String FileUtils::displayName(juce::String const& name, unsigned int flags)
{
    auto text = name;
    if ((flags & stripUniqueTag) != 0)
    {
        auto const dot = text.lastIndexOfChar('.');
        // Only the length is tested: any 32 characters after the last dot are cut, hex digits or
        // not.
        if (dot >= 0 && text.length() - dot - 1 == kUniqueTagLength)
            text = text.substring(0, dot);
    }
    if ((flags & stripNumberPrefix) != 0 && text.startsWithChar('('))
    {
        auto const close = text.indexOfChar(')');
        // "(12) Bass" closes at index 3 and gives "Bass"; without a closing bracket the text stays
        // whole.
        if (close >= 0)
            text = text.substring(close + 1).trimStart();
    }
    return text;
}

juce::String FileUtils::displayRelativePath(juce::String const& path, unsigned int flags)
{
    juce::String result;
    for (auto const& component : juce::StringArray::fromTokens(path, "/", ""))
        if (component.isNotEmpty())
            result << "/" << displayName(component, flags);
    return result;
}
} // namespace ombrix
