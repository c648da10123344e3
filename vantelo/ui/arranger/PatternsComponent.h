#pragma once

#include "kormi/Highlander.h"
#include "kormi/ui/MenuBox.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/ChordSeeker.h"
#include "vantelo/settings/Manager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <utility>
#include <vector>

namespace vantelo
{
class Pattern;
} // namespace vantelo

namespace vantelo::ui
{
class PatternTreeComponent;

/*  The chord-patterns panel of the arranger page's PATTERNS tab. While the chord seeker
    detects single-finger patterns (mode 8) it shows the pattern browser, the box that
    shows the current pattern's key and moves the pattern to another key, the
    "Adapt Key" toggle (Pattern::m_keyAdapt) and the table of the twelve keys with the
    chord each one plays; in any other mode only a help text.

    It follows the arranger (the current pattern), the chord seeker (its mode) and the
    settings (option 51, the detection mode). One panel (Highlander), built once by the
    main component.

    Threads: message thread, except the arranger's and the chord seeker's callbacks: a
    pattern reported from another thread is taken on the message thread; the chord
    seeker's detections are ignored.
*/
class PatternsComponent : public juce::Component,
                          public Highlander<PatternsComponent>,
                          public juce::Button::Listener,
                          public Arranger::Listener,
                          public Settings::Manager::Listener,
                          public ChordSeeker::Listener
{
public:
    static constexpr juce::uint32 PANEL_COLOUR = 0xFF25384F;
    static constexpr int PATTERNS_MODE = 8;
    static constexpr int MARGIN = 7;
    static constexpr int ROW_HEIGHT = 15;
    static constexpr int CHORD_COLUMN = 60;

    PatternsComponent();
    ~PatternsComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* b) override;

    // Arranger::Listener
    void onPatternChanged(std::shared_ptr<Pattern> pattern) override;
    // Settings::Manager::Listener: option 51.
    void onPropertyChanged(unsigned int id, juce::var const& value) override;
    // ChordSeeker::Listener
    void onChordDetect(Chord const&, size_t) override {}
    void onChordStateChanged(size_t const&) override {}
    void onChordDetectModeChanged() override;

    /** Shows the controls in mode 8 (the key box enabled with a pattern), else the help text alone. */
    void updateUI();
    /** Twelve items, A (1) to G sharp (12), the current pattern's key ticked. */
    std::shared_ptr<juce::PopupMenu> getKeyMenu() const;
    /** 1..12: moves the current pattern to that key and sets it again; 0 does nothing. */
    void onSelectKey(int itemId);
    /** The key box's text: "Key:" and the key as a chord symbol, or "(No Key)". */
    void keyDrawText(juce::Graphics& g, juce::Rectangle<float> const& area, bool down);

    static juce::String const& helpText();
    /** The detection mode's id, -1 without a chord seeker. */
    static int mode();
    /** The chord table's box, below the toggle down to the bottom edge. */
    juce::Rectangle<int> tableBox() const;
    /** The table's rows: the key i semitones above the pattern's key, the chord of slot i ("-": none). */
    std::vector<std::pair<juce::String, juce::String>> rows() const;

    std::shared_ptr<Pattern> const& pattern() const noexcept { return m_spPattern; }

    // In this order: destroyed key box, toggle, browser.
    std::unique_ptr<PatternTreeComponent> m_pBrowser;
    juce::ToggleButton m_keyAdapt { "Adapt Key" };
    kormi::ui::MenuBox m_keyBox;

private:
    juce::Colour const m_colour { PANEL_COLOUR };
    std::shared_ptr<Pattern> m_spPattern;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PatternsComponent)
};
} // namespace vantelo::ui
