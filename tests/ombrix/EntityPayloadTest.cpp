/*
 * Pins the binary layout of entity states and the way they are read back, then the default states
 * built from them. A payload is a run of 32-bit words: flags, the int parameters, the float
 * parameters and, for modulators, a tail with their links. The version passed to read decides
 * which of these words are expected. Links are read as numbers and become pointers when the
 * chain's createSubscribers runs, so a test must call it after read before it looks at followers.
 * The last tests cover how a default is looked up by key and then by chunk number, and the table's
 * JSON form.
 */
#include "ombrix/Chain.h"
#include "ombrix/EntityDefaults.h"
#include "ombrix/modulator/AHDSR.h"
#include "ombrix/modulator/Velocity.h"
#include "ombrix/processor/AMP.h"
#include "ombrix/processor/Delay.h"
#include "ombrix/processor/Scale.h"
#include "ombrix/processor/StateVariable.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ombrix;

namespace
{
namespace entity_payload_test
{
/** An entity shaped like a layer: four int parameters of version 1 and one of version 8. */
class LayerLike : public Entity
{
public:
    // Int and float parameters are numbered separately, so both lists have an id 0. The type of
    // the value passed to setValueOf picks the list: setValueOf(4, 2) sets an int, setValueOf(0u,
    // 0.75f) a float.
    LayerLike()
    {
        for (unsigned i = 0; i < 4; ++i)
            addParameter<int>(i, "I" + juce::String(i), 1, 0, -100, 100, 1, Parameter<int>::Number);
        addParameter<int>(4, "Interpolation", 8, 0, 0, 2, 1, Parameter<int>::Choice);
        addParameter<float>(0, "F", Parameter<float>::Plain, 0.0f, 0.0f, 10.0f, 0.1f, 1);
    }
    bool requiresContext() const override { return false; }
    Context* createContext() override { return nullptr; }
    juce::String chunkId() const override { return "LYER"; }
    bool isGhost() const override { return false; }
};

// Builds the expected bytes in stream order, four per value with the low byte first. The cast to
// int keeps the bits, so 0xFFFFFFFF goes out as -1.
juce::MemoryBlock words(std::initializer_list<std::uint32_t> values)
{
    juce::MemoryOutputStream out;
    for (auto v : values)
        out.writeInt(static_cast<int>(v));
    return out.getMemoryBlock();
}

// Copies the bit pattern, since a cast would convert the number: 1.0f must give 0x3F800000, not 1.
std::uint32_t bitsOf(float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Read as an int this is -1, the value a parameter's controller field has when no controller is
// assigned.
constexpr std::uint32_t none = 0xFFFFFFFFu;

TEST(EntityPayload, AnAmplifierWritesThirtySixBytes)
{
    Processor::AMP amp;
    juce::MemoryOutputStream out;
    amp.write(out);
    // Nine words of four bytes: flags 0, no ints, three floats, then a value and a controller for
    // each float.
    EXPECT_EQ(out.getMemoryBlock(), words({ 0, 0, 3, bitsOf(1.0f), none, bitsOf(0.0f), none, bitsOf(1.0f), none }));
    EXPECT_EQ(out.getDataSize(), 36u);
}

TEST(EntityPayload, AnOlderVersionSkipsLaterParameters)
{
    LayerLike layer;
    layer.setValueOf(4, 2, juce::dontSendNotification);
    // Version 7: flags, intCount, four (value, controller) pairs, floatCount, one float pair.
    auto const block = words({ 1, 5, 11, none, 12, none, 13, 3, 14, none, 1, bitsOf(2.5f), 7 });
    // With false the stream reads from the block without copying it, so the block has to outlive
    // the stream.
    juce::MemoryInputStream in(block, false);
    layer.read(in, 7);
    EXPECT_EQ(layer.flags, 1u);
    EXPECT_EQ(layer.intValue(0), 11);
    EXPECT_EQ(layer.intValue(3), 14);
    EXPECT_EQ(layer.intParameter(2)->controller, 3);
    EXPECT_EQ(layer.intValue(4), 2); // not stored before version 8: untouched
    EXPECT_EQ(layer.floatValue(0), 2.5f);
    EXPECT_EQ(layer.floatParameter(0)->controller, 7);
    EXPECT_TRUE(in.isExhausted());

    LayerLike newer;
    auto const block8 = words({ 0, 5, 1, none, 2, none, 3, none, 4, none, 2, none, 1, bitsOf(0.5f), none });
    juce::MemoryInputStream in8(block8, false);
    newer.read(in8, 8);
    EXPECT_EQ(newer.intValue(4), 2);
    EXPECT_EQ(newer.floatValue(0), 0.5f);
}

TEST(EntityPayload, AShortPayloadLeavesWhatItDoesNotReach)
{
    LayerLike layer;
    // Moves the float off its default of 0 first, so that 0.75 afterwards proves that the short
    // payload did not reset it.
    layer.setValueOf(0u, 0.75f, juce::dontSendNotification);
    auto const block = words({ 0, 5, 9, none });
    juce::MemoryInputStream in(block, false);
    layer.read(in, 10);
    EXPECT_EQ(layer.intValue(0), 9);
    EXPECT_EQ(layer.intValue(1), 0);
    EXPECT_EQ(layer.floatValue(0), 0.75f);
}

/*  A per-voice chain with an amplifier (context slot 0) and two velocity modulators
    (slots 1 and 2) on its gain. */
struct FollowerFixture
{
    FollowerFixture()
    {
        amp = new Processor::AMP();
        first = new Modulator::Velocity(amp, amp->floatParameter(0));
        second = new Modulator::Velocity(amp, amp->floatParameter(0));
        amp->addModulator(first);
        amp->addModulator(second);
        chain.addProcessor(amp);
        chain.createSubscribers(); // numbers the contexts
    }

    /** Reads a velocity payload into the modulator in slot 1 at the given version. */
    void readFirst(int version, std::initializer_list<std::uint32_t> tail)
    {
        juce::MemoryOutputStream out;
        Modulator::Velocity model(amp, amp->floatParameter(0));
        // The qualified call writes just the part common to entities and bypasses the modulator's
        // own write, so the test can append a tail of its choosing. The model is never added to
        // the amplifier and so does not disturb the slots.
        model.Entity::write(out);
        for (auto v : tail)
            out.writeInt(static_cast<int>(v));
        auto const block = out.getMemoryBlock();
        juce::MemoryInputStream in(block, false);
        // Picks the modulator by its context index, so the test does not rely on the list having
        // the same order as the slots.
        auto* slot1 = static_cast<Modulator*>(amp->modulator(0)->index == 1 ? amp->modulator(0) : amp->modulator(1));
        slot1->read(in, version);
        remaining = in.getNumBytesRemaining();
        reader = slot1;
        other = slot1 == first ? second : first;
    }

    Chain chain { nullptr, true, false };
    Processor::AMP* amp = nullptr;
    Modulator* first = nullptr;
    Modulator* second = nullptr;
    Modulator* reader = nullptr;
    Modulator* other = nullptr;
    juce::int64 remaining = 0;
};

TEST(EntityPayload, FollowersResolveWhenContextsAreCreated)
{
    struct Case
    {
        int version;
        std::initializer_list<std::uint32_t> tail;
        bool linked;
        juce::int64 remaining;
    };
    // A tail is the target, a count of links and the links themselves. Version 2 takes just the
    // target, which leaves two words, 8 bytes. From version 4 to version 5 the meaning of a link
    // changes: it is then subtracted from the owner's index, so -2 gives 0 - (-2) = 2, the other
    // velocity, and 2 gives -2, which is no slot.
    Case const cases[] = {
        { 2, { 0, 1, 2 }, false, 8 }, // ends after the target
        { 4, { 0, 1, 2 }, true, 0 }, // absolute index 2
        { 5, { 0, 1, static_cast<std::uint32_t>(-2) }, true, 0 }, // owner's index 0 minus 2
        { 5, { 0, 1, 2 }, false, 0 }, // names slot -2: nothing
    };
    for (auto const& c : cases)
    {
        // A new fixture for each case, since a link made by one case would still be there in the
        // next.
        FollowerFixture f;
        f.readFirst(c.version, c.tail);
        EXPECT_EQ(f.remaining, c.remaining) << "version " << c.version;
        // Reading alone links nothing: the numbers wait in storedFollowers until createSubscribers
        // resolves them.
        EXPECT_TRUE(f.reader->followers.empty());
        f.chain.createSubscribers();
        EXPECT_EQ(!f.reader->followers.empty(), c.linked) << "version " << c.version;
        if (c.linked)
        {
            EXPECT_EQ(f.reader->followers.front(), f.other);
            EXPECT_EQ(f.other->leader, f.reader);
        }
        // The waiting numbers are dropped even when a link named no slot, so a later call does not
        // try it again.
        EXPECT_TRUE(f.reader->storedFollowers.empty());
    }
}

TEST(EntityPayload, LinksAreWrittenAsOffsetsAndReadBack)
{
    FollowerFixture f;
    auto* leader = f.amp->modulator(0);
    auto* follower = f.amp->modulator(1);
    leader->processInParallel(follower, true);
    juce::MemoryOutputStream out;
    leader->write(out);

    // The second chain has its own objects, so the link can survive only as a position relative to
    // the owner, not as a pointer.
    FollowerFixture g;
    auto const block = out.getMemoryBlock();
    juce::MemoryInputStream in(block, false);
    g.amp->modulator(0)->read(in, 10);
    g.chain.createSubscribers();
    ASSERT_EQ(g.amp->modulator(0)->followers.size(), 1u);
    EXPECT_EQ(g.amp->modulator(0)->followers[0], g.amp->modulator(1));
}

TEST(EntityDefaults, KeysNameTheModulatorAndItsOwners)
{
    Processor::Filter::StateVariable filter;
    auto* envelope = new Modulator::AHDSR(&filter, filter.floatParameter(0));
    filter.addModulator(envelope);
    auto* velocity = new Modulator::Velocity(envelope, envelope->floatParameter(Modulator::AHDSR::Intensity));
    envelope->addModulator(velocity);

    // A key joins the four-letter ids from the modulator outwards: VLTY for the velocity, ADSR for
    // the envelope that owns it, FTSV for the filter. A processor has no key and is looked up by
    // its chunk number.
    EXPECT_EQ(Entity::Defaults::keyOf(velocity), juce::String("VLTYADSRFTSV"));
    EXPECT_EQ(Entity::Defaults::keyOf(envelope), juce::String("ADSRFTSV"));
    EXPECT_FALSE(Entity::Defaults::keyOf(&filter).has_value());
    EXPECT_FALSE(Entity::Defaults::keyOf(nullptr).has_value());
    EXPECT_EQ(Entity::Defaults::chunkNumber("AMPX"), 0x414D5058u);
}

TEST(EntityDefaults, AdaptAppliesTheBuiltInStates)
{
    Entity::Defaults defaults;
    defaults.installBuiltIn();
    EXPECT_EQ(Entity::Defaults::instance(), &defaults);

    Processor::AMP amp;
    // Assigns a controller first, so that -1 below shows adapt clearing it and not merely leaving
    // it unset.
    amp.floatParameter(0)->controller = 3;
    ASSERT_TRUE(defaults.adapt(&amp));
    EXPECT_NEAR(amp.floatValue(Processor::AMP::Gain), 0.501187f, 1e-6); // -6 dB
    for (auto const& p : amp.floatParameters())
        EXPECT_EQ(p.controller, -1) << p.name; // the stored 7 and 10 are not carried over

    Modulator::Velocity onAmp(&amp, amp.floatParameter(0));
    ASSERT_TRUE(defaults.adapt(&onAmp));
    EXPECT_FLOAT_EQ(onAmp.floatValue(Modulator::Velocity::Intensity), 0.75f);

    Processor::Scale scale;
    Modulator::Velocity onScale(&scale, scale.floatParameter(0));
    ASSERT_TRUE(defaults.adapt(&onScale)); // no "VLTYSCLE": the chunk default
    EXPECT_FLOAT_EQ(onScale.floatValue(Modulator::Velocity::Intensity), 0.63f);

    Processor::Delay delay; // nothing stored for it
    // A value off the default makes it visible that a failed adapt leaves the entity as it was.
    delay.setValueOf(0u, 0.25f, juce::dontSendNotification);
    EXPECT_FALSE(defaults.adapt(&delay));
    EXPECT_EQ(delay.floatValue(0), 0.25f);

    Modulator::AHDSR envelope(&amp, amp.floatParameter(0)); // "ADSRAMPX"
    ASSERT_TRUE(defaults.adapt(&envelope));
    EXPECT_FLOAT_EQ(envelope.floatValue(Modulator::AHDSR::Decay), 8.003967f);
    EXPECT_FLOAT_EQ(envelope.floatValue(Modulator::AHDSR::DecayCurve), -6.0f);
}

TEST(EntityDefaults, TheJsonFormRoundTrips)
{
    Entity::Defaults defaults;
    defaults.installBuiltIn();
    auto const json = defaults.toJson();

    Entity::Defaults read;
    ASSERT_TRUE(read.readJson(json).wasOk());
    EXPECT_EQ(read.byKey, defaults.byKey);
    EXPECT_EQ(read.byChunk, defaults.byChunk);

    EXPECT_TRUE(read.readJson("{ not json").failed());
    EXPECT_TRUE(read.readJson(juce::String::repeatedString("{\"a\":", 400000)).failed());
    // The table was full from the round trip above, so a failed read empties it and does not keep
    // the earlier entries.
    EXPECT_TRUE(read.byKey.empty());
    // A state naming more bytes than its text holds is skipped, never allocated.
    ASSERT_TRUE(read.readJson(R"({"hierarchy":[{"id":"a","state":"-1.AAAA"},{"id":"b","state":"9999999.AAAA"},)"
                              R"({"id":"c","state":"3.AAAA"}]})")
                    .wasOk());
    // Only "c" fits its text: four characters of six bits are 24 bits, just the 3 bytes it names.
    // The other two entries are dropped without failing the read.
    EXPECT_EQ(read.byKey.size(), 1u);
    EXPECT_EQ(read.byKey.count("c"), 1u);
    read.byKey.clear();
    Processor::AMP amp;
    // The JSON had no "singletons", so byChunk holds nothing for an amplifier either, and adapt
    // reports that it found no state.
    EXPECT_FALSE(read.adapt(&amp));
}
} // namespace entity_payload_test
} // namespace
