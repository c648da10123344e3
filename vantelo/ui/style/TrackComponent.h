#pragma once

#include "kormi/midi/MessageSequence.h"
#include "kormi/ui/SVGButton.h"
#include "kormi/ui/TabsComponent.h"
#include "kormi/ui/uidef.h"
#include "vantelo/audio/AudioSource.h"
#include "vantelo/ui/mixer/MixerComponent.h"
#include "vantelo/ui/style/StyleEditorCompanions.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// A plug-in's stored identity (vantelo/audio/PluginId.h) lives in the global namespace.
struct PluginId;

namespace vantelo
{
class Track;
class VInstrument;
} // namespace vantelo

namespace vantelo::ui
{
class MidiEventsComponent;
class MidiEventsContainerComponent;

/*  The header of one audio source in the style editor: its name (editable), its level
    LEDs, a remove and a "Save Track As Program" button, and a row of tabs, one page of the
    source's settings each. The header does not know its owner: it asks the owner
    (IParent) which pages to build, which colours to use, which parts to show, and what to
    do before it changes the model.

    For a style track whose owner has a lanes container the header also makes the track's
    lane and puts it into the container at its index. The header is the selection of the
    track's MIDI events (a change broadcaster for the MIDI editor).

    Message thread. Source notifications arrive on the thread that changed the source; the
    style editor changes its tracks' names on the message thread only.
*/
class TrackComponent : public juce::Component,
                       public AudioSource::Listener,
                       public juce::SelectedItemSet<kormi::midi::EventHolder const*>,
                       public juce::ChangeListener,
                       public juce::DragAndDropTarget,
                       public juce::Button::Listener,
                       public juce::Label::Listener
{
public:
    class IParent;
    class Page;
    class PopUpChild;
    // The pages (vantelo/ui/style/pages/, made by TrackPages).
    class PageInput;
    class PageInstrumentInput;
    class PagePhysicalInput;
    class PageMidiInput;
    class PageFxInsert;
    class PageFxSend;
    class PageCTA;

    // The page mask: one bit per page, built (and shown as tabs) in bit order.
    static constexpr int PAGE_INSTRUMENT_INPUT = 0x01;
    static constexpr int PAGE_PHYSICAL_INPUT = 0x02;
    static constexpr int PAGE_MIDI_INPUT = 0x04;
    static constexpr int PAGE_CTA = 0x08;
    static constexpr int PAGE_FX_INSERT = 0x10;
    static constexpr int PAGE_FX_SEND = 0x20;

    static constexpr int WIDTH = 248;
    static constexpr int HEIGHT = 135;
    static constexpr int TAB_WIDTH = 50;
    static constexpr int TAB_HEIGHT = 24;
    static constexpr float TAB_FONT_HEIGHT = 13.0f;
    static constexpr int PROGRAM_ICON = 7;
    static constexpr juce::uint32 BAND_LINE = 0xFFFB9039;
    static constexpr char const* NO_PLUGINS_TITLE = "No Plug-ins";
    static constexpr char const* NO_PLUGINS_TEXT =
        "The track does not have an instrument or any effects to be saved as a program";

    /** The caption of a page bit ("Input", "Midi", "CTA", "Fx Insert", "Fx Send"). */
    static char const* captionOf(int bit);

    /** laneIndex: where the lane goes in the lanes container, -1 appends it. */
    TrackComponent(IParent* owner, AudioSource* source, int laneIndex);
    ~TrackComponent() override;

    // juce::Component
    void mouseDown(juce::MouseEvent const& e) override;
    void mouseWheelMove(juce::MouseEvent const& e, juce::MouseWheelDetails const& wheel) override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;

    // AudioSource::Listener
    void sourcePropertyChanged(AudioSource* source, void* property) override;
    void sourceDestructed(AudioSource* source) override;
    // juce::ChangeListener: the header's own event selection
    void changeListenerCallback(juce::ChangeBroadcaster* broadcaster) override;
    // juce::DragAndDropTarget
    bool isInterestedInDragSource(SourceDetails const& details) override;
    void itemDropped(SourceDetails const& details) override;
    // juce::Button::Listener (the program button)
    void buttonClicked(juce::Button* button) override;
    // juce::Label::Listener (the name)
    void labelTextChanged(juce::Label* label) override;

    /** Sets the name label (without notification), then every page's updateUI in tab order. */
    virtual void updateUI();

    /*  Shows another source (after the owner's model changed under the header): the
        listener registration moves unless the old source is gone (oldAlive false), every
        page hears onSourceChanged, the LEDs and the lane follow, the event selection is
        cleared, then the name and the pages are refreshed.
    */
    void rebind(AudioSource* source, bool oldAlive);

    /** The pages in tab order. */
    std::vector<Page*> pages() const;
    /** Whether the header was built for a variation (one page only). */
    bool hasSinglePage() const { return m_tabs.getTabs().size() == 1; }
    bool isSelected() const;

    IParent* m_pParent;
    AudioSource* m_pSource;
    Track* m_pTrack;
    kormi::ui::TabsComponent m_tabs;
    juce::Label m_name;
    MixerComponent::Leds m_leds;
    kormi::ui::RemoveButton m_remove { "Remove Track" };
    kormi::ui::SVGButton m_program { "Program", "Save Track As Program", PROGRAM_ICON,
                                     kormi::ui::Constants::Color::STD_OUTLINE };
    std::unique_ptr<MidiEventsComponent> m_pLane;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TrackComponent)
};

/*  What a header asks its owner (the tracks panel, the pop-up panel). The operations
    with a body have the default the owners mostly keep.
*/
class TrackComponent::IParent
{
public:
    virtual ~IParent() = default;
    /** The edited style's tracks, or null. */
    virtual std::vector<Track*> const* tracks() const = 0;
    virtual MixerComponent::Operator* mixerOperator() = 0;
    /** Spreads a control's change over the selected sources; null: the source alone. */
    virtual AudioSource::MultiSet* audioSourceMultiSet() = 0;
    /** The selected headers; null: clicks select nothing. */
    virtual juce::SelectedItemSet<TrackComponent*>* selectedItemSet() = 0;
    /** The lanes container; null: the header makes no lane. */
    virtual MidiEventsContainerComponent* midiEventsContainer() = 0;
    /** Handles the remove button; null: no remove button. */
    virtual juce::Button::Listener* removeTrackListener() = 0;
    virtual int trackPages(AudioSource* source) = 0;
    /** Called before the header or a page changes the model. */
    virtual void snapshot() = 0;
    virtual int getSelectInstrumentFlags() = 0;
    virtual bool prepareSelectInstrument(TrackComponent* header, juce::String const& name, PluginId const& id) = 0;
    virtual bool prepareRemoveInstrument(TrackComponent* header, VInstrument* instrument) = 0;
    virtual juce::Colour getParentBackgroundColour() const { return kormi::ui::Constants::Color::TRACK_BACKGROUND; }
    virtual juce::Colour getControlBackgroundColour() const { return kormi::ui::Constants::Color::TRACK_CONTROL; }
    virtual juce::Colour getTabBackgroundColour() const { return kormi::ui::Constants::Color::TRACK_TAB; }
    virtual bool isGainEnabled(AudioSource*) const { return true; }
    virtual bool isPanEnabled(AudioSource*) const { return true; }
    virtual bool hasInputMoreButton() const { return false; }
    virtual void onClickInputMoreButton(AudioSource*) {}
    /** Name label, header band and program button. */
    virtual bool showHeader() const { return true; }
    virtual bool showLeds(AudioSource*) const { return true; }
    virtual bool showProgramSave(AudioSource*) const { return true; }
    virtual bool isGainScrollWheelEnabled() { return true; }
};

/*  One page of a header's tabs. It reaches the owner, the source and the track through
    its header. Filled with the owner's page background.
*/
class TrackComponent::Page : public juce::Component
{
public:
    explicit Page(TrackComponent& header) : m_header(header) {}

    /** The header now shows another source. */
    virtual void onSourceChanged() {}
    /** Refreshes every control from the model. */
    virtual void updateUI() = 0;
    /** Takes a dropped item (the resource browsers' description); false: not taken. */
    virtual bool itemDropped(juce::var const& description)
    {
        juce::ignoreUnused(description);
        return false;
    }
    virtual void sourcePropertyChanged(AudioSource* source, void* property) = 0;
    virtual void sourceDestructed(AudioSource*) {}

    void paint(juce::Graphics& g) override;

    TrackComponent& m_header;
};

/*  The pages of one audio source in a small floating panel (the mixer's "More" and its
    send panel's bus links open it): a header without its band, its owner being the panel,
    with the pages the source's place in the audio tree calls for (melody part, physical
    input, style track, anything else), a title that renames the source, and a close
    button. The panel opens on the page whose caption the last closed panel showed.

    Edits of a style track made here are steps of the style history, as on the page; edits
    of other sources are not undoable. One panel at a time, owned by the pop-up window.
    Message thread.
*/
class TrackComponent::PopUpChild : public juce::Component,
                                   public TrackComponent::IParent,
                                   public MixerComponent::Operator
{
public:
    static constexpr int WIDTH = 242;
    static constexpr int HEIGHT = 164;
    static constexpr int CLOSE_ICON = 52;
    static constexpr int MELODY_PAGES = 0x35;
    static constexpr int PHYSICAL_PAGES = 0x32;
    static constexpr int STYLE_PAGES = 0x39;
    static constexpr int OTHER_PAGES = 0x10;

    PopUpChild(AudioSource* source, juce::Colour parent, juce::Colour control, juce::Colour tab);
    ~PopUpChild() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // TrackComponent::IParent
    std::vector<Track*> const* tracks() const override { return nullptr; }
    MixerComponent::Operator* mixerOperator() override { return this; }
    AudioSource::MultiSet* audioSourceMultiSet() override { return nullptr; }
    juce::SelectedItemSet<TrackComponent*>* selectedItemSet() override { return nullptr; }
    MidiEventsContainerComponent* midiEventsContainer() override { return nullptr; }
    juce::Button::Listener* removeTrackListener() override { return nullptr; }
    int trackPages(AudioSource* source) override;
    /** A style track's edit is a step of the style history; other sources take none. */
    void snapshot() override;
    int getSelectInstrumentFlags() override;
    bool prepareSelectInstrument(TrackComponent*, juce::String const&, PluginId const&) override { return true; }
    bool prepareRemoveInstrument(TrackComponent*, VInstrument*) override { return true; }
    juce::Colour getParentBackgroundColour() const override { return m_parentColour; }
    juce::Colour getControlBackgroundColour() const override { return m_controlColour; }
    juce::Colour getTabBackgroundColour() const override { return m_tabColour; }
    bool showHeader() const override { return false; }
    bool showLeds(AudioSource*) const override { return false; }

    // MixerComponent::Operator: a style track's strip changes go through the style history.
    void preChange(AudioSource* source, void const* field) override;

    /** The renaming step of the title (nothing once the source has gone). */
    void rename();
    /** Whether source is a track of the arranger's current style. */
    static bool isStyleTrack(AudioSource const* source);

    /** The caption of the page the last closed panel showed. */
    static inline juce::String m_selectedTabName;

    juce::Colour m_parentColour, m_controlColour, m_tabColour;
    /** Groups a style track's gain and pan gestures (re-armed by any mouse-up in the panel). */
    StyleEditorOperator m_styleOperator;
    juce::Label m_title;
    TrackComponent m_header;
    kormi::ui::SVGButton m_close { "Close", "Close", CLOSE_ICON, kormi::ui::Constants::Color::TAB_INDICATOR };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PopUpChild)
};
} // namespace vantelo::ui
