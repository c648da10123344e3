// The factory library as the sampler's library browser shows it.

#include "LibraryKit.h"

#include "ombrix/FileUtils.h"
#include "ombrix/Packages.h"
#include "support/BuildPaths.h"

#include <gtest/gtest.h>

namespace
{
namespace library_factory_test
{
using ombrix::ui::dev::LibraryTree;

class LibraryFactory : public ombrix_testing::LibraryBrowserFixture
{};

TEST_F(LibraryFactory, TheBrowserListsTheTwelveInstrumentsByCategory)
{
    // The package the build made, imported by the same import the plug-in offers its host.
    auto const package = juce::File(testing_support::build::factoryLibraryFolder()).getChildFile("Factory.onzp");
    // Everything below reads what the import unpacks, so the test stops here when the package is
    // absent.
    ASSERT_TRUE(package.existsAsFile());
    ombrix::Importer::native(package, instruments(), nullptr, nullptr);

    auto tree = std::make_unique<LibraryTree>(*processor, LibraryTree::Class::InstrumentsRoot);
    tree->setSize(900, 400);
    tree->rebuild();
    // Gives the names as the browser shows them: "(1) Pianos" becomes "Pianos". The rows are bare
    // file names and not full paths, hence the File made without checking.
    auto shown = [&](int column) {
        std::vector<juce::String> names;
        for (auto const& name : rows(*tree, column))
            names.push_back(ombrix::FileUtils::displayName(
                juce::File::createFileWithoutCheckingPath(name).getFileNameWithoutExtension(), 3));
        return names;
    };
    auto const factory = instruments().getChildFile("(0) Polvane Audio/(0) Factory");
    // Opens the tree down to the factory folder. Its two parent levels fill columns 0 and 1, so
    // the categories stand in column 2 and their instruments in column 3.
    tree->restoreOpenessFromHierarchy(LibraryTree::getFileHierarchy(instruments(), factory));
    // The order follows the number in the tag: "(10) Drums" comes last, where plain text order
    // would put it right after "(1) Pianos".
    EXPECT_EQ(shown(2), (std::vector<juce::String> { "Pianos", "Organs", "Strings", "Pads", "Choirs", "Guitars",
                                                     "Basses", "Brass", "Winds", "Drums" }));

    struct Category
    {
        char const* folder;
        std::vector<juce::String> instruments;
    };
    // Two pianos, two guitars and one instrument in each of the other eight categories make the
    // twelve.
    Category const categories[] = {
        { "(1) Pianos", { "Electric Piano", "Grand Piano" } },
        { "(2) Organs", { "Drawbar Organ" } },
        { "(3) Strings", { "String Ensemble" } },
        { "(4) Pads", { "Warm Pad" } },
        { "(5) Choirs", { "Choir" } },
        { "(6) Guitars", { "Nylon Guitar", "Steel Guitar" } },
        { "(7) Basses", { "Finger Bass" } },
        { "(8) Brass", { "Brass Section" } },
        { "(9) Winds", { "Alto Sax" } },
        { "(10) Drums", { "Standard Kit" } },
    };
    for (auto const& c : categories)
    {
        SCOPED_TRACE(c.folder);
        // Opening another category replaces the contents of column 3, so one tree serves all
        // rounds.
        tree->restoreOpenessFromHierarchy(LibraryTree::getFileHierarchy(instruments(), factory.getChildFile(c.folder)));
        EXPECT_EQ(shown(3), c.instruments);
    }

    // Its samples maps, under their names without the tags that keep them apart.
    auto maps = std::make_unique<LibraryTree>(*processor, LibraryTree::Class::SamplesMapsRoot);
    maps->setSize(900, 400);
    maps->rebuild();
    std::vector<juce::String> mapNames;
    // The maps lie directly under their root, so column 0 lists them without opening any folder.
    for (auto const& name : rows(*maps, 0))
        mapNames.push_back(ombrix::FileUtils::displayName(
            juce::File::createFileWithoutCheckingPath(name).getFileNameWithoutExtension(), 3));
    EXPECT_EQ(mapNames.size(), 14u);
    EXPECT_NE(std::find(mapNames.begin(), mapNames.end(), "Factory Grand Piano"), mapNames.end());
}
} // namespace library_factory_test
} // namespace
