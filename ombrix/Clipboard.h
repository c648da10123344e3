#pragma once

#include "ombrix/Chain.h"
#include "ombrix/Hierarchy.h"

#include "kormi/Highlander.h"

#include <memory>

namespace ombrix
{
/*  The editors' clipboard, one per library (made and deleted by ombrix::lib). It holds
    at most one copied chain (with its post chain), processor or modulator; copies are
    deep copies made through the chunk writers and readers, so they do not follow later
    edits of what was copied, and the content survives the instrument it came from.
    Pasting goes through the instrument's locked edit operations. Message thread.
*/
class Clipboard : public Highlander<Clipboard>
{
public:
    Clipboard();
    ~Clipboard() override;

    /** Replaces the content with a copy of the addressed item (h must name a chain). */
    void copy(Hierarchy const& h);
    /** Whether the content fits the address. */
    bool canPaste(Hierarchy const& h) const;
    /** Pastes a copy of the content; nothing when canPaste refuses the address. */
    void paste(Hierarchy const& h);
    /** "Paste", or "Paste (LFO)" and the like for a modulator or a processor. */
    juce::String pasteText() const;

    bool isEmpty() const noexcept { return !m_chain && !m_processor && !m_modulator; }

private:
    void reset();

    std::unique_ptr<Chain> m_chain;
    std::unique_ptr<Chain> m_postChain;
    std::unique_ptr<Processor> m_processor;
    std::unique_ptr<Modulator> m_modulator;
    bool m_copiedPerVoice = false;

    JUCE_DECLARE_NON_COPYABLE(Clipboard)
};
} // namespace ombrix
