/*
 * Runs the preset store against small JSON files in temporary folders and checks loading, lookup,
 * sorting, saving and what is written back. The store finds its files through a static pair of
 * folders, slot 0 for factory and slot 1 for user presets, and reads them in initialise, so tests
 * write the files first and call initialise again to see a change. The final test works without
 * the fixture and applies the shipped presets to real effects.
 */
#include "EffectTestKit.h"

#include "support/BuildPaths.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace dsp_testing;
using kormi::dsp::Presets;

namespace
{
class PresetsTest : public ::testing::Test
{
protected:
    // The name has to be the one the store derives from the Reverb processor that the tests pass
    // to initialise.
    juce::File factoryFile() const { return m_folders.factory().getChildFile("reverb_presets.json"); }
    juce::File userFile() const { return m_folders.user().getChildFile("reverb_presets.json"); }

    /** A preset array with those names and a one-byte state each. */
    static juce::String presetArray(std::initializer_list<char const*> names)
    {
        juce::var list = juce::Array<juce::var>();
        for (auto const* name : names)
            list.append(entry(name, juce::MemoryBlock(1, true)));
        return juce::JSON::toString(list);
    }

    std::vector<juce::String> names() const
    {
        std::vector<juce::String> result;
        // Keeps the store's own order, so comparisons of names also check sorting.
        for (auto const& preset : m_store.list())
            result.push_back(preset->name);
        return result;
    }

    // The order matters: the folders are redirected before the effect is built, and the store goes
    // away before the effect it was initialised with.
    ScopedPresetFolders m_folders;
    kormi::dsp::ReverbProcessor m_effect; // built before the files exist: no presets of its own
    Presets m_store;
};
} // namespace

TEST(PresetsFileNameTest, NamedAfterTheEffect)
{
    struct Case
    {
        char const* processor;
        char const* file;
    };
    // The name is put in lower case, spaces become underscores and a fixed ending follows, as
    // "Guitar AMP" shows.
    for (auto const& c :
         { Case { "EQ", "eq_presets.json" }, Case { "Reverb", "reverb_presets.json" },
           Case { "Guitar AMP", "guitar_amp_presets.json" }, Case { "Compressor", "compressor_presets.json" } })
        EXPECT_EQ(Presets::fileNameFor(c.processor), c.file);
}

TEST_F(PresetsTest, FoldersFallBackToTheDevelopmentRoot)
{
    // The parent of the factory folder is the guard's temporary root. Whatever chooseFolders
    // creates below it is deleted with the fixture, which also restores the statics.
    auto const root = m_folders.factory().getParentDirectory();
    auto const resources = root.getChildFile("Resources");
    auto const support = root.getChildFile("support");
    auto const dev = root.getChildFile("dev");

    // There is no dsp/presets below resources yet, so the factory slot falls back to the
    // development folder.
    Presets::chooseFolders(resources, support, dev);
    EXPECT_EQ(Presets::m_workingDirectory_S[0], dev.getChildFile("Setup/dsp/presets"))
        << "taken whether it exists or not";
    EXPECT_EQ(Presets::m_workingDirectory_S[1], support.getChildFile("dsp/presets"));
    EXPECT_TRUE(Presets::m_workingDirectory_S[1].isDirectory()) << "the user folder is created";

    // Once the folder exists, the same call prefers the resources.
    resources.getChildFile("dsp/presets").createDirectory();
    Presets::chooseFolders(resources, support, dev);
    EXPECT_EQ(Presets::m_workingDirectory_S[0], resources.getChildFile("dsp/presets"));
}

TEST_F(PresetsTest, FactoryAndUserPresetsAreFoundPerAuthor)
{
    writeText(factoryFile(), presetArray({ "Hall" }));
    writeText(userFile(), presetArray({ "U: Hall" }));
    m_store.initialise(&m_effect);

    EXPECT_EQ(names(), (std::vector<juce::String> { "Hall", "U: Hall" }));
    // The "U: " prefix is part of the stored name but not of the lookup: "Hall" with the user
    // author finds "U: Hall", the second entry, because factory presets load first.
    EXPECT_EQ(m_store.find("Hall", Presets::user), m_store.at(1));
    EXPECT_EQ(m_store.find("Hall", Presets::factory), m_store.at(0));
    EXPECT_EQ(m_store.find("U: Hall", Presets::user), nullptr) << "lookups drop the prefix";
    EXPECT_EQ(m_store.find("hall", Presets::factory), nullptr) << "names match case and all";
    EXPECT_EQ(m_store.file(Presets::factory), factoryFile());
    EXPECT_EQ(m_store.file(Presets::user), userFile());
}

TEST_F(PresetsTest, SavingSortsOnceAndOverwritesInPlace)
{
    writeText(factoryFile(), presetArray({ "Small", "Big" }));
    writeText(userFile(), presetArray({ "U: Zed", "U: beta" }));
    m_store.initialise(&m_effect);
    EXPECT_EQ(names(), (std::vector<juce::String> { "Small", "Big", "U: Zed", "U: beta" })) << "loaded in file order";

    auto* added = m_store.save("Alpha", Presets::user);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->author, Presets::user);
    // The order is case-sensitive: capital Z sorts before small b, so "U: Zed" precedes "U: beta".
    std::vector<juce::String> const sorted { "Big", "Small", "U: Alpha", "U: Zed", "U: beta" };
    EXPECT_EQ(names(), sorted);

    juce::MemoryBlock current;
    m_effect.getStateInformation(current);
    // Saving captures the effect's current state, byte for byte what getStateInformation returns.
    EXPECT_EQ(added->state, current);

    // Saving Zed again overwrites its state and keeps the order.
    auto* zed = m_store.find("Zed", Presets::user);
    // Emptied first, so the check below can only pass if saving fills the state again. The
    // returned pointer must also be the same entry, not a new one.
    zed->state.reset();
    EXPECT_EQ(m_store.save("Zed", Presets::user), zed);
    EXPECT_EQ(zed->state, current);
    EXPECT_EQ(names(), sorted);

    // A user Room beside a factory Room.
    writeText(factoryFile(), presetArray({ "Room" }));
    // Initialising again drops the presets held in memory, so only the two Rooms are left at the
    // end. Saving as user must not overwrite the factory Room of the same name.
    writeText(userFile(), "[]");
    m_store.initialise(&m_effect);
    m_store.save("Room", Presets::user);
    EXPECT_EQ(names(), (std::vector<juce::String> { "Room", "U: Room" }));
}

TEST_F(PresetsTest, UserFileRoundTrip)
{
    writeText(factoryFile(), presetArray({ "Hall" }));
    m_store.initialise(&m_effect);
    // The bytes include 0xff and a zero, which would cut a plain C string short, so the length is
    // given. Changing the state through the returned pointer changes what gets written.
    m_store.save("Mine", Presets::user)->state = juce::MemoryBlock("\x0a\xff\x00", 3);
    ASSERT_TRUE(m_store.writeUserFile());

    auto const text = userFile().loadFileAsString();
    auto const parsed = juce::JSON::parse(text);
    ASSERT_TRUE(parsed.isArray());
    ASSERT_EQ(parsed.size(), 1) << "the factory presets are never written";
    EXPECT_EQ(parsed[0]["name"].toString(), "U: Mine");
    EXPECT_EQ(parsed[0]["state"].toString(), "0aff00");
    EXPECT_LT(text.indexOf("\"name\""), text.indexOf("\"state\"")) << "name first, then state";

    // A second store proves that the data came from the file and not from memory.
    Presets again;
    again.initialise(&m_effect);
    ASSERT_EQ(again.size(), 2);
    EXPECT_EQ(again.at(1)->state, juce::MemoryBlock("\x0a\xff\x00", 3));

    // With no user presets left the file holds an empty array, which loads as nothing.
    again.remove(1);
    // Only one preset is left, so index 5 is past the end and the call must do nothing.
    again.remove(5);
    ASSERT_TRUE(again.writeUserFile());
    // White space is stripped, so the check does not depend on how the JSON is laid out.
    EXPECT_EQ(userFile().loadFileAsString().trim().removeCharacters(" \r\n"), "[]");
    again.initialise(&m_effect);
    EXPECT_EQ(again.size(), 1);
    EXPECT_TRUE(again.writeUserFile()) << "an empty user file was read";

    // Older files hold null for no presets; they still read as an empty list.
    writeText(userFile(), "null");
    again.initialise(&m_effect);
    EXPECT_EQ(again.size(), 1);
    EXPECT_TRUE(again.writeUserFile()) << "a null user file was read";
}

TEST_F(PresetsTest, BrokenFilesNeverCostUserPresets)
{
    auto const userText = presetArray({ "U: Keep" });
    writeText(userFile(), userText);

    struct Case
    {
        char const* what;
        juce::String factory;
        juce::String user;
        // Counts the presets from whichever file could be read: each case leaves exactly one.
        int loaded;
        // False where the user file could not be read. Writing then would replace presets that the
        // store never loaded.
        bool writable;
    };
    // A bad factory file costs only the factory presets and leaves the user file writable. In the
    // user file, null counts as an empty list, while text that fails to parse blocks writing. The
    // 20-digit number in the last case exceeds the 64-bit integer range.
    for (auto const& c : {
             Case { "factory holds an object", "{\"name\": \"Hall\"}", userText, 1, true },
             Case { "factory does not parse", "[{", userText, 1, true },
             Case { "user does not parse", presetArray({ "Hall" }), "[{\"name\"", 1, false },
             Case { "user holds null", presetArray({ "Hall" }), "null", 1, true },
             Case { "factory nested too deep", juce::String::repeatedString("[", 400000), userText, 1, true },
             Case { "user number JUCE would overflow", presetArray({ "Hall" }), "[{\"name\": 99999999999999999999}]", 1,
                    false },
         })
    {
        writeText(factoryFile(), c.factory);
        writeText(userFile(), c.user);
        Presets store;
        store.initialise(&m_effect);
        EXPECT_EQ(store.size(), c.loaded) << c.what;
        testing_support::LogCapture log;
        // Has to come before writeUserFile, which may rewrite the file and so spoil the comparison
        // with the original text.
        EXPECT_FALSE(store.writeUserFileIfChanged()) << c.what << ": nothing changed, nothing written";
        EXPECT_EQ(userFile().loadFileAsString(), c.user) << c.what;
        EXPECT_EQ(store.writeUserFile(), c.writable) << c.what;
        if (!c.writable)
        {
            EXPECT_EQ(userFile().loadFileAsString(), c.user) << c.what << ": the user file is untouched";
        }
    }

    // No factory folder set: the user presets are read all the same.
    writeText(userFile(), userText);
    // A default juce::File has an empty path and stands for no folder. Only the factory slot is
    // cleared here, so the user file must still load.
    kormi::dsp::Presets::m_workingDirectory_S[0] = juce::File();
    Presets userOnly;
    userOnly.initialise(&m_effect);
    EXPECT_EQ(userOnly.file(Presets::factory), juce::File());
    ASSERT_EQ(userOnly.size(), 1);
    EXPECT_EQ(userOnly.at(0)->name, "U: Keep");

    // No folders set: no file names, and nothing to write to.
    kormi::dsp::Presets::m_workingDirectory_S[1] = juce::File();
    Presets unnamed;
    unnamed.initialise(&m_effect);
    EXPECT_EQ(unnamed.size(), 0);
    EXPECT_EQ(unnamed.file(Presets::user), juce::File());
    EXPECT_FALSE(unnamed.writeUserFile());
}

TEST_F(PresetsTest, ElementsWithoutNameOrObject)
{
    // Three elements: one without a name, one that is not an object and one without a state. Each
    // keeps its place in the list, with "?" for a missing name and an empty block for a missing
    // state.
    writeText(factoryFile(), "[{\"state\": \"0aff00\"}, 5, {\"name\": \"Plain\"}]");
    m_store.initialise(&m_effect);
    ASSERT_EQ(m_store.size(), 3);
    EXPECT_EQ(m_store.at(0)->name, "?");
    EXPECT_EQ(m_store.at(0)->state, juce::MemoryBlock("\x0a\xff\x00", 3));
    EXPECT_EQ(m_store.at(1)->name, "?");
    EXPECT_EQ(m_store.at(1)->state.getSize(), 0u);
    EXPECT_EQ(m_store.at(2)->state.getSize(), 0u);

    // Applying an empty state changes nothing.
    auto* room = parameter(m_effect, "room_size");
    // A value set by hand, so that a reset caused by the empty state would show.
    setValue(room, 0.8f);
    m_effect.setStateInformation(m_store.at(1)->state.getData(), 0);
    EXPECT_FLOAT_EQ(room->convertFrom0to1(room->getValue()), 0.8f);
}

// The presets shipped with the application load and each one changes its effect.
TEST(FactoryPresetsTest, ShippedPresetsApply)
{
    // The folders are saved and restored by hand, as the guard would point them at empty temporary
    // ones. The checks below are EXPECTs, which do not return early, so a failed check still
    // reaches the restore at the end.
    auto const previous = Presets::m_workingDirectory_S[0];
    auto const previousUser = Presets::m_workingDirectory_S[1];
    Presets::m_workingDirectory_S[0] =
        juce::File(testing_support::build::sourceFolder()).getChildFile("Setup/dsp/presets");
    // With no user folder, only shipped presets are counted.
    Presets::m_workingDirectory_S[1] = juce::File();

    for (auto const& kind : allEffects())
    {
        auto effect = kind.make();
        EXPECT_GE(effect->getNumPrograms(), 2) << kind.name;
        for (int i = 0; i < effect->getNumPrograms(); ++i)
        {
            // A fresh effect for each preset, so nothing carries over from the one before.
            auto defaults = kind.make();
            // Both snapshots are taken with program -1, so the selected index cannot account for a
            // difference between them. The parameters then go to their defaults, to give each
            // preset the same starting point.
            defaults->setCurrentProgram(-1);
            for (auto* p : defaults->getParameters())
                p->setValueNotifyingHost(p->getDefaultValue());
            juce::MemoryBlock before, after;
            defaults->getStateInformation(before);
            defaults->setCurrentProgram(i);
            EXPECT_EQ(defaults->getCurrentProgram(), i);
            // Deselecting must leave the preset's values in place; if it restored the defaults,
            // the two states would come out equal.
            defaults->setCurrentProgram(-1);
            defaults->getStateInformation(after);
            EXPECT_NE(before, after) << kind.name << " preset " << effect->getProgramName(i);
        }
    }
    Presets::m_workingDirectory_S[0] = previous;
    Presets::m_workingDirectory_S[1] = previousUser;
}
