#pragma once

#include "kormi/ui/DualColorButton.h"
#include "kormi/ui/Knob.h"
#include "kormi/ui/SVGButton.h"
#include "kormi/ui/ScrollableComponent.h"
#include "kormi/ui/TooltipSlider.h"
#include "kormi/ui/uiAudio.h"
#include "vantelo/audio/AudioSource.h"
#include "vantelo/ui/arranger/ArrangerMixer.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace vantelo::ui
{
/*  The mixer view: audio sources as vertical strips (name, solo, mute, "More", pan,
    gain fader, level meter), gathered in one group per master source (the master's
    accepted children) beside one shared "Masters" group of the masters' own strips.

    The view owns its groups, each group its strips, each strip its controls; the
    groups are children of the scrolled Container for display only. It owns no source:
    every control watches its source through AudioSource::Listener and forgets it when
    the source reports its end. Around every change a strip control makes, the owner's
    Operator hears preChange and postChange.

    Threads: everything runs on the message thread; source notifications may come from
    any thread and only post their refresh (safeCallbackOnMessageThread bound to the
    widget, dropped when the widget is gone).
*/
class MixerComponent : public ArrangerMixer
{
public:
    using Operator = ArrangerMixer::Operator;

    class AltController;
    class Child;
    class Container;
    class Gain;
    class Group;
    class Header;
    class Leds;
    class More;
    class MuteButton;
    class Pan;
    class SoloButton;
    class Source;

    /** The chooser a strip of a group carries: Instrument, Physical, or null for none. */
    static std::unique_ptr<AltController> makeChooser(Chooser kind, AudioSource* source);

    /*  Closes the live pop-up and opens the track pop-up of source at the mouse: the panel
        of all its pages (TrackComponent::PopUpChild) in a background, a control and a tab
        colour. False (nothing done) without a source.
    */
    static bool openTrackPopUp(AudioSource* source, juce::Colour background, juce::Colour control, juce::Colour tab);

    static constexpr int HEADER_HEIGHT = 26;
    static constexpr int MIN_STRIP_WIDTH = 62;
    static constexpr int MAX_STRIP_WIDTH = 90;
    static constexpr juce::uint32 STRIP_FILL = 0xFF2D425E;

    MixerComponent();
    ~MixerComponent() override;

    // ArrangerMixer
    /** The new group (a MixerComponent::Group), or null when no child passed. */
    ArrangerMixer::Group* addMasterSource(AudioSource* master, Operator* op, Filter filter) override;
    void clear() override;
    void setSelected(AudioSource* source) override;
    AudioSource* selected() const override;
    ArrangerMixer::Group& masters() override;
    void setLastMasterGainColours(juce::Colour first, juce::Colour second) override;
    int stripCount() const override { return m_strips; }
    /** The view lays its strips out itself (at most 90 pixels each, centred): nothing to do. */
    void setStripArea(juce::Rectangle<int> const&) override {}

    void resized() override;

    std::vector<std::unique_ptr<Group>> const& groups() const noexcept { return m_groups; }
    Group* mastersGroup() const noexcept { return m_pMasters.get(); }
    kormi::ui::ScrollableComponent* scrollView() const noexcept { return m_pScroll.get(); }
    /** The strip showing source in any group, Masters last; null when none does. */
    Source* stripOf(AudioSource const* source) const;

private:
    std::vector<std::unique_ptr<Group>> m_groups;
    std::unique_ptr<Group> m_pMasters;
    std::unique_ptr<kormi::ui::ScrollableComponent> m_pScroll;
    int m_strips = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MixerComponent)
};

/*  The base of every strip control: the watched source (null once it has gone), the
    owner's operator (may be null) and the multi-set through which a change is applied
    (the control itself unless an owner points it at a set of sources).

    A change by the performer runs: operator's preChange(source, property), the
    multi-set's process(source, apply), operator's postChange(source, property).
*/
class MixerComponent::Child : public AudioSource::Listener, public AudioSource::MultiSet
{
public:
    Child(AudioSource* source, Operator* op);
    ~Child() override;

    void sourceDestructed(AudioSource* source) override;
    /** Refreshes the control from its source without writing back to it. */
    virtual void update() = 0;
    virtual juce::Component* getComponent() = 0;
    void process(AudioSource* source, std::function<void(AudioSource*)> fn) override;

    /** Leaves the old source's listeners and joins the new one's (message thread). */
    void setSource(AudioSource* source);
    /** The three steps of a change of property through the multi-set. */
    void change(AudioSource::Property property, std::function<void(AudioSource*)> const& apply);

    AudioSource* m_pSource = nullptr;
    Operator* m_pOperator = nullptr;
    AudioSource::MultiSet* m_pMultiSet = nullptr;
};

/** The name label; its tooltip keeps the name the strip was built with. */
class MixerComponent::Header : public Child, public juce::Label
{
public:
    Header(AudioSource* source, Operator* op);
    void sourcePropertyChanged(AudioSource* source, void* property) override;
    void update() override;
    juce::Component* getComponent() override { return this; }
};

/** The "More" button (icon 46), which opens the source's track pop-up. */
class MixerComponent::More : public Child, public kormi::ui::SVGButton
{
public:
    static constexpr int ICON = 46;
    More(AudioSource* source, Operator* op);
    void sourcePropertyChanged(AudioSource*, void*) override {}
    void update() override { repaint(); }
    juce::Component* getComponent() override { return this; }
};

/*  Mute: a click toggles each source of the multi-set's own flag (mixed flags stay
    mixed). The toggle state follows the source, never the click.
*/
class MixerComponent::MuteButton : public Child, public kormi::ui::DualColorButton
{
public:
    MuteButton(AudioSource* source, Operator* op);
    void sourcePropertyChanged(AudioSource* source, void* property) override;
    void update() override;
    juce::Component* getComponent() override { return this; }
    void paintContent(juce::Graphics& g, juce::Rectangle<int> const& area, bool highlighted, bool down) override;
    using juce::Button::clicked;
    void clicked(juce::ModifierKeys const& modifiers) override;
};

/*  Solo: a click toggles the control's own source alone (never through the multi-set),
    exclusively unless Command (Ctrl here) is held.
*/
class MixerComponent::SoloButton : public Child, public kormi::ui::DualColorButton
{
public:
    SoloButton(AudioSource* source, Operator* op);
    void sourcePropertyChanged(AudioSource* source, void* property) override;
    void update() override;
    juce::Component* getComponent() override { return this; }
    void paintContent(juce::Graphics& g, juce::Rectangle<int> const& area, bool highlighted, bool down) override;
    using juce::Button::clicked;
    void clicked(juce::ModifierKeys const& modifiers) override;
};

/*  The pan knob, -100 to 100 in whole steps (the source's pan times 100). A double
    click centres it; the wheel scrolls the mixer instead of turning it.
*/
class MixerComponent::Pan : public Child, public kormi::ui::Knob
{
public:
    Pan(AudioSource* source, Operator* op);
    void sourcePropertyChanged(AudioSource* source, void* property) override;
    void update() override;
    juce::Component* getComponent() override { return this; }
    void paint(juce::Graphics& g) override;
    void sliderValueChanged(juce::Slider* slider) override;
    void mouseWheelMove(juce::MouseEvent const& e, juce::MouseWheelDetails const& wheel) override;
    void mouseDoubleClick(juce::MouseEvent const& e) override;
};

/*  The gain fader over the source's linear gain (0 to +12 dB), on the fader law: four
    segments linear in dB (+12..0, 0..-18, -18..-42, -42..-144.5) over the travel.
    Velocity dragging at the speed of the settings (fine ones while Ctrl is held); a
    double click or an Alt click returns to 0 dB.
*/
class MixerComponent::Gain : public kormi::ui::TooltipSlider, public Child
{
public:
    /** Draws the scale, groove and thumb of a vertical or horizontal fader. */
    class LookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        static constexpr int THUMB_RADIUS = 19;
        void drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                              float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                              juce::Slider& slider) override;
        int getSliderThumbRadius(juce::Slider&) override { return THUMB_RADIUS; }
    };

    /** One mark of the scale: its level in dB and its label (may be empty). */
    struct Mark
    {
        float db;
        char const* label;
    };
    /** The marks of a vertical fader of that height (top to bottom). */
    static std::vector<Mark> const& marksFor(int length);

    static constexpr float SCALE_UNITS = 180.8125f;
    static constexpr float FLOOR_DB = -144.5f;
    static constexpr double MAX_GAIN = 3.98107170553497; // 10^0.6, +12 dB
    static constexpr double INTERVAL = 0.0001;

    Gain(AudioSource* source, Operator* op, juce::Slider::SliderStyle style,
         juce::Slider::TextEntryBoxPosition textBox);
    ~Gain() override;

    double getValueFromText(juce::String const& text) override;
    juce::String getTextFromValue(double value) override;
    double proportionOfLengthToValue(double proportion) override;
    double valueToProportionOfLength(double value) override;
    void sliderValueChanged(juce::Slider* slider) override;
    void mouseDown(juce::MouseEvent const& e) override;
    void mouseDrag(juce::MouseEvent const& e) override;

    void update() override;
    juce::Component* getComponent() override { return this; }
    void sourcePropertyChanged(AudioSource* source, void* property) override;

    /** Gives the fader's thumb and track colour; only the first colour is drawn. */
    void setColours(juce::Colour thumb, juce::Colour track);

    /** The law's position below the top, 0 (+12 dB) to SCALE_UNITS (silence), of a level in dB. */
    static float unitsOfDb(float db);
    /** The law's position of a linear gain. */
    static float unitsOfGain(float gain);

private:
    /** The drag speed of the settings, fine while Ctrl is held (before each drag event). */
    void setSpeed(juce::ModifierKeys const& modifiers);

    LookAndFeel m_lookAndFeel;
};

/** The level meter (or note activity) of the strip's source. */
class MixerComponent::Leds : public Child, public kormi::ui::Leds
{
public:
    Leds(AudioSource* source, Operator* op);
    void sourcePropertyChanged(AudioSource*, void*) override {}
    void update() override { repaint(); }
    juce::Component* getComponent() override { return this; }
    bool bypassPainting() override;
    kormi::audio::LevelMeter* levelMeter() override;
    kormi::midi::EventsState::Host<kormi::midi::EventsState::EventBaseDefault>* eventsStateHost() override;
};

/*  A chooser a strip may carry over its knob band: what the strip's source plays (its
    instrument or its input channels) as clickable text, and a menu button under it.
    The strip asks it for its menu on a pop-up click. It calls no operator: its changes
    go through the instrument selector and the source's setters.
*/
class MixerComponent::AltController : public juce::Component, public MixerComponent::Child
{
public:
    class ClickableText;
    class MenuButton;
    class Instrument;
    class Physical;

    explicit AltController(AudioSource* source);
    ~AltController() override;

    /** The text shown; colour comes in as the text colour and may be changed. */
    virtual juce::String getText(juce::Colour& colour) = 0;
    virtual void textClicked(juce::ModifierKeys const& mods) = 0;
    virtual void menuClicked() = 0;
    virtual void showMenu() = 0;

    void update() override;
    juce::Component* getComponent() override { return this; }
    void resized() override;

    /** Acts as a click on the "More" button of the strip holding the chooser (none: nothing). */
    void clickStripMore();

    std::unique_ptr<ClickableText> m_pText;
    std::unique_ptr<MenuButton> m_pMenu;
};

/** The chooser's text as a button; a click goes to the chooser's textClicked. */
class MixerComponent::AltController::ClickableText : public juce::Button
{
public:
    explicit ClickableText(AltController& chooser);
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
    using juce::Button::clicked;
    void clicked(juce::ModifierKeys const& mods) override;

    /** 14, 13, 12 or 11 points, the largest at which "Instrument" fits width; else 10. */
    static float fontHeightFor(int width);

    AltController& m_chooser;
};

/** The menu button (icon 46): left click → menuClicked, right click → showMenu. */
class MixerComponent::AltController::MenuButton : public kormi::ui::SVGButton
{
public:
    explicit MenuButton(AltController& chooser);
    using juce::Button::clicked;
    void clicked(juce::ModifierKeys const& mods) override;

    AltController& m_chooser;
};

/*  The instrument (or program) the source plays; its menu is the instrument selector's.
    A missing plug-in shows in red. The strip's meter shows note activity for an external
    MIDI device, levels otherwise.
*/
class MixerComponent::AltController::Instrument : public AltController
{
public:
    static constexpr juce::uint32 SAMPLER_ID = 0xF2A2DC24;
    static constexpr uint32_t MENU_FLAGS = 1007;

    explicit Instrument(AudioSource* source);

    juce::String getText(juce::Colour& colour) override;
    void textClicked(juce::ModifierKeys const& mods) override;
    void menuClicked() override { clickStripMore(); }
    void showMenu() override;
    void sourcePropertyChanged(AudioSource* source, void* property) override;
    /** On joining a strip: its meter mode follows the instrument. */
    void parentHierarchyChanged() override { follow(); }

    /** The meter mode of the strip's source: note activity (2) for a MIDI device, else levels (0). */
    int meterMode() const;
    /** Sets the strip's meter mode and repaints (message thread). */
    void follow();
};

/*  The audio-device input channels that feed the source (the device of the view services);
    its menu is the track's physical-input page's (ids: -1 clear, channel + 1 mono, 2048 +
    first channel a stereo pair), shown through the view services.
*/
class MixerComponent::AltController::Physical : public AltController
{
public:
    static constexpr int STEREO = 2048;

    explicit Physical(AudioSource* source);

    juce::String getText(juce::Colour& colour) override;
    void textClicked(juce::ModifierKeys const&) override { showMenu(); }
    void menuClicked() override { clickStripMore(); }
    void showMenu() override;
    void sourcePropertyChanged(AudioSource* source, void* property) override;

    /** Applies a menu result to source: 0 nothing, -1 none, mono, stereo pair. */
    static void apply(AudioSource* source, int result);
    /** A channel's label: the device's name of an active input channel, else c + 1. */
    static juce::String label(juce::AudioIODevice const& device, int channel);
};

/*  One strip. Its fill colour starts as 0xFF2D425E; edge bits: 1 the leftmost strip of
    the view, 2 the rightmost.
*/
class MixerComponent::Source : public juce::Component, public juce::Button::Listener, public juce::DragAndDropTarget
{
public:
    Source(AudioSource* source, Operator* op);
    ~Source() override;

    void buttonClicked(juce::Button* button) override;
    void buttonStateChanged(juce::Button*) override {}
    void mouseDown(juce::MouseEvent const& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    /** A program, instrument item or SoundFont preset onto a melody part or a running style's track. */
    bool isInterestedInDragSource(SourceDetails const& details) override;
    /** Loads the program, sets the instrument or the SoundFont preset, then keeps the style's program changes off. */
    void itemDropped(SourceDetails const& details) override;

    static constexpr unsigned PROGRAM_CHANGE_EVENTS = 131;
    /*  When source is a style's track and the filter in force for it (its variation
        parent's, else its own, else the style's) passes kind: gives the track its own
        filter without kind (a copy of the style's when it had none), swapped in under
        the block lock. False when nothing changed.
    */
    static bool clearStyleEvent(AudioSource* source, unsigned kind);
    /*  Loads a program file into source: its JSON object, told its own path
        ("fullPathName"), through fromProgram. False when the file holds no object or
        the program is refused.
    */
    static bool loadProgram(AudioSource& source, juce::File const& file);
    /*  Gives source the SoundFont preset (made from its present instrument). False when
        there are no plug-ins or it could not be made: the part keeps its instrument.
    */
    static bool setSoundfont(AudioSource& source, juce::File const& file, int bank, int preset);

    /** Gives the strip a chooser (the previous one goes), shown or hidden. */
    void setAltController(std::unique_ptr<AltController> chooser, bool shown);
    AltController* altController() const noexcept { return m_pAltController.get(); }
    AudioSource* source() const noexcept { return m_header.m_pSource; }

    /** The knob band's height for a strip of height h: 0 under 154, else (h - 26) / 5 in 64..100. */
    static int knobBand(int h);

    Header m_header;
    MuteButton m_mute;
    SoloButton m_solo;
    More m_more;
    Pan m_pan;
    Gain m_gain;
    Leds m_leds;
    std::unique_ptr<AltController> m_pAltController;
    bool m_selected = false;
    juce::Colour m_fill { STRIP_FILL };
    juce::uint8 m_edges = 0;
};

/*  The strips of one master (or the Masters group), side by side in equal shares.
    Selectable groups let the performer select one strip. Edge bits as the strip's.
*/
class MixerComponent::Group : public juce::Component, public ArrangerMixer::Group
{
public:
    explicit Group(juce::String const& title);
    ~Group() override;

    Source* addSource(AudioSource* source, Operator* op);

    // ArrangerMixer::Group
    void setFillColour(juce::Colour colour) override;
    void setChoosers(Chooser kind, bool shown) override;
    void setSelectable(bool selectable) override { m_selectable = selectable ? 1 : 0; }

    void paint(juce::Graphics& g) override;
    void resized() override;

    /** Selects the strip of source (none for null) and repaints. */
    void select(AudioSource const* source);

    std::vector<std::unique_ptr<Source>> m_strips;
    juce::Label m_title;
    juce::uint8 m_selectable = 0;
    juce::uint8 m_edges = 0;
};

/** The scrolled content: the groups side by side in a black panel at most 480 pixels high. */
class MixerComponent::Container : public kormi::ui::ScrollableComponent::Child
{
public:
    explicit Container(MixerComponent& view) : m_view(view) {}
    int getFixedWidth() const override;
    int getFixedHeight() const override { return 0; }
    void paint(juce::Graphics& g) override;
    void resized() override;

    static constexpr int MARGIN = 4;
    static constexpr int MAX_HEIGHT = 480;
    static constexpr int MAX_WIDTH_PER_STRIP = 512000;

private:
    /** The panel's area for strips columns: x, y, width, height. */
    juce::Rectangle<int> area(int strips) const;

    MixerComponent& m_view;
};
} // namespace vantelo::ui
