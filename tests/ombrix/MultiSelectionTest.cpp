/*
 * Checks how a multi-selection repeats changes made on a master chain onto the slave chains added
 * to it. The tests build chains by hand, wrap the master in a Chain::MultiSelection, add the
 * slave, then change the master with synchronous notifications, so the outcome can be read on the
 * next line. They cover which entity a change lands on, which changes are repeated and what
 * stopListening ends. The selections are declared after their chains and so are destroyed before
 * them.
 */
#include "ombrix/Chain.h"

#include "ombrix/modulator/AHDSR.h"
#include "ombrix/processor/AMP.h"
#include "ombrix/processor/EQ.h"
#include "ombrix/processor/Pitch.h"
#include "ombrix/processor/Sends.h"
#include "ombrix/processor/StateVariable.h"

#include <gtest/gtest.h>

using namespace ombrix;

namespace
{
// The parameter's value type picks the overload: a change of Type raises ints, one of Resonance
// raises floats.
struct CountingListener : Entity::Listener
{
    void onParameterChanged(Entity*, Entity::Parameter<int>*) override { ++ints; }
    void onParameterChanged(Entity*, Entity::Parameter<float>*) override { ++floats; }
    void onBypassChanged(Entity*, bool) override { ++bypasses; }
    int ints = 0, floats = 0, bypasses = 0;
};

Processor::AMP* addAmp(Chain& chain)
{
    auto* amp = new Processor::AMP();
    chain.addProcessor(amp);
    return amp;
}
} // namespace

TEST(MultiSelection, ProcessorsCorrespondByClassAndOrdinal)
{
    Chain master(nullptr, true, false), slave(nullptr, true, false);
    auto* first = addAmp(master);
    auto* second = addAmp(master);
    // One amplifier here against two on the master, so the master's second has no counterpart.
    auto* only = addAmp(slave);
    auto* eq = new Processor::EQ();
    master.addProcessor(eq);
    auto* slaveEq = new Processor::EQ();
    slave.addProcessor(slaveEq);

    Chain::MultiSelection selection(&master);
    selection.add(&slave);
    // Adding the same slave again must not list it twice, or changes would be repeated to it
    // twice.
    selection.add(&slave);
    EXPECT_EQ(selection.slaves.size(), 1u);
    EXPECT_TRUE(selection.listening);

    // Matching by class alone would put 0.5 on the slave's only amplifier; it must stay at 0.
    second->setValueOf(Processor::AMP::Pan, 0.5f, juce::sendNotificationSync);
    EXPECT_EQ(only->floatValue(Processor::AMP::Pan), 0.0f);
    first->setValueOf(Processor::AMP::Pan, -0.5f, juce::sendNotificationSync);
    EXPECT_EQ(only->floatValue(Processor::AMP::Pan), -0.5f);
    // The equaliser was added third to the master but second to the slave; they still correspond,
    // each being the first of its class.
    eq->setBypass(true, juce::sendNotificationSync);
    EXPECT_TRUE(slaveEq->isBypassed());

    // The equaliser's own settings go through its effect's parameter listener.
    auto* decibels = eq->effect().getParameters()[3]; // band 1's gain
    decibels->setValueNotifyingHost(0.75f); // +12 dB
    EXPECT_EQ(slaveEq->effect().getParameters()[3]->getValue(), 0.75f);
    selection.stopListening();
    decibels->setValueNotifyingHost(0.25f);
    EXPECT_EQ(slaveEq->effect().getParameters()[3]->getValue(), 0.75f) << "not after stopListening";
}

TEST(MultiSelection, ModulatorsCorrespondThroughTheirOwners)
{
    Chain master(nullptr, true, false), slave(nullptr, true, false);
    auto* amp = addAmp(master);
    auto* envelope = new Modulator::AHDSR(amp, amp->floatParameter(Processor::AMP::Gain));
    amp->addModulator(envelope);
    auto* pitch = new Processor::Pitch();
    auto* pitchEnvelope = new Modulator::AHDSR(pitch, pitch->floatParameter(0));
    pitch->addModulator(pitchEnvelope);
    slave.addProcessor(pitch);

    Chain::MultiSelection selection(&master);
    selection.add(&slave);
    EXPECT_EQ(selection.findEntityOnSlave(&slave, envelope), nullptr);
    // The slave does have an AHDSR, but it belongs to a Pitch. The master's belongs to an AMP,
    // which the slave lacks, so the change goes nowhere.
    envelope->setValueOf(Modulator::AHDSR::Attack, 2.0f, juce::sendNotificationSync);
    EXPECT_EQ(pitchEnvelope->floatValue(Modulator::AHDSR::Attack), 0.0f);

    // Added after the slave joined the selection: the lookup must see the slave's present
    // processors.
    auto* slaveAmp = addAmp(slave);
    auto* slaveEnvelope = new Modulator::AHDSR(slaveAmp, slaveAmp->floatParameter(Processor::AMP::Pan));
    slaveAmp->addModulator(slaveEnvelope);
    EXPECT_EQ(selection.findEntityOnSlave(&slave, envelope), slaveEnvelope); // the target is not compared
    selection.stopListening();
}

TEST(MultiSelection, OnlyRealChangesOnTheMasterAreRepeated)
{
    Chain a(nullptr, true, false), b(nullptr, true, false);
    auto* filterA = new Processor::Filter::StateVariable();
    auto* filterB = new Processor::Filter::StateVariable();
    a.addProcessor(filterA);
    b.addProcessor(filterB);
    CountingListener onA, onB;
    filterA->addListener(&onA);
    filterB->addListener(&onB);

    // Two chains that follow each other (linked layers both ways).
    Chain::MultiSelection aLeads(&a), bLeads(&b);
    aLeads.add(&b);
    bLeads.add(&a);

    // Set silently, so that neither onB nor bLeads hears of it before the real check.
    filterB->setValueOf(Processor::Filter::StateVariable::Resonance, 0.7f, juce::dontSendNotification);
    filterA->setValueOf(Processor::Filter::StateVariable::Resonance, 0.7f, juce::sendNotificationSync);
    EXPECT_EQ(onB.floats, 0); // the slave already had that value

    // The change reaches b through aLeads, and b's own notification reaches bLeads. By then a
    // already holds 2, so each listener counts one change.
    filterA->setValueOf(Processor::Filter::StateVariable::Type, 2, juce::sendNotificationSync);
    EXPECT_EQ(filterB->intValue(Processor::Filter::StateVariable::Type), 2);
    EXPECT_EQ(onA.ints, 1); // the repetition on b does not come back to a
    EXPECT_EQ(onB.ints, 1);

    aLeads.stopListening();
    bLeads.stopListening();
    // The counters are destroyed before the chains, being declared later, so they are taken off
    // the filters while all are alive.
    filterA->removeListener(&onA);
    filterB->removeListener(&onB);
}

TEST(MultiSelection, StopListeningEndsTheRepetitionOfSends)
{
    Chain master(nullptr, false, true), slave(nullptr, false, true);
    // Only the master gets a processor; the sends must correspond without one on the slave.
    addAmp(master);
    Chain::MultiSelection selection(&master);
    selection.add(&slave);
    master.sends()->setValueOf(0u, 0.5f, juce::sendNotificationSync);
    EXPECT_EQ(slave.sends()->floatValue(0), 0.5f);

    selection.stopListening();
    EXPECT_FALSE(selection.listening);
    // A value other than 0.5, so a repetition that went on would show.
    master.sends()->setValueOf(0u, 0.25f, juce::sendNotificationSync);
    EXPECT_EQ(slave.sends()->floatValue(0), 0.5f);
}
