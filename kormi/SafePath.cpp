/*
 * Turns a name from outside into a file under a given folder, or refuses it. Both isPlainName and
 * childInside rest on plainRelativePath, so a name is reduced to plain steps before it is compared
 * or resolved on disk.
 */
#include "kormi/SafePath.h"

#include "kormi/Strings.h"

namespace kormi
{
juce::String plainRelativePath(juce::String const& name)
{
    // Checked before any other string operation: they would read past malformed bytes.
    if (!isWellFormed(name) || name.isEmpty())
        return {};
    // Done before the split, so "a\..\b" is seen as three steps and refused for its ".." on every
    // platform.
    auto const unified = name.replaceCharacter('\\', '/');
    if (unified.startsWithChar('/'))
        return {};
    for (auto p = unified.getCharPointer(); !p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7F)
            return {};
    // A ':' in the first step makes a drive ("C:") or a scheme ("file:").
    if (unified.upToFirstOccurrenceOf("/", false, false).containsChar(':'))
        return {};

    juce::StringArray steps;
    for (auto const& step : juce::StringArray::fromTokens(unified, "/", ""))
    {
        if (step.isEmpty() || step == ".")
            continue;
        if (step == ".." || step.startsWithChar('~'))
            return {};
        steps.add(step);
    }
    return steps.joinIntoString("/");
}

bool isPlainName(juce::String const& name)
{
    auto const plain = plainRelativePath(name);
    // Equality refuses a name that had to be changed: "./a" reduces to "a", so it is not plain.
    return plain.isNotEmpty() && plain == name && !plain.containsChar('/');
}

juce::File childInside(juce::File const& folder, juce::String const& name)
{
    auto const relative = plainRelativePath(name);
    if (relative.isEmpty() || folder == juce::File())
        return {};
    auto const target = folder.getChildFile(relative);
    if (!target.isAChildOf(folder))
        return {};
    // Climbs from the target and stops before folder, so folder itself may be a link.
    for (auto f = target; f != folder && f.isAChildOf(folder); f = f.getParentDirectory())
        if (f.isSymbolicLink())
            return {};
    return target;
}
} // namespace kormi
