/*
 * Built-in effects and the loop instrument are described, created by id and wrapped as ordinary
 * plug-in instances. The numeric id in a description decides what is made, and creation also sets
 * the global presets folders, which the fixture saves and restores. Later tests look through the
 * wrapper at its processor, comparing layouts, state and latency. The last one builds the default
 * returns and listens for a reverb tail.
 */
#include "support/TempHome.h"
#include "support/audio/OfflineRender.h"
#include "support/audio/TestInstrument.h"

#include "kormi/dsp/Presets.h"
#include "vantelo/resources/Folders.h"
#include "vantelo/audio/Returns.h"
#include "vantelo/audio/InstanceFactory.h"
#include "vantelo/plugins/NativePluginFormat.h"
#include "vantelo/audio/NativePluginInstance.h"
#include "vxc/VexaCompressorProcessor.h"

#include <gtest/gtest.h>

using vantelo::NativePluginFormat;
using vantelo::NativePluginInstance;

namespace
{
struct Created
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    // Starts with a text of its own, so that an empty error afterwards proves the format wrote to
    // it.
    juce::String error = "not called";
};

// The format exists only during this call, so the returned instance has to work without it.
Created create(juce::PluginDescription const& description)
{
    NativePluginFormat format;
    Created result;
    result.instance = format.createInstanceFromDescription(description, 44100.0, 512, result.error);
    return result;
}

/** Presets folders are global: put them back after each test. */
class NativePluginFormatTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        kormi::dsp::Presets::m_workingDirectory_S[0] = m_saved[0];
        kormi::dsp::Presets::m_workingDirectory_S[1] = m_saved[1];
    }

    testing_support::TempHome m_home;
    // The folders are copied while the fixture is constructed, before a test body can cause them
    // to change.
    juce::File m_saved[2] = { kormi::dsp::Presets::m_workingDirectory_S[0],
                              kormi::dsp::Presets::m_workingDirectory_S[1] };
};
} // namespace

TEST_F(NativePluginFormatTest, Descriptions)
{
    // Indexed by id. Ids 0 and 9 at the ends have no name, yet they still get a complete
    // description with the other fields filled in.
    const char* names[] = { "",           "Reverb",     "Chorus",      "Delay",          "EQ",
                            "Compressor", "Guitar AMP", "Audio Loops", "VCA Compressor", "" };
    for (int id = 0; id <= 9; ++id)
    {
        const auto d = NativePluginFormat::getPluginDescription(id);
        EXPECT_EQ(d.name, names[id]) << id;
        EXPECT_EQ(d.descriptiveName, names[id]) << id;
        EXPECT_EQ(d.category, id == 7 ? "Instrument" : "Fx") << id;
        EXPECT_EQ(d.isInstrument, id == 7) << id;
        EXPECT_EQ(d.pluginFormatName, "RUVI");
        EXPECT_EQ(d.manufacturerName, "kormion");
        EXPECT_EQ(d.version, "1.0.0");
        EXPECT_EQ(d.fileOrIdentifier, "none");
        EXPECT_EQ(d.numInputChannels, 0);
        EXPECT_EQ(d.numOutputChannels, 2);
        EXPECT_EQ(d.uniqueId, id);
        EXPECT_EQ(d.deprecatedUid, id);
        EXPECT_FALSE(d.hasSharedContainer);
        EXPECT_EQ(d.lastFileModTime, juce::Time());
    }
    NativePluginFormat format;
    EXPECT_EQ(format.getName(), "RUVI");
    EXPECT_FALSE(format.canScanForPlugins());
    EXPECT_TRUE(format.searchPathsForPlugins({}, true, true).isEmpty());
}

TEST_F(NativePluginFormatTest, CreatesEachKindUnderItsCanonicalDescription)
{
    // Id 6 is left out although it has a name: it can be described but not made, as the next test
    // shows.
    for (int id : { 1, 2, 3, 4, 5, 7, 8 })
    {
        auto request = NativePluginFormat::getPluginDescription(id);
        // The name and the file are deliberately wrong. Only the id may count, and the instance
        // must report the canonical description and not the request.
        request.name = "Something else";
        request.fileOrIdentifier = "elsewhere";
        EXPECT_TRUE(NativePluginFormat::isBuilt(id)) << id;
        auto created = create(request);
        ASSERT_NE(created.instance, nullptr) << id;
        EXPECT_EQ(created.error, "") << id;
        EXPECT_EQ(created.instance->getPluginDescription().name, NativePluginFormat::getPluginDescription(id).name)
            << id;
        EXPECT_EQ(created.instance->getPluginDescription().uniqueId, id);
        auto* wrapper = dynamic_cast<NativePluginInstance*>(created.instance.get());
        ASSERT_NE(wrapper, nullptr);
        // The wrapper's name can differ from its description: for id 8 the description says "VCA
        // Compressor" while getName() gives "Vexa Compressor".
        EXPECT_EQ(wrapper->getName(), id == 8 ? "Vexa Compressor" : NativePluginFormat::getPluginDescription(id).name)
            << id;
    }
    auto vexa = create(NativePluginFormat::getPluginDescription(8));
    EXPECT_NE(
        dynamic_cast<VexaCompressorProcessor*>(dynamic_cast<NativePluginInstance&>(*vexa.instance).getProcessor()),
        nullptr);
}

TEST_F(NativePluginFormatTest, MissingKindsGiveNoInstanceButSetTheFolders)
{
    for (int id : { 6, 9, 0 })
    {
        // Emptied before each id, so that the folders found afterwards must have been set by this
        // very call.
        kormi::dsp::Presets::m_workingDirectory_S[0] = juce::File();
        kormi::dsp::Presets::m_workingDirectory_S[1] = juce::File();
        EXPECT_FALSE(NativePluginFormat::isBuilt(id)) << id << ": a kind that makes nothing is never offered";
        auto created = create(NativePluginFormat::getPluginDescription(id));
        EXPECT_EQ(created.instance, nullptr) << id;
        // No instance and yet no error text: a caller has to test the pointer, because the message
        // stays empty for these ids.
        EXPECT_EQ(created.error, "") << id;
        const auto user = vantelo::getAppSupportDirectory().getChildFile("dsp").getChildFile("presets");
        EXPECT_EQ(kormi::dsp::Presets::m_workingDirectory_S[1], user);
        EXPECT_TRUE(user.isDirectory());
        EXPECT_NE(kormi::dsp::Presets::m_workingDirectory_S[0], juce::File());
    }
}

TEST_F(NativePluginFormatTest, LayoutsStateAndLatency)
{
    auto created = create(NativePluginFormat::getPluginDescription(8));
    auto& instance = *created.instance;
    using Set = juce::AudioChannelSet;
    // Only the output layout decides: mono and stereo pass and 5.1 is refused, although the input
    // is 5.1 in the three cases.
    for (auto const& [out, ok] : { std::pair { Set::mono(), true }, std::pair { Set::stereo(), true },
                                   std::pair { Set::create5point1(), false } })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(Set::create5point1()); // inputs are not looked at
        layout.outputBuses.add(out);
        EXPECT_EQ(instance.checkBusesLayoutSupported(layout), ok) << out.getDescription();
    }

    auto& processor =
        dynamic_cast<VexaCompressorProcessor&>(*dynamic_cast<NativePluginInstance&>(instance).getProcessor());
    auto* threshold = processor.parameters.getParameter("threshold");
    // The host call takes a value from 0 to 1, so -42 is converted through the parameter's own
    // range first. Moving the threshold also gives the state something that the test itself has
    // set.
    threshold->setValueNotifyingHost(threshold->convertTo0to1(-42.0f));
    juce::MemoryBlock fromInstance, fromProcessor;
    instance.getStateInformation(fromInstance);
    processor.getStateInformation(fromProcessor);
    // Two empty blocks would compare equal, so the size is checked first.
    EXPECT_GT(fromInstance.getSize(), 0u);
    EXPECT_EQ(fromInstance, fromProcessor);

    // The look-ahead's latency reaches the instance, also when switched later.
    instance.prepareToPlay(48000.0, 256);
    EXPECT_EQ(processor.getSampleRate(), 48000.0);
    auto* lookahead = processor.parameters.getParameter("lookahead");
    lookahead->setValueNotifyingHost(1.0f);
    // The latency of 240 samples is 5 ms at 48000 Hz. It must follow the switch without another
    // prepareToPlay().
    EXPECT_EQ(instance.getLatencySamples(), 240);
    lookahead->setValueNotifyingHost(0.0f);
    EXPECT_EQ(instance.getLatencySamples(), 0);
}

// The default returns carry real effects: an impulse sent to "Reverb 1" leaves a tail.
TEST_F(NativePluginFormatTest, DefaultReverbReturnRingsOn)
{
    using vantelo::AudioSource;
    AudioSource root;
    auto returns = AudioSource::Returns::createDefault("Returns (M)");
    // A plain pointer to an object that this test owns; it is set back to null at the end, before
    // that object is destroyed.
    AudioSource::m_pReturns = returns.get();
    returns->setAudioParent(&root, -1);
    auto* reverb = returns->findReturn("Reverb 1");
    ASSERT_NE(reverb, nullptr);
    EXPECT_EQ(reverb->getChain(AudioSource::chainPost)[0]->getPluginDescription().pluginFormatName, "RUVI");

    AudioSource track;
    testing_support::TestProcessor::Options options;
    options.level = 0.5f;
    track.setInstrument(testing_support::makeTestInstrument(options).instrument, false);
    track.setAudioParent(&root, -1);
    track.send(reverb, 1.0f);

    testing_support::OfflineRender render(root, 1);
    render.prepare(64, 48000.0);
    // The burst is a single block of 64 samples at level 0.5. The instrument is then replaced by
    // one at level 0, so what the return still puts out is the tail alone.
    render.renderBlock(); // one short burst
    options.level = 0.0f;
    track.setInstrument(testing_support::makeTestInstrument(options).instrument, false);

    // Measuring also advances time, as it renders the blocks it sums. Early covers blocks 1 to 40
    // after the burst, the call whose result is dropped skips 200, and late covers 241 to 280. A
    // cleared buffer adds nothing to the sum.
    const auto energy = [&](int blocks) {
        double sum = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            render.renderBlock();
            auto const& out = reverb->getOutputBuffer();
            if (!out.hasBeenCleared())
                for (int ch = 0; ch < out.getNumChannels(); ++ch)
                    for (int i = 0; i < out.getNumSamples(); ++i)
                        sum += (double) out.getSample(ch, i) * out.getSample(ch, i);
        }
        return sum;
    };
    const double early = energy(40);
    energy(200);
    const double late = energy(40);
    EXPECT_GT(early, 1e-6) << "the return rings after the send has stopped";
    EXPECT_LT(late, early) << "and the tail decays";

    // The render is released while the returns, the track and the root still exist.
    render.release();
    AudioSource::m_pReturns = nullptr;
}
