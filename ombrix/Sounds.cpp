/*
 * Chooses the sound that answers a note and edits the key and velocity ranges that choice depends
 * on. find() walks the maps in order and picks by first match, by chance or by lowest play count,
 * as selection says; add() appends a map and restarts the counts. The Map edits end in
 * createKeysMap(), because find() tests the published sets and would not notice a changed region
 * alone.
 */
#include "ombrix/Sounds.h"

#include <algorithm>

namespace ombrix
{
namespace
{
bool inGroup(const Sounds::Map& map, const Sound& s)
{
    return map.currentGroup == -1 || map.currentGroup == s.groupIndex();
}

// Each thread has its own generator, so drawing needs no lock; it is seeded on that thread's first
// draw.
juce::Random& threadRandom()
{
    thread_local juce::Random random(0);
    thread_local bool seeded = false;
    if (!seeded)
    {
        random.setSeedRandomly();
        seeded = true;
    }
    return random;
}

void resetPlayCounts(std::vector<std::shared_ptr<Sounds::Map>>& maps)
{
    for (auto& map : maps)
        for (auto& s : map->sounds)
            if (auto* sample = dynamic_cast<Sound::Sample*>(s.get()))
                sample->playCount = 0;
}
} // namespace

Sounds::Sounds()
{
    candidates.reserve(32);
}

// Null when nothing matches; firstMatch wins if both mode bits are set. With neither, the lowest
// playCount wins and a tie goes to the earlier sound: counts 2, 1, 1 pick the second, which
// becomes 2, so the next note takes the third.
std::shared_ptr<Sound> Sounds::find(int note, int velocity)
{
    const bool first = (selection & firstMatch) != 0;
    const bool byChance = !first && (selection & random) != 0;

    const std::shared_ptr<Sound>* kept = nullptr;
    std::uint32_t keptCount = 0;
    for (auto& map : maps)
    {
        for (auto& s : map->sounds)
        {
            if (!inGroup(*map, *s) || !s->appliesToNote(note, velocity))
                continue;
            if (first)
                return s;
            if (byChance)
            {
                candidates.push_back(s);
                continue;
            }
            // Samples are the only kind of sound, so the cast is static.
            const auto count = static_cast<Sound::Sample*>(s.get())->playCount;
            if (kept == nullptr || count < keptCount)
            {
                kept = &s;
                keptCount = count;
            }
        }
    }

    if (byChance)
    {
        std::shared_ptr<Sound> chosen;
        if (candidates.size() == 1)
            chosen = candidates.front();
        else if (candidates.size() > 1)
            chosen = candidates[static_cast<size_t>(threadRandom().nextInt(static_cast<int>(candidates.size())))];
        // Drops the extra references but keeps the reserved capacity for the next note.
        candidates.clear();
        return chosen;
    }
    if (kept == nullptr)
        return nullptr;
    static_cast<Sound::Sample*>(kept->get())->playCount++;
    return *kept;
}

Sounds::Map& Sounds::add(std::shared_ptr<Map> map)
{
    map->index = static_cast<std::uint32_t>(maps.size());
    maps.push_back(std::move(map));
    for (auto& s : maps.back()->sounds)
        maxSourceSampleRate = std::max(maxSourceSampleRate, s->sampleRateOfSource());
    // Old counts would favour the new map: a fresh sample at 0 beside one at 5 would take the next
    // five notes.
    resetPlayCounts(maps);
    // Random choice collects candidates on the audio thread: room for every sound.
    size_t total = 0;
    for (auto& m : maps)
        total += m->sounds.size();
    candidates.reserve(total);
    return *maps.back();
}

// Ignores a v above the upper bound. Lowering also pushes down neighbours with the same key range
// that end just below s: with s at 64..100 and v = 50, a neighbour at 20..63 becomes 20..49.
// Raising moves no neighbour.
void Sounds::Map::setLowVel(Sound* s, int v)
{
    auto* r = s->region();
    if (v > r->highVelocity)
        return;
    const int oldLow = r->lowVelocity;
    if (v < oldLow)
    {
        for (auto& other : sounds)
        {
            auto* o = other->region();
            if (other.get() == s || o->lowKey != r->lowKey || o->highKey != r->highKey || o->highVelocity != oldLow - 1)
                continue;
            // A neighbour keeps at least one velocity: 60..63 pushed down by 14 stops at 60..60.
            const int floor = std::max(o->lowVelocity, 0);
            o->highVelocity = std::min(std::max(o->highVelocity - (oldLow - v), floor), 127);
            other->createKeysMap();
        }
    }
    const int newLow = std::max(v, 0);
    r->highVelocity = std::max(newLow, std::min(std::max(v, r->highVelocity), 127));
    r->lowVelocity = newLow;
    s->createKeysMap();
    modified = true;
}

void Sounds::Map::setHighVel(Sound* s, int v)
{
    auto* r = s->region();
    if (v < r->lowVelocity)
        return;
    const int oldHigh = r->highVelocity;
    if (v > oldHigh)
    {
        for (auto& other : sounds)
        {
            auto* o = other->region();
            if (other.get() == s || o->lowKey != r->lowKey || o->highKey != r->highKey || o->lowVelocity != oldHigh + 1)
                continue;
            // Kept within 0..127: a bound raised past 127 would leave the neighbour
            // with a velocity range no key map can hold.
            const int newLow = std::clamp(o->lowVelocity + (v - oldHigh), 0, 127);
            // Here the neighbour's far bound gives way too: when s goes from 0..63 to 0..80, a
            // neighbour at 64..70 becomes 81..81, while 64..127 becomes 81..127.
            o->highVelocity = std::max(newLow, std::min(std::max(o->highVelocity, newLow), 127));
            o->lowVelocity = newLow;
            other->createKeysMap();
        }
    }
    const int low = std::max(r->lowVelocity, 0);
    r->highVelocity = std::max(low, std::min(std::max(v, r->lowVelocity), 127));
    r->lowVelocity = low;
    s->createKeysMap();
    modified = true;
}

// Shifts both ranges whole or changes nothing: a move that would leave 0..127 is refused, not
// shortened. Unless forced, so is one that lands on another sound of the current group.
void Sounds::Map::moveSound(Sound* s, int keyDelta, int velocityDelta, bool force)
{
    auto* r = s->region();
    const int lowKey = r->lowKey + keyDelta, highKey = r->highKey + keyDelta;
    const int lowVel = r->lowVelocity + velocityDelta, highVel = r->highVelocity + velocityDelta;
    if (lowKey < 0 || lowVel < 0 || highKey > 127 || highVel > 127)
        return;
    if (!force)
    {
        for (auto& other : sounds)
        {
            if (other.get() == s || !inGroup(*this, *other))
                continue;
            const auto* o = other->region();
            // Bounds are inclusive, so sharing one key counts as overlap; the move is blocked only
            // if the velocities overlap as well.
            const bool keys = lowKey <= o->highKey && highKey >= o->lowKey;
            const bool vels = lowVel <= o->highVelocity && highVel >= o->lowVelocity;
            if (keys && vels)
                return;
        }
    }
    r->lowKey = std::max(lowKey, 0);
    r->highKey = std::max(r->lowKey, std::min(highKey, 127));
    r->lowVelocity = std::max(lowVel, 0);
    r->highVelocity = std::max(r->lowVelocity, std::min(highVel, 127));
    s->createKeysMap();
    modified = true;
}
} // namespace ombrix
