/*
 * Checks how a table of default states travels between a JSON file, the table's two maps and live
 * entities. In these tests load fills byKey and byChunk from the file, store puts an entity's
 * present state into them, save writes them out and adapt copies a stored state onto an entity. A
 * missing file gives the built-in states, while a file that cannot be parsed gives an empty table.
 * The tests share one file in the fixture's working folder, and setDefault reaches the table
 * through a process-wide instance, so it matters which table is alive when it is called.
 */
#include "PluginKit.h"

#include "ombrix/EntityDefaults.h"
#include "ombrix/Log.h"
#include "ombrix/modulator/Aftertouch.h"
#include "ombrix/modulator/Velocity.h"
#include "ombrix/processor/AMP.h"
#include "ombrix/processor/Pitch.h"

#include "kormi/JSON.h"
#include "support/ombrix/SamplerLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
namespace entity_defaults_file_test
{
using ombrix::Entity;
using ombrix::Modulator;
using ombrix::Processor;

class EntityDefaultsFile : public ombrix_testing::PluginFixture
{
protected:
    juce::File file() const { return workingFolder().getChildFile(Entity::Defaults::kFileName); }
};

TEST_F(EntityDefaultsFile, WithoutAFileTheBuiltInStatesApply)
{
    Entity::Defaults defaults;
    defaults.load(file());
    Processor::AMP amp;
    Modulator::Velocity onAmp(&amp, amp.floatParameter(0));
    ASSERT_TRUE(defaults.adapt(&onAmp));
    EXPECT_EQ(onAmp.floatValue(0), 0.0f);
    // This is the float just below 0.75, and EXPECT_EQ compares exactly, so a state that stored
    // 0.75f would fail here.
    EXPECT_EQ(onAmp.floatValue(1), 0.74999994f);

    // The same modulator class on another owner gets another state, because the key is made from
    // the modulator's id and its owner's.
    Processor::Pitch pitch;
    Modulator::Velocity onPitch(&pitch, pitch.floatParameter(0));
    ASSERT_TRUE(defaults.adapt(&onPitch));
    EXPECT_EQ(onPitch.floatValue(0), 0.0f);
    EXPECT_EQ(onPitch.floatValue(1), 1.0f);

    // "AFTCAMPX" is not stored: the kind's default.
    Modulator::Aftertouch aftertouch(&amp, amp.floatParameter(0));
    ASSERT_TRUE(defaults.adapt(&aftertouch));
    EXPECT_NEAR(aftertouch.floatValue(0), 3.0399995f, 1e-6f);
    EXPECT_EQ(aftertouch.floatValue(1), 1.0f);
}

TEST_F(EntityDefaultsFile, AFileThatDoesNotParseLeavesTheTableEmpty)
{
    struct FileCase
    {
        std::string text;
        bool logged;
    };
    // The last two: a '-' before a quote, then nesting past the reader's limit or an
    // escaped surrogate pair (once a stack overflow, and two encoded halves).
    for (auto const& c : { FileCase { "{}", false }, FileCase { "{", true }, FileCase { "[1, 2", true },
                           FileCase { "{\"hierarchy\": [-'," + std::string(200000, '[') + "]}", true },
                           FileCase { "{\"hierarchy\": [-', '\\ud83c\\udfb9']}", true } })
    {
        // One text holds 200000 brackets, so the trace shows no more than its first 40 characters.
        SCOPED_TRACE(c.text.substr(0, 40));
        ASSERT_TRUE(file().replaceWithText(c.text));
        // The capture has to exist before load runs, or the line that load logs would be missed.
        testing_support::SamplerLogCapture capture;
        Entity::Defaults defaults;
        defaults.load(file());
        // "{}" parses without complaint, yet it too leaves both maps empty: the built-in states do
        // not fill in for a file that exists.
        EXPECT_TRUE(defaults.byKey.empty());
        EXPECT_TRUE(defaults.byChunk.empty());
        auto const line = "Failed to parse json file " + file().getFullPathName().toStdString();
        EXPECT_EQ(capture.contains(line, spdlog::level::critical), c.logged);
        // Counted from warnings up: the library's own start-up lines may still be passing
        // its log queue when the capture begins.
        auto const records = capture.records();
        auto const complaints =
            std::count_if(records.begin(), records.end(), [](auto const& r) { return r.level >= spdlog::level::warn; });
        EXPECT_EQ(complaints, c.logged ? 1 : 0);
    }
}

TEST_F(EntityDefaultsFile, SetDefaultOnAnAmplifierSavesItsSingleton)
{
    Entity::Defaults defaults;
    defaults.load(file()); // built-in
    Processor::AMP amp;
    amp.setValueOf(0u, 0.25f, juce::dontSendNotification);
    // A processor has no key, so its state goes to byChunk, which the JSON calls "singletons".
    defaults.store(amp);
    ASSERT_TRUE(defaults.save(file()));

    auto const text = file().loadFileAsString();
    EXPECT_TRUE(text.startsWith("{\"hierarchy\":[{\"id\":\"ADSRAMPX\",\"state\":\"")) << text.substring(0, 60);
    EXPECT_FALSE(text.containsAnyOf(" \r\n\t"));
    juce::var root;
    ASSERT_TRUE(kormi::parseJSON(text, root).wasOk());
    juce::MemoryBlock state;
    int singletons = 0;
    // An entry's id here is a number: 1095585880 is 0x414D5058, the letters AMPX with the first in
    // the highest byte. Counting the matches shows that storing replaces the built-in amplifier
    // entry and does not add a second one.
    for (auto const& entry : *root["singletons"].getArray())
        if ((juce::int64) entry["id"] == 1095585880)
        {
            ++singletons;
            ASSERT_TRUE(state.fromBase64Encoding(entry["state"].toString()));
        }
    EXPECT_EQ(singletons, 1);
    ASSERT_GE(state.getSize(), 4u);
    // The state opens with the 32-bit number 10, low byte first. The size check above keeps memcmp
    // inside the block.
    std::uint8_t const version[] = { 0x0A, 0x00, 0x00, 0x00 };
    EXPECT_EQ(std::memcmp(state.getData(), version, 4), 0);
    EXPECT_EQ(root["hierarchy"].getArray()->size(), 17); // the built-in entries are written too

    // Read back, the new default applies (without the controllers it names).
    Entity::Defaults read;
    read.load(file());
    Processor::AMP fresh;
    ASSERT_TRUE(read.adapt(&fresh));
    EXPECT_EQ(fresh.floatValue(0), 0.25f);
    EXPECT_FALSE(workingFolder().findChildFiles(juce::File::findFiles, false, "*.tmp").size() > 0);
}

TEST_F(EntityDefaultsFile, SetDefaultNeedsTheLiveTable)
{
    Processor::AMP amp;
    // With no table alive the call writes nothing. In the scope below, merely constructing a table
    // makes it the live one, so the same call fills its byChunk and saves the file.
    Entity::Defaults::setDefault(amp, workingFolder()); // no editor, no table
    EXPECT_FALSE(file().exists());
    {
        Entity::Defaults defaults;
        Entity::Defaults::setDefault(amp, workingFolder());
        EXPECT_EQ(defaults.byChunk.count(1095585880u), 1u);
        EXPECT_TRUE(file().existsAsFile());
    }
}

TEST_F(EntityDefaultsFile, AModulatorsDefaultAlsoServesItsKindWhenThatHasNone)
{
    Entity::Defaults defaults; // empty table
    Processor::AMP amp;
    Modulator::Aftertouch aftertouch(&amp, amp.floatParameter(0));
    aftertouch.setValueOf(1u, 0.5f, juce::dontSendNotification);
    defaults.store(aftertouch);
    EXPECT_EQ(defaults.byKey.count("AFTCAMPX"), 1u);
    EXPECT_EQ(defaults.byChunk.count(Entity::Defaults::chunkNumber("AFTC")), 1u);

    // A kind that has its own default keeps it.
    Modulator::Aftertouch second(&amp, amp.floatParameter(0));
    second.setValueOf(1u, 0.75f, juce::dontSendNotification);
    defaults.store(second);
    Processor::Pitch pitch;
    Modulator::Aftertouch onPitch(&pitch, pitch.floatParameter(0));
    // Nothing is stored for an aftertouch on a pitch processor, so adapt falls back to the kind's
    // entry. That still holds 0.5 from the first store; the second store replaced the keyed state
    // with 0.75 but left the kind's alone.
    ASSERT_TRUE(defaults.adapt(&onPitch));
    EXPECT_EQ(onPitch.floatValue(1), 0.5f);
}
} // namespace entity_defaults_file_test
} // namespace
