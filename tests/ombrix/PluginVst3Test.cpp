#include "LibraryFixture.h"
#include "PluginKit.h"

#include "ombrix/Instrument.h"
#include "ombrix/ipc/ipc.h"
#include "support/BuildPaths.h"
#include "support/audio/AllocationHook.h"
#include "support/ThreadWakeups.h"
#include "support/plugins/Vst3State.h"
#include "support/ombrix/SineLibrary.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace
{
using testing_support::vst3HostState;

/** The process's link token (in the environment from before main, see PluginKit.h). */
struct ScopedToken
{
    static constexpr std::uint64_t kValue = ombrix_testing::kLinkToken;
};

/** Links a loaded plug-in to a fake host through the host's state form. */
void link(juce::AudioPluginInstance& instance, ombrix_testing::FakeHost& host)
{
    auto const block = ombrix_testing::connectBlock(host, ScopedToken::kValue);
    auto const state = vst3HostState(juce::MemoryBlock(&block, sizeof block));
    instance.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
}

/** Offline (a voice waits for the frames it streams), playing the library's instrument. */
void playOffline(juce::AudioPluginInstance& instance, testing_support::SineLibrary const& library)
{
    instance.setNonRealtime(true);
    auto const state = vst3HostState(library.instrument());
    instance.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
}

class OmbrixVst3 : public ombrix_testing::LibraryFixture
{
protected:
    /** The one plug-in of the built bundle, as the host scans it (an empty name on failure). */
    juce::PluginDescription describe()
    {
        juce::OwnedArray<juce::PluginDescription> found;
        auto const bundle = std::filesystem::weakly_canonical(testing_support::build::ombrixVst3Bundle()).string();
        format.findAllTypesForFile(found, bundle);
        if (found.size() != 1)
        {
            ADD_FAILURE() << "found " << found.size() << " plug-ins in " << testing_support::build::ombrixVst3Bundle();
            return {};
        }
        return *found[0];
    }

    std::unique_ptr<juce::AudioPluginInstance> create(juce::PluginDescription const& description)
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription(description, 48000.0, 512, error);
        if (instance == nullptr)
            ADD_FAILURE() << error;
        return instance;
    }

    std::unique_ptr<juce::AudioPluginInstance> load(juce::PluginDescription* description = nullptr)
    {
        auto const found = describe();
        if (description != nullptr)
            *description = found;
        return found.name.isEmpty() ? nullptr : create(found);
    }

    /** The plug-in linked to host; null (with a failure) when either fails. */
    std::unique_ptr<juce::AudioPluginInstance> loadLinked(ombrix_testing::FakeHost& host)
    {
        auto instance = load();
        if (instance == nullptr)
            return nullptr;
        link(*instance, host);
        if (host.client == nullptr)
            ADD_FAILURE() << "the plug-in did not link to the host";
        return host.client != nullptr ? std::move(instance) : nullptr;
    }

    juce::VST3PluginFormat format;
};

/** Collects what the process writes on its standard output while alive. */
class StdoutCapture
{
public:
    StdoutCapture() : m_file(juce::File::createTempFile(".out"))
    {
        std::fflush(stdout);
        m_saved = ::dup(1);
        m_target = std::fopen(m_file.getFullPathName().toRawUTF8(), "w");
        ::dup2(::fileno(m_target), 1);
    }
    ~StdoutCapture()
    {
        restore();
        m_file.deleteFile();
    }
    juce::String text()
    {
        restore();
        return m_file.loadFileAsString();
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stdout);
        ::dup2(m_saved, 1);
        ::close(m_saved);
        std::fclose(m_target);
        m_saved = -1;
    }

    juce::File m_file;
    int m_saved = -1;
    std::FILE* m_target = nullptr;
};

/** An instrument of one default layer in its file form. */
juce::MemoryBlock defaultInstrumentBytes()
{
    ombrix::Instrument source;
    source.options = ombrix::Instrument::noReadAhead;
    source.initialise();
    source.addLayer(ombrix::Instrument::createDefaultSynth(0, false));
    juce::MemoryBlock bytes;
    source.write(bytes);
    return bytes;
}

juce::MemoryBlock componentOf(juce::MemoryBlock const& host)
{
    juce::MemoryBlock component;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary(host.getData(), static_cast<int>(host.getSize())))
        if (auto* child = xml->getChildByName("IComponent"))
            component.fromBase64Encoding(child->getAllSubText());
    return component;
}

} // namespace

TEST_F(OmbrixVst3, AHostLoadsThePluginAndItsStatePassesUnchanged)
{
    juce::PluginDescription description;
    auto instance = load(&description);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(description.uniqueId, -224207836);
    EXPECT_EQ(description.name, "ombrix");
    EXPECT_EQ(description.manufacturerName, "Kormion");
    EXPECT_TRUE(description.isInstrument);

    auto const bytes = defaultInstrumentBytes();

    instance->setStateInformation(vst3HostState(bytes).getData(), static_cast<int>(vst3HostState(bytes).getSize()));
    juce::MemoryBlock saved;
    instance->getStateInformation(saved);
    // JUCE's wrapper appends its own private block (bypass) after the plug-in's bytes.
    auto const component = componentOf(saved);
    ASSERT_GE(component.getSize(), bytes.getSize());
    EXPECT_EQ(juce::MemoryBlock(component.getData(), bytes.getSize()), bytes);

    // A second instance in the same process starts from nothing.
    auto second = load();
    ASSERT_NE(second, nullptr);
    juce::MemoryBlock empty;
    second->getStateInformation(empty);
    EXPECT_EQ(componentOf(empty).getSize(), component.getSize() - bytes.getSize()) << "only JUCE's own block";

    instance->prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> buffer(instance->getTotalNumOutputChannels(), 512);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, juce::uint8(100)), 0);
    instance->processBlock(buffer, midi);
    instance->releaseResources();
}

TEST_F(OmbrixVst3, ANoteRendersOfflineAtItsPitch)
{
    constexpr double sampleFrequency = 480.0;
    ombrix_testing::FakeHost host;
    auto instance = loadLinked(host);
    ASSERT_NE(instance, nullptr);
    testing_support::SineLibrary const library(*host.client, sampleFrequency);
    playOffline(*instance, library);
    instance->prepareToPlay(48000.0, 512);

    juce::AudioBuffer<float> buffer(instance->getTotalNumOutputChannels(), 512);
    auto render = [&](juce::MidiBuffer midi) {
        buffer.clear();
        instance->processBlock(buffer, midi);
    };
    for (int note : { 60, 72, 67, 55 })
    {
        SCOPED_TRACE(note);
        juce::MidiBuffer on;
        on.addEvent(juce::MidiMessage::noteOn(1, note, juce::uint8(100)), 0);
        render(on);
        std::vector<float> left;
        for (int block = 0; block < 4; ++block)
        {
            render({});
            left.insert(left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + 512);
        }
        auto const expected = sampleFrequency * std::pow(2.0, (note - testing_support::SineLibrary::kRootKey) / 12.0);
        EXPECT_NEAR(testing_support::SineLibrary::frequencyOf(left.data(), int(left.size()), 48000.0), expected,
                    expected * 0.002);
        EXPECT_GT(juce::FloatVectorOperations::findMaximum(left.data(), int(left.size())), 0.1f);

        juce::MidiBuffer off;
        off.addEvent(juce::MidiMessage::noteOff(1, note), 0);
        off.addEvent(juce::MidiMessage::allSoundOff(1), 1);
        render(off);
        render({});
        EXPECT_EQ(buffer.getMagnitude(0, 0, 512), 0.0f) << "the note has ended";
    }
    instance->releaseResources();
}

TEST_F(OmbrixVst3, OfflineRendersAsFastAsPossibleNeverDropAHeldNote)
{
    // A held 3 s note bounced twenty times with no pause between blocks: the voice
    // must wait for the frames it streams, never play a block of silence.
    constexpr int kBlock = 512;
    constexpr int kHeldBlocks = 3 * 48000 / kBlock;
    ombrix_testing::FakeHost host;
    auto instance = loadLinked(host);
    ASSERT_NE(instance, nullptr);
    testing_support::SineLibrary const library(*host.client, 480.0, 4 * 48000);
    playOffline(*instance, library);
    instance->prepareToPlay(48000.0, kBlock);

    juce::AudioBuffer<float> buffer(instance->getTotalNumOutputChannels(), kBlock);
    std::vector<int> silentBlocks;
    for (int run = 0; run < 20; ++run)
    {
        int silent = 0;
        for (int block = 0; block < kHeldBlocks; ++block)
        {
            juce::MidiBuffer midi;
            if (block == 0)
                midi.addEvent(juce::MidiMessage::noteOn(1, 60, juce::uint8(100)), 0);
            buffer.clear();
            instance->processBlock(buffer, midi);
            silent += buffer.getMagnitude(0, 0, kBlock) == 0.0f ? 1 : 0;
        }
        juce::MidiBuffer off;
        off.addEvent(juce::MidiMessage::noteOff(1, 60), 0);
        off.addEvent(juce::MidiMessage::allSoundOff(1), 1);
        buffer.clear();
        instance->processBlock(buffer, off);
        silentBlocks.push_back(silent);
    }
    EXPECT_EQ(silentBlocks, std::vector<int>(20, 0)) << "silent blocks while the note was held, per run";
    instance->releaseResources();
}

TEST_F(OmbrixVst3, AHostedBlockNeitherAllocatesNorFrees)
{
    // The host's audio thread runs the plug-in's block: the wrapper between them may not
    // take the allocator's locks either, playing or silent, with a note starting or ending.
    constexpr int kBlock = 256;
    ombrix_testing::FakeHost host;
    auto instance = loadLinked(host);
    ASSERT_NE(instance, nullptr);
    testing_support::SineLibrary const library(*host.client, 480.0);
    playOffline(*instance, library);
    instance->prepareToPlay(48000.0, kBlock);

    juce::AudioBuffer<float> buffer(instance->getTotalNumOutputChannels(), kBlock);
    // The host hands back the plug-in's output events in the block's buffer: each block
    // has a buffer of its own, made before the check.
    auto const noteOn = juce::MidiMessage::noteOn(1, 60, juce::uint8(100));
    auto const noteOff = juce::MidiMessage::noteOff(1, 60);
    std::vector<juce::MidiBuffer> blocks(8);
    for (auto& midi : blocks)
        midi.ensureSize(256);
    // A first note and its end, so that whatever the first blocks set up is in place.
    blocks[0].addEvent(noteOn, 0);
    blocks[1].addEvent(noteOff, 0);
    blocks[3].addEvent(noteOn, 0);
    blocks[6].addEvent(noteOff, 0);
    instance->processBlock(buffer, blocks[0]);
    instance->processBlock(buffer, blocks[1]);

    float peak = 0.0f;
    size_t allocations = 0, frees = 0;
    {
        testing_support::ScopedAllocationCheck check;
        for (size_t block = 2; block < blocks.size(); ++block)
        {
            buffer.clear();
            instance->processBlock(buffer, blocks[block]);
            peak = std::max(peak, buffer.getMagnitude(0, 0, kBlock));
        }
        allocations = check.count();
        frees = check.frees();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(frees, 0u);
    EXPECT_GT(peak, 0.1f) << "the note sounded";
    instance->releaseResources();
}

TEST_F(OmbrixVst3, TwoInstancesShareOneLibrary)
{
    // The library prints its banner when it is made: once for instances that live side by
    // side, again once the last of them has gone.
    auto banners = [](juce::String const& text) {
        int n = 0;
        for (int at = text.indexOf("Kormion Ombrix Sampler"); at >= 0;
             at = text.indexOf(at + 1, "Kormion Ombrix Sampler"))
            ++n;
        return n;
    };
    auto const description = describe();
    std::unique_ptr<juce::AudioPluginInstance> first, second;
    {
        StdoutCapture capture;
        first = create(description);
        second = create(description);
        EXPECT_EQ(banners(capture.text()), 1);
    }
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    // Both answer for the same library folders over the link.
    ombrix_testing::FakeHost hosts[2];
    link(*first, hosts[0]);
    link(*second, hosts[1]);
    ASSERT_NE(hosts[0].client, nullptr);
    ASSERT_NE(hosts[1].client, nullptr);
    EXPECT_NE(hosts[0].client, hosts[1].client);

    first.reset();
    char folder[1024];
    hosts[1].client->get_working_directory(folder, sizeof folder);
    EXPECT_TRUE(juce::File(juce::String::fromUTF8(folder)).isDirectory()) << "the library outlives the first";

    {
        StdoutCapture capture;
        second.reset();
        first = create(description);
        EXPECT_EQ(banners(capture.text()), 1) << "made again after the last one left";
    }
}

namespace
{
TEST_F(OmbrixVst3, TheHostedPluginOpensItsEditorWindow)
{
    auto instance = load();
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(instance->hasEditor());
    auto const bytes = defaultInstrumentBytes();
    instance->setStateInformation(vst3HostState(bytes).getData(), static_cast<int>(vst3HostState(bytes).getSize()));

    std::unique_ptr<juce::AudioProcessorEditor> editor(instance->createEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getWidth(), 1400);
    EXPECT_EQ(editor->getHeight(), 940);
    editor.reset();
}
} // namespace

namespace
{
// Until a host's run loop takes over (from an editor's frame), the plug-in serves its
// messages on a thread of its own. Between messages it sleeps: a host that keeps the
// editor shut pays no wake-ups for it, and a message still reaches it at once (the
// editor is made under the plug-in's message manager lock, which that thread grants).
TEST_F(OmbrixVst3, WithItsEditorShutThePluginsThreadsSleepUntilAMessageComes)
{
    auto instance = load();
    ASSERT_NE(instance, nullptr);
    auto const bytes = defaultInstrumentBytes();
    instance->setStateInformation(vst3HostState(bytes).getData(), static_cast<int>(vst3HostState(bytes).getSize()));
    instance->prepareToPlay(48000.0, 512);

    // Looking every millisecond, the thread alone woke some 250 times in this stretch.
    EXPECT_TRUE(testing_support::aQuietStretchComes(std::chrono::milliseconds(250), 10, std::chrono::seconds(3)));

    std::unique_ptr<juce::AudioProcessorEditor> editor(instance->createEditor());
    ASSERT_NE(editor, nullptr);
    editor.reset();
    instance->releaseResources();
}
} // namespace
