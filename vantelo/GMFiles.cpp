/*
 * Translates both ways between program numbers and files kept as "(family) name/(entry) name".
 * GetGMFileInfo reads the two numbers out of a path, while findProgramInGMMap searches the folders
 * for a family and index. Neither keeps state, and both give percussion the value 128, outside the
 * numbered tree.
 */
#include "vantelo/GMFiles.h"

#include <algorithm>

namespace vantelo
{
namespace
{
// Matches "(N) text": a decimal number in parentheses (sign allowed, as scanf's %d),
// optional blanks, then a non-empty text up to the first line break.
bool parseNumberedName(juce::String const& input, int& number, juce::String& text)
{
    auto p = input.getCharPointer();
    if (*p != '(')
        return false;
    ++p;
    while (p.isWhitespace())
        ++p;

    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = (*p == '-');
        ++p;
    }

    juce::int64 value = 0;
    int digits = 0;
    while (p.isDigit())
    {
        if (++digits > 9)
            return false; // far out of any range we accept; also keeps the value in an int
        value = value * 10 + (*p - '0');
        ++p;
    }
    if (digits == 0 || *p != ')')
        return false;
    ++p;
    // A line break is not skipped, so "(3) \nPiano" leaves an empty text and is refused.
    while (p.isWhitespace() && *p != '\n')
        ++p;

    const auto rest = juce::String(p).upToFirstOccurrenceOf("\n", false, false);
    if (rest.isEmpty())
        return false;

    // Outputs are written only after a full match; on failure the caller's values stay as they
    // were.
    number = static_cast<int>(negative ? -value : value);
    text = rest;
    return true;
}

std::vector<juce::File> childrenByName(juce::File const& folder, int whatToLookFor)
{
    auto found = folder.findChildFiles(whatToLookFor, false, "*");
    std::vector<juce::File> files(found.begin(), found.end());
    // Sorted so that the first match is the same on every run when several names share a number.
    std::sort(files.begin(), files.end(),
              [](juce::File const& a, juce::File const& b) { return a.getFileName() < b.getFileName(); });
    return files;
}
} // namespace

bool GetGMFileInfo(juce::File const& file, int& program, juce::String& name)
{
    const auto base = file.getFileNameWithoutExtension();
    if (base.isEmpty())
        return false;

    if (base == "Percussion")
    {
        program = 128;
        name = base;
        return true;
    }

    int entry = 0;
    juce::String entryName;
    if (! parseNumberedName(base, entry, entryName))
        return false;
    // Set before the checks below: a numbered folder returns false with its name filled in and
    // program untouched.
    name = entryName;

    if (file.isDirectory())
        return false;

    int family = 0;
    juce::String familyName;
    if (! parseNumberedName(file.getParentDirectory().getFileName(), family, familyName))
        return false;
    if (family < 0 || family >= 16 || entry < 0 || entry >= 8)
        return false;

    // Family 2, entry 3 gives 2 * 8 + 3 = 19; the highest is 15 * 8 + 7 = 127.
    program = family * 8 + entry;
    return true;
}

juce::File findProgramInGMMap(juce::File const& folder, int family, int index)
{
    if (family == 128)
        return folder.getChildFile("Percussion.json");

    // The closing parenthesis keeps 1 from matching "(10) ...".
    const auto familyPrefix = "(" + juce::String(family) + ")";
    const auto indexPrefix = "(" + juce::String(index) + ")";

    for (auto const& sub : childrenByName(folder, juce::File::findDirectories))
    {
        if (! sub.getFileName().startsWith(familyPrefix))
            continue;
        for (auto const& file : childrenByName(sub, juce::File::findFiles))
            if (file.hasFileExtension(".json") && file.getFileName().startsWith(indexPrefix))
                return file;
    }
    return {};
}
} // namespace vantelo
