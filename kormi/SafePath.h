#pragma once

#include <juce_core/juce_core.h>

namespace kormi
{
/*  Names that come from outside (a download catalogue, an archive's entries) and become
    files under a folder of ours.

    plainRelativePath gives the name as a relative path of plain steps joined by "/"
    ("\" counts as "/", empty and "." steps are dropped), or an empty text when the name
    is refused: empty, absolute ("/x"), leading to home ("~", "~user"), with a ".." step,
    a drive or scheme (a ":" in the first step: "C:", "file:"), a control character,
    or bytes that are not well-formed UTF-8 (kormi::isWellFormed). A step may hold "~"
    after its first character ("notes~").
*/
juce::String plainRelativePath(juce::String const& name);

/** True when the name is a single plain step: what plainRelativePath keeps, without "/". */
bool isPlainName(juce::String const& name);

/*  The file the name leads to under folder, or juce::File() when the name is refused or
    the resolved path does not lie inside folder (an existing symbolic link on the way
    counts as leaving it).
*/
juce::File childInside(juce::File const& folder, juce::String const& name);
} // namespace kormi
