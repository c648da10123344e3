#include "vantelo/resources/GMFiles.h"

#include "kormi/Strings.h"

#include <algorithm>

namespace vantelo
{
namespace
{
std::vector<juce::File> childrenByName(juce::File const& folder, int whatToLookFor)
{
    auto found = folder.findChildFiles(whatToLookFor, false, "*");
    std::vector<juce::File> files(found.begin(), found.end());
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
    if (!kormi::parseNumberedName(base, entry, entryName))
        return false;
    name = entryName;

    if (file.isDirectory())
        return false;

    int family = 0;
    juce::String familyName;
    if (!kormi::parseNumberedName(file.getParentDirectory().getFileName(), family, familyName))
        return false;
    if (family < 0 || family >= 16 || entry < 0 || entry >= 8)
        return false;

    program = family * 8 + entry;
    return true;
}

juce::File findProgramInGMMap(juce::File const& folder, int family, int index)
{
    if (family == 128)
        return folder.getChildFile("Percussion.json");

    const auto familyPrefix = "(" + juce::String(family) + ")";
    const auto indexPrefix = "(" + juce::String(index) + ")";

    for (auto const& sub : childrenByName(folder, juce::File::findDirectories))
    {
        if (!sub.getFileName().startsWith(familyPrefix))
            continue;
        for (auto const& file : childrenByName(sub, juce::File::findFiles))
            if (file.hasFileExtension(".json") && file.getFileName().startsWith(indexPrefix))
                return file;
    }
    return {};
}
} // namespace vantelo
