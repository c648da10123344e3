/*
 * Checks how a sound is picked for a key and velocity, and how edits to a map's ranges change that
 * pick. The fixture turns lists of ranges into maps of samples without a reader and hands them to
 * one Sounds object. Its helpers look into the first map, so an index in a test is the position of
 * a range in the addMap call. The editing tests change a range through the map and then call find,
 * which shows that the lookup follows the region's bounds.
 */
#include "ombrix/Sounds.h"

#include "ombrix/Log.h"

#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <limits>
#include <thread>

#include <gtest/gtest.h>

namespace
{
using ombrix::Region;
using ombrix::Sound;
using ombrix::Sounds;

struct Range
{
    // The default lets a test that has no interest in groups give four numbers and land in group
    // 0.
    int lowKey, highKey, lowVel, highVel, group = 0;
};

// The region gets its bounds before createKeysMap runs, because that call derives from them the
// keys and velocities the sound answers to. Bounds written straight into the region later need
// another run.
std::shared_ptr<Sound> makeSound(Range r, juce::String name = "s.wav")
{
    auto* region = new Region();
    region->file = juce::File("/tmp").getChildFile(name);
    region->lowKey = r.lowKey;
    region->highKey = r.highKey;
    region->lowVelocity = r.lowVel;
    region->highVelocity = r.highVel;
    region->group = r.group;
    auto s = std::make_shared<Sound::Sample>(nullptr, region, nullptr);
    s->createKeysMap();
    return s;
}

class SoundsFixture : public ::testing::Test
{
protected:
    Sounds::Map& addMap(std::initializer_list<Range> ranges)
    {
        auto map = std::make_shared<Sounds::Map>();
        for (auto r : ranges)
            map->sounds.push_back(makeSound(r));
        return sounds.add(std::move(map));
    }
    Sound* at(int i) { return sounds.maps[0]->sounds[static_cast<size_t>(i)].get(); }
    std::pair<int, int> vel(int i) { return { at(i)->region()->lowVelocity, at(i)->region()->highVelocity }; }
    std::pair<int, int> keys(int i) { return { at(i)->region()->lowKey, at(i)->region()->highKey }; }

    Sounds sounds;
};

TEST_F(SoundsFixture, RoundRobinTakesTurnsInMapOrder)
{
    addMap({ { 60, 60, 0, 127 }, { 60, 60, 0, 127 } });
    // Both counts start at 0 and the tie goes to the earlier sound. The counts are then 1 and 0,
    // so the second is taken, and at 1 and 1 the tie goes to the first again.
    EXPECT_EQ(at(0), sounds.find(60, 100).get());
    EXPECT_EQ(at(1), sounds.find(60, 100).get());
    EXPECT_EQ(at(0), sounds.find(60, 100).get());
    EXPECT_EQ(nullptr, sounds.find(61, 100));
}

TEST_F(SoundsFixture, RoundRobinPrefersTheLowestCount)
{
    addMap({ { 60, 60, 0, 127 }, { 60, 60, 0, 127 }, { 60, 60, 0, 127 } });
    auto sample = [&](int i) { return static_cast<Sound::Sample*>(at(i)); };
    sample(0)->playCount = 2;
    sample(1)->playCount = 1;
    sample(2)->playCount = 1;
    // With counts 2, 1, 1 the tie between sounds 1 and 2 goes to 1, whose count becomes 2. The
    // next call sees 2, 2, 1 and takes sound 2.
    EXPECT_EQ(at(1), sounds.find(60, 1).get());
    EXPECT_EQ(2u, sample(1)->playCount);
    EXPECT_EQ(at(2), sounds.find(60, 1).get());

    // Adding a map sets every count back to 0.
    addMap({});
    EXPECT_EQ(0u, sample(0)->playCount);
    EXPECT_EQ(1u, sounds.maps[1]->index);
}

TEST_F(SoundsFixture, FirstMatchAndRandomSelection)
{
    addMap({ { 60, 60, 0, 127 }, { 60, 60, 0, 127 }, { 0, 10, 0, 127 } });
    // With both flags set, firstMatch wins: random alone would sooner or later return sound 1 as
    // well.
    sounds.selection = Sounds::firstMatch | Sounds::random;
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(at(0), sounds.find(60, 1).get());

    sounds.selection = Sounds::random;
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(at(2), sounds.find(5, 1).get());
    EXPECT_EQ(nullptr, sounds.find(30, 1));
    EXPECT_TRUE(sounds.candidates.empty());
    bool seen[2] = { false, false };
    // If both sounds are equally likely, 64 draws miss one of them with a chance of 1 in 2 to the
    // 63rd, so the check below does not fail by bad luck.
    for (int n = 0; n < 64; ++n)
    {
        auto* s = sounds.find(60, 1).get();
        seen[s == at(1)] = true;
        ASSERT_TRUE(s == at(0) || s == at(1));
    }
    EXPECT_TRUE(seen[0] && seen[1]);
    EXPECT_TRUE(sounds.candidates.empty());
}

TEST_F(SoundsFixture, CurrentGroupHidesOtherGroups)
{
    auto& map = addMap({ { 0, 127, 0, 127, 1 }, { 60, 60, 0, 127, 2 } });
    map.currentGroup = 2;
    // The group 1 sound covers key 60 too, and round robin would give it every other turn if the
    // current group did not hide it. Key 59 is covered by group 1 alone, so nothing answers there.
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(at(1), sounds.find(60, 64).get());
    EXPECT_EQ(nullptr, sounds.find(59, 64));
}

TEST_F(SoundsFixture, KeysOutsideTheMidiRangeAreLoggedOnceAndSkipped)
{
    // The sampler's logger may be the library's own (asynchronous) one or spdlog's
    // default, depending on what ran before: listen on whichever it is.
    auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
    auto& sinks = ombrix::log().sinks();
    // The empty case is tested first because front() on an empty vector is undefined. A null
    // result means the sink has to go into the logger's own list instead.
    auto dist = sinks.empty() ? nullptr : std::dynamic_pointer_cast<spdlog::sinks::dist_sink_mt>(sinks.front());
    if (dist != nullptr)
        dist->add_sink(sink);
    else
        sinks.push_back(sink);
    // The widest range a file can hold is walked only inside 0..127 and reported once.
    addMap({ { 120, 130, 0, 127 },
             { std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 5, 5 },
             { 10, 20, std::numeric_limits<int>::max(), std::numeric_limits<int>::max() } });
    auto count = [&](std::string_view text) {
        int n = 0;
        for (auto& r : sink->last_raw())
            n += r.level == spdlog::level::critical && std::string_view(r.payload.data(), r.payload.size()) == text;
        return n;
    };
    // An asynchronous logger delivers late, so this polls for up to 10 s (2000 times 5 ms). It
    // waits for the velocity message because that comes from the third region, which is built
    // last, after both key messages were logged.
    for (int wait = 0; wait < 2000 && count("Region s.wav velocities out of range") < 1; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The logger outlives this test, so the sink is taken out again before the checks; the
    // messages stay readable in the ring.
    if (dist != nullptr)
        dist->remove_sink(sink);
    else
        sinks.pop_back();
    EXPECT_EQ(2, count("Region s.wav keys out of range"));
    EXPECT_EQ(1, count("Region s.wav velocities out of range"));
    EXPECT_EQ(at(0), sounds.find(127, 1).get());
    EXPECT_EQ(nullptr, sounds.find(119, 1));
    EXPECT_EQ(at(1), sounds.find(0, 5).get());
    EXPECT_EQ(at(1), sounds.find(100, 5).get());
    EXPECT_EQ(nullptr, sounds.find(15, 127)) << "no velocity of the third answers";
}

TEST_F(SoundsFixture, PitchRatioFollowsRootKeyAndRates)
{
    addMap({ { 0, 127, 0, 127 } });
    at(0)->region()->rootKey = 60;
    // Without a reader the source rate is 48 kHz.
    EXPECT_FLOAT_EQ(1.0f, at(0)->pitchRatio(60, 48000.0));
    EXPECT_FLOAT_EQ(2.0f, at(0)->pitchRatio(72, 48000.0));
    // The rate factor and the key factor multiply: 48000 / 44100 is about 1.088, and 12 keys below
    // the root halve it to about 0.544.
    EXPECT_FLOAT_EQ(static_cast<float>(48000.0 / 44100.0 * 0.5), at(0)->pitchRatio(48, 44100.0));
    EXPECT_DOUBLE_EQ(48000.0, sounds.maxSourceSampleRate);
}

TEST_F(SoundsFixture, VelocityEditsCarryTheNeighbourAlong)
{
    struct Case
    {
        const char* what;
        bool low;
        int value;
        std::pair<int, int> self, neighbour;
    };
    // Sound 0 is 64..100, sound 1 (same keys) 0..63 below it, sound 2 (same keys) 101..127 above.
    const Case cases[] = {
        { "lower the low bound", true, 40, { 40, 100 }, { 0, 39 } },
        { "raise the low bound", true, 70, { 70, 100 }, { 0, 63 } },
        { "low above high", true, 101, { 64, 100 }, { 0, 63 } },
        { "raise the high bound", false, 110, { 64, 110 }, { 111, 127 } },
        { "lower the high bound", false, 90, { 64, 90 }, { 101, 127 } },
        { "high below low", false, 63, { 64, 100 }, { 101, 127 } },
        { "high past 127", false, 140, { 64, 127 }, { 127, 127 } },
    };
    for (const auto& c : cases)
    {
        // A fresh object drops the maps of the previous case, so at(0) refers to this case's map.
        Sounds fresh;
        sounds = std::move(fresh);
        auto& map = addMap({ { 10, 20, 64, 100 }, { 10, 20, 0, 63 }, { 10, 20, 101, 127 }, { 0, 9, 0, 63 } });
        if (c.low)
            map.setLowVel(at(0), c.value);
        else
            map.setHighVel(at(0), c.value);
        EXPECT_EQ(c.self, vel(0)) << c.what;
        EXPECT_EQ(c.neighbour, vel(c.low ? 1 : 2)) << c.what;
        EXPECT_EQ(std::make_pair(0, 63), vel(3)) << c.what << ": other key range untouched";
        // The key sets follow the new ranges.
        EXPECT_EQ(at(0), sounds.find(15, c.self.first).get()) << c.what;
        // In the last case both sounds cover velocity 127. The find just before raised sound 0's
        // count to 1, so round robin now picks the neighbour, still at 0.
        EXPECT_EQ(at(c.low ? 1 : 2), sounds.find(15, c.low ? c.neighbour.second : c.neighbour.first).get()) << c.what;
    }
}

TEST_F(SoundsFixture, MoveSoundRespectsBoundsAndOverlaps)
{
    struct Case
    {
        const char* what;
        int dk, dv;
        bool force;
        std::pair<int, int> keys, vels;
    };
    // Sound 0 keys 10..20 vel 0..63; sound 1 keys 21..30 vel 32..127.
    const Case cases[] = {
        { "onto the neighbour", 1, 0, false, { 10, 20 }, { 0, 63 } },
        { "onto the neighbour, forced", 1, 0, true, { 11, 21 }, { 0, 63 } },
        { "beside the neighbour's velocities", 1, -32, false, { 10, 20 }, { 0, 63 } },
        { "free space", -5, 0, false, { 5, 15 }, { 0, 63 } },
        { "below key 0", -11, 0, true, { 10, 20 }, { 0, 63 } },
        { "above velocity 127", 0, 65, true, { 10, 20 }, { 0, 63 } },
    };
    for (const auto& c : cases)
    {
        Sounds fresh;
        sounds = std::move(fresh);
        auto& map = addMap({ { 10, 20, 0, 63 }, { 21, 30, 32, 127 } });
        map.moveSound(at(0), c.dk, c.dv, c.force);
        EXPECT_EQ(c.keys, keys(0)) << c.what;
        EXPECT_EQ(c.vels, vel(0)) << c.what;
        EXPECT_EQ(at(0), sounds.find(c.keys.first, c.vels.first).get()) << c.what;
    }
}

TEST_F(SoundsFixture, MoveSoundIgnoresOtherGroupsWhenOneIsCurrent)
{
    auto& map = addMap({ { 10, 20, 0, 127, 1 }, { 21, 30, 0, 127, 2 } });
    map.currentGroup = 1;
    // The move lands on key 21, which the group 2 sound covers at every velocity, yet it goes
    // through without force.
    map.moveSound(at(0), 1, 0, false);
    EXPECT_EQ(std::make_pair(11, 21), keys(0));
    EXPECT_TRUE(map.modified);
}
} // namespace
