/*
 * Builds the arranger's control page and keeps its buttons, tempo knob, sections and keyboard in
 * step with the running arranger. Clicks and knob moves go out as arranger commands, and the lamps
 * change when the arranger, its pads, the melody sources or the settings report back. Reports that
 * may come on the clock thread leave a value and a bit in m_pending, which the console's tick
 * collects; other reports go through onMessageThread. The page timer polls the fade and the
 * recorders, while TempoFlash blinks waiting buttons in time with the tempo. The parts must exist
 * before the listeners are added, because the reports use them unchecked.
 */
#include "vantelo/ui/arranger/ArrangerControllerComponent.h"
#include "vantelo/ui/arranger/ArrangerMemories.h"
#include "vantelo/ui/arranger/ArrangerSections.h"

#include "kormi/ui/uiUtils.h"
#include "kormi/ui/uidef.h"
#include "vantelo/arranger/ArrangerGroups.h"
#include "vantelo/arranger/Banks.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/audio/AudioRecorder.h"
#include "vantelo/arranger/control/MidiController.h"
#include "vantelo/arranger/control/MidiControllerFunctional.h"
#include "vantelo/arranger/control/MidiControllers.h"
#include "vantelo/arranger/MidiRecorder.h"
#include "vantelo/settings/FreeKeys.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/arranger/ArrangerVirtualKeyboard.h"
#include "vantelo/ui/arranger/PadButton.h"
#include "vantelo/ui/arranger/StyleMemoryButton.h"
#include "vantelo/ui/browsers/FileTreeComponentBase.h"
#include "vantelo/ui/search/SearchResourcesComponent.h"

#include <algorithm>

#include <spdlog/spdlog.h>

namespace vantelo::ui
{
namespace
{
namespace arranger_controller
{
using F = MidiController::Functional;
using Position = ArrangerComponent::Controller::Position;

// Values for setButtonUp's toggleMode: below 0 the button cannot be toggled, 0 makes it toggleable
// and leaves it unlit, 1 also lights it at once.
constexpr int MOMENTARY = -1;
constexpr int OFF = 0;
constexpr int ON = 1;

/** Function ids by key (the controllers' map). */
constexpr int PLAY_ID = 5;
constexpr int TOGGLE_PLAY_ID = 6;
constexpr int SYNCRO_PLAY_ID = 7;
constexpr int SYNCRO_STOP_ID = 8;
constexpr int SEMI_BAR_ID = 9;
constexpr int FADE_IN_ID = 11;
constexpr int FADE_OUT_ID = 12;
constexpr int RECORD_ID = 14;
constexpr int PERCUSSION_ONLY_ID = 15;
constexpr int CHORDS_LOCKED_ID = 16;
constexpr int CHORDS_BASS_ID = 19;
constexpr int TEMPO_LOCK_ID = 23;
constexpr int TRANSPOSITION_UP_ID = 25;
constexpr int TRANSPOSITION_DOWN_ID = 26;
// The FIRST ids are bases to which a zero-based index is added, so pad index 2 gets 116 and 121.
// The bases 109, 114 and 119 lie five apart: a sixth style memory or pad would run into the next
// range.
constexpr int STYLE_PRESET_FIRST_ID = 109;
constexpr int PAD_FIRST_ID = 114;
constexpr int PAD_SYNCRO_FIRST_ID = 119;
constexpr int MELODY_MUTE_FIRST_ID = 359;
constexpr int OCTAVE_UP_ID = 398;
constexpr int OCTAVE_DOWN_ID = 399;

/** The fade record's modes (the audio engine's master fader). */
constexpr int NOT_FADING = 0;
// timerCallback compares these with the engine's fade mode; a mode other than 1 or 2 is shown as
// not fading.
constexpr int FADING_IN = 1;
constexpr int FADING_OUT = 2;

// The result may be null, so callers test it or pass it to isStopped, which accepts null.
Arranger* arranger()
{
    return Highlander<Arranger>::instance();
}

// State 1 is the stopped one and each other value counts as running. A missing arranger counts as
// stopped.
bool isStopped(Arranger const* a)
{
    return a == nullptr || a->m_state.load() == 1;
}

// An empty title is hidden rather than drawn blank. The closing resized() makes the panel lay
// itself out again with the title shown or hidden.
void titlePanel(kormi::ui::Panel& panel, juce::String const& title)
{
    panel.m_title.m_title = title;
    panel.m_title.setVisible(title.isNotEmpty());
    panel.resized();
}

/*  A report that may come on the clock thread: on the message thread shown at once, and
    an older one waiting for the console's tick is dropped; on any other thread the value
    is stored and marked for that tick (no allocation, lock or log there).
*/
template <class T, class Show>
void showOrMark(std::atomic<uint32_t>& pending, uint32_t bit, std::atomic<T>& reported, T value, Show&& show)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // The bit goes first: a value stored earlier by another thread is older than this one, and
        // the next tick would otherwise put it back on screen.
        pending.fetch_and(~bit);
        show(value);
        return;
    }
    // The value is stored before the bit is set. The tick takes the bit and then reads the value,
    // so in the reverse order it could take the bit, show the old value and leave the new one
    // unseen until another report.
    reported.store(value);
    pending.fetch_or(bit);
}

} // namespace arranger_controller
} // namespace

//==============================================================================
ArrangerComponent::Controller::Controller() : m_knob(juce::Slider::NoTextBox, KNOB_STYLE)
{
    using namespace arranger_controller;
    // The first page tick already calls timerCallback.
    m_phase = 1;

    // The virtual keyboard plays and shows the first controller's keyboard state.
    auto* controllers = Highlander<MidiControllers>::instance();
    // The component's own keyboard state stands in when there is no controllers object, so the
    // keyboard has a state to refer to in both cases.
    auto& state = controllers != nullptr ? controllers->main().keyboardState() : m_fallbackKeyboardState;
    m_pKeyboard = std::make_unique<VirtualKeyboard>(state);
    auto* manager = Highlander<Settings::Manager>::instance();

    // The panels come first because row() and panel() reach into them further down.
    for (auto& p : m_panels)
        p = std::make_unique<kormi::ui::Panel>(juce::String(), nullptr, false);
    // The range must be set before the tempo is shown below, since the slider clips a value to the
    // range it has at that moment.
    m_knob.setRange(TEMPO_MIN, TEMPO_MAX, 1.0);

    // Each position gets its object here, before setButtonUp touches it. The pad range must hold
    // PadButton objects, because onPadAssigned and onPadDeassigned cast to that type without a
    // check.
    for (int position = 0; position < BUTTONS; ++position)
        if (position >= PAD_FIRST && position < PAD_FIRST + PADS)
            m_buttons[static_cast<size_t>(position)] = std::make_unique<PadButton>(position - PAD_FIRST);
        else if (position >= STYLE_MEMORY_FIRST && position < STYLE_MEMORY_FIRST + STYLE_MEMORIES)
            m_buttons[static_cast<size_t>(position)] =
                std::make_unique<StyleMemoryButton>(position - STYLE_MEMORY_FIRST);
        else
            m_buttons[static_cast<size_t>(position)] = std::make_unique<ArrangerComponent::Button>();

    // Made before the arranger and pad listeners are added: showTransport, showTempo and the
    // syncro report use it without a null test.
    m_pTempoFlash = std::make_unique<TempoFlash>();
    m_knob.addListener(this);
    m_pSections = std::make_unique<Sections>();

    auto& bankPanel = panel(BANK_MEMORIES_PANEL);
    bankPanel.setChild(new Memories(), true);
    arranger_controller::titlePanel(bankPanel, "BANK MEMORIES");

    // The rows, as the performer reads them.
    auto& player = row(PLAYER_PANEL, "PLAYER");
    // PLAY carries two function ids, 5 and 6, and is given this component as its drawable pool;
    // the other buttons are set up without naming a pool.
    setButtonUp(PLAY, "PLAY", OFF, this).func(PLAY_ID).func(TOGGLE_PLAY_ID);
    setButtonUp(SYNCRO_START, "SYNCRO START", OFF).func(SYNCRO_PLAY_ID);
    setButtonUp(SYNCRO_STOP, "SYNCRO STOP", OFF).func(SYNCRO_STOP_ID);
    setButtonUp(SEMI_BAR, "SEMI BAR", OFF).func(SEMI_BAR_ID);
    setButtonUp(RECORD, "RECORD", OFF).func(RECORD_ID);
    setButtonUp(FADE_IN, "FADE IN", OFF).func(FADE_IN_ID);
    setButtonUp(FADE_OUT, "FADE OUT", OFF).func(FADE_OUT_ID);
    button(RECORD).m_lampColour = juce::Colour(RECORD_LAMP);
    // This order does not place the buttons. With m_pResizer set, the row's layout is done by
    // resized(juce::Component*), which gives each button its own grid cell.
    for (auto p : { PLAY, SYNCRO_START, SYNCRO_STOP, SEMI_BAR, FADE_IN, FADE_OUT, RECORD })
        player.push(button(p));
    player.m_pResizer = this;

    auto& tempo = row(TEMPO_PANEL, "TEMPO");
    // These three are momentary, as they have no state to show. The UP and DOWN buttons of the
    // transpose and octave rows can be toggled, because their lamps show the sign of the current
    // value.
    setButtonUp(TEMPO_UP, "UP", MOMENTARY);
    setButtonUp(TEMPO_DOWN, "DOWN", MOMENTARY);
    setButtonUp(TAP_RESET, "TAP RESET", MOMENTARY);
    setButtonUp(LOCK, "LOCK", OFF).func(TEMPO_LOCK_ID);
    // The lock is a stored switch (on at a first start): the button shows it from the
    // start, so that nothing later seems to switch it on by itself.
    button(LOCK).setToggleState((Settings::getInt(Settings::Id::tempo_lock) & 1) != 0, false);
    for (auto p : { LOCK, TAP_RESET, TEMPO_DOWN, TEMPO_UP })
        tempo.push(button(p));
    tempo.addItem(m_knob);
    tempo.m_pResizer = this;

    auto& transpose = row(TRANSPOSE_PANEL, "TRANSPOSE");
    setButtonUp(TRANSPOSE_DOWN, "DOWN", OFF).func(TRANSPOSITION_DOWN_ID);
    setButtonUp(TRANSPOSE_UP, "UP", OFF).func(TRANSPOSITION_UP_ID);
    transpose.push(button(TRANSPOSE_DOWN)).push(button(TRANSPOSE_UP));

    auto& octave = row(OCTAVE_PANEL, "OCTAVE");
    setButtonUp(OCTAVE_DOWN, "DOWN", OFF).func(OCTAVE_DOWN_ID);
    setButtonUp(OCTAVE_UP, "UP", OFF).func(OCTAVE_UP_ID);
    octave.push(button(OCTAVE_DOWN)).push(button(OCTAVE_UP));

    auto& chords = row(CHORDS_PANEL, "CHORDS");
    // All three start lit, but with different senses: ARRANGER and BASS are lit while their
    // function is off, MEMORY while the chords are locked.
    setButtonUp(ARRANGER, "ARRANGER", ON).func(PERCUSSION_ONLY_ID);
    setButtonUp(MEMORY, "MEMORY", ON).func(CHORDS_LOCKED_ID);
    setButtonUp(BASS, "BASS", ON).func(CHORDS_BASS_ID);
    chords.push(button(BASS)).push(button(ARRANGER)).push(button(MEMORY));

    auto& melody = row(MELODY_PANEL, "MELODY ON/OFF");
    // The list is read once and kept. A source's index in it is also its button's offset from
    // MELODY_FIRST, so the order must not change, and the raw pointers are used again in the
    // destructor, so the sources must live until then.
    m_melody = melodySources();
    // Sources beyond MELODY_BUTTONS get neither a button nor a listener here.
    for (size_t i = 0; i < m_melody.size() && i < MELODY_BUTTONS; ++i)
    {
        auto* source = m_melody[i];
        auto const position = MELODY_FIRST + static_cast<int>(i);
        // Lit means heard, so a muted source starts unlit. The source at index 2 gets function id
        // 361.
        setButtonUp(position, source->getName().toUpperCase(), source->isMuted() ? OFF : ON)
            .func(MELODY_MUTE_FIRST_ID + static_cast<int>(i));
        melody.push(button(position));
        source->addListener(this);
    }

    auto& pads = row(PADS_PANEL, "PADS");
    for (int n = 0; n < PADS; ++n)
    {
        // One pad button answers to two ids. Index 0 is captioned "1" and gets 114 and 119.
        setButtonUp(PAD_FIRST + n, juce::String(n + 1), OFF).func(PAD_FIRST_ID + n).func(PAD_SYNCRO_FIRST_ID + n);
        pads.push(button(PAD_FIRST + n));
    }
    auto& memories = row(STYLE_MEMORIES_PANEL, "STYLE MEMORIES");
    for (int n = 0; n < STYLE_MEMORIES; ++n)
    {
        setButtonUp(STYLE_MEMORY_FIRST + n, juce::String(n + 1), OFF).func(STYLE_PRESET_FIRST_ID + n);
        memories.push(button(STYLE_MEMORY_FIRST + n));
    }

    // Shown without a notification, otherwise sliderValueChanged would send the tempo straight
    // back to the arranger.
    if (auto* p = runningPreset())
        m_knob.setValue(p->m_tempo, juce::dontSendNotification);

    // Added without being made visible: resized() shows or hides the keyboard according to the
    // stored setting.
    addChildComponent(*m_pKeyboard);
    for (auto index : { PLAYER_PANEL, BANK_MEMORIES_PANEL, MELODY_PANEL, CHORDS_PANEL, TEMPO_PANEL, TRANSPOSE_PANEL,
                        OCTAVE_PANEL, PADS_PANEL, STYLE_MEMORIES_PANEL })
        addAndMakeVisible(panel(index));
    addAndMakeVisible(*m_pSections);

    // From here on reports can arrive, which is why the buttons, panels and flash list are
    // complete by now.
    if (auto* a = arranger())
        a->addListener(this);
    // Pads filled before this listener was added have sent their report already, so onPadAssigned
    // is called by hand for each pad that is not empty. m_pPads must be set first, as padPosition
    // searches it.
    if (auto* p = runningPreset(); p != nullptr && p->m_pPads != nullptr)
    {
        m_pPads = p->m_pPads.get();
        m_pPads->addListener(this);
        for (auto* pad : m_pPads->m_pads)
            if (pad != nullptr && pad->m_type.load() != ArrangerPad::EMPTY)
                onPadAssigned(pad);
    }
    if (auto* page = Highlander<ArrangerComponent>::instance())
        page->addTimerListener(this);
    // The console's ticks apply the pad statuses reported on other threads (after the pad buttons').
    if (auto* console = Highlander<ArrangerComponent::Console>::instance())
        console->counter().m_listeners.push_back(this);
    if (manager != nullptr)
        manager->addListener(this);
}

// The listeners removed here go first, while the parts their reports touch still exist. The parts
// are then destroyed by hand in an order that keeps raw pointers from outliving what they point
// to.
ArrangerComponent::Controller::~Controller()
{
    for (auto* source : m_melody)
        source->removeListener(this);
    if (auto* a = arranger_controller::arranger())
    {
        a->removeListener(this);
        // The running preset's pads live as long as the arranger.
        if (auto* p = a->preset(); p != nullptr && p->m_pPads.get() == m_pPads && m_pPads != nullptr)
            m_pPads->removeListener(this);
    }
    if (auto* console = Highlander<ArrangerComponent::Console>::instance())
    {
        auto& listeners = console->counter().m_listeners;
        listeners.erase(std::remove(listeners.begin(), listeners.end(), this), listeners.end());
    }
    if (auto* manager = Highlander<Settings::Manager>::instance())
        manager->removeListener(this);
    m_knob.removeListener(this);
    // Goes before the buttons, since its list holds raw pointers to them and its timer callback
    // follows those pointers.
    m_pTempoFlash.reset();
    // The rows inside these panels refer to the buttons, so the panels are destroyed before them.
    for (auto& p : m_panels)
        p.reset();
    for (auto it = m_buttons.rbegin(); it != m_buttons.rend(); ++it)
        it->reset();
    m_pSections.reset();
    m_pKeyboard.reset();
}

// Null tracks are skipped, so an index here counts existing tracks and is not the track number:
// with tracks A, null, B the result is A at 0 and B at 1. Without a running preset or a melody
// part the list is empty.
std::vector<AudioSource*> ArrangerComponent::Controller::melodySources() const
{
    std::vector<AudioSource*> sources;
    if (auto* p = runningPreset(); p != nullptr && p->m_pMelody != nullptr)
        for (auto* track : p->m_pMelody->m_tracks)
            if (track != nullptr)
                sources.push_back(track);
    return sources;
}

// Puts a new button container into an existing panel and returns it for the caller to fill.
ArrangerComponent::Buttons& ArrangerComponent::Controller::row(PanelIndex index, juce::String const& title)
{
    auto& p = panel(index);
    auto* buttons = new ArrangerComponent::Buttons();
    p.setChild(buttons, true);
    arranger_controller::titlePanel(p, title);
    return *buttons;
}

// Returns the button so that func() calls can be chained onto it.
ArrangerComponent::Button& ArrangerComponent::Controller::setButtonUp(int position, juce::String const& caption,
                                                                      int toggleMode, kormi::ui::IDrawablePool* pool)
{
    auto& b = button(position);
    b.setText(caption);
    b.inner()->setToggleable(toggleMode >= 0);
    // Done before the listener is added, so lighting a button during set-up cannot reach
    // buttonClicked and send a command.
    if (toggleMode >= 1)
        b.setToggleState(true, true);
    b.m_pDrawablePool = pool;
    b.addListener(this);
    return b;
}

// The component paints nothing of its own; what is seen comes from its children.
void ArrangerComponent::Controller::paint(juce::Graphics&) {}

//==============================================================================
// Layout

void ArrangerComponent::Controller::resized()
{
    using namespace arranger_controller;
    auto const keyboardVisible = Settings::getBool(Settings::Id::arranger_controller_visible);
    m_pKeyboard->setVisible(keyboardVisible);

    auto const w = getWidth();
    auto const h = getHeight();
    // The keyboard's strip is taken off the height first, so the grid is centred in the space
    // above it and not in the whole component.
    auto const usable = keyboardVisible ? h - KEYBOARD_STRIP : h;
    auto const gridWidth = std::min(w, GRID_MAX_WIDTH);
    // A component lower than the strip makes usable negative; the outer max turns that into an
    // empty grid.
    auto const gridHeight = std::max(0, std::min(usable, GRID_MAX_HEIGHT));
    // Centres the grid when there is room to spare: a component 200 px wider than GRID_MAX_WIDTH
    // leaves 100 px on each side.
    juce::Rectangle<int> const area((w - gridWidth) / 2, (usable - gridHeight) / 2, gridWidth, gridHeight);
    m_gridArea = area;

    juce::Grid grid;
    grid.rowGap = grid.columnGap = juce::Grid::Px(GAP);
    addGridFractions(grid.templateRows, { 1, 1, 1, 1, 1, 1, 1, 1 });
    // The two narrow columns let rows divide at different points. PADS covers columns 1 to 3
    // (2+2+1) and STYLE MEMORIES 4 to 6 (1+2+2), five parts each, while TRANSPOSE above ends after
    // column 2.
    addGridFractions(grid.templateColumns, { 2, 2, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2 });
    // The four numbers are row start, row end, column start and column end. They are grid lines,
    // so the end is not included: 1, 3, 1, 3 covers rows 1 and 2 and columns 1 and 2.
    grid.items.add(arrangerGridItem(panel(TRANSPOSE_PANEL), 1, 3, 1, 3));
    grid.items.add(arrangerGridItem(panel(OCTAVE_PANEL), 3, 5, 1, 3));
    grid.items.add(arrangerGridItem(panel(TEMPO_PANEL), 1, 5, 3, 7));
    grid.items.add(arrangerGridItem(panel(PADS_PANEL), 5, 7, 1, 4));
    grid.items.add(arrangerGridItem(panel(STYLE_MEMORIES_PANEL), 5, 7, 4, 7));
    grid.items.add(arrangerGridItem(panel(PLAYER_PANEL), 1, 7, 7, 9));
    grid.items.add(arrangerGridItem(panel(MELODY_PANEL), 1, 3, 9, 12));
    grid.items.add(arrangerGridItem(panel(CHORDS_PANEL), 1, 3, 12, 14));
    grid.items.add(arrangerGridItem(panel(BANK_MEMORIES_PANEL), 3, 7, 9, 14));
    grid.items.add(arrangerGridItem(*m_pSections, 7, 9, 1, 14));
    grid.performLayout(area);

    // The boundary between the melody and chord groups sits 34 px further left.
    auto& chords = panel(CHORDS_PANEL);
    // Must follow performLayout, which sets these bounds. withLeft moves the left edge and keeps
    // the right one, so the chords panel grows by the shift, and the melody panel gives up the
    // same width to keep the gap between them.
    chords.setBounds(chords.getBounds().withLeft(chords.getX() - CHORDS_SHIFT));
    auto& melody = panel(MELODY_PANEL);
    melody.setSize(std::max(0, melody.getWidth() - CHORDS_SHIFT), melody.getHeight());

    if (keyboardVisible)
    {
        // The keyboard lies outside the grid, centred and measured from the bottom edge, with its
        // width capped at KEYBOARD_MAX_WIDTH.
        auto const width = std::min(w, KEYBOARD_MAX_WIDTH);
        juce::FlexBox box(juce::FlexBox::Direction::row, juce::FlexBox::Wrap::noWrap,
                          juce::FlexBox::AlignContent::stretch, juce::FlexBox::AlignItems::stretch,
                          juce::FlexBox::JustifyContent::flexStart);
        box.items.add(juce::FlexItem(*m_pKeyboard).withFlex(1.0f, 1.0f, 0.0f).withMinWidth(KEYBOARD_MIN_WIDTH));
        box.performLayout(juce::Rectangle<int>((w - width) / 2, h - KEYBOARD_FROM_BOTTOM, width, KEYBOARD_HEIGHT));
    }
}

void ArrangerComponent::Controller::resized(juce::Component* component)
{
    using namespace arranger_controller;
    // Only the player and tempo rows are laid out here; a call for another component is ignored.
    auto* player = panel(PLAYER_PANEL).m_pChild;
    auto* tempo = panel(TEMPO_PANEL).m_pChild;
    if (component == nullptr || (component != player && component != tempo))
        return;
    auto const bounds = component->getLocalBounds();
    // Inset by GAP at the left, top and right, but reaching the bottom edge: the height loses one
    // gap, which the top offset uses up.
    juce::Rectangle<int> const area(GAP, GAP, std::max(0, bounds.getWidth() - 2 * GAP),
                                    std::max(0, bounds.getHeight() - GAP));
    juce::Grid grid;
    grid.rowGap = grid.columnGap = juce::Grid::Px(GAP);
    if (component == player)
    {
        addGridFractions(grid.templateColumns, { 1, 1, 1 });
        // The thin third row is left empty and sets the fade and record buttons apart. PLAY spans
        // the first two rows.
        addGridFractions(grid.templateRows, { 4, 4, 1, 4 });
        grid.items.add(arrangerGridItem(button(SYNCRO_START), 1, 2, 2, 3));
        grid.items.add(arrangerGridItem(button(PLAY), 1, 3, 3, 4));
        grid.items.add(arrangerGridItem(button(SEMI_BAR), 2, 3, 1, 2));
        grid.items.add(arrangerGridItem(button(SYNCRO_STOP), 2, 3, 2, 3));
        grid.items.add(arrangerGridItem(button(FADE_IN), 4, 5, 1, 2));
        grid.items.add(arrangerGridItem(button(FADE_OUT), 4, 5, 2, 3));
        grid.items.add(arrangerGridItem(button(RECORD), 4, 5, 3, 4));
    }
    else
    {
        // The thin column and the thin row stay empty between the buttons; the knob spans all
        // three rows on the left.
        addGridFractions(grid.templateColumns, { 4, 4, 1, 8, 8 });
        addGridFractions(grid.templateRows, { 30, 1, 30 });
        grid.items.add(arrangerGridItem(m_knob, 1, 4, 1, 3));
        grid.items.add(arrangerGridItem(button(TEMPO_DOWN), 1, 2, 4, 5));
        grid.items.add(arrangerGridItem(button(TEMPO_UP), 1, 2, 5, 6));
        grid.items.add(arrangerGridItem(button(LOCK), 3, 4, 4, 5));
        grid.items.add(arrangerGridItem(button(TAP_RESET), 3, 4, 5, 6));
    }
    grid.performLayout(area);
}

//==============================================================================
// Clicks

void ArrangerComponent::Controller::buttonClicked(juce::Button* clicked, juce::ModifierKeys const&)
{
    using namespace arranger_controller;
    auto* a = arranger();
    if (a == nullptr || clicked == nullptr)
        return;
    // JUCE reports the inner button, so that is what gets compared. With no match the position
    // stays -1, falls to the default case and does nothing.
    int position = -1;
    for (int p = 0; p < BUTTONS; ++p)
        if (m_buttons[static_cast<size_t>(p)]->inner() == clicked)
            position = p;
    auto* p = a->preset();
    // No case sets a lamp. The arranger is told what to do, and the display follows from its
    // reports, so changes made elsewhere look the same as clicks.
    switch (position)
    {
        case PLAY:
            if (isStopped(a))
                a->play();
            else
                a->stop();
            break;
        case SYNCRO_START: a->toggleSyncro(Arranger::SYNCRO_START); break;
        case SYNCRO_STOP: a->toggleSyncro(Arranger::SYNCRO_STOP); break;
        case SEMI_BAR: a->toggleSemiBar(); break;
        case FADE_IN: a->fadeIn(); break;
        case FADE_OUT: a->fadeOut(); break;
        case RECORD: a->toggleRecording(); break;
        case TEMPO_UP: a->setTempo(p->m_tempo + 1, false); break;
        case TEMPO_DOWN: a->setTempo(p->m_tempo - 1, false); break;
        case TAP_RESET: a->tapTempoReset(); break;
        // Only bit 0 of the stored setting is the lock, so a stored 3 sends 0 and a stored 2 sends
        // 1.
        case LOCK: a->setTempoLocked((Settings::getInt(Settings::Id::tempo_lock) & 1) == 0 ? 1 : 0, false); break;
        case TRANSPOSE_UP: a->setTransposition(p->m_transposition + 1); break;
        case TRANSPOSE_DOWN: a->setTransposition(p->m_transposition - 1); break;
        case OCTAVE_UP: a->setOctave(p->m_octave + 1); break;
        case OCTAVE_DOWN: a->setOctave(p->m_octave - 1); break;
        case ARRANGER: a->togglePercussionOnly(); break;
        case MEMORY: a->toggleChordsLocked(); break;
        case BASS: a->toggleManualBass(); break;
        default:
            if (position >= MELODY_FIRST && position < MELODY_FIRST + static_cast<int>(m_melody.size()))
            {
                auto* source = m_melody[static_cast<size_t>(position - MELODY_FIRST)];
                // The button's lamp follows through sourcePropertyChanged.
                source->setMute(!source->isMuted());
            }
            // Pads and style memories take their own clicks.
            break;
    }
}

void ArrangerComponent::Controller::sliderValueChanged(juce::Slider* slider)
{
    if (slider != &m_knob)
        return;
    // Reached when the user moves the knob. showTempo sets it without a notification, so a
    // reported tempo does not loop back through here.
    if (auto* a = arranger_controller::arranger())
        a->setTempo(static_cast<int>(m_knob.getValue()), false);
}

//==============================================================================
// Pads

int ArrangerComponent::Controller::padPosition(ArrangerPad const* pad) const
{
    // Compares addresses and does not follow the pointer. The result is the zero-based pad index.
    if (m_pPads != nullptr)
        for (int n = 0; n < PADS; ++n)
            if (m_pPads->m_pads[static_cast<size_t>(n)] == pad)
                return n;
    // Because of this log, code that may run on the clock thread must not call this method;
    // onPadStatusChanged does its own search there.
    spdlog::warn("Pad report for a pad not in the running pads");
    return -1;
}

// The pad's file and type are read when the callback runs, so the button shows the pad as it is
// then.
void ArrangerComponent::Controller::onPadAssigned(ArrangerPad* pad)
{
    onMessageThread([this, pad] {
        auto const n = padPosition(pad);
        if (n < 0)
            return;
        auto& b = static_cast<PadButton&>(button(PAD_FIRST + n));
        b.setText(pad->m_file.getFileNameWithoutExtension());
        // A type other than AUDIO takes the colour of the Pad browser. Without a browser the plain
        // tab background is used.
        auto const kind = pad->m_type.load() == ArrangerPad::AUDIO ? Resource::Audio : Resource::Pad;
        auto* browser = SearchResourcesComponent::browserFor(kind);
        b.m_fillColour = browser != nullptr ? browser->fileFilter().m_colour
                                            : juce::Colour(kormi::ui::Constants::Color::BACKGROUND_TAB);
        b.m_gradientFactor = 0.5f;
        b.setToggleState(false, true);
        b.repaint();
    });
}

// Puts back the look of an empty slot, with the number as caption: index 2 shows "3" again.
void ArrangerComponent::Controller::onPadDeassigned(ArrangerPad* pad)
{
    onMessageThread([this, pad] {
        auto const n = padPosition(pad);
        if (n < 0)
            return;
        auto& b = static_cast<PadButton&>(button(PAD_FIRST + n));
        b.setText(juce::String(n + 1));
        b.m_fillColour = kormi::ui::Constants::Color::BACKGROUND_TAB;
        b.setToggleState(false, false);
        b.repaint();
    });
}

void ArrangerComponent::Controller::onPadStatusChanged(ArrangerPad* pad)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        if (auto const n = padPosition(pad); n >= 0)
            showPadStatus(n);
        return;
    }
    // Possibly the clock thread: no allocation, lock or log; the message thread does the rest.
    auto bit = PENDING_UNKNOWN_PAD;
    // Pad index n owns bit n, so index 3 marks 8. The other PENDING bits must therefore lie above
    // the lowest PADS bits.
    if (m_pPads != nullptr)
        for (int n = 0; n < PADS; ++n)
            if (m_pPads->m_pads[static_cast<size_t>(n)] == pad)
                bit = 1u << n;
    // Adds to the bits already waiting. Several reports for one pad before a tick merge into one,
    // and nothing is lost, because showPadStatus reads the pad's current status.
    m_pending.fetch_or(bit);
}

void ArrangerComponent::Controller::consoleCounterTimerCallback()
{
    // A plain load keeps idle ticks cheap; the exchange below is needed only when something waits.
    if (m_pending.load() == 0)
        return;
    // Takes and clears all bits in one step, so a report that comes in during this method is kept
    // for the next tick.
    auto const pending = m_pending.exchange(0);
    if ((pending & PENDING_UNKNOWN_PAD) != 0)
        padPosition(nullptr); // says so
    for (int n = 0; n < PADS; ++n)
        if ((pending & (1u << n)) != 0)
            showPadStatus(n);
    if ((pending & PENDING_TRANSPORT) != 0)
        showTransport(m_playingReported.load());
    if ((pending & PENDING_TEMPO) != 0)
        showTempo(m_tempoReported.load());
}

// A waiting pad flashes; otherwise its lamp says whether it is sounding. Runs on the message
// thread, from the report itself or from the console's tick.
void ArrangerComponent::Controller::showPadStatus(int n)
{
    auto* pad = m_pPads != nullptr ? m_pPads->pad(n) : nullptr;
    if (pad == nullptr)
        return;
    auto& b = button(PAD_FIRST + n);
    auto& flash = tempoFlash();
    if (pad->hasFlag(ArrangerPad::PAD_WAITING))
    {
        // push() does not look for duplicates, so the test has to be made here.
        if (!flash.contains(&b))
            flash.push(&b);
        return;
    }
    if (flash.contains(&b))
    {
        // The button leaves the list before resetTimer(), which then stops the timer if no button
        // is left to flash.
        flash.erase(&b);
        b.setToggleState(!arranger_controller::isStopped(arranger_controller::arranger()), true);
        flash.resetTimer();
    }
    b.setToggleState(pad->isSounding(), true);
}

//==============================================================================
// The page timer

void ArrangerComponent::Controller::blink(int position)
{
    // Flips the lamp once per call, so the rhythm is that of the page timer and not of the tempo.
    button(position).setToggleStateIfNeeded(!button(position).getToggleState());
}

void ArrangerComponent::Controller::timerCallback()
{
    using namespace arranger_controller;
    auto fade = NOT_FADING;
    // The fade is polled, not reported. The lamp blinks for as long as the engine's mode says so,
    // and both lamps are off without an engine.
    if (auto* engine = Highlander<AudioEngine>::instance())
        fade = engine->getFade().m_mode;
    switch (fade)
    {
        case FADING_IN:
            blink(Position::FADE_IN);
            button(Position::FADE_OUT).setToggleState(false, true);
            break;
        case FADING_OUT:
            button(Position::FADE_IN).setToggleStateIfNeeded(false);
            blink(Position::FADE_OUT);
            break;
        default:
            button(Position::FADE_IN).setToggleStateIfNeeded(false);
            button(Position::FADE_OUT).setToggleStateIfNeeded(false);
            break;
    }

    auto* audio = Highlander<AudioRecorder>::instance();
    auto* midi = Highlander<MidiRecorder>::instance();
    // The order decides: a running audio recording wins, then a missing or unarmed MIDI recorder
    // turns the lamp off. An armed one lights it while recording and blinks it while an output
    // file is set; armed without a file, the lamp stays as it is.
    if (audio != nullptr && audio->isRecording())
        button(RECORD).setToggleStateIfNeeded(true);
    else if (midi == nullptr || !midi->isArmed())
        button(RECORD).setToggleStateIfNeeded(false);
    else if (midi->isRecording())
        button(RECORD).setToggleStateIfNeeded(true);
    else if (midi->getOutputFile() != juce::File())
        blink(RECORD);
}

//==============================================================================
// Reports

void ArrangerComponent::Controller::onMessageThread(std::function<void()> fn)
{
    // The function may run after the reporting call has returned, so callers capture copies of the
    // arguments and not references to them.
    kormi::ui::safeCallbackOnMessageThread(this, std::move(fn));
}

void ArrangerComponent::Controller::showTransport(bool playing)
{
    // The caption names what the next click does, not the current state.
    button(PLAY).setText(playing ? "STOP" : "PLAY");
    m_pTempoFlash->resetTimer();
    // While PLAY is in the flash list its lamp belongs to TempoFlash, and resetTimer() has just
    // set it as needed.
    if (!m_pTempoFlash->contains(&button(PLAY)))
        button(PLAY).setToggleState(playing, true);
}

// onPlay and onStop share one bit and one value, so a start and a stop between two ticks show only
// the later of the two.
void ArrangerComponent::Controller::onPlay()
{
    arranger_controller::showOrMark(m_pending, PENDING_TRANSPORT, m_playingReported, true,
                                    [this](bool playing) { showTransport(playing); });
}

void ArrangerComponent::Controller::onStop()
{
    arranger_controller::showOrMark(m_pending, PENDING_TRANSPORT, m_playingReported, false,
                                    [this](bool playing) { showTransport(playing); });
}

void ArrangerComponent::Controller::onSyncroChanged(unsigned int const& syncro)
{
    // The flags are copied because the reference may no longer be valid when the function runs.
    auto const f = syncro;
    onMessageThread([this, f] {
        button(SYNCRO_START).setToggleState((f & Arranger::SYNCRO_START) != 0, true);
        button(SYNCRO_STOP).setToggleState((f & Arranger::SYNCRO_STOP) != 0, true);
        auto* play = &button(PLAY);
        // PLAY flashes while a synchronised start is armed. Once it is disarmed, PLAY leaves the
        // list and its lamp goes back to the true transport state.
        if ((f & Arranger::SYNCRO_START) != 0)
        {
            if (!m_pTempoFlash->contains(play))
                m_pTempoFlash->push(play);
        }
        else if (m_pTempoFlash->contains(play))
        {
            m_pTempoFlash->erase(play);
            play->setToggleState(!arranger_controller::isStopped(arranger_controller::arranger()), true);
            m_pTempoFlash->resetTimer();
        }
    });
}

void ArrangerComponent::Controller::setLater(int position, bool state)
{
    onMessageThread([this, position, state] { button(position).setToggleState(state, true); });
}

// Lights at most one of the pair: 2 lights up, -1 lights down, and 0 leaves both dark.
void ArrangerComponent::Controller::showSign(int up, int down, int value)
{
    onMessageThread([this, up, down, value] {
        button(up).setToggleState(value > 0, true);
        button(down).setToggleState(value < 0, true);
    });
}

void ArrangerComponent::Controller::onSemiBarChanged(bool const& on)
{
    setLater(SEMI_BAR, on);
}

void ArrangerComponent::Controller::onTempoChanged(int const& bpm)
{
    // A tempo event or a song's tempo comes on the clock thread.
    arranger_controller::showOrMark(m_pending, PENDING_TEMPO, m_tempoReported, bpm, [this](int t) { showTempo(t); });
}

// Besides moving the knob this restarts the flash, whose period depends on the tempo. The period
// comes from the running preset's tempo, not from the argument.
void ArrangerComponent::Controller::showTempo(int bpm)
{
    // Shown within the knob's range; the arranger keeps its own tempo.
    m_knob.setValue(bpm, juce::dontSendNotification);
    m_pTempoFlash->resetTimer();
}

void ArrangerComponent::Controller::onTempoLocked(int const& value)
{
    // Bit 0 alone is the lock, as in the stored setting.
    setLater(LOCK, (value & 1) != 0);
}

void ArrangerComponent::Controller::onTranspositionChanged(int const& semitones)
{
    showSign(TRANSPOSE_UP, TRANSPOSE_DOWN, semitones);
    repaintSplitter();
}

void ArrangerComponent::Controller::onOctaveChanged(int const& octave)
{
    showSign(OCTAVE_UP, OCTAVE_DOWN, octave);
}

// ARRANGER and BASS are lit while percussion-only and manual bass are off.
void ArrangerComponent::Controller::onPercussionOnlyChanged(bool const& on)
{
    setLater(ARRANGER, !on);
    repaintSplitter();
}

void ArrangerComponent::Controller::onManualBassChanged(bool const& on)
{
    setLater(BASS, !on);
    repaintSplitter();
}

void ArrangerComponent::Controller::onChordsLockedChanged(bool const& on)
{
    setLater(MEMORY, on);
}

void ArrangerComponent::Controller::onSplitNoteNumberChanged(int const&)
{
    repaintSplitter();
}

void ArrangerComponent::Controller::repaintSplitter()
{
    kormi::ui::safeRepaint(&m_pKeyboard->splitter());
}

// The reference is good until the destructor releases the virtual keyboard.
juce::MidiKeyboardComponent& ArrangerComponent::Controller::keyboard() noexcept
{
    return m_pKeyboard->keyboard();
}

void ArrangerComponent::Controller::onPresetChanged(IArranger::Preset const* preset)
{
    // The preset is read when the function runs, so it must still exist then.
    onMessageThread([this, preset] {
        if (preset == nullptr)
            return;
        auto const number = static_cast<int>(preset->m_stylePresetNumber);
        // The numbers count from 1 and the buttons from 0: number 3 lights the button at
        // STYLE_MEMORY_FIRST + 2. Number 0 matches none, so all go dark.
        for (int k = 1; k <= STYLE_MEMORIES; ++k)
            button(STYLE_MEMORY_FIRST + k - 1).setToggleState(number == k, true);
        if (number != 0)
            if (auto* banks = Highlander<Banks>::instance())
                banks->indirectSetMemory(Resource::Preset, juce::File());
    });
}

void ArrangerComponent::Controller::sourcePropertyChanged(AudioSource* source, void* property)
{
    // Sources that are not in the melody list are ignored.
    auto const it = std::find(m_melody.begin(), m_melody.end(), source);
    if (it == m_melody.end())
        return;
    auto const position = MELODY_FIRST + static_cast<int>(it - m_melody.begin());
    // A property is recognised by its address within the source, so the comparison must use this
    // same source's addressOf.
    if (property == source->addressOf(AudioSource::Property::mute))
        setLater(position, !source->isMuted());
    else if (property == source->addressOf(AudioSource::Property::name))
    {
        // The caption is fetched now and captured by value, so the later function does not touch
        // the source.
        auto const caption = source->getName().toUpperCase();
        onMessageThread([this, position, caption] { button(position).setText(caption); });
    }
}

void ArrangerComponent::Controller::onPropertyChanged(unsigned int id, juce::var const&)
{
    // A full layout is needed, since showing or hiding the keyboard also changes the height left
    // for the grid.
    if (id == Settings::Id::arranger_controller_visible)
        resized();
}

//==============================================================================
void ArrangerComponent::Controller::TempoFlash::push(ArrangerComponent::Button* button)
{
    // Callers test contains() first; a button added twice would be listed twice.
    m_buttons.push_back(button);
    button->setToggleState(true, true);
    resetTimer();
}

bool ArrangerComponent::Controller::TempoFlash::contains(ArrangerComponent::Button const* button) const
{
    return std::find(m_buttons.begin(), m_buttons.end(), button) != m_buttons.end();
}

void ArrangerComponent::Controller::TempoFlash::erase(ArrangerComponent::Button const* button)
{
    // Leaves the timer and the lamp alone, so callers set the lamp and call resetTimer()
    // afterwards.
    m_buttons.erase(std::remove(m_buttons.begin(), m_buttons.end(), button), m_buttons.end());
}

// Half a beat in milliseconds, so a button is lit for one half and dark for the other: 120 bpm
// gives 60000 / 240 = 250, and 130 gives 230 after truncation. A tempo of zero or less returns 1
// before the division.
int ArrangerComponent::Controller::TempoFlash::periodFor(int bpm)
{
    if (bpm <= 0)
        return 1;
    return std::max(1, 60000 / (2 * bpm));
}

// Called after each change of list, tempo or transport to choose between three cases: nothing to
// flash, steady light while the arranger runs, and blinking while it is stopped.
void ArrangerComponent::Controller::TempoFlash::resetTimer()
{
    m_flashes = 0;
    if (m_buttons.empty())
    {
        stopTimer();
        // Back to the lit phase, which matches the lamp push() sets, so the first tick of the next
        // flash turns it dark.
        m_phase = true;
        return;
    }
    auto* a = arranger_controller::arranger();
    if (a != nullptr && !arranger_controller::isStopped(a))
    {
        stopTimer();
        for (auto* b : m_buttons)
            b->setToggleState(true, true);
        return;
    }
    auto* p = runningPreset();
    // Starting a timer that already runs restarts its interval, so a new tempo takes effect at
    // once.
    startTimer(periodFor(p != nullptr ? p->m_tempo : 0));
}

void ArrangerComponent::Controller::TempoFlash::timerCallback()
{
    // One phase serves the whole list, so buttons added at different times still blink together.
    m_phase = !m_phase;
    ++m_flashes;
    for (auto* b : m_buttons)
        b->setToggleState(m_phase, true);
}
} // namespace vantelo::ui
