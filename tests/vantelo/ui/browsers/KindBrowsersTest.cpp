/*
 * Runs one sequence of checks over six file browsers, driven by a table that pairs a factory for
 * each browser with the values expected of it. For each row the kind's folder option is set first,
 * then the browser is built, initialised and compared with the row. After that, settings are
 * changed while the tree root carries a mark, and the loss of the mark shows that the tree was
 * rebuilt. All rows share one settings manager, so an option set for one row is still set for the
 * next.
 */
#include "vantelo/ui/browsers/AudioLoopTreeComponent.h"
#include "vantelo/ui/browsers/BankTreeComponent.h"
#include "vantelo/ui/browsers/LyricsTreeComponent.h"
#include "vantelo/ui/browsers/PadTreeComponent.h"
#include "vantelo/ui/browsers/PresetTreeComponent.h"
#include "vantelo/ui/browsers/SongTreeComponent.h"

#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
namespace kind_browsers_test
{
using vantelo::Resource;
using vantelo::ui::FileTreeComponentBase;
namespace Id = vantelo::Settings::Id;

struct Kind
{
    // A factory rather than an instance, so that a row's browser is constructed after its folder
    // option has been set and can be destroyed inside the loop.
    std::function<std::unique_ptr<FileTreeComponentBase>()> make;
    Resource::Type type;
    unsigned directoryOption;
    char const* name;
    // Compared in three places: as the plain type name, with its first letter capitalised, and as
    // the "id" of a drag from the browser.
    char const* word;
    char const* description;
    // Alpha comes first, so 0xFFD4C878 is an opaque colour.
    juce::uint32 colour;
    bool canEdit;
};

std::vector<Kind> const& kinds()
{
    // Built on the first call and kept until the program ends, so references to its rows stay
    // valid for the caller.
    static std::vector<Kind> const table {
        { [] { return std::make_unique<vantelo::ui::BankTreeComponent>(); }, Resource::Bank, Id::banks_directory,
          "Banks Explorer", "bank", "vantelo bank files filter", 0xFFD4C878, false },
        { [] { return std::make_unique<vantelo::ui::PresetTreeComponent>(); }, Resource::Preset, Id::presets_directory,
          "Presets Explorer", "preset", "vantelo preset files filter", 0xFF90EE90, false },
        { [] { return std::make_unique<vantelo::ui::LyricsTreeComponent>(); }, Resource::Lyrics, Id::lyrics_directory,
          "Lyrics Explorer", "lyrics", "vantelo lyrics files filter", 0xFF898CC9, true },
        { [] { return std::make_unique<vantelo::ui::PadTreeComponent>(); }, Resource::Pad, Id::pads_directory,
          "Pads Explorer", "pad", "vantelo pad files filter", 0xFF9B76A7, true },
        { [] { return std::make_unique<vantelo::ui::AudioLoopTreeComponent>(); }, Resource::AudioLoop,
          Id::audio_loops_directory, "Audio Loops Explorer", "audio loop", "vantelo audio loop files filter",
          0xFFDAA520, false },
        { [] { return std::make_unique<vantelo::ui::SongTreeComponent>(); }, Resource::Song, Id::songs_directory,
          "Songs Explorer", "song", "vantelo song files filter", 0xFFEE82EE, true },
    };
    return table;
}

// Each browser rebuilds on its own folder option and on the bundles folder, never on another
// kind's; its name, word, filter and icon colour are its kind's; it leaves the settings
// manager's listeners as it found them.
TEST(KindBrowsers, OptionsNamesAndFilters)
{
    // Declared before the manager, so the temporary home outlives it.
    testing_support::TempHome home;
    auto manager = vantelo::Settings::Manager::create();
    auto const folder = home.folder().getChildFile("kind");
    ASSERT_TRUE(folder.createDirectory());
    for (auto const& kind : kinds())
    {
        manager->setValue(kind.directoryOption, folder.getFullPathName());
        {
            // The inner block ends the browser's life before the last setValue of the row, which
            // then runs with no browser of this row left.
            auto browser = kind.make();
            browser->initialise();
            EXPECT_EQ(browser->getName(), kind.name);
            EXPECT_EQ(browser->type(), kind.type);
            EXPECT_EQ(browser->fileTypeName(false, true), kind.word);
            // Capitalises the first letter and leaves the rest alone: "audio loop" is expected as
            // "Audio loop".
            EXPECT_EQ(browser->fileTypeName(true, false),
                      juce::String(kind.word).substring(0, 1).toUpperCase() + juce::String(kind.word).substring(1));
            EXPECT_EQ(browser->canEdit(), kind.canEdit) << kind.name;
            auto& filter = browser->fileFilter();
            EXPECT_EQ(filter.getDescription(), kind.description);
            EXPECT_EQ(filter.m_colour, juce::Colour(kind.colour)) << kind.name;
            EXPECT_NE(filter.m_pIcon, nullptr);
            juce::StringArray extensions;
            Resource::supportedFileExtensions(kind.type, extensions);
            // StringArray equality also compares order, so the filter must hold the extensions in
            // the order in which Resource lists them.
            EXPECT_EQ(filter.m_extensions, extensions);
            EXPECT_EQ(filter.parent(), browser.get());
            EXPECT_EQ(filter.getDragSourceDescription(folder)["id"].toString(), kind.word);

            // A rebuilt root is a new item: the mark on the old one is gone.
            auto const marked = [&browser] {
                // A missing root, or one of another class, gives null here and counts as unmarked.
                auto* root = dynamic_cast<kormi::ui::FileTreeItem*>(browser->m_pTreeView->getRootItem());
                return root != nullptr && root->m_name == "marked";
            };
            auto const mark = [&browser] {
                // The cast result is used unchecked, so a root of this class must exist before
                // mark() is called.
                dynamic_cast<kormi::ui::FileTreeItem*>(browser->m_pTreeView->getRootItem())->m_name = "marked";
            };
            // Fatal on failure, because mark() on the next line would go through a null root.
            ASSERT_NE(browser->m_pTreeView->getRootItem(), nullptr) << kind.name;
            mark();
            for (unsigned other : { Id::styles_directory, Id::songs_directory, Id::programs_directory })
            {
                // A kind's own option does rebuild the tree, so it is left out here: the song row
                // tries styles and programs, the other rows all three.
                if (other == kind.directoryOption)
                    continue;
                manager->setValue(other, folder.getFullPathName());
                EXPECT_TRUE(marked()) << kind.name << " option " << (int) other;
            }
            // The path is the one already set before the browser was built, yet a new root is
            // expected. Setting an option therefore has to notify even when the value stays the
            // same, and the rebuild must be finished when setValue returns.
            manager->setValue(kind.directoryOption, folder.getFullPathName());
            EXPECT_FALSE(marked()) << kind.name;
            // The rebuild dropped the mark; without a new one the bundles check below would pass
            // whatever happened.
            mark();
            manager->setValue(Id::bundles_directory, home.folder().getChildFile("bundles").getFullPathName());
            EXPECT_FALSE(marked()) << kind.name;
        }
        // Gone: a change reaches no dead browser (the sanitizer would see it).
        manager->setValue(kind.directoryOption, folder.getFullPathName());
    }
    manager.reset();
    // The options still hold paths in the temporary home; restoring the defaults keeps them from
    // tests run later in the same process.
    vantelo::Settings::resetToDefaults();
}
} // namespace kind_browsers_test
} // namespace
