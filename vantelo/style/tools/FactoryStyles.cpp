// Writes the factory styles, composed from the recipes in FactoryRecipes.cpp, with the
// style writer into a folder, and the folder's version file. Run by the build (target
// factory_styles); the same sources give the same bytes.
//
// Usage: FactoryStyles <output folder>

#include "vantelo/music/Scale.h"
#include "vantelo/style/tools/StyleComposer.h"

#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <unistd.h>

namespace
{
constexpr char const* kVersion = "1.0.0.0";
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: FactoryStyles <output folder>\n");
        return 2;
    }
    juce::File const folder(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
    // The settings the model reads must never be the builder's own: a home of its own, removed at the end.
    auto const home = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("factory-styles-" + juce::String((int) getpid()));
    home.createDirectory();
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv("XDG_CONFIG_HOME", home.getChildFile(".config").getFullPathName().toRawUTF8(), 1);
    spdlog::set_level(spdlog::level::warn);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        vantelo::Scale::createScales();
        if (!folder.createDirectory())
        {
            std::fprintf(stderr, "FactoryStyles: cannot make %s\n", folder.getFullPathName().toRawUTF8());
            return 1;
        }
        try
        {
            for (auto const& recipe : vantelo::factory::recipes())
            {
                auto style = vantelo::factory::compose(recipe);
                auto const file = folder.getChildFile(juce::String(recipe.name) + ".sty");
                if (!style->write(file))
                {
                    std::fprintf(stderr, "FactoryStyles: cannot write %s\n", file.getFullPathName().toRawUTF8());
                    result = 1;
                }
            }
        }
        catch (std::exception const& e)
        {
            std::fprintf(stderr, "FactoryStyles: %s\n", e.what());
            result = 1;
        }
        // Last, so that a folder with its version file is a complete one.
        if (result == 0 && !folder.getChildFile("version.txt").replaceWithText(kVersion, false, false, nullptr))
            result = 1;
        vantelo::Scale::deleteScales();
    }
    home.deleteRecursively();
    return result;
}
