#pragma once

#include "kormi/ui/SVGButton.h"
#include "vantelo/ui/mixer/MixerComponent.h"
#include "vantelo/ui/style/TrackComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace vantelo::ui
{
/*  The input page of a track header: the source's volume as text ("Volume: -6.02db",
    typed on a double click), the gain fader, Solo, Mute, the pan knob and, when the
    owner asks for it, "More". Fader, Mute and pan act through the owner's multi-set;
    Solo on this source alone. Message thread only; notifications from other threads
    are posted and dropped once the page has gone.
*/
class TrackComponent::PageInput : public TrackComponent::Page, public juce::Label::Listener
{
public:
    static constexpr float FLOOR_DB = -144.5f;
    static constexpr float MAX_DB = 12.0f;
    static constexpr int MORE_ICON = 46;

    explicit PageInput(TrackComponent& header);
    ~PageInput() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void onSourceChanged() override;
    void updateUI() override;
    void sourcePropertyChanged(AudioSource* source, void* property) override;

    void labelTextChanged(juce::Label*) override {}
    void editorShown(juce::Label* label, juce::TextEditor& editor) override;
    void editorHidden(juce::Label* label, juce::TextEditor& editor) override;

    void updateGainLabel();

    /** "Volume: " and the level with two decimals and "db" (-144.50 at and below the floor). */
    static juce::String volumeText(float gain);
    /** The level of a gain in dB, never below the floor. */
    static float levelOf(float gain);
    /*  A typed volume: every "db" removed, the leading number read (blanks skipped,
        trailing characters ignored); accepted from -144.5 up to but not including 12.
    */
    static std::optional<float> parseVolume(juce::String const& text);
    /** Applies a typed volume: kind 132 leaves the track's own filter, the owner's snapshot, then the gain. */
    void applyVolume(float db);

    /*  Takes an event kind out of the filter of a style's track when the filter in force
        (its variation parent's own, its own, else the style's) lets it through; the track
        gets its own filter (a copy of the style's) for that, swapped under the block lock.
        Nothing for a source that is no track of a style.
    */
    static void switchOffKind(AudioSource* source, unsigned kind);

    /** Bounds of the upper row's end (where the panel starts). */
    int topRow() const;

    AudioSource* source() const { return m_header.m_pSource; }
    IParent* owner() const { return m_header.m_pParent; }

    juce::Label m_volume;
    MixerComponent::Gain m_gain;
    MixerComponent::SoloButton m_solo;
    MixerComponent::MuteButton m_mute;
    MixerComponent::Pan m_pan;
    kormi::ui::SVGButton m_more { "More", {}, MORE_ICON, juce::Colour(225, 225, 230) };

protected:
    /** The margin around the page's rows, and the height of a row above the controls. */
    static constexpr int INSET = 5;
    static constexpr int ROW = 22;

    /** Posts fn to the message thread unless it is the current one; nothing runs once the page has gone. */
    void onMessageThread(std::function<void(PageInput&)> fn);
    void rebindControls();

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE(PageInput)
};
} // namespace vantelo::ui
