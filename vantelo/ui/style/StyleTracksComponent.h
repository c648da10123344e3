#pragma once

#include "kormi/Highlander.h"
#include "kormi/ui/SVGButton.h"
#include "kormi/ui/ScrollableComponent.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/style/Style.h"
#include "vantelo/ui/style/TrackComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace vantelo::ui
{
class StyleEditorMemory;

/*  The column of track headers of the style editor page: one header per track of the
    edited style, in the style's track order, beside the track's lane, and an add button
    under the last header. It owns the headers, answers them as their owner, keeps the
    selected headers (a change on a selected header's controls reaches every selected
    track), and is where tracks are added, cloned, pasted, moved and removed.

    Geometry: headers at x 7 (27 for a variation), y y0 + 142 i, 135 high, as wide as the
    panel less 14 (less 20 more for a variation); y0 follows the lanes' vertical scroll
    so headers and lanes move together. The add button (18 x 18) sits under the last one.

    One live panel (Highlander). Message thread only: the arranger's style report is taken
    to the message thread before it touches the headers.
*/
class StyleTracksComponent : public juce::Component,
                             public Highlander<StyleTracksComponent>,
                             public TrackComponent::IParent,
                             public juce::Button::Listener,
                             public juce::SelectedItemSet<TrackComponent*>,
                             public AudioSource::MultiSet,
                             public Arranger::Listener,
                             public kormi::ui::ScrollableComponent::Listener
{
public:
    using Highlander<StyleTracksComponent>::instance;

    static constexpr int MARGIN = 7;
    static constexpr int VARIATION_INDENT = 20;
    static constexpr int PITCH = 142;
    static constexpr int ADD_SIZE = 18;
    static constexpr int MAIN_PAGES = TrackComponent::PAGE_INSTRUMENT_INPUT | TrackComponent::PAGE_CTA
                                      | TrackComponent::PAGE_FX_INSERT | TrackComponent::PAGE_FX_SEND;
    static constexpr int VARIATION_PAGES = TrackComponent::PAGE_CTA;
    static constexpr int MIDI_STYLE_TRACKS = 15;
    static constexpr char const* PLAYING_TITLE = "Arranger is playing";

    // Ids of the track input menu.
    static constexpr int MENU_EVENTS = 1, MENU_ADD_VARIATION = 2, MENU_COPY = 3;
    static constexpr int MENU_MOVE_BEFORE = 501, MENU_MOVE_AFTER = 1501, MENU_CHANNEL = 3000;

    /*  op: the page's mixer operator; memory: the page's copy memory (may be null);
        lanes: the scroll view around the lanes container (may be null).
    */
    StyleTracksComponent(MixerComponent::Operator* op, StyleEditorMemory* memory,
                         kormi::ui::ScrollableComponent* lanes);
    ~StyleTracksComponent() override;

    // juce::Component
    void mouseWheelMove(juce::MouseEvent const& e, juce::MouseWheelDetails const& wheel) override;
    void resized() override;
    // juce::SelectedItemSet
    void itemSelected(TrackComponent* header) override;
    void itemDeselected(TrackComponent* header) override;
    // AudioSource::MultiSet
    void process(AudioSource* source, std::function<void(AudioSource*)> fn) override;
    // Arranger::Listener
    void onStyleChanged(std::shared_ptr<Style> style) override;
    // juce::Button::Listener: the add button and the headers' remove buttons
    void buttonClicked(juce::Button* button) override;
    // kormi::ui::ScrollableComponent::Listener
    void onVisibleAreaChanged(juce::Rectangle<int> const& area) override;

    // TrackComponent::IParent
    std::vector<Track*> const* tracks() const override;
    MixerComponent::Operator* mixerOperator() override { return m_pOperator; }
    AudioSource::MultiSet* audioSourceMultiSet() override { return this; }
    juce::SelectedItemSet<TrackComponent*>* selectedItemSet() override { return this; }
    MidiEventsContainerComponent* midiEventsContainer() override;
    juce::Button::Listener* removeTrackListener() override { return this; }
    int trackPages(AudioSource* source) override;
    void snapshot() override;
    int getSelectInstrumentFlags() override { return 1023; }
    bool prepareSelectInstrument(TrackComponent* header, juce::String const& name, PluginId const& id) override;
    bool prepareRemoveInstrument(TrackComponent* header, VInstrument* instrument) override;
    bool hasInputMoreButton() const override { return true; }
    void onClickInputMoreButton(AudioSource* source) override;
    bool showLeds(AudioSource* source) const override { return !isVariation(source); }
    bool showProgramSave(AudioSource* source) const override { return !isVariation(source); }
    bool isGainScrollWheelEnabled() override { return false; }

    /** Inserts a header at index (-1 appends), shows it and lays out. */
    void addTrack(TrackComponent* header, int index);
    /*  Adds a new empty track (source null) or a copy of source with its variations; a
        source of another style brings its events into the sections the map names.
    */
    void addTrack(Track* source, Style::CloneInfo<Style::Section>* sections);
    void removeTrack(TrackComponent* header);
    void removeAllTracks();
    /** Re-binds the headers to the style's current tracks, or rebuilds them (see the .cpp). */
    void updatePointers();

    /** The add button's menu: "New", "Clone" (per open document), "Paste". */
    juce::PopupMenu makeAddMenu();
    /** The input menu of a track (ids above). */
    juce::PopupMenu makeInputMenu(Track* source);
    /** Carries out an input menu result for a track. */
    void inputMenuResult(Track* source, int result);
    /** Clones a track into the edited style (the "Clone" and "Paste" items). */
    void cloneTrack(Track* track);

    /** The header's y and x for index i (y0: minus the lanes' scroll offset). */
    void layoutHeaders(int y0);
    int scrollOffset() const;

    std::shared_ptr<Style> m_spStyle;
    std::vector<TrackComponent*> m_headers; // owned, in track order
    MixerComponent::Operator* m_pOperator;
    StyleEditorMemory* m_pMemory;
    kormi::ui::ScrollableComponent* m_pLanes;
    kormi::ui::AddButton m_add { "Add new track" };
    /** Whether the page is in front (default: the style editor page's own flag); tests replace it. */
    std::function<bool()> m_pageShown;

private:
    static bool isVariation(AudioSource const* source);
    /** Refuses (with the box) while the arranger or a pad plays. */
    bool refusedWhilePlaying(juce::String const& text) const;
    void tell(juce::String const& title, juce::String const& text, int boxFlags) const;
    /** Shows menu through the view's services; done gets the chosen id (0: dismissed). */
    void showMenu(juce::PopupMenu const& menu, std::function<void(int)> done) const;
    void buildHeaders();
    void moveTrack(Track* source, int target, bool after);
    void setSourceChannel(Track* track, int channel);
    void addVariation(Track* source);
    void removeWithVariations(TrackComponent* header);
    void defineClone(std::shared_ptr<Style::CloneInfo<Style::Section>> map, std::function<void(bool)> done);

    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    /** While the headers are all removed: deselections do not bring the MIDI editor up. */
    bool m_quietSelection = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StyleTracksComponent)
};
} // namespace vantelo::ui
