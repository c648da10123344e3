/*
 * Builds chains by hand and follows them from adding processors, through createSubscribers, to
 * note-ons, note-offs and process calls. The subscriber pool exists for chains in which something
 * needs a context, which is why the pool tests put a filter in the chain. A note-on takes the
 * lowest free subscriber and marks it busy, or grows the pool when none is free; clearing the flag
 * gives the subscriber back. Calling createSubscribers again discards that state, so what a test
 * got from the old pool has to be fetched anew.
 */
#include "ombrix/Chain.h"
#include "ombrix/modulator/AHDSR.h"
#include "ombrix/modulator/CC.h"
#include "ombrix/processor/AMP.h"
#include "ombrix/processor/Delay.h"
#include "ombrix/processor/Portamento.h"
#include "ombrix/processor/Scale.h"
#include "ombrix/processor/Sends.h"
#include "ombrix/processor/StateVariable.h"

#include "support/ombrix/SamplerKit.h"

#include <gtest/gtest.h>

using namespace ombrix;
using testing_support::FakeLayer;
using testing_support::FakeSound;
using testing_support::noteOnMessage;

namespace
{
/** A per-voice chain with a filter (which needs contexts) under a fake layer. */
std::unique_ptr<Chain> filterChain(FakeLayer* layer, FakeSound* sound = nullptr)
{
    auto chain = std::make_unique<Chain>(layer, true, false);
    // Has to be in place before createSubscribers, which sizes the pool from the sound if there is
    // one and from the layer otherwise.
    chain->sound = sound;
    chain->addProcessor(new Processor::Filter::StateVariable());
    return chain;
}
} // namespace

TEST(ChainSubscribers, PoolsAreSizedByTheSoundOrTheLayer)
{
    FakeLayer layer;
    layer.voices = 36;
    FakeSound sample;
    sample.low = 60;
    sample.high = 62;
    FakeSound other;
    other.sample = false;

    struct Case
    {
        char const* name;
        FakeSound* sound;
        int perNoteChains;
        int expected;
    };
    // Keys 60 to 62 are 3 notes, and 16 subscribers for each give 48. A sound that is not a sample
    // gets 16, even though the layer has 36 voices. With no sound, a layer with a single chain
    // passes on its 36 voices, while one with 128 chains gives each chain 16.
    Case const cases[] = {
        { "sample 60..62", &sample, 1, 48 },
        { "other sound", &other, 1, 16 },
        { "layer with one chain", nullptr, 1, 36 },
        { "layer with 128 chains", nullptr, 128, 16 },
    };
    for (auto const& c : cases)
    {
        layer.perNoteChains = c.perNoteChains;
        auto chain = filterChain(&layer, c.sound);
        chain->createSubscribers();
        EXPECT_EQ(chain->numSubscribers(), c.expected) << c.name;
        // The filter is the one thing in the chain that takes a context slot, whatever the size of
        // the pool.
        EXPECT_EQ(static_cast<int>(chain->subscriber(0)->contexts.size()), 1) << c.name;
    }
}

TEST(ChainSubscribers, WithoutContextsEveryVoiceSharesTheDefault)
{
    Chain chain(nullptr, true, false);
    chain.addProcessor(new Processor::AMP());
    chain.createSubscribers();
    EXPECT_EQ(chain.numSubscribers(), 0);
    // An amplifier alone needs no context, so the pool stays empty and notes 60 and 61 get the
    // same pointer. The default is not marked busy, because it has to serve several notes at once.
    auto* first = chain.noteOn(noteOnMessage(60));
    EXPECT_EQ(first, chain.defaultSubscriber());
    EXPECT_EQ(chain.noteOn(noteOnMessage(61)), first);
    EXPECT_FALSE(first->busy);
}

TEST(ChainSubscribers, AnExhaustedPoolGrowsByEight)
{
    FakeLayer layer;
    layer.voices = 4;
    auto chain = filterChain(&layer);
    chain->createSubscribers();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(chain->noteOn(noteOnMessage(60)), chain->subscriber(i));

    // All 4 are taken, so the fifth note grows the pool to 4 + 8 = 12. That note gets the last new
    // subscriber, index 11; the next one searches from the start again and finds index 4.
    auto* grown = chain->noteOn(noteOnMessage(60));
    EXPECT_EQ(chain->numSubscribers(), 12);
    EXPECT_EQ(grown, chain->subscriber(11));
    EXPECT_EQ(grown->contexts.size(), 1u);
    EXPECT_EQ(chain->noteOn(noteOnMessage(60)), chain->subscriber(4));

    // Indices 5 to 10 are free as well, so getting 2 back shows that the lowest free index wins,
    // not the next one after the last taken.
    chain->subscriber(2)->busy = false; // the voice engine frees a voice
    EXPECT_EQ(chain->noteOn(noteOnMessage(60)), chain->subscriber(2));
}

TEST(ChainSubscribers, BusyFlagsFollowEachSubscriberThroughGrowthAndRebuilds)
{
    // The pool keeps its subscribers' flags side by side: a flag written through one
    // subscriber must be the one a note-on reads for it, after the pool grew (the array
    // moved) and after the pool was built again.
    FakeLayer layer;
    layer.voices = 3;
    auto chain = filterChain(&layer);
    chain->createSubscribers();
    // Notes 1 to 3 take indices 0 to 2, the fourth grows the pool to 11 and takes index 10, and
    // the remaining seven take 3 to 9. The pool ends exactly full, without a second growth.
    for (int i = 0; i < 3 + 8; ++i)
        chain->noteOn(noteOnMessage(60)); // three, then eight more
    ASSERT_EQ(chain->numSubscribers(), 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_TRUE(chain->subscriber(i)->busy) << i;
    // With one subscriber free at a time, the note-on can only succeed by reading the flag just
    // cleared; reading another one's flag would return a different subscriber or grow the pool.
    // The indices cover both the first three and the added eight.
    for (int freed : { 9, 1, 10, 0 })
    {
        chain->subscriber(freed)->busy = false;
        EXPECT_FALSE(chain->subscriber(freed)->busy);
        EXPECT_EQ(chain->noteOn(noteOnMessage(60)), chain->subscriber(freed)) << freed;
        EXPECT_TRUE(chain->subscriber(freed)->busy) << freed;
    }

    chain->createSubscribers(); // built again: every subscriber free, the first taken first
    // The size is worked out from the layer's 3 voices again; the growth to 11 is not kept.
    ASSERT_EQ(chain->numSubscribers(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(chain->subscriber(i)->busy) << i;
    EXPECT_EQ(chain->noteOn(noteOnMessage(60)), chain->subscriber(0));
    EXPECT_EQ(chain->noteOn(noteOnMessage(60)), chain->subscriber(1));
}

TEST(ChainSubscribers, ContextsAreNumberedInVisitingOrder)
{
    Chain chain(nullptr, true, false);
    auto* amp = new Processor::AMP();
    auto* envelope = new Modulator::AHDSR(amp, amp->floatParameter(0));
    // A modulator is given its owner and target parameter when constructed, but joins the tree
    // only through addModulator. Here the controller acts on the envelope's intensity and the
    // envelope on the amplifier's first parameter, which makes the tree two levels deep.
    auto* onEnvelope = new Modulator::CC(envelope, envelope->floatParameter(Modulator::AHDSR::Intensity));
    envelope->addModulator(onEnvelope);
    amp->addModulator(envelope);
    auto* filter = new Processor::Filter::StateVariable();
    chain.addProcessor(amp);
    chain.addProcessor(filter);
    chain.createSubscribers();
    // amp, then the envelope's own modulator, then the envelope, then the filter
    EXPECT_EQ(amp->index, 0);
    EXPECT_EQ(onEnvelope->index, 1);
    EXPECT_EQ(envelope->index, 2);
    EXPECT_EQ(filter->index, 3);
    // The index doubles as the position in a subscriber's contexts. The controller therefore still
    // uses up slot 1, left null, and the envelope's context is found at 2; leaving the slot out
    // would shift those after it.
    EXPECT_EQ(chain.subscriber(0)->contexts.size(), 4u);
    EXPECT_EQ(chain.subscriber(0)->context(1), nullptr); // the controller keeps no context
}

TEST(ChainTrigger, TriggerBitsSetTheFlagAndHoldBackNoteOff)
{
    Chain chain(nullptr, true, false);
    auto* amp = new Processor::AMP();
    auto* envelope = new Modulator::AHDSR(amp, amp->floatParameter(0));
    amp->addModulator(envelope);
    chain.addProcessor(amp);
    chain.prepareToPlay(48000.0, 64);

    // 33 is 32 + 1, and the second half of the test uses plain 1, so the two runs differ only in
    // the bit worth 32. The value is set before createSubscribers, and the flags are read after
    // it.
    chain.setValueOf(Chain::Trigger, 33, juce::dontSendNotification);
    chain.createSubscribers();
    EXPECT_EQ(amp->flags & 2u, 2u);
    EXPECT_EQ(envelope->flags & 2u, 2u);
    auto* s = chain.noteOn(noteOnMessage(60));
    chain.noteOff(s);
    // The cast holds only because the slot is looked up with the envelope's own index. No audio is
    // processed between the note-on and the note-off, so the stage can have changed only through
    // the note-off itself.
    auto* x = static_cast<Modulator::AHDSR::Cxt*>(s->context(envelope->index));
    EXPECT_EQ(x->stage, Modulator::AHDSR::DelayStage); // the note-off did not arrive

    chain.setValueOf(Chain::Trigger, 1, juce::dontSendNotification);
    chain.createSubscribers();
    EXPECT_EQ(amp->flags & 2u, 0u);
    EXPECT_EQ(envelope->flags & 2u, 0u);
    // The pool was built again, so subscriber and context are both fetched anew rather than reused
    // from the first half.
    s = chain.noteOn(noteOnMessage(60));
    chain.noteOff(s);
    x = static_cast<Modulator::AHDSR::Cxt*>(s->context(envelope->index));
    EXPECT_EQ(x->stage, Modulator::AHDSR::ReleaseStage);
}

TEST(ChainProcessors, OrdinalsAndPitchLinks)
{
    Chain chain(nullptr, true, false);
    auto* amp1 = new Processor::AMP();
    auto* amp2 = new Processor::AMP();
    auto* portamento1 = new Processor::Portamento();
    auto* portamento2 = new Processor::Portamento();
    auto* scale = new Processor::Scale();
    chain.addProcessor(amp1);
    chain.addProcessor(portamento1);
    chain.addProcessor(amp2);
    chain.addProcessor(portamento2);
    EXPECT_EQ(amp1->classOrdinal, 0);
    // Ordinals count within a class: amp2 is third in the chain but the second amplifier, hence 1.
    EXPECT_EQ(amp2->classOrdinal, 1);
    EXPECT_EQ(portamento2->classOrdinal, 1);
    EXPECT_EQ(amp1->parent, &chain);
    EXPECT_EQ(portamento1->scale, nullptr);

    chain.addProcessor(scale);
    // The link runs both ways and is made when the scale arrives, even though the portamentos were
    // added earlier.
    EXPECT_EQ(portamento1->scale, scale);
    EXPECT_EQ(scale->portamento, portamento1);
    EXPECT_EQ(portamento2->scale, nullptr); // only the first portamento is linked
}

TEST(ChainProcess, WhatRunsAndWhatIsReported)
{
    juce::AudioBuffer<float> buffer(4, 64);
    auto fill = [&buffer] {
        // Channels 0 to 3 hold 0.25, 0.5, 0.75 and 1.0. These values and their halves are exact in
        // binary, so the checks below can compare floats with EXPECT_EQ.
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample(ch, i, 0.25f * static_cast<float>(ch + 1));
    };

    Chain bus(nullptr, false, true);
    bus.delay()->setValueOf(0u, 0.5f, juce::dontSendNotification);
    bus.prepareToPlay(48000.0, 64);
    fill();
    bus.setBypass(true, juce::dontSendNotification);
    EXPECT_FALSE(bus.process(nullptr, buffer, 64));
    EXPECT_EQ(buffer.getSample(0, 10), 0.25f); // neither delay nor sends ran
    EXPECT_EQ(buffer.getSample(2, 10), 0.75f);

    Chain emptyBus(nullptr, false, false);
    emptyBus.prepareToPlay(48000.0, 64);
    // An empty bus chain reports true, whereas the empty per-voice chain below reports false.
    EXPECT_TRUE(emptyBus.process(nullptr, buffer, 64));

    Chain voice(nullptr, true, false);
    voice.prepareToPlay(48000.0, 64);
    EXPECT_FALSE(voice.process(voice.defaultSubscriber(), buffer, 64));

    voice.addProcessor(new Processor::AMP()); // a ghost: skipped
    voice.createSubscribers();
    EXPECT_FALSE(voice.process(voice.defaultSubscriber(), buffer, 64));
    // Once its parameter 0 is 0.5 the amplifier is no longer skipped, and createSubscribers need
    // not run again. Channel 0 goes from 0.25 to 0.125 and channel 1 from 0.5 to 0.25.
    voice.processor(0)->setValueOf(0u, 0.5f, juce::dontSendNotification);
    fill();
    EXPECT_TRUE(voice.process(voice.defaultSubscriber(), buffer, 64));
    EXPECT_EQ(buffer.getSample(0, 3), 0.125f);
    EXPECT_EQ(buffer.getSample(1, 3), 0.25f);
    EXPECT_EQ(buffer.getSample(2, 3), 0.75f); // beyond the two-channel view
}
