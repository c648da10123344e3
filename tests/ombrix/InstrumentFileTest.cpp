/*
 * Exercises saving, loading and cloning of Ombrix instruments and their chains, and how the reader
 * treats damaged, foreign or unusually nested data. Some tests assemble the stored bytes by hand,
 * which pins the layout itself, while others write an object, read it back and compare bytes,
 * which catches values lost on either trip. Parallel links between modulators need a second step
 * after reading: they become live pointers only once createSubscribers() or prepareToPlay() has
 * run. The chain and clone tests address the processors of richChain() by position, so reordering
 * that helper means updating their indices.
 */
#include "ombrix/Instrument.h"

#include "support/ombrix/ChunkBytes.h"
#include "LibraryFixture.h"
#include "ombrix/Chunks.h"
#include "ombrix/modulator/AHDSR.h"
#include "ombrix/modulator/Aftertouch.h"
#include "ombrix/modulator/CC.h"
#include "ombrix/modulator/Oscillator.h"
#include "ombrix/modulator/Velocity.h"
#include "ombrix/processor/AMP.h"
#include "ombrix/processor/Compressor.h"
#include "ombrix/processor/Delay.h"
#include "ombrix/processor/EQ.h"
#include "ombrix/processor/Pitch.h"
#include "ombrix/processor/Portamento.h"
#include "ombrix/processor/Scale.h"
#include "ombrix/processor/Sends.h"
#include "ombrix/processor/StateVariable.h"
#include "support/TimeLimit.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace ombrix;
using ombrix_testing::Bytes;
using ombrix_testing::bytesOf;

namespace
{
std::unique_ptr<Instrument> newInstrument()
{
    // The option is set before initialise() so that it is already in place when initialisation
    // runs.
    auto instrument = std::make_unique<Instrument>();
    instrument->options = Instrument::noReadAhead;
    instrument->initialise();
    return instrument;
}

std::string write(Instrument const& instrument)
{
    juce::MemoryOutputStream out;
    instrument.write(out);
    return bytesOf(out);
}

// Gives the chain as one complete chunk with the id TMPX. The result starts with the 8-byte chunk
// header, which a caller has to step over before handing the rest to readChain().
std::string writeChain(Chain const& chain)
{
    juce::MemoryOutputStream out;
    Instrument::writeChain(out, &chain, "TMPX");
    return bytesOf(out);
}

/** Reads into a fresh instrument; the message of the error, or "" when it loaded. */
std::string readError(std::string const& data)
{
    // Only std::runtime_error counts as a refused file. Any other exception type leaves this
    // function and fails the calling test, which the damaged-data test relies on.
    auto instrument = newInstrument();
    try
    {
        instrument->read(data.data(), static_cast<int>(data.size()));
    }
    catch (std::runtime_error const& e)
    {
        return e.what();
    }
    return {};
}

/** Sets an effect's parameter (normalised) by its id. */
void setEffectParameter(juce::AudioProcessor& effect, juce::String const& id, float normalised)
{
    // The id exists only on RangedAudioParameter, hence the cast; parameters of other types are
    // passed over. An id that matches nothing changes nothing and gives no sign of it, so a
    // misspelt id would leave the effect at its default.
    for (auto* p : effect.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p);
            ranged != nullptr && ranged->getParameterID() == id)
            ranged->setValueNotifyingHost(normalised);
}

// Values are normalised and listed in the effect's own parameter order, so two lists can be
// compared only when they come from the same kind of effect.
std::vector<float> effectValues(juce::AudioProcessor& effect)
{
    std::vector<float> values;
    for (auto* p : effect.getParameters())
        values.push_back(p->getValue());
    return values;
}

/** A per-voice chain with one processor of every kind, modulators two levels deep,
    a parallel link, a bypass, a controller and effects away from their defaults. */
std::unique_ptr<Chain> richChain()
{
    // Values are moved off their defaults because a copy that dropped them would otherwise look
    // the same as its source. Positions are fixed: pitch 0, portamento 1, filter 2, EQ 3,
    // compressor 4, AMP 5.
    auto chain = std::make_unique<Chain>(nullptr, true, false);
    auto* pitch = new Processor::Pitch();
    auto* lfo = new Modulator::Oscillator(pitch, pitch->floatParameter(Processor::Pitch::Semitones));
    // Constructing a modulator with its owner and target does not replace the addModulator() call;
    // each one is also added to its owner below. The aftertouch and the controller modulator share
    // one target, the LFO's Intensity.
    auto* aftertouch = new Modulator::Aftertouch(lfo, lfo->floatParameter(Modulator::Oscillator::Intensity));
    auto* cc = new Modulator::CC(lfo, lfo->floatParameter(Modulator::Oscillator::Intensity));
    cc->setValueOf(Modulator::CC::Number, 1, juce::dontSendNotification);
    lfo->addModulator(cc);
    lfo->addModulator(aftertouch);
    aftertouch->processInParallel(cc, true);
    pitch->addModulator(lfo);
    chain->addProcessor(pitch);
    chain->addProcessor(new Processor::Portamento());
    auto* filter = new Processor::Filter::StateVariable();
    filter->setValueOf(Processor::Filter::StateVariable::Frequency, 1234.0f, juce::dontSendNotification);
    chain->addProcessor(filter);
    auto* eq = new Processor::EQ();
    setEffectParameter(eq->effect(), "mid_low_decibels", 0.75f);
    chain->addProcessor(eq);
    auto* compressor = new Processor::Compressor();
    setEffectParameter(compressor->effect(), "ratio", 0.4f);
    compressor->setBypass(true, juce::dontSendNotification);
    chain->addProcessor(compressor);
    auto* amp = new Processor::AMP();
    // Gives Gain a controller number directly on the parameter, next to the two modulators that
    // also target Gain. The clone test checks that the 11 is carried over.
    amp->floatParameter(Processor::AMP::Gain)->controller = 11;
    auto* envelope = new Modulator::AHDSR(amp, amp->floatParameter(Processor::AMP::Gain));
    envelope->addModulator(new Modulator::Velocity(envelope, envelope->floatParameter(Modulator::AHDSR::Intensity)));
    // The order of adding is not the order of the indices: the envelope goes in first, yet the
    // tests find it at modulator(1), behind the velocity modulator added after it.
    amp->addModulator(envelope);
    amp->addModulator(new Modulator::Velocity(amp, amp->floatParameter(Processor::AMP::Gain)));
    chain->addProcessor(amp);
    return chain;
}

/** The golden instrument file without layers: HDER, INST with an ISRT holding an AMPX
    whose Gain has an envelope with a nested velocity modulator. */
Bytes goldenInstrument(int version = 10)
{
    // Built from the innermost record outwards, since a chunk needs its finished payload. Each
    // float is a value and a controller number, with -1 for no controller. After a modulator's
    // entity come its target's position and a parallel-link field: 9 picks the last of the
    // envelope's ten floats, its Intensity, and 0 means no partner.
    Bytes velocity;
    velocity.entity(0, {}, { { 0.0f, -1 }, { 0.5f, -1 } }).i32(9).i32(0);
    Bytes envelope;
    envelope
        .entity(0, {},
                { { 0.f, -1 },
                  { 0.25f, -1 },
                  { 1.f, -1 },
                  { 2.f, -1 },
                  { 0.5f, -1 },
                  { 0.3f, -1 },
                  { 0.f, -1 },
                  { -6.f, -1 },
                  { -6.f, -1 },
                  { 1.f, -1 } })
        .i32(0)
        .i32(0)
        .chunk("VLTY", velocity);
    Bytes amp;
    // The leading 1 marks the processor as bypassed. Gain is 0.5 on controller 7 and Pan is -0.25
    // on controller 10; Width has no controller. The envelope's own target position is 0, which is
    // Gain.
    amp.entity(1, {}, { { 0.5f, 7 }, { -0.25f, 10 }, { 1.5f, -1 } }).chunk("ADSR", envelope);
    Bytes delay;
    delay.entity(0, {}, { { 0.125f, -1 } });
    Bytes chain;
    chain.entity(0, { { 1, -1 }, { 2, -1 } }, {}).chunk("AMPX", amp).chunk("DLAY", delay);
    Bytes inst;
    // The instrument record is its path, then its kind flags, then its child chunks.
    inst.str("/Pianos/Grand.oinst").i32(0).chunk("ISRT", chain);
    Bytes file;
    file.chunk("HDER", Bytes().i32(version)).chunk("INST", inst);
    return file;
}
} // namespace

//==============================================================================
// Chunk encoding

TEST(ChunkReader, RefusesChunksThatRunPastTheirParent)
{
    // The third argument of chunk() replaces the size written in the header, which lets a case
    // declare a length its payload does not have.
    struct Case
    {
        char const* label;
        Bytes data;
        char const* message;
    };
    // The first case is off by one: the payload has 4 bytes and the header says 5. The two large
    // sizes catch a bounds check that overflows or treats the size as signed, where 0xFFFFFFFF
    // would be -1. In the last case two bytes are left over, too few for a header, and the message
    // names them as they stand.
    Case const cases[] = {
        { "size past the end", Bytes().chunk("ABCD", Bytes().i32(1), 5), "Truncated chunk ABCD" },
        { "size 0x7FFFFFFF", Bytes().chunk("ABCD", Bytes().i32(1), 0x7FFFFFFF), "Truncated chunk ABCD" },
        { "size 0xFFFFFFFF", Bytes().chunk("ABCD", Bytes().i32(1), 0xFFFFFFFFll), "Truncated chunk ABCD" },
        { "header cut", Bytes().chunk("ABCD", Bytes()).raw("XY"), "Truncated chunk XY" },
    };
    for (auto const& c : cases)
    {
        int seen = 0;
        chunk::Reader reader(c.data.ptr(), static_cast<size_t>(c.data.size()), chunk::id("TEST"));
        try
        {
            reader.forEachChunk([&](std::uint32_t, char const*, std::size_t) { ++seen; });
            // Reached only if no exception was thrown; without it a reader that accepted the bad
            // chunk would pass unnoticed.
            ADD_FAILURE() << c.label;
        }
        catch (std::runtime_error const& e)
        {
            EXPECT_STREQ(e.what(), c.message) << c.label;
        }
    }
    // The valid counterpart: a chunk without payload is still visited, with size 0, and the
    // reported size leaves out the header, so a single 32-bit integer gives 4.
    Bytes empty;
    empty.chunk("ABCD", Bytes()).chunk("EFGH", Bytes().i32(3));
    std::vector<std::pair<juce::String, size_t>> seen;
    chunk::Reader reader(empty.ptr(), static_cast<size_t>(empty.size()), chunk::id("TEST"));
    reader.forEachChunk([&](std::uint32_t id, char const*, std::size_t n) { seen.emplace_back(chunk::name(id), n); });
    EXPECT_EQ(seen, (std::vector<std::pair<juce::String, size_t>> { { "ABCD", 0 }, { "EFGH", 4 } }));
}

//==============================================================================
// Chains, processors, modulators

TEST(InstrumentChains, AChainComesBackByteForByte)
{
    auto chain = richChain();
    auto const bytes = writeChain(*chain);

    Chain copy(nullptr, true, false);
    Instrument::Capture capture;
    capture.version = 10;
    capture.chain = &copy;
    // Skips the 4-byte id and 4-byte size of the outer chunk, because readChain() expects the
    // payload alone. The capture tells it which format version to assume and which chain to fill.
    Instrument::readChain(bytes.data() + 8, static_cast<int>(bytes.size()) - 8, capture);
    ASSERT_EQ(copy.numProcessors(), 6);
    EXPECT_EQ(writeChain(copy), bytes);

    // Equal bytes alone would not show a value the writer leaves out on both sides, so the
    // effects' live parameters are compared as well.
    auto* eq = dynamic_cast<Processor::EQ*>(copy.processor(3));
    ASSERT_NE(eq, nullptr);
    EXPECT_EQ(effectValues(eq->effect()), effectValues(*chain->processor(3)->inner()));
    auto* compressor = dynamic_cast<Processor::Compressor*>(copy.processor(4));
    ASSERT_NE(compressor, nullptr);
    EXPECT_EQ(effectValues(compressor->effect()), effectValues(*chain->processor(4)->inner()));
    EXPECT_TRUE(copy.processor(4)->isBypassed());
    // The chain's shortcut to its portamento has to point at the processor that was just read, not
    // stay unset.
    EXPECT_EQ(copy.portamento, copy.processor(1));
    auto* amp = copy.processor(5);
    ASSERT_EQ(amp->numModulators(), 2);
    auto* envelope = amp->modulator(1);
    ASSERT_EQ(envelope->getClass(), Modulator::AHDSRClass);
    // Targets are stored as positions and have to be resolved to parameters of the new objects;
    // the same holds one level down for the nested modulator.
    EXPECT_EQ(envelope->target, amp->floatParameter(Processor::AMP::Gain));
    ASSERT_EQ(envelope->numModulators(), 1);
    EXPECT_EQ(envelope->modulator(0)->target, envelope->floatParameter(Modulator::AHDSR::Intensity));

    // The parallel link comes back once the contexts are built.
    copy.createSubscribers();
    auto* lfo = copy.processor(0)->modulator(0);
    ASSERT_EQ(lfo->numModulators(), 2);
    EXPECT_EQ(lfo->modulator(1)->leader, lfo->modulator(0));
}

TEST(InstrumentClones, CopiesKeepEveryStoredValueUnderNewIds)
{
    auto chain = richChain();
    std::unique_ptr<Chain> copy(Instrument::clone(chain.get()));
    // The bytes match although every processor gets a new unique id, so ids are not part of what
    // is stored.
    EXPECT_EQ(writeChain(*copy), writeChain(*chain));
    EXPECT_TRUE(copy->isPerVoice());
    EXPECT_EQ(copy->delay(), nullptr);
    for (int i = 0; i < chain->numProcessors(); ++i)
        EXPECT_NE(copy->processor(i)->uniqueId(), chain->processor(i)->uniqueId());

    // A processor cloned on its own belongs to no chain: its parent is null and the caller owns
    // it. Its modulators, bypass and controller numbers come along.
    std::unique_ptr<Processor> amp(Instrument::clone(chain->processor(5)));
    ASSERT_NE(amp, nullptr);
    EXPECT_EQ(amp->parent, nullptr);
    EXPECT_EQ(amp->floatParameter(Processor::AMP::Gain)->controller, 11);
    EXPECT_EQ(amp->numModulators(), 2);
    std::unique_ptr<Processor> compressor(Instrument::clone(chain->processor(4)));
    EXPECT_TRUE(compressor->isBypassed());
    EXPECT_EQ(chain->numProcessors(), 6); // the source stays where it was

    // Cloning the delay or the sends of this chain yields null, so code that clones whatever a
    // chain hands out must be ready for an empty result.
    Chain bus(nullptr, false, true);
    EXPECT_EQ(Instrument::clone(bus.delay()), nullptr);
    EXPECT_EQ(Instrument::clone(bus.sends()), nullptr);

    auto* envelope = chain->processor(5)->modulator(1);
    std::unique_ptr<Modulator> modulator(Instrument::clone(envelope));
    ASSERT_NE(modulator, nullptr);
    // A cloned modulator is detached from both owner and target, and the caller has to attach it
    // again. Its nested modulators are not: they are owned by the clone.
    EXPECT_EQ(modulator->owner, nullptr);
    EXPECT_EQ(modulator->target, nullptr);
    EXPECT_EQ(modulator->getClass(), Modulator::AHDSRClass);
    ASSERT_EQ(modulator->numModulators(), 1);
    EXPECT_EQ(modulator->modulator(0)->owner, modulator.get());
    EXPECT_NE(modulator->uniqueId(), envelope->uniqueId());
}

TEST(InstrumentClones, TheInsertChainCopyIsBoundToTheSameInstrument)
{
    auto instrument = newInstrument();
    // This call puts the processor with the controller 11 modulator into the insert chain. An
    // instrument that has not been through it writes no ISRT chunk, as the empty-instrument test
    // shows.
    Instrument::finalizeInstrumentInstance(instrument.get());
    std::unique_ptr<Chain> copy(Instrument::clone(instrument->insertChain.get()));
    EXPECT_EQ(copy->instrument, instrument.get());
    EXPECT_NE(copy.get(), instrument->insertChain.get());
    EXPECT_EQ(copy->delay(), nullptr);
    EXPECT_EQ(copy->sends(), nullptr);
    ASSERT_EQ(copy->numProcessors(), 1);
    EXPECT_EQ(copy->processor(0)->modulator(0)->intValue(Modulator::CC::Number), 11);
}

//==============================================================================
// The instrument file

TEST(InstrumentFile, AnEmptyInstrumentIsAHeaderAndItsRecord)
{
    auto instrument = newInstrument();
    instrument->kindFlags = Instrument::percussion;
    Bytes expected;
    // The percussion flag is stored as 1 after an empty path. An empty insert chain and an empty
    // layer list add no chunks at all.
    expected.chunk("HDER", Bytes().i32(10)).chunk("INST", Bytes().str("").i32(1));
    EXPECT_EQ(write(*instrument), expected.data());

    // Writing to a memory block appends: the two bytes already there stay in front of the file.
    juce::MemoryBlock block("xy", 2);
    instrument->write(block);
    EXPECT_EQ(bytesOf(block), "xy" + expected.data());
}

TEST(InstrumentFile, TheGoldenFileIsDecodedFieldByField)
{
    auto const golden = goldenInstrument();
    auto instrument = newInstrument();
    instrument->read(golden.ptr(), golden.size());
    EXPECT_EQ(instrument->name(), "/Pianos/Grand.oinst");
    EXPECT_EQ(instrument->kindFlags, 0u);
    auto& chain = *instrument->insertChain;
    EXPECT_EQ(chain.intValue(Chain::Retrigger), 2);
    EXPECT_EQ(chain.delay(), nullptr); // the insert chain has none: its "DLAY" is skipped
    ASSERT_EQ(chain.numProcessors(), 1);
    auto* amp = chain.processor(0);
    EXPECT_TRUE(amp->isBypassed());
    EXPECT_EQ(amp->floatValue(Processor::AMP::Gain), 0.5f);
    EXPECT_EQ(amp->floatParameter(Processor::AMP::Gain)->controller, 7);
    EXPECT_EQ(amp->floatValue(Processor::AMP::Pan), -0.25f);
    EXPECT_EQ(amp->floatParameter(Processor::AMP::Pan)->controller, 10);
    EXPECT_EQ(amp->floatValue(Processor::AMP::Width), 1.5f);
    ASSERT_EQ(amp->numModulators(), 1);
    auto* envelope = amp->modulator(0);
    EXPECT_EQ(envelope->getClass(), Modulator::AHDSRClass);
    EXPECT_EQ(envelope->target, amp->floatParameter(Processor::AMP::Gain));
    EXPECT_EQ(envelope->floatValue(Modulator::AHDSR::Attack), 0.25f);
    EXPECT_EQ(envelope->floatValue(Modulator::AHDSR::Release), 0.3f);
    ASSERT_EQ(envelope->numModulators(), 1);
    auto* velocity = envelope->modulator(0);
    EXPECT_EQ(velocity->target, envelope->floatParameter(Modulator::AHDSR::Intensity));
    EXPECT_EQ(velocity->floatValue(1), 0.5f);
    // The controller table is rebuilt after reading.
    ASSERT_NE(instrument->ccTable[7], nullptr);
    // Gain was stored with controller 7, so the first entry in that slot must name the processor
    // that owns it.
    EXPECT_EQ((*instrument->ccTable[7])[0].entity, amp);
}

TEST(InstrumentFile, VersionsAndUnknownChunks)
{
    // A version above 10 is refused outright instead of being read as far as possible. Without a
    // header nothing is loaded either, even when an INST chunk is present.
    EXPECT_EQ(readError(goldenInstrument(11).data()),
              "Failed to read instrument as its version is higher than current version of Ombrix");
    EXPECT_EQ(readError(Bytes().chunk("INST", Bytes().str("")).data()), "Missing chunk HDER");
    EXPECT_EQ(readError(""), "Missing chunk HDER");

    // Unknown chunks at every level are skipped whole.
    Bytes chain;
    // QQQQ holds a well-formed VLTY. If the reader looked inside unknown chunks, or skipped only
    // their headers, that velocity modulator would end up on the AMP processor and the count below
    // would not be 0.
    chain.entity(0, { { 1, -1 }, { 0, -1 } }, {})
        .chunk("ZZZZ", Bytes().i32(5))
        .chunk("AMPX", Bytes()
                           .entity(0, {}, { { 0.25f, -1 }, { 0.f, -1 }, { 1.f, -1 } })
                           .chunk("QQQQ", Bytes().chunk("VLTY", Bytes())));
    Bytes data;
    data.chunk("HDER", Bytes().i32(10))
        .chunk("XTRA", Bytes().i32(1))
        .chunk("INST", Bytes().str("").i32(0).chunk("JUNK", Bytes()).chunk("ISRT", chain));
    auto instrument = newInstrument();
    instrument->read(data.ptr(), data.size());
    ASSERT_EQ(instrument->insertChain->numProcessors(), 1);
    EXPECT_EQ(instrument->insertChain->processor(0)->floatValue(0), 0.25f);
    EXPECT_EQ(instrument->insertChain->processor(0)->numModulators(), 0);
}

TEST(InstrumentFile, AVersion4FileLinksPartnersByAbsoluteIndex)
{
    // A pitch processor (index 0) with an LFO (index 3) that carries an aftertouch (1)
    // and a controller modulator (2); the aftertouch names its partner by index 2.
    Bytes aftertouch;
    // After the entity come target position 4, the LFO's last float, then 1 for a link that
    // follows, then the partner's index 2. The controller modulator stores 0 there and names no
    // partner, so the link is recorded on one side only.
    aftertouch.entity(0, { { 0, -1 } }, { { 0.f, -1 }, { 1.f, -1 } }).i32(4).i32(1).i32(2);
    Bytes cc;
    cc.entity(0, { { 1, -1 } }, { { 0.f, -1 }, { 1.f, -1 } }).i32(4).i32(0);
    Bytes lfo;
    lfo.entity(0, { { 0, -1 }, { 0, -1 } }, { { 5.f, -1 }, { 0.f, -1 }, { 1.f, -1 }, { .5f, -1 }, { 1.f, -1 } })
        .i32(0)
        .i32(0)
        .chunk("AFTC", aftertouch)
        .chunk("CCXX", cc);
    Bytes chain;
    chain.entity(0, { { 1, -1 }, { 0, -1 } }, {})
        .chunk("PICH", Bytes().entity(0, {}, { { 0.f, -1 }, { 0.f, -1 } }).chunk("OCLR", lfo));
    // The same bytes are read under both versions, so only capture.version decides what the stored
    // 2 means.
    for (int version : { 4, 10 })
    {
        Chain target(nullptr, true, false);
        Instrument::Capture capture;
        capture.version = version;
        capture.chain = &target;
        Instrument::readChain(chain.ptr(), chain.size(), capture);
        // The leader pointers are set here and not by readChain(); checking them earlier would
        // find no link in either version.
        target.createSubscribers();
        auto* readLfo = target.processor(0)->modulator(0);
        ASSERT_EQ(readLfo->numModulators(), 2);
        // Version 10 reads the 2 as relative: index 3 - 2 = 1, the aftertouch itself.
        EXPECT_EQ(readLfo->modulator(1)->leader, version == 4 ? readLfo->modulator(0) : nullptr) << version;
    }
}

TEST(InstrumentFile, HostileDataThrowsOrLoadsPartlyWithinTheTimeLimit)
{
    // The messages are discarded: a changed file may load in part or be refused. What counts is
    // that nothing but std::runtime_error escapes and that the whole sweep ends in time.
    auto const golden = goldenInstrument().data();
    EXPECT_TRUE(testing_support::finishesWithin(20000, [&] {
        for (size_t n = 0; n < golden.size(); ++n)
        {
            auto const cut = golden.substr(0, n);
            (void) readError(cut);
        }
        // Every 4-byte field overwritten with hostile sizes.
        for (std::uint32_t value : { 0u, 0x7FFFFFFFu, 0xFFFFFFFFu, 0x80000000u })
            for (size_t at = 0; at + 4 <= golden.size(); ++at)
            {
                auto changed = golden;
                // Stores the value with its highest byte first, as the format does: 0x7FFFFFFF
                // becomes 7F FF FF FF.
                for (int i = 0; i < 4; ++i)
                    changed[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * (3 - i)));
                (void) readError(changed);
            }
    }));
    // A nested chunk longer than its parent.
    Bytes overlong;
    // ISRT declares 100 bytes but has 4, while the chunks around it have correct sizes, so the
    // check has to be made against the parent and not just at the top level.
    overlong.chunk("HDER", Bytes().i32(10)).chunk("INST", Bytes().str("").i32(0).chunk("ISRT", Bytes().i32(0), 100));
    EXPECT_EQ(readError(overlong.data()), "Truncated chunk ISRT");
}

TEST(InstrumentFile, ModulatorsNestedTooDeeplyAreSkipped)
{
    Bytes nested;
    // Each pass wraps the previous result in one more velocity modulator, so the last one made is
    // the outermost and sits directly in the AMP processor.
    for (int depth = 0; depth < 2000; ++depth)
    {
        Bytes outer;
        outer.entity(0, {}, { { 0.f, -1 }, { 1.f, -1 } }).i32(-1).i32(0).raw(nested.data());
        nested = Bytes().chunk("VLTY", outer);
    }
    Bytes chain;
    chain.entity(0, { { 1, -1 }, { 0, -1 } }, {})
        .chunk("AMPX", Bytes().entity(0, {}, { { 1.f, -1 }, { 0.f, -1 }, { 1.f, -1 } }).raw(nested.data()));
    Chain target(nullptr, true, false);
    Instrument::Capture capture;
    capture.version = 10;
    capture.chain = &target;
    Instrument::readChain(chain.ptr(), chain.size(), capture);
    int depth = 0;
    // Following the first modulator is enough because each level holds just one. Of the 2000
    // stored levels 8 remain, and the rest are dropped without an error, as a throw from
    // readChain() would fail the test.
    for (Entity* e = target.processor(0); e->numModulators() > 0; e = e->modulator(0))
        ++depth;
    EXPECT_EQ(depth, 8);
}

//==============================================================================
// Paths stay inside their roots

class InstrumentPaths : public ombrix_testing::LibraryFixture
{};

TEST_F(InstrumentPaths, StoredPathsNeverLeaveTheirRoots)
{
    auto& library = startLibrary();
    // Three ways out of the root: climbing at once, climbing after entering a folder, and a second
    // slash that leaves an absolute path once the first is taken off.
    for (auto const* path : { "/../../outside.oinst", "/a/../../x.oinst", "//etc/passwd" })
    {
        Bytes data;
        data.chunk("HDER", Bytes().i32(10)).chunk("INST", Bytes().str(path).i32(0));
        auto instrument = newInstrument();
        instrument->read(data.ptr(), data.size());
        // A refused path does not stop the load. The instrument simply has no file, and the next
        // save stores an empty path, so the bad one is not passed on.
        EXPECT_EQ(instrument->file, juce::File()) << path;
        EXPECT_EQ(write(*instrument),
                  Bytes().chunk("HDER", Bytes().i32(10)).chunk("INST", Bytes().str("").i32(0)).data());
    }
    Bytes inside;
    inside.chunk("HDER", Bytes().i32(10)).chunk("INST", Bytes().str("/Keys/EP.oinst").i32(0));
    auto instrument = newInstrument();
    instrument->read(inside.ptr(), inside.size());
    // The leading slash of a stored path stands for the library root, not the root of the file
    // system.
    EXPECT_EQ(instrument->file, library.getRoot(Resource::Library).getChildFile("Keys/EP.oinst"));
    EXPECT_EQ(write(*instrument), inside.data());
}

//==============================================================================
// Save and load cycles

namespace
{
/** The stored shape of a chain: per processor its class, bypass and values, with its
    modulators (class, target position, nested count) in order. */
std::string shapeOf(Chain const& chain)
{
    // A processor with Gain 0.5 on controller 7 contributes "0.500000/7 ". Six decimals hide
    // smaller differences, and nested modulators appear only as a count in brackets; the byte
    // comparison in the test covers both.
    std::string s;
    for (int i = 0; i < chain.numProcessors(); ++i)
    {
        auto const* p = chain.processor(i);
        s += 'P';
        s += std::to_string(p->getClass());
        if (p->isBypassed())
            s += 'b';
        s += '(';
        for (auto const& f : p->floatParameters())
            s += std::to_string(f.value) + "/" + std::to_string(f.controller) + " ";
        for (int j = 0; j < p->numModulators(); ++j)
        {
            auto const* m = p->modulator(j);
            s += 'M';
            s += std::to_string(m->getClass());
            s += '@';
            // A modulator may have no target, so the pointer is checked first and a dash takes the
            // place of the id.
            s += m->target != nullptr ? std::to_string(m->target->id) : std::string("-");
            s += '[';
            s += std::to_string(m->numModulators());
            s += ']';
        }
        s += ")";
    }
    return s;
}

// Unlike readError(), this lets an exception through, so a file that cannot be loaded fails the
// calling test.
std::unique_ptr<Instrument> readBack(std::string const& bytes)
{
    auto instrument = newInstrument();
    instrument->read(bytes.data(), static_cast<int>(bytes.size()));
    return instrument;
}
} // namespace

TEST(InstrumentFile, SavingWhatWasLoadedGivesTheSameBytes)
{
    struct Case
    {
        char const* label;
        std::function<void(Instrument&)> build;
    };
    Case const cases[] = {
        { "one default tone layer", [](Instrument& i) { i.addLayer(Instrument::createDefaultSynth(0, false)); } },
        { "a default percussion layer",
          [](Instrument& i) {
              i.kindFlags = Instrument::percussion;
              i.addLayer(Instrument::createDefaultSynth(0, true));
          } },
        { "two linked layers with groups, bends and an insert chain",
          [](Instrument& i) {
              Instrument::finalizeInstrumentInstance(&i);
              i.addLayer(Instrument::createDefaultSynth(0, false));
              i.addLayer(Instrument::createDefaultSynth(1, false));
              auto* second = i.layers[1].get();
              second->bendUp = 7.0f;
              second->bendDown = -12.0f;
              second->chains.front()->processor(0)->setBypass(true, juce::dontSendNotification);
              // Selecting the first layer's chain from the second layer is what links the two;
              // linkedLayers is compared after loading.
              i.multiSelection(second).add(i.layers[0]->chains.front().get());
              auto* group = new ExclusiveGroups::Group();
              group->name = "Hats";
              group->notes = { 42, 44, 46 };
              // Inside a lambda ASSERT_TRUE leaves only the lambda. The failure is recorded, but
              // the test goes on with the instrument as built so far.
              ASSERT_TRUE(i.addExclusiveGroup(second, group).wasOk());
          } },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.label);
        auto original = newInstrument();
        c.build(*original);
        // These bytes are the reference for every later save: directly after loading, after
        // preparing to play, and after a second load.
        auto const first = write(*original);

        auto loaded = readBack(first);
        EXPECT_EQ(write(*loaded), first);
        // Building the contexts turns the stored parallel links into live ones; the
        // next save must still store them the same way.
        loaded->prepareToPlay(48000.0, 64);
        auto const second = write(*loaded);
        EXPECT_EQ(second, first);
        EXPECT_EQ(write(*readBack(second)), first);

        // The counts are asserted, not just expected, because the loops below index the loaded
        // side with the original's sizes and would run past its end if something were missing.
        ASSERT_EQ(loaded->layers.size(), original->layers.size());
        EXPECT_EQ(loaded->kindFlags, original->kindFlags);
        EXPECT_EQ(shapeOf(*loaded->insertChain), shapeOf(*original->insertChain));
        for (size_t l = 0; l < original->layers.size(); ++l)
        {
            auto const& from = *original->layers[l];
            auto const& to = *loaded->layers[l];
            EXPECT_EQ(to.name(), from.name());
            EXPECT_EQ(to.bendUp, from.bendUp);
            EXPECT_EQ(to.bendDown, from.bendDown);
            EXPECT_EQ(to.linkedLayers, from.linkedLayers);
            ASSERT_EQ(to.chains.size(), from.chains.size());
            for (size_t k = 0; k < from.chains.size(); ++k)
                EXPECT_EQ(shapeOf(*to.chains[k]), shapeOf(*from.chains[k])) << "layer " << l << " chain " << k;
            ASSERT_EQ(to.exclusiveGroups.groups.size(), from.exclusiveGroups.groups.size());
            for (int g = 0; g < from.exclusiveGroups.groups.size(); ++g)
            {
                EXPECT_EQ(to.exclusiveGroups.groups[g]->name, from.exclusiveGroups.groups[g]->name);
                EXPECT_EQ(to.exclusiveGroups.groups[g]->notes, from.exclusiveGroups.groups[g]->notes);
            }
        }
        // The tone layer's LFO keeps its aftertouch and controller processed together.
        if ((original->kindFlags & Instrument::percussion) == 0)
        {
            // The leader is set only because prepareToPlay() ran above. The check is limited to
            // tone instruments, whose first chain has the LFO on its third processor.
            auto* lfo = loaded->layers[0]->chains.front()->processor(2)->modulator(0);
            ASSERT_EQ(lfo->numModulators(), 2);
            EXPECT_EQ(lfo->modulator(1)->leader, lfo->modulator(0));
        }
        loaded->releaseResources();
    }
}
