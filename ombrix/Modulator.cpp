/*
 * Implements what modulators have in common: nesting, storage, and links that let several act in
 * parallel. A modulator hangs on an owner entity, aims at one of its float parameters and can
 * carry modulators of its own. A parallel link is held at both ends, in the leader's followers and
 * the follower's leader, so both must change together. Reading a file yields only numbers for
 * these links; resolveStoredFollowers turns them into pointers and must run once the owner's
 * modulators exist and have their indices.
 */
#include "ombrix/Modulator.h"

#include "ombrix/Chain.h"

#include <algorithm>
#include <cmath>

namespace ombrix
{
// Bends 0..1 onto 0..1 with both ends fixed. Positive k sags below the straight line, negative k
// rises above it: k = 2 takes 0.5 to about 0.27.
double curve(double x, double k) noexcept
{
    // Near k = 0 the quotient approaches 0 / 0, so the straight line, its limit, is used instead.
    if (k > -0.01 && k < 0.01)
        return x;
    return (std::exp(k * x) - 1.0) / (std::exp(k) - 1.0);
}

// Only the first active sub-modulator aimed at an Intensity parameter is run, for one sample.
// False means that values still holds the plain constant.
bool IntensityConstantModulation::next(Contexter* c, float const& value)
{
    values.setSingle(value);
    for (int i = 0; i < m_owner.numModulators(); ++i)
    {
        auto* sub = m_owner.modulator(i);
        if (!sub->isBypassed() && sub->target != nullptr && sub->target->type == Entity::Parameter<float>::Intensity)
        {
            sub->nextValues(c, values, 1);
            return true;
        }
    }
    return false;
}

Modulator::Modulator(Entity* ownerEntity, Parameter<float> const* targetParameter)
    : owner(ownerEntity), target(targetParameter)
{
}

Modulator::~Modulator()
{
    // A follower that by now has another leader keeps it.
    for (auto* f : followers)
        if (f->leader == this)
            f->leader = nullptr;
    if (leader != nullptr)
    {
        auto& list = leader->followers;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

void Modulator::prepareToPlay(double rate, int size)
{
    Entity::prepareToPlay(rate, size);
    for (int i = 0; i < numModulators(); ++i)
        modulator(i)->prepareToPlay(rate, size);
}

void Modulator::releaseResources()
{
    // Releases in the reverse order of prepareToPlay: nested modulators first, then the entity
    // itself.
    for (int i = 0; i < numModulators(); ++i)
        modulator(i)->releaseResources();
    Entity::releaseResources();
}

void Modulator::write(juce::OutputStream& s) const
{
    Entity::write(s);
    payload::writeU32(s, target != nullptr ? target->id : 0xFFFFFFFFu);
    if (!followers.empty() && owner != nullptr)
    {
        // Links made since the contexts were numbered are stored as offsets.
        payload::writeU32(s, static_cast<std::uint32_t>(followers.size()));
        // With the owner at index 12 and a follower at 9, 3 is stored; resolving computes 12 - 3 =
        // 9 again.
        for (auto* f : followers)
            payload::writeI32(s, owner->index - f->index);
    }
    else
    {
        payload::writeU32(s, static_cast<std::uint32_t>(storedFollowers.size()));
        for (auto v : storedFollowers)
            payload::writeI32(s, v);
    }
}

void Modulator::read(juce::InputStream& s, int version)
{
    Entity::read(s, version);
    auto const t = payload::readU32(s);
    if (owner != nullptr)
    {
        std::uint32_t counted = 0;
        for (auto& p : owner->floatParameters())
        {
            // Parameters newer than the file are not counted, so old positions still fit: if the
            // second of three parameters is too new, position 1 means the third.
            if (p.sinceVersion > version)
                continue;
            if (counted++ == t)
            {
                target = &p;
                break;
            }
        }
    }
    // Files before version 3 hold no follower list; reading on would eat into the data that
    // follows.
    if (version < 3)
        return;
    auto const n = payload::readU32(s);
    storedFollowers.clear();
    // The stream test stops a damaged count from adding entries past the end of the data.
    for (std::uint32_t i = 0; i < n && !s.isExhausted(); ++i)
        storedFollowers.push_back(payload::readI32(s));
    relativeFollowers = version > 4;
}

void Modulator::nextFirstValue(Contexter* c, FlexArray& out, int sampleCount)
{
    // Every owner folds value by value: the first value of the block stands alone.
    nextValues(c, out, sampleCount);
    if (!out.isSingle())
        out.setSingle(out.at(0));
}

// Switching on makes other a follower of this one. Switching off works whichever of the two leads.
void Modulator::processInParallel(Modulator* other, bool on)
{
    if (other == nullptr || other == this)
        return;
    if (on)
    {
        // A second entry would make parallelProcess add the same follower twice.
        if (std::find(followers.begin(), followers.end(), other) == followers.end())
            followers.push_back(other);
        other->leader = this;
        return;
    }
    if (other->leader == this)
    {
        followers.erase(std::remove(followers.begin(), followers.end(), other), followers.end());
        other->leader = nullptr;
    }
    else if (leader == other)
    {
        other->followers.erase(std::remove(other->followers.begin(), other->followers.end(), this),
                               other->followers.end());
        leader = nullptr;
    }
}

// Adds to sum the multipliers of all followers, and of their followers in turn. The links must
// form no loop, as the recursion ends only at modulators without followers.
void Modulator::parallelProcess(Contexter* c, Modulator* m, float& sum)
{
    for (auto* f : m->followers)
    {
        sum += f->parallelMultiplier(c);
        parallelProcess(c, f, sum);
    }
}

// Numbers that match no modulator of the owner are dropped. The list is emptied at the end, so
// another call does nothing.
void Modulator::resolveStoredFollowers()
{
    if (storedFollowers.empty())
        return;
    if (owner != nullptr && owner->numModulators() > 0)
    {
        for (auto k : storedFollowers)
        {
            int const wanted = relativeFollowers ? owner->index - k : k;
            for (int i = 0; i < owner->numModulators(); ++i)
                if (owner->modulator(i)->index == wanted)
                {
                    processInParallel(owner->modulator(i), true);
                    break;
                }
        }
    }
    storedFollowers.clear();
}

// Climbs through nested modulators to the first owner that is not one, whose parent should be the
// chain. Gives null when there is no such chain.
ILayer* Modulator::layer() const
{
    Entity const* e = owner;
    while (auto const* m = dynamic_cast<Modulator const*>(e))
        e = m->owner;
    auto const* chain = e != nullptr ? dynamic_cast<Chain const*>(e->parent) : nullptr;
    return chain != nullptr ? chain->synth : nullptr;
}

// The range 0 to 1 stands when there is no owner to ask.
void Modulator::startAndPeak(float i, float& a, float& b) const
{
    a = 0.0f;
    b = 1.0f;
    if (owner != nullptr)
        owner->ADSRRanges(target, i, &a, &b, nullptr, nullptr, nullptr);
}
} // namespace ombrix
