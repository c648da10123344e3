#pragma once

#include "ombrix/Chain.h"
#include "ombrix/modulator/AHDSR.h"
#include "ombrix/modulator/Aftertouch.h"
#include "ombrix/modulator/Attenuation.h"
#include "ombrix/modulator/CC.h"
#include "ombrix/modulator/NoteNumber.h"
#include "ombrix/modulator/Oscillator.h"
#include "ombrix/modulator/Velocity.h"
#include "ombrix/processor/AMP.h"
#include "ombrix/processor/Pitch.h"
#include "ombrix/processor/Portamento.h"
#include "ombrix/processor/Scale.h"
#include "ombrix/processor/StateVariable.h"

#include <array>
#include <cstdint>

namespace testing_support
{
/** A new modulator of kind M on owner's float parameter, owned by owner. */
template <typename M>
M* attachModulator(ombrix::Entity* owner, unsigned parameter)
{
    auto* m = new M(owner, owner->floatParameter(parameter));
    owner->addModulator(m);
    return m;
}

/*  Fills a per-voice chain with every processor kind, each carrying every modulator
    kind that may act on it (an envelope with a modulator of its own included):
    processor 0 pitch, 1 scale, 2 portamento, 3 filter, 4 amplifier. The CC modulators
    read controllers, which must outlive the chain. */
inline void fillWithEveryKind(ombrix::Chain& chain, std::array<std::int32_t, 128> const& controllers)
{
    using namespace ombrix;
    auto* pitch = new Processor::Pitch();
    attachModulator<Modulator::Oscillator>(pitch, 0);
    attachModulator<Modulator::AHDSR>(pitch, 0);
    attachModulator<Modulator::Velocity>(pitch, 0);
    attachModulator<Modulator::NoteNumber>(pitch, 0);
    chain.addProcessor(pitch);

    chain.addProcessor(new Processor::Scale());

    auto* portamento = new Processor::Portamento();
    attachModulator<Modulator::Velocity>(portamento, Processor::Portamento::Time);
    attachModulator<Modulator::CC>(portamento, Processor::Portamento::Time)->setControllerValues(controllers.data());
    chain.addProcessor(portamento);

    auto* filter = new Processor::Filter::StateVariable();
    filter->setValueOf(Processor::Filter::StateVariable::Decibels, 1, juce::dontSendNotification);
    attachModulator<Modulator::AHDSR>(filter, 0);
    attachModulator<Modulator::Aftertouch>(filter, 0);
    attachModulator<Modulator::Attenuation>(filter, 1);
    attachModulator<Modulator::Oscillator>(filter, 1);
    chain.addProcessor(filter);

    auto* amp = new Processor::AMP();
    amp->setValueOf(Processor::AMP::Width, 0.5f, juce::dontSendNotification);
    auto* envelope = attachModulator<Modulator::AHDSR>(amp, Processor::AMP::Gain);
    envelope->addModulator(new Modulator::Velocity(envelope, envelope->floatParameter(Modulator::AHDSR::Intensity)));
    attachModulator<Modulator::Velocity>(amp, Processor::AMP::Gain);
    attachModulator<Modulator::CC>(amp, Processor::AMP::Gain)->setControllerValues(controllers.data());
    attachModulator<Modulator::Oscillator>(amp, Processor::AMP::Pan);
    attachModulator<Modulator::Aftertouch>(amp, Processor::AMP::Pan);
    chain.addProcessor(amp);
}
} // namespace testing_support
