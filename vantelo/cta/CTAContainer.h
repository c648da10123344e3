#pragma once

#include "vantelo/cta/CTA.h"

#include <array>

namespace vantelo
{
/*  Three sub-rules for the low, middle and high keys of a track. A note below the
    middle range's start plays by the low rule, from the start up to but not including
    the end by the middle rule, otherwise by the high rule; the chosen sub-rule's
    fields apply. The container's own rule fields are kept and stored but do not map
    notes.
*/
class CTAContainer : public CTA
{
public:
    enum Child : int
    {
        LOW = 0,
        MIDDLE = 1,
        HIGH = 2
    };

    /** Three new CTAFree sub-rules, middle range 36..83. */
    CTAContainer();

    int type() const noexcept override { return TYPE_CONTAINER; }
    juce::String name() const override { return "Container"; }

    /** A copy whose sub-rules are clones (each sharing its own root chord). */
    std::unique_ptr<CTA> clone() const override;

    // Answer for the low sub-rule.
    bool isNull() const noexcept override { return m_children[LOW]->isNull(); }
    bool handlesNullChord() const noexcept override { return m_children[LOW]->handlesNullChord(); }

    /** Muted only when every sub-rule is muted under the chord. */
    bool isMuted(Chord const* chord) const noexcept override;

    int processNote(int note, Chord const& source, KeyNote const& key, Chord const* chord,
                    int transposition) const override;

    juce::var toObject() const override;

    /** The sub-rule that plays the note. Never null. */
    CTA* ofNote(int note) const noexcept;

    CTA* child(int index) const noexcept
    {
        return index >= 0 && index < 3 ? m_children[(size_t) index].get() : nullptr;
    }

    /*  Replaces the sub-rule at index 0..2 and releases the old one. An index out of
        range or a null rule changes nothing (and frees the given rule).
    */
    void setChild(int index, std::unique_ptr<CTA> rule);

    std::array<std::shared_ptr<CTA>, 3> m_children;
    int m_middleStart = 36;
    int m_middleEnd = 83;

protected:
    void readObject(juce::DynamicObject const& object) override;
};
} // namespace vantelo
