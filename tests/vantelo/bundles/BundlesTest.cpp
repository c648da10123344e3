#include "../settings/SettingsFixture.h"
#include "support/LogCapture.h"
#include "vantelo/bundles/Bundles.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vantelo::testing
{
namespace
{
class BundlesTest : public SettingsFixture
{
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        m_root.createDirectory();
        m_bundles = std::make_unique<Bundles>();
    }

    void TearDown() override
    {
        m_bundles.reset();
        SettingsFixture::TearDown();
    }

    void point(juce::File const& folder)
    {
        manager().setValue(Settings::Id::bundles_directory, folder.getFullPathName());
    }

    juce::File bundle(juce::String const& folder, juce::String const& json)
    {
        auto const f = m_root.getChildFile(folder);
        f.createDirectory();
        f.getChildFile("info.json").replaceWithText(json);
        return f;
    }

    juce::StringArray ids() const
    {
        juce::StringArray result;
        for (auto const& [id, b] : m_bundles->m_bundles)
            result.add(id);
        return result;
    }

    juce::File m_root = m_home.folder().getChildFile("bundles");
    std::unique_ptr<Bundles> m_bundles;
};

TEST_F(BundlesTest, ImportedContentMovesUpAndEmptyFoldersGo)
{
    auto const imported = m_root.getChildFile("imported");
    imported.getChildFile("A").createDirectory();
    imported.getChildFile("A/info.json").replaceWithText(R"j({"id":"a","name":"Alpha"})j");
    imported.getChildFile("x.txt").replaceWithText("x");
    imported.getChildFile(".hidden").replaceWithText("h");
    m_root.getChildFile("library").createDirectory();
    m_root.getChildFile("encrypted").createDirectory();
    m_root.getChildFile("encrypted/keep.bin").replaceWithText("k");

    point(m_root);

    EXPECT_FALSE(imported.exists());
    EXPECT_TRUE(m_root.getChildFile("A/info.json").existsAsFile());
    EXPECT_TRUE(m_root.getChildFile("x.txt").existsAsFile());
    EXPECT_TRUE(m_root.getChildFile(".hidden").existsAsFile());
    EXPECT_FALSE(m_root.getChildFile("library").exists());
    EXPECT_TRUE(m_root.getChildFile("encrypted").exists());
    EXPECT_EQ(ids(), juce::StringArray({ "a" }));
    EXPECT_EQ(m_bundles->m_bundles.at("a")->m_distinctiveName, "Alpha");
}

TEST_F(BundlesTest, InfoFilesDecideWhatIsRegistered)
{
    bundle("NoName", R"j({"id":"n"})j");
    bundle("Numeric", R"j({"id":42,"name":"Num","distinctive_name":"Num (2)"})j");
    bundle("Dup1", R"j({"id":"dup","name":"One"})j");
    bundle("Dup2", R"j({"id":"dup","name":"Two"})j");
    bundle("NullName", R"j({"id":"z","name":null})j");
    m_root.getChildFile("NoInfo").createDirectory();

    testing_support::LogCapture log;
    point(m_root);

    EXPECT_EQ(ids(), juce::StringArray({ "42", "dup", "z" }));
    EXPECT_EQ(m_bundles->m_bundles.at("42")->m_distinctiveName, "Num (2)");
    EXPECT_EQ(m_bundles->m_bundles.at("z")->m_name, "");
    auto const errors = log.texts(spdlog::level::err);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Potential bundle NoName has been ignored as info.json file is invalid");
}

TEST_F(BundlesTest, IdsThatAreNotPlainNamesAreRefused)
{
    struct Case
    {
        char const* folder;
        char const* json;
        bool registered;
    };
    auto const cases = { Case { "Plain", R"j({"id":"com.maker.pop","name":"Pop"})j", true },
                         Case { "Slash", R"j({"id":"a/b","name":"x"})j", false },
                         Case { "Backslash", R"j({"id":"a\b","name":"x"})j", false },
                         Case { "Dots", R"j({"id":"..","name":"x"})j", false },
                         Case { "Tilde", R"j({"id":"~x","name":"x"})j", false },
                         Case { "Drive", R"j({"id":"C:x","name":"x"})j", false },
                         Case { "Empty", R"j({"id":"","name":"x"})j", false },
                         Case { "Null", R"j({"id":null,"name":"x"})j", false } };
    for (auto const& c : cases)
        bundle(c.folder, c.json);

    testing_support::LogCapture log;
    point(m_root);

    EXPECT_EQ(ids(), juce::StringArray({ "com.maker.pop" }));
    auto const errors = log.texts(spdlog::level::err);
    for (auto const& c : cases)
    {
        auto const named = std::any_of(errors.begin(), errors.end(), [&](std::string const& text) {
            return text.rfind(std::string("Potential bundle ") + c.folder + " ", 0) == 0;
        });
        EXPECT_EQ(named, !c.registered) << c.folder;
    }
    EXPECT_NE(std::find(errors.begin(), errors.end(),
                        "Potential bundle Slash has been ignored as its id \"a/b\" is not a plain name"),
              errors.end());
}

TEST_F(BundlesTest, OnlyTheBundlesOptionResets)
{
    bundle("B", R"j({"id":"b","name":"B"})j");
    point(m_root);
    ASSERT_EQ(ids().size(), 1);

    bundle("C", R"j({"id":"c","name":"C"})j");
    manager().setValue(Settings::Id::styles_directory, m_home.folder().getChildFile("s").getFullPathName());
    EXPECT_EQ(ids().size(), 1) << "another option filled the registry again";

    for (auto const& missing : { juce::String(), m_root.getChildFile("gone").getFullPathName() })
    {
        point(m_root);
        ASSERT_EQ(ids().size(), 2);
        manager().setValue(Settings::Id::bundles_directory, missing);
        EXPECT_TRUE(m_bundles->m_bundles.empty()) << missing;
    }
}

TEST(Bundle, FolderOfEachKind)
{
    Bundle const b(juce::File("/tmp/b/X"), "x", "X", "X");
    struct Case
    {
        int type;
        char const* expected;
    };
    for (auto const& c :
         { Case { 0, "/tmp/b/X/styles" }, Case { 4, "/tmp/b/X" }, Case { 8, "/tmp/b/X" },
           Case { 11, "/tmp/b/X/audio_loops" }, Case { 16, "/tmp/b/X/bundles" }, Case { 20, "/tmp/b/X" } })
        EXPECT_EQ(b.of(static_cast<Resource::Type>(c.type)).getFullPathName(), c.expected) << c.type;
}

TEST_F(BundlesTest, BundlePathsConvertBothWays)
{
    auto const folder = bundle("Pack", R"j({"id":"P7","name":"Pack"})j");
    point(m_root);
    auto const file = folder.getChildFile("styles/Pop/x.sty");

    EXPECT_EQ(Resource::relativeToAbsolute(Resource::Style, "@/Bundle/P7/Pop/x.sty"), file);
    EXPECT_EQ(Resource::absoluteToRelative(Resource::Style, file), "@/Bundle/P7/Pop/x.sty");
    EXPECT_EQ(Resource::relativeToAbsolute(Resource::Style, "@/Bundle/nope/Pop/x.sty"), juce::File());

    m_bundles.reset();
    EXPECT_EQ(Resource::getBundleResolver(), nullptr);
}
} // namespace
} // namespace vantelo::testing
