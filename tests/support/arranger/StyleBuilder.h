#pragma once

#include "vantelo/cta/CTA.h"
#include "vantelo/style/Style.h"

#include <memory>
#include <vector>

namespace testing_support
{
/*  A chord-transposition rule for tests whose answer is easy to compute apart: every
    note moves by the shift from the style chord's root to the target root folded into
    -6..+6, plus the transposition; without a chord only the transposition applies.
    A result outside 0..127 is returned as it is (the engine must drop it). RTR, TJP,
    muted roots and muted types are the ordinary fields.
*/
class NearestRootRule : public vantelo::CTA
{
public:
    explicit NearestRootRule(int rtr = RTR_SOFT_RETRIGGER, int type = TYPE_NSHIFT);

    int type() const noexcept override { return m_type; }
    juce::String name() const override { return "Nearest root (test)"; }
    std::unique_ptr<vantelo::CTA> clone() const override;
    bool isNull() const noexcept override { return false; }
    int processNote(int note, vantelo::Chord const& source, KeyNote const& key, vantelo::Chord const* chord,
                    int transposition) const override;

    /** The oracle: the key note under chord (null: none) from a style in source. */
    static int expected(int note, vantelo::Chord const& source, vantelo::Chord const* chord, int transposition);

    int m_type;
};

/*  Builds styles for playback tests: sections laid out one after another (an echo,
    when asked, right after its section), tracks with notes, pedals and controllers,
    PPQ and time signature. build() links the note pairs and makes the instructions
    and the section iterators.
*/
class StyleBuilder
{
public:
    /** Builds the chord-type table when none exists, and frees it again on destruction. */
    StyleBuilder(unsigned ppq = 768, int numerator = 4, int denominator = 4, int tempo = 120);
    ~StyleBuilder();
    StyleBuilder(StyleBuilder const&) = delete;
    StyleBuilder& operator=(StyleBuilder const&) = delete;

    /** Appends a section of kind for bars bars; with echoBars an echo follows it. */
    vantelo::Style::Section& section(juce::String const& name, int kind, int bars, int echoBars = 0);

    /** A track with a NearestRootRule (rtr; by default a held note whose key changes is struck
        again there); parent makes it a variation (nested track). */
    vantelo::Track& track(juce::String const& name, int rtr = vantelo::CTA::RTR_SOFT_RETRIGGER,
                          vantelo::Track* parent = nullptr);

    /** A note at tick for length ticks on the track's channel. */
    void note(vantelo::Track& track, double tick, double length, int key, int velocity = 100);
    void controller(vantelo::Track& track, double tick, int number, int value);
    void program(vantelo::Track& track, double tick, int program);

    unsigned barTicks() const { return m_ppq * 4u * (unsigned) m_numerator / (unsigned) m_denominator; }
    unsigned beatTicks() const { return m_ppq * 4u / (unsigned) m_denominator; }
    vantelo::Style& style() { return *m_spStyle; }

    std::shared_ptr<vantelo::Style> build();

private:
    bool m_ownsScales;
    std::shared_ptr<vantelo::Style> m_spStyle;
    unsigned m_ppq;
    int m_numerator;
    int m_denominator;
    unsigned m_next = 0;
};

/** The chord of a symbol ("C", "F", "G7", "C/E"); asserts that it parses. */
vantelo::Chord chord(juce::String const& symbol);
/*  The playback tests' style: Intro A (1 bar), Main A and Main B (2 bars each), Fill A
    and Ending A (1 bar each); its one track "Bass" plays key 36 + section index on every
    beat, for half a beat.
*/
void addEightBars(StyleBuilder& builder);

/*  A style of one section, "Main A" (kind 100) of two bars, whose one track "Bass" plays
    key 40 on every beat for half a beat (768 ticks a beat). */
struct OneMainStyle
{
    OneMainStyle();
    StyleBuilder builder;
};
} // namespace testing_support
