#pragma once

#include <juce_core/juce_core.h>

namespace vantelo
{
/*  Progress of a long operation: title, message, fraction done, a stop request the
    operation polls and a yes/no question it may put to the user. The operation never
    knows what shows the progress. Every pointer to one may be null.
*/
class IProgress
{
public:
    virtual void title(juce::String const& text) = 0;
    virtual void message(juce::String const& text) = 0;
    virtual juce::String const& getCurrentMessage() const = 0;
    /** 0..1; a value outside that range shows a busy bar. */
    virtual void value(double const& fraction) = 0;
    /** True once the user asked the operation to stop. */
    virtual bool cancel() = 0;
    /** Asks a yes/no question; afterwards cancel() is true after "No". */
    virtual void confirmContinue(juce::String const& text) = 0;
    virtual ~IProgress() = default;

    /** Shows a message for the length of a scope and restores the previous one after. */
    class ScopedMessage
    {
    public:
        ScopedMessage(IProgress* progress, juce::String const& text) : m_pProgress(progress)
        {
            if (m_pProgress != nullptr)
            {
                m_saved = m_pProgress->getCurrentMessage();
                m_pProgress->message(text);
            }
        }

        ~ScopedMessage()
        {
            if (m_pProgress != nullptr)
                m_pProgress->message(m_saved);
        }

        ScopedMessage(const ScopedMessage&) = delete;
        ScopedMessage& operator=(const ScopedMessage&) = delete;

    private:
        IProgress* m_pProgress;
        juce::String m_saved;
    };

protected:
    IProgress() = default;
    IProgress(IProgress const&) = default;
    IProgress& operator=(IProgress const&) = default;
};
} // namespace vantelo
