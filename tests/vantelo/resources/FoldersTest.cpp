/*
 * Checks where the application looks for its settings, user, resource and factory folders, and how
 * help addresses are put together. The folders follow the home directory and environment
 * variables, so the tests work in a temporary home and change variables only through ScopedEnv,
 * which restores them when the scope ends.
 */
#include "ResourceFixture.h"

#include "kormi/platform/Folders.h"
#include "support/TempHome.h"
#include "vantelo/resources/Folders.h"

#include <gtest/gtest.h>

using namespace vantelo;
using vantelo::testing::ScopedEnv;

namespace
{
TEST(Folders, AppSupportFolderFollowsXdgConfigHomeAndIsCreated)
{
    testing_support::TempHome home;
    auto const expected = home.folder().getChildFile(".config/vantelo");
    // Must come before the first call of getAppSupportDirectory(), because asking for the folder
    // creates it.
    EXPECT_FALSE(expected.exists());
    EXPECT_EQ(getAppSupportDirectory(), expected);
    EXPECT_TRUE(expected.isDirectory());
    EXPECT_EQ(Settings::getOptions().getDefaultFile(), expected.getChildFile("vantelo.settings"));

    ScopedEnv elsewhere("XDG_CONFIG_HOME", home.folder().getChildFile("cfg").getFullPathName());
    EXPECT_EQ(getAppSupportDirectory(), home.folder().getChildFile("cfg/vantelo"));
    EXPECT_EQ(Settings::getOptions().getDefaultFile(), home.folder().getChildFile("cfg/vantelo/vantelo.settings"));
}

TEST(Folders, AppSupportFolderFallsBackToDotConfigWhenXdgIsUnusable)
{
    testing_support::TempHome home;
    // Both an empty and a relative value count as unusable and lead to the same folder as no
    // value.
    for (char const* value : { "", "relative/cfg" })
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", value);
        EXPECT_EQ(kormi::platform::applicationSupportFolder("vantelo"), home.folder().getChildFile(".config/vantelo"))
            << '"' << value << '"';
    }
}

TEST(Folders, UserFolderIsVanteloInDocuments)
{
    testing_support::TempHome home;
    EXPECT_EQ(getAppUserDirectory(), home.folder().getChildFile("Documents/vantelo"));
    // Unlike the support folder, the user folder is not created by asking for it.
    EXPECT_FALSE(getAppUserDirectory().exists());
}

TEST(Folders, ResourcesFolderCanBeOverriddenAndFactoryFoldersPreferIt)
{
    testing_support::TempHome home;
    auto const resources = home.folder().getChildFile("Resources");
    ScopedEnv env("VANTELO_RESOURCES_DIR", resources.getFullPathName());
    EXPECT_EQ(getResourcesDirectory(), resources);

    // Neither exists: the resources folder's path is returned anyway.
    EXPECT_EQ(getNerualPiDirectory(), resources.getChildFile("NeuralPi"));
    EXPECT_EQ(getPolvaneDirectory(), resources.getChildFile("Polvane Audio"));
    resources.getChildFile("NeuralPi").createDirectory();
    EXPECT_EQ(getNerualPiDirectory(), resources.getChildFile("NeuralPi"));

    // Locals are destroyed in reverse order, so this one puts the first override back before that
    // one restores the original value.
    ScopedEnv relative("VANTELO_RESOURCES_DIR", "not/absolute");
    EXPECT_EQ(getResourcesDirectory(), kormi::platform::executableFolder().getSiblingFile("Resources"));
}

TEST(Folders, HelpUrlIsTheBaseAddressFollowedByThePage)
{
    EXPECT_EQ(getHelpUrl("").toString(false), juce::String(kDefaultHelpUrl));
    EXPECT_EQ(getHelpUrl("arranger.html").toString(false), juce::String(kDefaultHelpUrl) + "arranger.html");

    testing_support::TempHome home;
    auto manager = Settings::Manager::create();
    manager->getProperties().setValue("ui::help_url", "https://docs.example.org/v/");
    EXPECT_EQ(getHelpUrl("mixer").toString(false), "https://docs.example.org/v/mixer");
    // The manager goes first, then the defaults are restored, so that the changed help address
    // does not reach later tests.
    manager.reset();
    Settings::resetToDefaults();
}
} // namespace
