/*
 * Checks how the melody and physical track groups are set up, stored and tied to a running
 * arranger. The first tests build groups on their own and pass MIDI bindings through a JSON
 * object, written by one melody group and read back by another. The later ones start an arranger
 * rig from a built style and look at the groups its preset owns, at the track manual bass picks,
 * and at the play head that hosted plugins receive. The last test hands work from a second thread
 * to the message thread, so the order of posting, destroying and pumping decides what it proves.
 */
#include "support/MessageLoop.h"
#include "support/arranger/ArrangerRig.h"
#include "support/audio/TestInstrument.h"
#include "support/arranger/StyleBuilder.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/ArrangerGroups.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace vantelo;
using testing_support::ArrangerRig;
using testing_support::StyleBuilder;

namespace
{
// The port name is derived from the id ("keys" gives "keys port"), and the flags hold FLAG_NOTES
// alone.
Track::MidiInput binding(juce::String const& id, int channel)
{
    Track::MidiInput input;
    input.id = id;
    input.name = id + " port";
    input.channel = channel;
    input.flags = Track::MidiInput::FLAG_NOTES;
    return input;
}

juce::var jsonOf(char const* json)
{
    return juce::JSON::parse(juce::String(json));
}
} // namespace

// The index passed to track() is also the child index reported for IPC, so reordering the tracks
// changes both. Channels do not follow that order: tracks 0 to 3 listen on 3, 1, 4 and 2.
TEST(ArrangerGroups, MelodyAndPhysicalTracks)
{
    ArrangerMelody melody;
    EXPECT_EQ(juce::String("Melody"), melody.getName());
    struct Expected
    {
        char const* name;
        int channel;
        juce::Range<int> range;
    };
    Expected const expected[] = {
        { "Left", 3, Track::MIDI_RANGE_CHORDS },
        { "Right 1", 1, Track::MIDI_RANGE_MELODY },
        { "Right 2", 4, Track::MIDI_RANGE_MELODY },
        { "Right 3", 2, Track::MIDI_RANGE_MELODY },
    };
    for (int i = 0; i < 4; ++i)
    {
        auto* track = melody.track(i);
        EXPECT_EQ(juce::String(expected[i].name), track->getName());
        EXPECT_EQ(expected[i].channel, track->m_channel);
        EXPECT_EQ(expected[i].range, track->m_midiRange);
        EXPECT_EQ(&melody, track->getAudioParent());
        EXPECT_EQ(i, melody.getChildIPCIndex(track));
        // A fresh track has a CTA object even without a style behind it, so the pointer is checked
        // first and then the object's own null state.
        ASSERT_NE(nullptr, track->getCTA(nullptr));
        EXPECT_TRUE(track->getCTA(nullptr)->isNull());
    }
    ASSERT_NE(nullptr, melody.returns());
    EXPECT_EQ(juce::String("Returns (G)"), melody.returns()->getName());

    ArrangerPhysical physical;
    EXPECT_EQ(juce::String("Physical"), physical.getName());
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ("Input " + juce::String(i + 1), physical.track(i)->getName());
        EXPECT_TRUE(physical.track(i)->getCTA(nullptr)->isNull());
    }
}

TEST(ArrangerGroups, BindingsRoundTripThroughTheSideFile)
{
    ArrangerMelody written;
    // Three cases go into one write: tracks 0 and 3 get explicit lists, track 1 an emptied one,
    // and track 2 keeps what the constructor gave it.
    written.track(0)->m_midiInputs = { binding("keys", 2), binding("pedals", 0) };
    written.track(1)->m_midiInputs.clear();
    written.track(3)->m_midiInputs = { binding("pad", 10) };
    juce::DynamicObject::Ptr root = new juce::DynamicObject();
    // The section exists before the write and holds a foreign key, so writeJConfig has to add
    // "melody" to it and may not replace the whole object.
    root->setProperty("midi_devices", jsonOf(R"({"other": 7})"));
    written.writeJConfig(root.get());

    auto const* devices = root->getProperty("midi_devices").getDynamicObject();
    ASSERT_NE(nullptr, devices);
    EXPECT_EQ(juce::var(7), devices->getProperty("other")) << "other keys stay";
    auto const* melody = devices->getProperty("melody").getArray();
    ASSERT_NE(nullptr, melody);
    ASSERT_EQ(4, melody->size());
    EXPECT_EQ(juce::var("Left"), (*melody)[0].getProperty("name", {}));
    // The fallback value 1 tells a missing key from a null one: without "input" the call would
    // return 1, which is not void.
    EXPECT_TRUE((*melody)[1].getProperty("input", 1).isVoid()) << "an empty list is null";

    ArrangerMelody read;
    // Taken before the read, since a fresh group's own list is what a null entry has to leave in
    // place.
    auto const defaults = read.track(1)->m_midiInputs.size();
    // The object tree is passed on directly and not as text, so this covers the structure of the
    // data but not its formatting or parsing.
    read.readBindings(juce::var(root.get()));
    ASSERT_EQ(2u, read.track(0)->m_midiInputs.size());
    EXPECT_EQ(juce::String("pedals"), read.track(0)->m_midiInputs[1].id);
    EXPECT_EQ(2, read.track(0)->m_midiInputs[0].channel);
    EXPECT_EQ(defaults, read.track(1)->m_midiInputs.size()) << "null keeps the defaults";
    ASSERT_EQ(1u, read.track(3)->m_midiInputs.size());
    EXPECT_EQ(10, read.track(3)->m_midiInputs[0].channel);
}

TEST(ArrangerGroups, BindingsReadWhatTheyCanAndSkipTheRest)
{
    ArrangerMelody melody;
    auto const defaults = melody.track(1)->m_midiInputs;
    // Array position selects the track. Element 0 mixes one object with a number and a string,
    // element 1 holds nothing usable, and element 4 has no track to go to.
    melody.readBindings(jsonOf(R"({"midi_devices": {"melody": [
        {"input": [{"id": "a", "channel": 1, "flags": 2}, 5, "x"]},
        {"input": [7]},
        {"input": [{"id": "c", "channel": 3, "flags": 2}]},
        {"input": [{"id": "d", "channel": 4, "flags": 2}]},
        {"input": [{"id": "e", "channel": 5, "flags": 2}]}
    ]}})"));
    ASSERT_EQ(1u, melody.track(0)->m_midiInputs.size()) << "elements that are no objects are skipped";
    EXPECT_EQ(juce::String("a"), melody.track(0)->m_midiInputs[0].id);
    EXPECT_EQ(defaults.size(), melody.track(1)->m_midiInputs.size()) << "nothing read keeps the list";
    EXPECT_EQ(juce::String("d"), melody.track(3)->m_midiInputs[0].id) << "the fifth element is ignored";

    ArrangerMelody two;
    // Two ways of saying nothing: element 1 is an object without "input", and tracks 2 and 3 lie
    // past the end of the two-element array.
    two.readBindings(jsonOf(R"({"midi_devices": {"melody": [{"input": [{"id": "a", "flags": 2}]}, {}]}})"));
    EXPECT_EQ(juce::String("a"), two.track(0)->m_midiInputs[0].id);
    EXPECT_EQ(defaults.size(), two.track(2)->m_midiInputs.size());
    // Each input breaks off at a different level: no "midi_devices" at all, a number in its place,
    // and an object where the "melody" array belongs.
    for (auto const* bad : { "{}", R"({"midi_devices": 3})", R"({"midi_devices": {"melody": {}}})" })
    {
        ArrangerMelody untouched;
        untouched.readBindings(jsonOf(bad));
        EXPECT_EQ(defaults.size(), untouched.track(0)->m_midiInputs.size()) << bad;
    }
}

TEST(ArrangerGroups, TheRunningPresetOwnsGroupsUnderTheAudioEngine)
{
    StyleBuilder builder;
    builder.section("Main A", 100, 1);
    builder.track("Bass");
    ArrangerRig rig(builder);
    auto& preset = rig.preset();
    ASSERT_NE(nullptr, preset.m_pMelody);
    ASSERT_NE(nullptr, preset.m_pPhysical);
    EXPECT_EQ(&rig.m_audio, preset.m_pMelody->getAudioParent());
    EXPECT_EQ(&rig.m_audio, preset.m_pPhysical->getAudioParent());
    EXPECT_EQ(preset.m_pMelody->returns(), AudioSource::m_pReturns) << "the melody's returns are the application's";
    EXPECT_EQ(rig.arranger().m_pEngine.get(), IAudioPlayHead::instance()->getPlayHead());
    EXPECT_FALSE(rig.arranger().isPlaying());
    EXPECT_EQ(Arranger::PLAY_NO_SUCCESSORS, rig.arranger().m_playFlags.load());
    EXPECT_FALSE(rig.arranger().isPlayTimeline());
}

// Each case builds a style whose tracks differ in kind, name or nesting, then toggles manual bass
// on and off again. Together the cases fix the order of choice: bass kind first, then a name
// containing "bass", and a nested match stands for its parent.
TEST(ArrangerGroups, ManualBassBindsTheBassTrack)
{
    struct Case
    {
        char const* name;
        std::function<void(StyleBuilder&)> tracks;
        char const* bound; // null: no binding
    };
    std::vector<Case> const cases {
        { "the first bass-rule track",
          [](StyleBuilder& b) {
              b.track("Drums");
              b.track("Bass");
              // The kind outranks the name: "Bass" comes earlier in the list but is passed over
              // for "Low". "Deep" has the same kind and loses by coming later.
              b.track("Low").getCTA(nullptr)->m_kind = CTA::KIND_BASS;
              b.track("Deep").getCTA(nullptr)->m_kind = CTA::KIND_BASS;
          },
          "Low" },
        { "a track named with bass",
          [](StyleBuilder& b) {
              b.track("Drums");
              // The name matches in capitals and in the middle of the text, so the comparison
              // ignores case and looks for a part of the name.
              b.track("Slap BASS line");
          },
          "Slap BASS line" },
        { "a nested track's parent",
          [](StyleBuilder& b) {
              auto& parent = b.track("Low end");
              b.track("Drums");
              // Only the child's name contains "bass", yet the binding goes to "Low end", whose
              // own name would not match.
              b.track("Bass variation", CTA::RTR_PITCH_SHIFT, &parent);
          },
          "Low end" },
        { "none", [](StyleBuilder& b) { b.track("Drums"); }, nullptr },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        StyleBuilder builder;
        builder.section("Main A", 100, 1);
        c.tracks(builder);
        ArrangerRig rig(builder);
        // A chord is set first, so that finding none after the toggle shows that the toggle
        // cleared it.
        rig.arranger().setChord(testing_support::chord("F"));
        rig.arranger().toggleManualBass();
        EXPECT_TRUE(rig.preset().m_manualBass);
        EXPECT_FALSE(rig.preset().m_chord.isChord()) << "manual bass starts from no chord";
        if (c.bound == nullptr)
        {
            // The mode is switched on even when no track qualifies; only the binding stays null.
            // Code that uses manualBass() therefore has to check the pointer, not m_manualBass.
            EXPECT_EQ(nullptr, rig.arranger().manualBass());
            continue;
        }
        ASSERT_NE(nullptr, rig.arranger().manualBass());
        EXPECT_EQ(juce::String(c.bound), rig.arranger().manualBass()->m_pTrack->getName());
        EXPECT_EQ(rig.m_style, rig.arranger().manualBass()->m_spStyle);
        rig.arranger().toggleManualBass();
        EXPECT_EQ(nullptr, rig.arranger().manualBass());
    }
}

TEST(ArrangerGroups, HostedPluginsTakeThePlayHeadOfTheArranger)
{
    StyleBuilder builder;
    builder.section("Main A", 100, 1);
    builder.track("Bass");
    ArrangerRig rig(builder);
    auto hosted = testing_support::makeTestInstrument();
    hosted.instrument->prepareToPlay(48000.0, 512);
    EXPECT_EQ(rig.arranger().m_pEngine.get(), hosted.processor->getPlayHead());

    juce::AudioPlayHead* other = rig.arranger().m_pEngine.get();
    // With this field cleared getPlayHead() still returns the arranger's engine, so the answer
    // does not depend on the field alone.
    IAudioPlayHead::instance()->m_pAudioPlayHead = nullptr;
    EXPECT_EQ(other, IAudioPlayHead::instance()->getPlayHead());
    hosted.instrument->releaseResources();
}

// A melody track's strip held back for its echo is applied on the message thread when
// the echo instrument goes on another thread; a group destroyed before the message
// thread comes to it is left alone.
TEST(ArrangerGroups, AStripHeldForAnEchoReachesOnlyALiveGroup)
{
    juce::MessageManager::getInstance();
    struct Case
    {
        char const* name;
        bool keepGroup;
    };
    for (auto const& c : { Case { "group alive", true }, Case { "group gone first", false } })
    {
        SCOPED_TRACE(c.name);
        auto melody = std::make_unique<ArrangerMelody>(false);
        auto instrument = testing_support::makeTestInstrument();
        auto* left = melody->track(0);
        left->setInstrument(instrument.instrument, false);
        left->echoInstrument(true);
        auto preset = std::make_shared<IArranger::Preset>();
        // This second melody group serves as the source of the held strip: its track 0 carries
        // gain 0.5, the value looked for on the live group at the end.
        preset->m_pMelody = std::make_unique<ArrangerMelody>(false);
        preset->m_pMelody->track(0)->setGain(0.5f, false);
        {
            // The slot is written under the echo's own lock.
            std::lock_guard<kormi::PIRecursiveMutex> lock(melody->m_pEcho->m_lock);
            melody->m_pEcho->m_slots[0] = preset;
        }
        std::thread([left] { left->echoInstrument(false); }).join(); // posts to the message thread
        // The thread has been joined, so the strip is already posted, but this thread has not
        // pumped messages since. Destroying the group here puts its end between the posting and
        // the delivery.
        if (!c.keepGroup)
            melody.reset();
        std::atomic<bool> reached { false };
        // Messages are delivered in the order they were posted, so once this flag is set the
        // strip's message has been handled too.
        juce::MessageManager::callAsync([&reached] { reached = true; }); // behind the posted strip
        ASSERT_TRUE(testing_support::pumpUntil([&] { return reached.load(); }, 5000));
        // The other case has no track left to read; it passes when the pump gets through the
        // posted message.
        if (c.keepGroup)
        {
            EXPECT_FLOAT_EQ(0.5f, melody->track(0)->getGain());
        }
    }
}
