/*
 * Runs the JSON document that sits beside the settings file through saving, writer lifetime and
 * damaged input. A save lets the registered writers put their properties into the root object, and
 * a reload builds the root again from the file. The tests reach the document through the fixture's
 * manager.
 */
#include "SettingsFixture.h"

#include "support/LogCapture.h"
#include "vantelo/settings/Json.h"

using namespace vantelo;
using vantelo::testing::SettingsFixture;

namespace
{
struct MelodyWriter : Settings::Json::Writer
{
    explicit MelodyWriter(juce::String value) : m_value(std::move(value)) {}
    void writeJConfig(juce::DynamicObject* root) const override
    {
        ++calls;
        root->setProperty("midi_devices", m_value);
    }
    juce::String m_value;
    // Mutable because writeJConfig is const but still has to count its calls.
    mutable int calls = 0;
};

TEST_F(SettingsFixture, JConfigIsCreatedFromNothingByOneWriter)
{
    auto* json = manager().getJson();
    ASSERT_NE(json, nullptr);
    EXPECT_EQ(Settings::Json::m_pInstance.load(), json);
    EXPECT_EQ(json->getFile(), Settings::Manager::getFile().withFileExtension("jconfig"));
    EXPECT_FALSE(json->getFile().exists());
    ASSERT_NE(json->getRootObject(), nullptr);

    MelodyWriter writer("melody");
    json->addWriter(&writer);
    // Registering the same writer again must add nothing: the one save below gives calls == 1, not
    // 2.
    json->addWriter(&writer);
    ASSERT_TRUE(json->save());
    EXPECT_EQ(writer.calls, 1);

    reload();
    EXPECT_EQ(manager().getJson()->getRoot()["midi_devices"].toString(), "melody");
}

TEST_F(SettingsFixture, DestroyedWriterIsNoLongerCalled)
{
    auto* json = manager().getJson();
    MelodyWriter kept("kept");
    {
        // Both writers set the same property, so the saved text also shows which of them ran.
        MelodyWriter gone("gone");
        json->addWriter(&kept);
        json->addWriter(&gone);
    }
    ASSERT_TRUE(json->save()); // would touch the destroyed writer otherwise (ASan)
    EXPECT_EQ(kept.calls, 1);
    EXPECT_EQ(json->getRoot()["midi_devices"].toString(), "kept");
}

TEST_F(SettingsFixture, CorruptJConfigGivesAnEmptyRootAndIsLogged)
{
    auto const file = manager().getJson()->getFile();
    file.getParentDirectory().createDirectory();
    // Array and object are both left open, so parsing fails, and the same bytes must turn up in
    // the .unreadable sibling.
    ASSERT_TRUE(file.replaceWithText("{ \"midi_devices\": [1, 2"));
    testing_support::LogCapture log;
    manager().getJson()->reload();
    auto* root = manager().getJson()->getRootObject();
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->getProperties().isEmpty());
    EXPECT_FALSE(log.texts(spdlog::level::critical).empty());
    EXPECT_EQ(file.getSiblingFile("vantelo.jconfig.unreadable").loadFileAsString(), "{ \"midi_devices\": [1, 2");

    ASSERT_TRUE(file.replaceWithText("[1, 2]")); // valid JSON, but not an object
    manager().getJson()->reload();
    ASSERT_NE(manager().getJson()->getRootObject(), nullptr);
}
} // namespace
