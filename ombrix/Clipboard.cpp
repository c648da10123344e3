#include "ombrix/Clipboard.h"

#include "ombrix/Instrument.h"
#include "ombrix/Modulator.h"

namespace ombrix
{
Clipboard::Clipboard() = default;

Clipboard::~Clipboard()
{
    reset();
}

void Clipboard::reset()
{
    m_modulator.reset();
    m_processor.reset();
    m_postChain.reset();
    m_chain.reset();
}

void Clipboard::copy(Hierarchy const& h)
{
    if (h.chain == nullptr)
        return;
    reset();
    m_copiedPerVoice = h.chain->isPerVoice();
    if (h.modulator != nullptr)
        m_modulator.reset(Instrument::clone(h.modulator));
    else if (h.processor == nullptr)
    {
        m_chain.reset(Instrument::clone(h.chain));
        if (h.postChain != nullptr)
            m_postChain.reset(Instrument::clone(h.postChain));
    }
    else
        m_processor.reset(Instrument::clone(h.processor));
}

bool Clipboard::canPaste(Hierarchy const& h) const
{
    if (h.instrument == nullptr || h.chain == nullptr)
        return false;
    if (m_modulator != nullptr)
        return h.floatParameter != nullptr && h.chain->isPerVoice() && h.entity != nullptr
               && h.entity->canModulateParameter(m_modulator->getClass(), static_cast<int>(h.floatParameter->id));
    if (m_processor != nullptr)
    {
        bool const onChain = h.processor == nullptr;
        bool const onSameClass =
            h.processor != nullptr && h.modulator == nullptr && h.processor->getClass() == m_processor->getClass();
        return (onChain || onSameClass) && h.chain->isPerVoice() == m_copiedPerVoice;
    }
    if (m_chain != nullptr)
        return h.processor == nullptr && h.chain->isPerVoice() == m_chain->isPerVoice();
    return false;
}

void Clipboard::paste(Hierarchy const& h)
{
    if (!canPaste(h))
        return;
    auto* instrument = h.instrument.get();
    if (m_modulator != nullptr)
    {
        for (int i = 0; i < h.entity->numModulators(); ++i)
        {
            auto* m = h.entity->modulator(i);
            if (m->getClass() == m_modulator->getClass()
                && (h.floatParameter == nullptr || m->target == h.floatParameter))
            {
                instrument->removeModulator(h.chain, m);
                break;
            }
        }
        auto* copy = Instrument::clone(m_modulator.get());
        copy->target = h.floatParameter;
        instrument->addModulator(h.chain, h.entity, copy);
    }
    else if (m_processor != nullptr)
    {
        if (h.processor != nullptr)
            instrument->removeProcessor(h.chain, h.processor);
        else if (m_processor->getClass() != Processor::FilterClass)
            for (int i = 0; i < h.chain->numProcessors(); ++i)
                if (h.chain->processor(i)->getClass() == m_processor->getClass())
                {
                    instrument->removeProcessor(h.chain, h.chain->processor(i));
                    break;
                }
        instrument->addProcessor(h.chain, Instrument::clone(m_processor.get()));
    }
    else if (m_chain != nullptr)
    {
        auto* copy = Instrument::clone(m_chain.get());
        instrument->clear(h.chain);
        instrument->resetChain(h.layer, copy, h.slot);
        if (h.postChain != nullptr && m_postChain != nullptr)
        {
            auto* postCopy = Instrument::clone(m_postChain.get());
            instrument->clear(h.postChain);
            instrument->resetChain(h.layer, postCopy, h.slot);
        }
    }
    instrument->createCCParameters();
}

juce::String Clipboard::pasteText() const
{
    Hierarchy only;
    if (m_modulator != nullptr)
        only.modulator = m_modulator.get();
    else if (m_processor != nullptr)
        only.processor = m_processor.get();
    else
        return "Paste";
    return "Paste (" + only.displayName() + ")";
}
} // namespace ombrix
