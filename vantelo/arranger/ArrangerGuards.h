#pragma once

#include "vantelo/arranger/Arranger.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

namespace vantelo
{
/*  Scope guards for code that changes or borrows the running style (song renderer,
    MIDI editor, style editor): when one ends, the arranger is put back into a
    consistent state. Made on the stack, on the message thread; never copied. Each does
    nothing when there is no arranger or it has no running style.
*/

/** Returns the arranger to the style and section it had when the guard was made. */
class Arranger::AutoStyleReinstate
{
public:
    AutoStyleReinstate();
    ~AutoStyleReinstate();
    AutoStyleReinstate(AutoStyleReinstate const&) = delete;
    AutoStyleReinstate& operator=(AutoStyleReinstate const&) = delete;

    std::shared_ptr<Style> m_pStyle;
    Style::Section const* m_pSection = nullptr;
};

/*  Returns the arranger to the section of the recorded name, in whatever the running
    style is when the guard ends; when that section is gone, to its neighbour (the one
    before it, or for the first section the one after it), else to the first section
    that is not the events base, else to the first section.
*/
class Arranger::AutoSectionReinstate
{
public:
    AutoSectionReinstate();
    ~AutoSectionReinstate();
    AutoSectionReinstate(AutoSectionReinstate const&) = delete;
    AutoSectionReinstate& operator=(AutoSectionReinstate const&) = delete;

    juce::String m_name;
    juce::String m_previous; // fallback 1: the section before it
    juce::String m_next; // fallback 2: the section after it, when it is the first
};

/*  Marks an edit of the running style's events or tracks. While one lives, setStyle
    neither applies the tempo lock nor resets a stopped engine's cursor (the style may be
    inconsistent). When the last one ends, the engine's cursor is brought into line with
    the edited style: its instruction state is rebuilt at its position and re-applied;
    with m_validateCursor set it is also placed anew in a section that still exists.
    Message thread only, like its two counters.
*/
class Arranger::AutoInstructionsReset
{
public:
    AutoInstructionsReset() noexcept { ++m_instances; }
    ~AutoInstructionsReset();
    AutoInstructionsReset(AutoInstructionsReset const&) = delete;
    AutoInstructionsReset& operator=(AutoInstructionsReset const&) = delete;

    /** True while a guard lives. */
    static bool isAlive() noexcept { return m_instances > 0; }

    static inline uint32_t m_instances = 0;
    static inline bool m_validateCursor = false;

private:
    static void resetCursor(Arranger& arranger, Style const& style);
};
} // namespace vantelo
