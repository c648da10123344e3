#include "PluginsFixture.h"

#include "support/BuildPaths.h"
#include "support/LogCapture.h"
#include "support/MessageLoop.h"
#include "support/audio/OfflineRender.h"
#include "support/ombrix/SineLibrary.h"
#include "support/plugins/Vst3State.h"

#include "kormi/Deleter.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/RtTransposition.h"
#include "vantelo/plugins/OmbrixInstrument.h"
#include "vantelo/resources/ContentKeys.h"
#include "vantelo/plugins/KeptState.h"
#include "vantelo/settings/AutoReinstate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <thread>
#include <vector>

using namespace vantelo;
using testing_support::SineLibrary;

namespace
{
constexpr double kSampleFrequency = 480.0;

/*  A plug-ins manager whose resources folder holds the sampler bundle of the build tree
    (linked in as "VST3/ombrix.vst3"), and the factory programs read afresh. */
class OmbrixInstrumentTest : public vantelo::testing::PluginsFixture
{
protected:
    void SetUp() override
    {
        PluginsFixture::SetUp();
        auto const bundle = std::filesystem::weakly_canonical(testing_support::build::ombrixVst3Bundle());
        auto const link = m_resources.getChildFile("VST3").getChildFile("ombrix.vst3");
        link.getParentDirectory().createDirectory();
        ASSERT_TRUE(juce::File(bundle.string()).createSymbolicLink(link, true));
        OmbrixInstrument::clearProgramTable();
        makeManager();
    }

    void TearDown() override
    {
        OmbrixInstrument::clearProgramTable();
        OmbrixInstrument::isPercussionCallback = nullptr;
        PluginsFixture::TearDown();
    }

    /** The sampler through the factory, from its stored identity. */
    std::shared_ptr<OmbrixInstrument> sampler()
    {
        auto made = m_plugins->createInstance<VInstrument>("VST3", PluginId(0, PluginsManager::samplerUniqueId),
                                                           "ombrix", false);
        auto ombrix = std::dynamic_pointer_cast<OmbrixInstrument>(made);
        EXPECT_NE(ombrix, nullptr) << vantelo::testing::kindOf(made.get());
        return ombrix;
    }

    /** The sampler playing the sine library's instrument on a new track under root. */
    struct SineTrack
    {
        std::unique_ptr<OmbrixInstrument> bridge; // the plug-in's own folders, asked over a link without a node
        std::unique_ptr<SineLibrary> library;
        std::unique_ptr<AudioSource> track;
        std::shared_ptr<OmbrixInstrument> instrument; // null (with a failure) when it cannot be made
    };
    SineTrack sineTrack(AudioSource& root)
    {
        SineTrack made;
        made.bridge.reset(m_plugins->createOmbrixForIPC());
        if (made.bridge == nullptr || made.bridge->client() == nullptr)
        {
            ADD_FAILURE() << "no link to the sampler";
            return made;
        }
        made.library = std::make_unique<SineLibrary>(*made.bridge->client(), kSampleFrequency);
        made.track = std::make_unique<AudioSource>();
        made.track->setAudioParent(&root, -1);
        made.instrument = sampler();
        if (made.instrument == nullptr)
            return made;
        auto const state = testing_support::vst3HostState(made.library->instrument());
        made.instrument->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        made.track->setInstrument(made.instrument, false);
        return made;
    }

    /** Writes a factory program file that plays the silent MIDI instrument. */
    juce::File program(juce::String const& relative)
    {
        auto const file = polvane().getChildFile("Programs/Polvane Audio").getChildFile(relative);
        file.getParentDirectory().createDirectory();
        file.replaceWithText(R"({"program": {"version": 3, "instrument": {"format": "VTVT", "name": "vtecho"}}})");
        return file;
    }
};

using testing_support::vst3HostState;

/** The left channel of n blocks of a render after a note went to the node. */
std::vector<float> renderNote(AudioSource& track, testing_support::OfflineRender& render, int note, int blocks)
{
    track.send(juce::MidiMessage::noteOn(1, note, juce::uint8(100)), 0);
    std::vector<float> left;
    for (int block = 0; block < blocks; ++block)
    {
        auto const& out = render.renderBlock();
        left.insert(left.end(), out.getReadPointer(0), out.getReadPointer(0) + out.getNumSamples());
    }
    return left;
}
} // namespace

TEST_F(OmbrixInstrumentTest, ThePseudoDescriptionNamesTheBundledSampler)
{
    auto const d = OmbrixInstrument::getPseudoDescr();
    EXPECT_EQ(d.name, "ombrix");
    EXPECT_EQ(d.descriptiveName, "ombrix");
    EXPECT_EQ(d.pluginFormatName, "VST3");
    EXPECT_EQ(d.category, "Instrument");
    EXPECT_EQ(d.manufacturerName, "Kormion");
    EXPECT_EQ(d.uniqueId, -224207836);
    EXPECT_EQ(d.fileOrIdentifier, m_resources.getChildFile("VST3/ombrix.vst3").getFullPathName());
    EXPECT_TRUE(d.isInstrument);
    EXPECT_EQ(d.numInputChannels, 0);
    EXPECT_EQ(d.numOutputChannels, 2);

    // The loaded plug-in reports the same identity, which the plug-in window compares.
    auto const instrument = sampler();
    ASSERT_NE(instrument, nullptr);
    EXPECT_EQ(instrument->getPluginDescription().uniqueId, d.uniqueId);

    // As an effect the sampler is a plain hosted plug-in.
    auto const effect = m_plugins->createInstance<AudioPlugin>(d, false);
    EXPECT_EQ(dynamic_cast<OmbrixInstrument*>(effect.get()), nullptr);
    EXPECT_EQ(vantelo::testing::kindOf(effect.get()), "Hosted:VST3");
}

TEST_F(OmbrixInstrumentTest, ConnectsWithTheTokenAndAnswersThePlugin)
{
    auto const instrument = sampler();
    ASSERT_NE(instrument, nullptr);
    auto const& block = instrument->connectBlock();
    EXPECT_EQ(block.messageId, ombrix::ipc::kConnectMessageId);
    EXPECT_EQ(block.version, 8u);
    EXPECT_NE(block.token(), 0u);
    EXPECT_EQ(block.token(), ombrix::ipc::processToken()) << "the process's token, from the environment";
    EXPECT_EQ(block.hostAddress, reinterpret_cast<std::uintptr_t>(static_cast<ombrix::ipc::host*>(instrument.get())));
    ASSERT_NE(instrument->client(), nullptr) << "the plug-in took the block and registered";
    EXPECT_EQ(block.clientAddress, reinterpret_cast<std::uintptr_t>(instrument->client()));

    // The percussion flag: false until the plug-in says otherwise, then at once.
    EXPECT_FALSE(instrument->isOmbrixPercussion());
    instrument->set_percussion_instrument(true);
    EXPECT_TRUE(instrument->isOmbrixPercussion());

    EXPECT_EQ(instrument->get_transposition(), 0) << "no arranger";
    int width = -7, height = -9;
    if (instrument->get_primary_display_user_area(width, height))
        EXPECT_TRUE(width > 0 && height > 0);
    else
        EXPECT_TRUE(width == -7 && height == -9) << "left untouched without a display";
}

TEST_F(OmbrixInstrumentTest, TextsCrossingTheLinkStayInBounds)
{
    auto const instrument = sampler();
    ASSERT_NE(instrument, nullptr);
    auto* client = instrument->client();
    ASSERT_NE(client, nullptr);

    // Exactly sized heap buffers: a byte written past the end is caught (ASan).
    char full[2048];
    client->get_working_directory(full, sizeof full);
    std::string const folder(full);
    ASSERT_GT(folder.size(), 8u);
    for (int size : { 1, 2, 8 })
    {
        std::vector<char> small(static_cast<size_t>(size), 'x');
        client->get_working_directory(small.data(), size);
        EXPECT_EQ(std::string(small.data()), folder.substr(0, static_cast<size_t>(size - 1))) << size;
        client->get_directory_of(1, small.data(), size);
        EXPECT_EQ(small.back(), '\0') << size;
        client->oinst_file(small.data(), size);
        EXPECT_EQ(small.back() == '\0' || small.front() == '\0', true) << size;
    }

    // Key texts by index: the content-key table's entries, kept alive for the plug-in.
    ContentKeys::file().replaceWithText("alpha\nbeta\n");
    ContentKeys::reload();
    char const* first = instrument->get_default_aes_key(0);
    EXPECT_STREQ(first, ContentKeys::entry(0).toRawUTF8());
    EXPECT_STREQ(instrument->get_default_aes_key(1), ContentKeys::entry(1).toRawUTF8());
    EXPECT_STREQ(instrument->get_default_aes_key(-1), "");
    ContentKeys::file().replaceWithText("gamma\n");
    ContentKeys::reload();
    EXPECT_STREQ(instrument->get_default_aes_key(0), "gamma");
    EXPECT_STREQ(first, "alpha") << "a text handed out earlier stays valid";
    ContentKeys::file().deleteFile();
    ContentKeys::reload();
}

TEST_F(OmbrixInstrumentTest, ANoteThroughATrackPlaysTheSamplerAndItsProgramReloadsIt)
{
    AudioSource root;
    auto made = sineTrack(root);
    ASSERT_NE(made.instrument, nullptr);
    auto& track = made.track;
    auto& instrument = made.instrument;
    instrument->set_percussion_instrument(true);

    testing_support::OfflineRender render(root);
    render.prepare(512, 48000.0);
    EXPECT_EQ(track->getOutputBuffer().getNumChannels(), 10) << "main pair and four send pairs";
    EXPECT_EQ(track->getOutputBuffer().getNumSamples(), 512);

    auto const played = renderNote(*track, render, 72, 4);
    EXPECT_NEAR(SineLibrary::frequencyOf(played.data(), int(played.size()), 48000.0), 2 * kSampleFrequency, 2.0);
    EXPECT_FALSE(instrument->isOmbrixPercussion()) << "the plug-in tells it every block";

    // The track's program stores the sampler with its state; a new track reads it back.
    auto const programObject = track->toProgram();
    render.release();
    track.reset();
    instrument.reset();

    auto reloaded = std::make_unique<AudioSource>();
    reloaded->setAudioParent(&root, -1);
    ASSERT_TRUE(reloaded->fromProgram(*programObject, false));
    ASSERT_NE(dynamic_cast<OmbrixInstrument*>(reloaded->getInstrument().get()), nullptr);
    EXPECT_NE(dynamic_cast<OmbrixInstrument*>(reloaded->getInstrument().get())->client(), nullptr) << "linked again";
    render.prepare(512, 48000.0);
    auto const again = renderNote(*reloaded, render, 67, 4);
    EXPECT_NEAR(SineLibrary::frequencyOf(again.data(), int(again.size()), 48000.0),
                kSampleFrequency * std::pow(2.0, 7.0 / 12.0), 2.0);
    render.release();
}

// A sampler that plays nothing costs nothing: once its output has stayed quiet for a
// while it rests, and the first MIDI wakes it within its own block.
TEST_F(OmbrixInstrumentTest, AQuietSamplerRestsAndTheFirstNoteWakesItInItsBlock)
{
    AudioSource root;
    auto made = sineTrack(root);
    ASSERT_NE(made.instrument, nullptr);
    auto& resting = *made.instrument;
    testing_support::OfflineRender render(root);
    render.prepare(512, 48000.0);
    auto const first = renderNote(*made.track, render, 72, 4);
    EXPECT_NEAR(SineLibrary::frequencyOf(first.data(), int(first.size()), 48000.0), 2 * kSampleFrequency, 2.0);
    EXPECT_FALSE(resting.isResting());

    // After the release, the rest comes once the output has been quiet long enough.
    made.track->send(juce::MidiMessage::noteOff(1, 72), 0);
    int quietBlocks = 0;
    for (int block = 0; block < 2000 && !resting.isResting(); ++block)
    {
        auto const& out = render.renderBlock();
        quietBlocks = out.getMagnitude(0, 0, out.getNumSamples()) < OmbrixInstrument::kQuietFloor ? quietBlocks + 1 : 0;
    }
    ASSERT_TRUE(resting.isResting());
    EXPECT_GE(quietBlocks * 512, static_cast<int>(OmbrixInstrument::kRestAfterSeconds * 48000.0));
    auto const& rested = render.renderBlock();
    EXPECT_EQ(rested.getMagnitude(0, 0, rested.getNumSamples()), 0.0f);

    // A note at rest sounds from its first block on.
    auto const woken = renderNote(*made.track, render, 72, 1);
    EXPECT_GT(*std::max_element(woken.begin(), woken.end()), 0.01f);
    EXPECT_FALSE(resting.isResting());
    render.release();
}

namespace
{
namespace host_tuning_test
{
/** The frequency between low and high (0.05 Hz steps) where a Hann-windowed Goertzel
    filter over the samples answers the most. */
double goertzelPeak(std::vector<float> const& samples, double rate, double low, double high)
{
    auto const n = samples.size();
    std::vector<double> windowed(n);
    for (size_t i = 0; i < n; ++i)
        windowed[i] =
            samples[i] * (0.5 - 0.5 * std::cos(2.0 * juce::MathConstants<double>::pi * double(i) / double(n - 1)));
    double best = 0.0, bestPower = -1.0;
    for (double f = low; f <= high; f += 0.05)
    {
        double const k = 2.0 * std::cos(2.0 * juce::MathConstants<double>::pi * f / rate);
        double s1 = 0.0, s2 = 0.0;
        for (size_t i = 0; i < n; ++i)
        {
            double const s0 = windowed[i] + k * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        double const power = s1 * s1 + s2 * s2 - k * s1 * s2;
        if (power > bestPower)
        {
            bestPower = power;
            best = f;
        }
    }
    return best;
}

/** A layer chain ("CHIN") holding one tuning processor with these offsets (semitones)
    for C and D, written as the sampler stores it. */
ombrix_testing::Bytes tuningChain(float centsC, float centsD)
{
    std::initializer_list<std::pair<float, int>> const offsets = { { centsC, -1 }, { 0.f, -1 }, { centsD, -1 },
                                                                   { 0.f, -1 },    { 0.f, -1 }, { 0.f, -1 },
                                                                   { 0.f, -1 },    { 0.f, -1 }, { 0.f, -1 },
                                                                   { 0.f, -1 },    { 0.f, -1 }, { 0.f, -1 } };
    ombrix_testing::Bytes scale;
    scale.entity(0, { { 0, -1 } }, offsets).str("Test.oscl");
    ombrix_testing::Bytes chain;
    chain.entity(0, { { 1, -1 }, { 0, -1 } }, {}).chunk("SCLE", scale);
    return ombrix_testing::Bytes().chunk("CHIN", chain);
}
} // namespace host_tuning_test
} // namespace

TEST_F(OmbrixInstrumentTest, TheArrangersTranspositionReachesTheSamplersTuningOverTheLink)
{
    using namespace host_tuning_test;
    Arranger arranger;
    arranger.initialise();
    ASSERT_NE(arranger.preset(), nullptr);

    std::unique_ptr<OmbrixInstrument> bridge(m_plugins->createOmbrixForIPC());
    ASSERT_NE(bridge, nullptr);
    ASSERT_NE(bridge->client(), nullptr);

    // A 440 Hz sample on key 60, tuned: C in tune, D half a semitone sharp. The tuning
    // table follows the keys as played: with the arranger at +2, the key C the performer
    // plays sounds D and takes C's offset.
    double const cents50 = std::pow(2.0, 0.5 / 12.0);
    struct Case
    {
        char const* name;
        int transposition;
        int played;
        float centsC;
        double expected;
    };
    Case const cases[] = {
        { "+2, C played", 2, 60, 0.0f, 493.88 },
        { "+2, C played, C a quarter tone flat", 2, 60, -0.5f, 493.88 / cents50 },
        { "no transposition, D played", 0, 62, 0.0f, 493.88 * cents50 },
    };
    for (auto const& c : cases)
    {
        SineLibrary const library(*bridge->client(), 440.0, tuningChain(c.centsC, 0.5f));
        AudioSource root;
        auto track = std::make_unique<AudioSource>();
        track->setAudioParent(&root, -1);
        auto instrument = sampler();
        ASSERT_NE(instrument, nullptr);
        auto const state = vst3HostState(library.instrument());
        instrument->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        track->setInstrument(instrument, false);
        // Rendered as the arranger renders to a file: the sampler waits for its streamed
        // samples instead of playing what has arrived, so a busy machine cannot bend the pitch.
        instrument->setNonRealtime(true);
        testing_support::OfflineRender render(root);
        render.prepare(512, 48000.0);

        // The note as the arranger's keyboard routing sends it on.
        arranger.preset()->m_transposition = c.transposition;
        EXPECT_EQ(instrument->get_transposition(), c.transposition) << c.name;
        RtTransposition keyboard(17, nullptr, nullptr, nullptr);
        auto note = juce::MidiMessage::noteOn(1, c.played, juce::uint8(100));
        ASSERT_TRUE(keyboard.getMessageWithTransposition(note, c.transposition, 0)) << c.name;
        auto const played = renderNote(*track, render, note.getNoteNumber(), 47);
        std::vector<float> const steady(played.begin() + 4096, played.end());
        EXPECT_NEAR(goertzelPeak(steady, 48000.0, 475.0, 525.0), c.expected, 0.3) << c.name;
        render.release();
    }
    arranger.preset()->m_transposition = 0;
}

TEST_F(OmbrixInstrumentTest, ANodeGivenAfterPreparationGetsTenChannels)
{
    auto const instrument = sampler();
    ASSERT_NE(instrument, nullptr);
    AudioSource track;
    instrument->prepareToPlay(48000.0, 256);
    EXPECT_EQ(instrument->getRenderBuffer(), nullptr) << "it renders into its node's buffer";
    track.prepareToPlay(256, 48000.0);
    ASSERT_EQ(track.getOutputBuffer().getNumChannels(), 2);
    instrument->setSource(&track);
    EXPECT_EQ(track.getOutputBuffer().getNumChannels(), 10);
    EXPECT_EQ(track.getOutputBuffer().getNumSamples(), 256);

    // Without a node a two-channel buffer is served through scratch channels.
    instrument->setSource(nullptr);
    juce::AudioBuffer<float> stereo(2, 256);
    stereo.clear();
    instrument->processBlock(stereo);
    instrument->releaseResources();
}

TEST_F(OmbrixInstrumentTest, ProgramChangesLoadFactoryPrograms)
{
    auto const grand = program("(0) Piano/(0) Grand.pjson");
    auto const nylon = program("(3) Guitar/(0) Nylon.pjson");
    auto const kit = program("Standard Kit.pjson");
    program("Loose Notes.pjson"); // no program number: skipped
    auto const broken = polvane().getChildFile("Programs/Polvane Audio/(0) Piano/(1) Bright.pjson");
    broken.replaceWithText("[1, 2]");

    auto const instrument = sampler();
    ASSERT_NE(instrument, nullptr);
    auto const& table = OmbrixInstrument::programTable();
    ASSERT_EQ(table.size(), 129u);
    EXPECT_EQ(table[0]["fullPathName"].toString(), grand.getFullPathName());
    EXPECT_EQ(table[24]["fullPathName"].toString(), nylon.getFullPathName());
    EXPECT_EQ(table[128]["fullPathName"].toString(), kit.getFullPathName()) << "the default drum kit";
    EXPECT_TRUE(table[1].isVoid()) << "not an object";
    int filled = 0;
    for (auto const& slot : table)
        filled += slot.isObject() ? 1 : 0;
    EXPECT_EQ(filled, 3);

    // Without a node a program change is dropped.
    instrument->send(juce::MidiMessage::programChange(1, 0), 0, 0, nullptr);
    EXPECT_EQ(instrument->currentProgramPath(), "");

    AudioSource track;
    track.setInstrument(instrument, false);
    auto const loads = [](AudioSource& node, juce::File const& expected) {
        return testing_support::pumpUntil([&] { return node.getProgram() == expected.getFullPathName(); }, 1000);
    };

    // A drum part takes the kit whatever the program; the path is taken at once, the
    // program loads on the message loop and replaces the node's instrument.
    OmbrixInstrument::isPercussionCallback = [](VInstrument*) { return true; };
    instrument->send(juce::MidiMessage::programChange(1, 24), 0, 0, nullptr);
    EXPECT_EQ(instrument->currentProgramPath(), kit.getFullPathName());
    ASSERT_TRUE(loads(track, kit));
    EXPECT_EQ(vantelo::testing::kindOf(track.getInstrument().get()), "Vtecho");

    OmbrixInstrument::isPercussionCallback = [](VInstrument*) { return false; };
    track.setInstrument(instrument, false);
    instrument->send(juce::MidiMessage::programChange(1, 24), 0, 0, nullptr);
    ASSERT_TRUE(loads(track, nylon));

    // The program asked for last, or an empty slot: nothing loads.
    track.setInstrument(instrument, false);
    for (int programNumber : { 24, 99 })
    {
        instrument->send(juce::MidiMessage::programChange(1, programNumber), 0, 0, nullptr);
        testing_support::pumpMessages(30);
        EXPECT_EQ(track.getInstrument(), instrument) << programNumber;
        EXPECT_EQ(instrument->currentProgramPath(), nylon.getFullPathName()) << programNumber;
    }

    // From a pool instrument that plays this one: the origin's node loads the program,
    // this node only takes its file.
    AudioSource pooled;
    auto const origin = mtd::make_shared<VtechoInstrument>();
    pooled.setInstrument(origin, false);
    instrument->send(juce::MidiMessage::programChange(1, 0), 0, 0, origin.get());
    ASSERT_TRUE(loads(pooled, grand));
    EXPECT_NE(pooled.getInstrument(), origin);
    EXPECT_EQ(track.getProgram(), grand.getFullPathName());
    EXPECT_EQ(track.getInstrument(), instrument);
    EXPECT_EQ(instrument->currentProgramPath(), grand.getFullPathName());

    // Other messages reach the plug-in.
    instrument->send(juce::MidiMessage::noteOn(1, 60, juce::uint8(90)), 0, 0, nullptr);
    track.setInstrument(nullptr, false);
}
TEST_F(OmbrixInstrumentTest, ProgramChangesFromAMidiThreadAndInAnyLetterCase)
{
    auto const grand = program("(0) Piano/(0) Grand.pjson");
    auto const instrument = sampler();
    ASSERT_NE(instrument, nullptr);
    AudioSource track, pooled;
    track.setInstrument(instrument, false);
    auto const origin = mtd::make_shared<VtechoInstrument>();
    pooled.setInstrument(origin, false);

    // The node already names the program in other letters: it keeps its spelling, and the
    // instrument takes the node's path as the one asked for.
    auto const shouted = grand.getFullPathName().toUpperCase();
    track.setProgram(juce::File(shouted));
    std::thread midi([&] { instrument->send(juce::MidiMessage::programChange(1, 0), 0, 0, origin.get()); });
    midi.join();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return pooled.getProgram() == grand.getFullPathName(); }, 1000))
        << "posted from the MIDI thread, loaded on the message thread";
    EXPECT_EQ(track.getProgram(), shouted);
    EXPECT_EQ(instrument->currentProgramPath(), shouted);

    instrument->send(juce::MidiMessage::programChange(1, 0), 0, 0, nullptr);
    testing_support::pumpMessages(30);
    EXPECT_EQ(track.getInstrument(), instrument) << "the same program in other letters loads nothing";
    track.setInstrument(nullptr, false);
}

namespace
{
/** A stored sampler instrument as documents keep it, with the given state bytes. */
juce::DynamicObject::Ptr storedObject(int uniqueId, juce::String const& name, juce::String const& stateHex)
{
    juce::DynamicObject::Ptr object = new juce::DynamicObject();
    object->setProperty("format", "VST3");
    object->setProperty("uid", 0);
    object->setProperty("uniqueId", uniqueId);
    object->setProperty("name", name);
    if (stateHex.isNotEmpty())
        object->setProperty("state", stateHex);
    return object;
}
} // namespace

TEST_F(OmbrixInstrumentTest, WithoutTheBundledSamplerTheScannedOneLoads)
{
    // The resources hold no sampler; a scan found it elsewhere (as in ~/.vst3).
    ASSERT_TRUE(std::filesystem::remove(m_resources.getChildFile("VST3/ombrix.vst3").getFullPathName().toStdString()));
    auto const stored = storedObject(PluginsManager::samplerUniqueId, "ombrix", {});
    EXPECT_EQ(vantelo::testing::kindOf(m_plugins->createInstance<VInstrument>(*stored, nullptr).get()), "Absent")
        << "neither bundled nor scanned: the stored data is kept";

    auto scanned = OmbrixInstrument::getPseudoDescr();
    scanned.fileOrIdentifier =
        juce::String(std::filesystem::weakly_canonical(testing_support::build::ombrixVst3Bundle()).string());
    addKnown({ scanned });
    auto const made = m_plugins->createInstance<VInstrument>(*stored, nullptr);
    auto const* ombrix = dynamic_cast<OmbrixInstrument const*>(made.get());
    ASSERT_NE(ombrix, nullptr) << vantelo::testing::kindOf(made.get());
    EXPECT_NE(ombrix->client(), nullptr);
    std::unique_ptr<OmbrixInstrument> bridge(m_plugins->createOmbrixForIPC());
    ASSERT_NE(bridge, nullptr);
    EXPECT_NE(bridge->client(), nullptr);
}

TEST_F(OmbrixInstrumentTest, TheLegacySamplersStateIsKeptAsideNotFedToTheSampler)
{
    // The sampler as saved by itself, to compare against.
    auto const fresh = sampler();
    ASSERT_NE(fresh, nullptr);
    juce::MemoryBlock ownState;
    fresh->getCurrentProgramStateInformation(ownState);

    Settings::AutoReinstate replace(Settings::Id::plx_to_ombrix, 2);
    testing_support::LogCapture log;
    auto const made = m_plugins->createInstance<VInstrument>(
        *storedObject(PluginsManager::legacySamplerUniqueId, "PLXSampler", "00ff10ee"), nullptr);
    auto const* ombrix = dynamic_cast<OmbrixInstrument const*>(made.get());
    ASSERT_NE(ombrix, nullptr) << vantelo::testing::kindOf(made.get());
    EXPECT_NE(ombrix->client(), nullptr) << "still linked: no foreign bytes reached the plug-in";

    auto const* kept = vantelo::keptStateOf(made.get());
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->uniqueId, PluginsManager::legacySamplerUniqueId);
    EXPECT_EQ(kept->name, "PLXSampler");
    EXPECT_EQ(kept->state.toBase64Encoding(), juce::MemoryBlock("\x00\xff\x10\xee", 4).toBase64Encoding());
    juce::MemoryBlock state;
    made->getCurrentProgramStateInformation(state);
    EXPECT_EQ(state, ownState) << "the sampler's own state, untouched";
    auto const written = PluginsManager::toObject(made.get());
    EXPECT_EQ((int) written->getProperty("uniqueId"), PluginsManager::samplerUniqueId);
    EXPECT_TRUE(log.contains("The stored state of PLXSampler (VST3) is kept aside: ombrix plays in its place and is "
                             "not given another plug-in's state",
                             spdlog::level::warn));
}

TEST(OmbrixFreshBuild, AStoredSamplerReloadsAsTheRealPlugInFromTheApplicationsResources)
{
    // A fresh home and no resources override: the sampler comes from the Resources
    // folder of the build, where building installs it.
    testing_support::TempHome home;
    vantelo::testing::ScopedEnv resources("VANTELO_RESOURCES_DIR", "");
    auto settings = Settings::Manager::create();
    {
        PluginsManager plugins;
        plugins.initialise();
        auto const made =
            plugins.createInstance<VInstrument>(*storedObject(PluginsManager::samplerUniqueId, "ombrix", {}), nullptr);
        auto const* ombrix = dynamic_cast<OmbrixInstrument const*>(made.get());
        ASSERT_NE(ombrix, nullptr) << vantelo::testing::kindOf(made.get()) << " from "
                                   << OmbrixInstrument::getPseudoDescr().fileOrIdentifier;
        EXPECT_NE(ombrix->client(), nullptr);
        // Written and read again, it stays the real plug-in.
        auto const again = plugins.createInstance<VInstrument>(*PluginsManager::toObject(made.get()), nullptr);
        EXPECT_NE(dynamic_cast<OmbrixInstrument const*>(again.get()), nullptr) << vantelo::testing::kindOf(again.get());
    }
    OmbrixInstrument::clearProgramTable();
    settings.reset();
    Settings::resetToDefaults();
}
