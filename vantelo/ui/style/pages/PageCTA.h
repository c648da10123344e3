#pragma once

#include "kormi/ui/MenuBox.h"
#include "vantelo/ui/selectors/SelectChordComponent.h"
#include "vantelo/ui/style/TrackComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vantelo::ui
{
/*  "CTA": the track's chord-transposition rule ("CTA: N-Shift [Bass]"), a menu of rule
    classes, the rule's root chord and "Advanced" (the rule dialog). A change on a
    selected header applies to every selected track under one snapshot. Rules are
    swapped complete under the block lock. Message thread only.
*/
class TrackComponent::PageCTA : public TrackComponent::Page, public SelectChordComponent::Parent
{
public:
    static constexpr char const* AUDIO_LOOPS_TEXT = "CTA not applicable on audio loops";
    static constexpr char const* MULTIPLE_TEXT = "Multiple CTA's definitions. Select advanced to view or edit.";

    explicit PageCTA(TrackComponent& header);

    void paint(juce::Graphics& g) override;
    void resized() override;
    void updateUI() override;
    void sourcePropertyChanged(AudioSource* source, void* property) override;

    std::shared_ptr<juce::PopupMenu> getCTAMenu() const;
    void onSelectCTA(int id);
    /** Runs change on this track, or on every selected track when this header is selected; one snapshot. */
    void multiSet(std::function<void(Track*)> const& change);
    /** Opens the rule dialog on the track, when it still belongs to its style. */
    void openAdvanced();

    void onSelectChord(void* context, Chord const* chord) override;
    Chord const* getSelectedChord(void* context) override;
    juce::String chordNullText(void* context) const override;
    float getFontSize(void* context) const override;

    /** The rule in force for the track: the null-key entry of its section rules, else the default. */
    static CTA* currentRule(Track const& track);
    /** What the menu box shows for a rule: "CTA: " and the class, with the target of a shift. */
    static juce::String ruleText(CTA const& rule);

    kormi::ui::MenuBox m_rule;
    juce::Label m_chordLabel;
    SelectChordComponent m_chord { this };
    juce::HyperlinkButton m_advanced { "Advanced", {} };
};
} // namespace vantelo::ui
