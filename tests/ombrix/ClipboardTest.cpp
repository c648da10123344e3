/*
 * Copies modulators, processors and whole chains from the first layer of a small instrument and
 * pastes them onto the second, checking what each address accepts and what a paste replaces. An
 * address is a Hierarchy, filled from the instrument down to the part it means, and the deepest
 * part set decides its label. The fixture's helpers build on one another, each going one level
 * deeper. They look everything up by index at the time of the call, which matters because a paste
 * can replace objects and move others to a new index.
 */
#include "ombrix/Clipboard.h"

#include "ombrix/Instrument.h"
#include "ombrix/modulator/AHDSR.h"
#include "ombrix/modulator/Aftertouch.h"
#include "ombrix/modulator/CC.h"
#include "ombrix/modulator/Velocity.h"
#include "ombrix/processor/AMP.h"
#include "ombrix/processor/StateVariable.h"

#include <gtest/gtest.h>

using namespace ombrix;

namespace
{
/** An instrument with two tone layers made by createDefaultSynth (no defaults table):
    per-note chain processors AMP (velocity, envelope), filter (envelope), pitch (LFO). */
struct ClipboardFixture : ::testing::Test
{
    // Layers are added only after the instrument has been initialised and finalised. The tests
    // rely on both layers having the same make-up, so that an index means the same part in each
    // until something is pasted.
    ClipboardFixture()
    {
        instrument->options = Instrument::noReadAhead;
        instrument->initialise();
        Instrument::finalizeInstrumentInstance(instrument.get());
        instrument->addLayer(Instrument::createDefaultSynth(0, false));
        instrument->addLayer(Instrument::createDefaultSynth(1, false));
    }

    Hierarchy chainOf(int layer) const
    {
        // Holds plain pointers into the layer, so an address taken before a paste may refer to a
        // chain or processor that the paste has replaced. Build a new one afterwards.
        Hierarchy h;
        h.instrument = instrument;
        h.layer = instrument->layers[static_cast<size_t>(layer)].get();
        h.chain = h.layer->chains.front().get();
        h.postChain = h.layer->inserts.front().get();
        h.slot = 0;
        return h;
    }

    Hierarchy processorOf(int layer, int index) const
    {
        auto h = chainOf(layer);
        h.processor = h.chain->processor(index);
        // The entity follows the processor here and is moved on to the modulator by modulatorOf;
        // parameterOf leaves it at the processor.
        h.entity = h.processor;
        return h;
    }

    Hierarchy parameterOf(int layer, int index, unsigned id) const
    {
        auto h = processorOf(layer, index);
        h.floatParameter = h.processor->floatParameter(id);
        return h;
    }

    Hierarchy modulatorOf(int layer, int processor, int index) const
    {
        auto h = processorOf(layer, processor);
        h.modulator = h.processor->modulator(index);
        h.entity = h.modulator;
        return h;
    }

    std::shared_ptr<Instrument> instrument = std::make_shared<Instrument>();
    Clipboard clipboard;
};
} // namespace

TEST_F(ClipboardFixture, LabelsOfAddresses)
{
    struct Case
    {
        Hierarchy h;
        juce::String label;
    };
    auto amp = processorOf(0, 0);
    auto envelope = modulatorOf(0, 0, 1);
    auto envelopeDecay = envelope;
    envelopeDecay.floatParameter = envelope.modulator->floatParameter(Modulator::AHDSR::Decay);
    auto cc = modulatorOf(0, 2, 0);
    // Only the modulator field moves down a level, while the entity stays at the LFO. The expected
    // label is still CC11, so the name comes from the modulator.
    cc.modulator = cc.modulator->modulator(1); // the LFO's controller modulator
    auto aftertouch = modulatorOf(0, 2, 0);
    aftertouch.modulator = aftertouch.modulator->modulator(0);
    aftertouch.modulator->setValueOf(Modulator::Aftertouch::Type, 1, juce::dontSendNotification);
    cc.modulator->setValueOf(Modulator::CC::Number, 11, juce::dontSendNotification);
    auto resonanceInt = processorOf(0, 1);
    resonanceInt.intParameter = resonanceInt.processor->intParameter(0);

    // A parameter outranks the modulator or processor that holds it: the envelope reads ENV, but D
    // once its decay is set. Number 11 yields CC11 and type 1 yields AFT-N. The integer parameter
    // is expected to show its own name, and an address with nothing set gives a question mark.
    Case const cases[] = {
        { parameterOf(0, 0, Processor::AMP::Pan), "Pan" },
        { parameterOf(0, 0, Processor::AMP::Width), "Stereo" },
        { parameterOf(0, 0, Processor::AMP::Gain), "Lvl" },
        { envelopeDecay, "D" },
        { amp, "AMPLIFIER" },
        { processorOf(0, 1), "FILTER" },
        { processorOf(0, 2), "PITCH" },
        { modulatorOf(0, 0, 0), "VEL" },
        { envelope, "ENV" },
        { modulatorOf(0, 2, 0), "LFO" },
        { cc, "CC11" },
        { aftertouch, "AFT-N" },
        { resonanceInt, resonanceInt.intParameter->name },
        { Hierarchy(), "?" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(c.h.displayName(), c.label);
}

TEST_F(ClipboardFixture, AModulatorGoesOnlyOnPerVoiceParameters)
{
    clipboard.copy(modulatorOf(0, 0, 0)); // the velocity of layer 1's amplifier
    EXPECT_EQ(clipboard.pasteText(), "Paste (VEL)");

    auto gain = parameterOf(1, 0, Processor::AMP::Gain);
    EXPECT_TRUE(clipboard.canPaste(gain));
    auto post = chainOf(1);
    post.chain = post.postChain;
    post.postChain = nullptr;
    // This address does name an amplifier's gain, as the accepted one does, so the refusal comes
    // from the chain it sits in: the instrument's insert chain is not run per voice.
    Hierarchy insert;
    insert.instrument = instrument;
    insert.chain = instrument->insertChain.get();
    insert.processor = insert.chain->processor(0);
    insert.entity = insert.processor;
    insert.floatParameter = insert.processor->floatParameter(Processor::AMP::Gain);
    EXPECT_FALSE(clipboard.canPaste(insert));
    EXPECT_FALSE(clipboard.canPaste(processorOf(1, 0))); // no parameter
    auto width = parameterOf(1, 0, Processor::AMP::Width);
    EXPECT_FALSE(clipboard.canPaste(width)); // the amplifier refuses modulation of Width

    // Pasting on a gain that has a velocity modulator replaces it.
    auto* amp = gain.processor;
    auto* old = amp->modulator(0);
    // Marks the velocity about to be replaced. Reading 1.0 afterwards proves that the copied one
    // took its place, since the count stays at 2 either way.
    old->setValueOf(1, 0.2f, juce::dontSendNotification);
    clipboard.paste(gain);
    ASSERT_EQ(amp->numModulators(), 2);
    EXPECT_EQ(amp->modulator(0)->getClass(), Modulator::VelocityClass);
    // Target and owner must be those of the second layer's amplifier. A copy still bound to the
    // first layer would modulate the wrong one.
    EXPECT_EQ(amp->modulator(0)->target, amp->floatParameter(Processor::AMP::Gain));
    EXPECT_EQ(amp->modulator(0)->floatValue(1), 1.0f);
    EXPECT_EQ(amp->modulator(0)->owner, amp);

    // On the pan, whose amplifier's velocity acts on the gain, a second one is added.
    clipboard.paste(parameterOf(1, 0, Processor::AMP::Pan));
    // Replacing needs the same class and the same target. The existing velocity targets the gain,
    // so nothing matches on the pan and the count goes from 2 to 3.
    EXPECT_EQ(amp->numModulators(), 3);
    // The content stays for further pastes; refused addresses change nothing.
    EXPECT_FALSE(clipboard.isEmpty());
    clipboard.paste(insert);
    // The insert address was refused above, and calling paste on it regardless must leave its one
    // modulator alone.
    EXPECT_EQ(instrument->insertChain->processor(0)->numModulators(), 1);
}

TEST_F(ClipboardFixture, ProcessorsReplaceTheirKindExceptFilters)
{
    auto* target = instrument->layers[1]->chains.front().get();
    clipboard.copy(processorOf(0, 1)); // filter
    EXPECT_EQ(clipboard.pasteText(), "Paste (FILTER)");
    clipboard.paste(chainOf(1));
    // The layer started with three processors, one of them a filter. The pasted filter is added
    // beside it, making four, where an amplifier would have replaced its own kind.
    EXPECT_EQ(target->numProcessors(), 4);

    clipboard.copy(processorOf(0, 0)); // amplifier
    instrument->layers[0]->chains.front()->processor(0)->setBypass(true, juce::dontSendNotification);
    // Marked rather than remembered by address: the replacement may take the freed
    // object's address.
    juce::String const replaced = "replaced by the paste";
    target->processor(target->numProcessors() - 1)->setName(replaced);
    clipboard.paste(chainOf(1));
    EXPECT_EQ(target->numProcessors(), 4);
    EXPECT_NE(target->processor(3)->name(), replaced);
    EXPECT_FALSE(target->processor(3)->isBypassed()); // copied before the bypass
    // The two are the velocity and the envelope: a processor is copied together with its
    // modulators.
    EXPECT_EQ(target->processor(3)->numModulators(), 2);

    // A processor of a per-note chain does not go into a post chain.
    auto post = chainOf(1);
    post.chain = post.postChain;
    EXPECT_FALSE(clipboard.canPaste(post));
    // On an amplifier address only an amplifier goes.
    EXPECT_TRUE(clipboard.canPaste(processorOf(1, 3)));
    EXPECT_FALSE(clipboard.canPaste(processorOf(1, 0)));
}

TEST_F(ClipboardFixture, AChainReplacesTheChainAtTheAddress)
{
    auto* source = instrument->layers[0]->chains.front().get();
    // Set before the copy, so that the two layers differ. Otherwise the pasted chain could not be
    // told from the one the second layer already had.
    source->processor(1)->setValueOf(Processor::Filter::StateVariable::Frequency, 345.0f, juce::dontSendNotification);
    clipboard.copy(chainOf(0));
    EXPECT_EQ(clipboard.pasteText(), "Paste");
    EXPECT_FALSE(clipboard.canPaste(processorOf(1, 0)));
    clipboard.paste(chainOf(1));

    // Read from the layer again, because the paste puts a new chain object in this place.
    auto* pasted = instrument->layers[1]->chains.front().get();
    EXPECT_NE(pasted, source);
    // The back pointer has to name the layer that received the chain, not the one it was copied
    // from.
    EXPECT_EQ(pasted->synth, instrument->layers[1].get());
    juce::MemoryOutputStream a, b;
    // Writing both chains under the same tag and comparing the bytes covers everything that is
    // saved, without listing parameters one by one. The frequency check below shows that the
    // shared content is the edited one.
    Instrument::writeChain(a, source, "CHIN");
    Instrument::writeChain(b, pasted, "CHIN");
    EXPECT_EQ(a.getMemoryBlock(), b.getMemoryBlock());
    EXPECT_EQ(pasted->processor(1)->floatValue(Processor::Filter::StateVariable::Frequency), 345.0f);
    EXPECT_NE(instrument->layers[1]->inserts.front().get(), nullptr);
}
