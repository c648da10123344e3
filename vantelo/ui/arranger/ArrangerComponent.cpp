/*
 * Runs the Arranger page: it builds the upper and lower halves with their three mixers, joins them
 * in a split and keeps them in step with the arranger, the settings and the main tabs. One timer
 * drives the listeners' ticks, fast while something is going on and slower otherwise.
 * onTabChanging() may refuse a change of tab and saves a few values of the preset; onTabSelected()
 * then calls leave() or enter(), which take mixers, browsers and timer out of use and back again.
 * A new style reaches the mixers through onStyleChanged().
 */
#include "vantelo/ui/arranger/ArrangerComponent.h"
#include "vantelo/ui/main/ViewServices.h"
#include "vantelo/ui/arranger/ArrangerSections.h"

#include "kormi/ui/MsgBox.h"
#include "kormi/ui/uiAudio.h"
#include "kormi/ui/uiUtils.h"
#include "vantelo/arranger/ArrangerGroups.h"
#include "vantelo/arranger/ArrangerPads.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/audio/AudioRecorder.h"
#include "vantelo/audio/PlaybackAudioSource.h"
#include "vantelo/audio/Returns.h"
#include "vantelo/arranger/control/MidiController.h"
#include "vantelo/arranger/control/MidiControllers.h"
#include "vantelo/midi/MidiInputDevices.h"
#include "vantelo/arranger/MidiRecorder.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"
#include "vantelo/style/Style.h"
#include "vantelo/style/Track.h"
#include "vantelo/ui/main/MainComponent.h"
#include "vantelo/ui/main/PerformanceComponent.h"
#include "vantelo/ui/arranger/ArrangerButton.h"
#include "vantelo/ui/arranger/ArrangerControllerComponent.h"
#include "vantelo/ui/arranger/ArrangerLower.h"
#include "vantelo/ui/arranger/ArrangerToolbar.h"
#include "vantelo/ui/arranger/ArrangerUpper.h"
#include "vantelo/ui/browsers/AudioTreeComponent.h"
#include "vantelo/ui/browsers/BankTreeComponent.h"
#include "vantelo/ui/browsers/LyricsTreeComponent.h"
#include "vantelo/ui/browsers/PadTreeComponent.h"
#include "vantelo/ui/browsers/PatternTreeComponent.h"
#include "vantelo/ui/browsers/PresetTreeComponent.h"
#include "vantelo/ui/browsers/SongTreeComponent.h"
#include "vantelo/ui/browsers/StyleTreeComponent.h"
#include "vantelo/ui/mixer/MixerComponent.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace vantelo::ui
{
namespace
{
namespace arranger_page
{
/** Event kinds of the style's controller events a fader takes over. */
constexpr unsigned VOLUME_EVENTS = 132;
constexpr unsigned PAN_EVENTS = 134;
/** Bit of the arranger's play flags: a stop returns to the starting section only while clear. */
constexpr uint32_t STOP_KEEPS_SECTION = 4;
/** Bit of files_view_mode_5: the list views order their items column by column. */
constexpr int VIEW_VERTICAL_ORDER = 4;
/** Three of the page's ticks: with the page's timer in step with the display, one wake-up serves both. */
constexpr int LED_REPAINT_MS = 3 * ArrangerComponent::TIMER_INTERVAL_MS;
/** The browsers' view mode in the other tabs' explorers. */
constexpr int TREE_VIEW = 1;
/** Tempo, transposition and key note: what the page keeps while another tab is in front. */
constexpr unsigned SAVED_PARTS = 0x38;
/** A style's events-base section, not a playable one. */
constexpr int EVENTS_BASE_KIND = 99999;

struct SplitItem
{
    double minimum;
    double maximum;
    double preferred;
};
constexpr SplitItem UPPER_ITEM { 310, -0.8, -0.31 };
constexpr SplitItem LOWER_ITEM { -0.2, -1.0, -0.69 };

/** Only the master's own strip. */
bool noChild(AudioSource*)
{
    return false;
}

/** Style tracks not nested under another track of the style. */
bool topLevelTrack(AudioSource* source)
{
    auto* track = dynamic_cast<Track*>(source);
    return track == nullptr || track->m_pParentTrack == nullptr;
}

/*  The main output's strip last in Masters, the group filled with masterFill when given,
    then the output's gain in indianred and black (a group's fill recolours its faders, so
    the output's colours come after it).
*/
void addMainOutput(ArrangerMixer& mixer, std::optional<juce::Colour> masterFill)
{
    if (auto* engine = Highlander<AudioEngine>::instance())
        mixer.addMasterSource(engine, nullptr, noChild);
    if (masterFill.has_value())
        mixer.masters().setFillColour(*masterFill);
    mixer.setLastMasterGainColours(juce::Colours::indianred, juce::Colours::black);
}

void colour(ArrangerMixer::Group* group, juce::uint32 argb)
{
    // The result of addMasterSource comes straight in here, so a null group is let through without
    // effect; choosers() below does the same.
    if (group != nullptr)
        group->setFillColour(juce::Colour(argb));
}

void choosers(ArrangerMixer::Group* group, ArrangerMixer::Chooser kind, bool shown)
{
    if (group != nullptr)
        group->setChoosers(kind, shown);
}
} // namespace arranger_page
} // namespace

// An empty maker and a maker that returns null both end in a MixerComponent, so the caller gets a
// mixer in any case.
std::unique_ptr<ArrangerMixer> ArrangerComponent::makeMixer(MixerMaker const& makeMixer)
{
    if (makeMixer)
        if (auto mixer = makeMixer())
            return mixer;
    return std::make_unique<MixerComponent>();
}

// The order counts: the two halves exist before the split and SoleViewFocus refer to them and
// before rebuildMixers() fills their mixers, and the timer starts after that, when the parts of
// the page are in place.
ArrangerComponent::ArrangerComponent(MixerMaker const& makeMixer)
{
    using namespace arranger_page;
    setName("Arranger");
    m_pFrames = std::make_unique<kormi::ui::FrameAlignment>(*this);
    // Button::resized() reads this flag, so it is set before anything is built that may lay out
    // buttons.
    Button::m_forceTextInside = Settings::getBool(Settings::Id::arranger_buttons_text_inside);

    // The browsers the view settings reach, in their order; those not built are left out.
    for (FileTreeComponentBase* tree : std::initializer_list<FileTreeComponentBase*> {
             StyleTreeComponent::instance(), BankTreeComponent::instance(), PresetTreeComponent::instance(),
             SongTreeComponent::instance(), AudioTreeComponent::instance(), LyricsTreeComponent::instance(),
             PatternTreeComponent::instance(), PadTreeComponent::instance() })
        if (tree != nullptr)
            m_fileTrees.push_back(tree);

    m_pToolbar = std::make_unique<ArrangerToolbar>();

    // The performance view refreshes first on every tick.
    addTimerListener(PerformanceComponent::instance());
    m_pUpper = std::make_unique<Upper>(makeMixer);
    m_pLower = std::make_unique<Lower>(makeMixer);

    auto* manager = Highlander<Settings::Manager>::instance();
    m_pSplit = std::make_unique<kormi::ui::StretchableContainer>(
        manager != nullptr ? &manager->getProperties() : nullptr, SPLIT_KEY, false);
    m_pSplit->push(this, m_pUpper.get(), UPPER_ITEM.minimum, UPPER_ITEM.maximum, UPPER_ITEM.preferred);
    m_pSplit->push(this, m_pLower.get(), LOWER_ITEM.minimum, LOWER_ITEM.maximum, LOWER_ITEM.preferred);
    m_pSoleViewFocus = std::make_unique<SoleViewFocus>(m_pUpper->left(), m_pUpper->right());

    rebuildMixers();

    if (auto* a = Highlander<Arranger>::instance())
        a->addListener(this);
    if (auto* instruments = Highlander<InstrumentTreeComponent>::instance())
        instruments->addListener(this);
    if (manager != nullptr)
        manager->addListener(this);
    // The true takes in the mouse events of nested children; without it the watch would see only
    // those on the page's own uncovered area.
    addMouseListener(&m_inputWatch, true);
    addKeyListener(&m_inputWatch);
    m_lastInput = juce::Time::getMillisecondCounterHiRes();
    startTimer(TIMER_INTERVAL_MS);
    m_pFrames->follow(*this, TIMER_INTERVAL_MS);
}

// First the links from outside are cut, then the timer, and after that the parts are deleted, so
// no notification or tick can reach a half that is already gone. The singletons are looked up
// again because one of them may have gone before the page.
ArrangerComponent::~ArrangerComponent()
{
    removeKeyListener(&m_inputWatch);
    removeMouseListener(&m_inputWatch);
    if (auto* a = Highlander<Arranger>::instance())
        a->removeListener(this);
    if (auto* instruments = Highlander<InstrumentTreeComponent>::instance())
        instruments->removeListener(this);
    if (auto* manager = Highlander<Settings::Manager>::instance())
        manager->removeListener(this);
    stopTimer();
    // Made from the upper half's left and right views, so it goes before m_pUpper.
    m_pSoleViewFocus.reset();
    m_fileTrees.clear();
    m_timerListeners.clear();
    m_spStyle.reset();
    m_savedState = juce::var();
    m_pLower.reset();
    m_pUpper.reset();
    m_pSplit.reset();
    m_pToolbar.reset();
}

kormi::ui::Toolbar* ArrangerComponent::getToolbar()
{
    return m_pToolbar->toolbar();
}

void ArrangerComponent::onKeyNoteChanged(CTA::KeyNote const& key)
{
    m_pToolbar->onKeyNoteChanged(key);
}

void ArrangerComponent::onPresetChanged(IArranger::Preset const* preset)
{
    m_pToolbar->onPresetChanged(preset);
}

void ArrangerComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(BACKGROUND));
}

void ArrangerComponent::resized()
{
    auto const area = getLocalBounds();
    m_pSplit->resize(
        { MARGIN, MARGIN, std::max(0, area.getWidth() - 2 * MARGIN), std::max(0, area.getHeight() - 2 * MARGIN) });
}

kormi::ui::TabsComponent& ArrangerComponent::lyricsTabs()
{
    return m_pUpper->rightTabs();
}
kormi::ui::HostComponent& ArrangerComponent::lyricsHost()
{
    return m_pUpper->lyricsHost();
}

//==============================================================================
// The timer

void ArrangerComponent::addTimerListener(kormi::TimerListener* listener)
{
    // The result of an instance() call may be passed in unchecked: null is ignored, and so is a
    // listener already in the list. The order of adding is the order of the ticks, so the
    // constructor adds the performance view before it builds the halves.
    if (listener != nullptr
        && std::find(m_timerListeners.begin(), m_timerListeners.end(), listener) == m_timerListeners.end())
        m_timerListeners.push_back(listener);
}

void ArrangerComponent::removeTimerListener(kormi::TimerListener* listener)
{
    m_timerListeners.erase(std::remove(m_timerListeners.begin(), m_timerListeners.end(), listener),
                           m_timerListeners.end());
}

void ArrangerComponent::timerCallback()
{
    m_pFrames->ticked(*this);
    // Walks the list itself, not a copy: a tick() that added or removed a timer listener could
    // invalidate the loop.
    for (auto* listener : m_timerListeners)
        listener->tick();
    auto const isLively = lively();
    pace(isLively);
    if (!isLively)
        restInStepWithLeds();
}

// One reason is enough for the fast rate. Whatever blinks or moves with the page's timer needs its
// test here, or it will be drawn at the resting rate once the last input is INPUT_LIVELY_MS old.
bool ArrangerComponent::lively() const
{
    constexpr int32_t kStopped = 1;
    if (auto* a = Highlander<Arranger>::instance())
    {
        if (a->m_state.load() != kStopped)
            return true;
        // A section waiting or held blinks its button.
        if (a->m_pSuccessors != nullptr && (a->m_pSuccessors->next != nullptr || a->m_pSuccessors->hold != 0))
            return true;
    }
    // Fading in or out (modes 1 and 2): its button blinks.
    if (auto* engine = Highlander<AudioEngine>::instance(); engine != nullptr)
        if (auto const mode = engine->getFade().m_mode; mode == 1 || mode == 2)
            return true;
    if (auto* recorder = Highlander<AudioRecorder>::instance(); recorder != nullptr && recorder->isRecording())
        return true;
    // An armed MIDI recording blinks its button.
    if (auto* midi = Highlander<MidiRecorder>::instance(); midi != nullptr && midi->isArmed())
        return true;
    if (auto* playback = Highlander<PlaybackAudioSource>::instance(); playback != nullptr && playback->isAlive(false))
        return true;
    if (auto* leds = Highlander<kormi::ui::Leds::Repainter>::instance();
        leds != nullptr && leds->isTimerRunning() && !leds->resting())
        return true;
    return juce::Time::getMillisecondCounterHiRes() - m_lastInput < INPUT_LIVELY_MS;
}

void ArrangerComponent::pace(bool isLively)
{
    auto const period = isLively ? TIMER_INTERVAL_MS : RESTING_INTERVAL_MS;
    // A stopped timer stays stopped: leave() stops it while another tab is in front, and input
    // must not wake it through this method. An unchanged period is left alone too, because a
    // restart would put off the next tick each time.
    if (!isTimerRunning() || getTimerInterval() == period)
        return;
    startTimer(period);
    m_pFrames->follow(*this, period);
}

void ArrangerComponent::restInStepWithLeds()
{
    auto* leds = Highlander<kormi::ui::Leds::Repainter>::instance();
    if (leds == nullptr || !leds->isTimerRunning() || !leds->resting())
        return;
    // In step: the repainter ticked (or was restarted here) in this pass, just before or
    // just after this tick (within kSamePassMs), or a whole number of periods ago.
    constexpr double kSamePassMs = 2.0;
    auto const now = juce::Time::getMillisecondCounterHiRes();
    // A repainter restarted here may not have ticked since, so the later of its last tick and that
    // restart is the moment to measure from.
    auto const since = now - std::max(leds->lastTick(), m_ledsRestartedAt);
    // With a resting period of, say, 100 ms: 301 ms since the last tick gives phase 1 and 299
    // gives 99, both in step; 250 gives 50, so both timers are restarted together.
    auto const phase = std::fmod(since, static_cast<double>(RESTING_INTERVAL_MS));
    if (phase < kSamePassMs || phase > RESTING_INTERVAL_MS - kSamePassMs)
        return;
    // Two timers of one period started in the same callback stay due in the same pass.
    leds->startTimer(RESTING_INTERVAL_MS);
    startTimer(RESTING_INTERVAL_MS);
    // Without this the next pass could measure from the same old tick, find the same phase and
    // restart the repainter again, possibly before it ever ticked.
    m_ledsRestartedAt = now;
}

void ArrangerComponent::inputCame()
{
    m_lastInput = juce::Time::getMillisecondCounterHiRes();
    // Speeds up at once: waiting for the next tick would leave the first moments after an input at
    // the resting rate.
    pace(true);
}

//==============================================================================
// Settings and tabs

void ArrangerComponent::onPropertyChanged(unsigned int id, juce::var const& value)
{
    // Changes that come while another tab is in front are not acted on; enter() reads the view
    // mode from the settings again on return.
    if (!m_active)
        return;
    switch (id)
    {
        case Settings::Id::disable_screensaver:
            ViewServices::of(this).setScreenSaverEnabled(!static_cast<bool>(value));
            break;
        case Settings::Id::sole_view_max_page_items:
            for (auto* tree : m_fileTrees)
                tree->resetRootItem();
            break;
        case Settings::Id::files_view_mode_5:
            setViewMode(m_fileTrees, static_cast<int>(value));
            if (m_active)
                m_pUpper->takeViews();
            break;
        default: break;
    }
}

bool ArrangerComponent::onTabChanging(juce::Component* from, juce::Component* to)
{
    using namespace arranger_page;
    auto* a = Highlander<Arranger>::instance();
    auto* p = a != nullptr ? a->preset() : nullptr;
    if (to == this && p != nullptr)
        if (auto* controllers = Highlander<MidiControllers>::instance())
            controllers->onStyleChanged(p->m_pStyle);
    if (from != this || a == nullptr || p == nullptr)
        return true;
    using Options = kormi::ui::MsgBox::Options;
    // Returns false so that a check can show its box and refuse the change in one statement. The
    // checks come before anything is saved or reset, so a refused change leaves the arranger as it
    // was.
    auto const refuse = [](char const* title, juce::String const& text, int size) {
        Options options;
        options.flags = Options::OK | size;
        kormi::ui::MsgBox::show(title, text, options, nullptr);
        return false;
    };
    if (a->isPlaying(true))
        return refuse("Arranger is playing", "Cannot leave the Arranger while it is playing", Options::SMALL);
    auto* audio = Highlander<AudioRecorder>::instance();
    auto* midi = Highlander<MidiRecorder>::instance();
    if ((audio != nullptr && audio->isRecording()) || (midi != nullptr && midi->isArmed()))
        return refuse("Arranger is recording", "Cannot leave the Arranger while it is recording", Options::SMALL);
    if (melodyNotesHeld())
        return refuse("Melody Notes",
                      "Cannot leave the Arranger while notes in Melody are \"on\".\n\n"
                      "(If this is not the case, please try Midi Panic from the tools menu).",
                      Options::LARGE);
    m_savedState = juce::var();
    p->write(m_savedState, {}, SAVED_PARTS);
    // Comes after the write: the other way round the saved state would hold 0 and
    // restoreSavedState() could not bring the former transposition back.
    a->setTransposition(0);
    return true;
}

void ArrangerComponent::onTabSelected(juce::Component* content)
{
    // Set before enter(), because onStyleChanged() rebuilds the mixers only while it holds. A
    // switch between two other tabs calls leave() again, so leave() has to bear being repeated.
    m_active = content == this;
    if (m_active)
        enter();
    else
        leave();
}

void ArrangerComponent::leave()
{
    using namespace arranger_page;
    auto* inputs = Highlander<MidiInputDevices>::instance();
    auto* controllers = Highlander<MidiControllers>::instance();
    if (inputs != nullptr && controllers != nullptr)
        inputs->removeListener(controllers);

    auto* repainter = Highlander<kormi::ui::Leds::Repainter>::instance();
    if (repainter != nullptr)
        repainter->stopTimer();
    m_pLower->mixer().clear();
    m_pUpper->melodyMixer().clear();
    m_pUpper->physicalMixer().clear();
    if (repainter != nullptr)
        repainter->startTimer(LED_REPAINT_MS);
    // Nothing of the page animates while another tab is in front.
    stopTimer();

    // The browsers also appear in the other tabs' explorers, so they go back to the tree view for
    // them; enter() applies the mode from the settings again.
    setViewMode(m_fileTrees, TREE_VIEW);

    if (auto* a = Highlander<Arranger>::instance();
        a != nullptr && a->m_pSuccessors != nullptr && a->preset() != nullptr)
    {
        auto* style = a->preset()->m_pStyle.get();
        a->m_pSuccessors->newStyle(style, a->getDefaultSection(style),
                                   Settings::getString(Settings::Id::section_name_match));
    }
}

void ArrangerComponent::enter()
{
    using namespace arranger_page;
    // The return counts as input, or an old m_lastInput could let the very next tick slow the page
    // down.
    m_lastInput = juce::Time::getMillisecondCounterHiRes();
    // After construction the timer may still be running at the fast rate when the page is first
    // entered; a needless restart would push its next tick back.
    if (!isTimerRunning() || getTimerInterval() != TIMER_INTERVAL_MS)
        startTimer(TIMER_INTERVAL_MS);
    m_pFrames->follow(*this, TIMER_INTERVAL_MS);
    setViewMode(m_fileTrees, Settings::getInt(Settings::Id::files_view_mode_5));
    m_pUpper->takeViews();
    // The instrument browser may be built after the page.
    if (auto* instruments = Highlander<InstrumentTreeComponent>::instance())
        instruments->addListener(this);

    auto* inputs = Highlander<MidiInputDevices>::instance();
    auto* controllers = Highlander<MidiControllers>::instance();
    if (inputs != nullptr && controllers != nullptr)
        inputs->addListener(controllers);

    auto* a = Highlander<Arranger>::instance();
    auto* p = a != nullptr ? a->preset() : nullptr;
    if (a != nullptr && p != nullptr)
    {
        // A playing arranger keeps its style, tempo, transposition and key note; the values saved
        // on leaving are put back only into one that stands still.
        if (!a->isPlaying(false))
        {
            onStyleChanged(p->m_pStyle);
            restoreSavedState();
        }
        if (auto* sections = Highlander<Sections>::instance())
        {
            sections->onStyleChanged(p->m_pStyle);
            sections->onSectionChanged(p->m_pSection);
        }
        if (auto const* section = p->m_pSection; section != nullptr && p->m_pStyle != nullptr)
        {
            // The events-base section is not playable, so the first ordinary section takes its
            // place. If the style has none, its first section of whatever kind is taken, and with
            // no sections at all nothing is set.
            if (section->m_kind == EVENTS_BASE_KIND)
            {
                auto const& sections = p->m_pStyle->m_sections;
                auto const ordinary = std::find_if(sections.begin(), sections.end(), [](Style::Section const* s) {
                    return s->m_kind != EVENTS_BASE_KIND;
                });
                if (auto* first =
                        ordinary != sections.end() ? *ordinary : (sections.empty() ? nullptr : sections.front()))
                    a->setSection(first, 0);
            }
            if (a->m_pEngine != nullptr)
                a->m_pEngine->setCursorPos(section->m_start, section);
        }
    }
    // Needed even though onStyleChanged() rebuilds them too: leave() has emptied the mixers, and
    // that call is skipped while the arranger plays or has no preset.
    rebuildMixers();
}

void ArrangerComponent::restoreSavedState()
{
    auto* a = Highlander<Arranger>::instance();
    // The state is no object until the page has been left once with a preset; before that there is
    // nothing to bring back.
    if (a == nullptr || !m_savedState.isObject())
        return;
    // Read into a preset of its own, then only the three values go over: the running
    // preset keeps its file, flags and everything else.
    IArranger::Preset saved;
    {
        Settings::AutoReinstate pads(Settings::Id::pads_serialization, 0);
        if (!saved.read(m_savedState, nullptr))
            return;
    }
    a->setTempo(saved.m_tempo, false);
    a->setTransposition(saved.m_transposition);
    a->setKeyNote(saved.m_keyNote);
}

bool ArrangerComponent::melodyNotesHeld()
{
    auto* controllers = Highlander<MidiControllers>::instance();
    if (controllers == nullptr)
        return false;
    // Held over the whole scan, so that a thread using the same lock cannot change a count between
    // two looks at the records.
    std::lock_guard<kormi::PIRecursiveMutex> lock(controllers->melodyLock());
    for (int i = 0; i < MidiControllers::MELODY_RECORDS; ++i)
        if (controllers->melodyRecord(i).m_count > 0)
            return true;
    return false;
}

void ArrangerComponent::setViewMode(std::vector<FileTreeComponentBase*> const& trees, int mode)
{
    for (auto* tree : trees)
    {
        if (static_cast<int>(tree->m_viewFlags) == mode)
            continue;
        tree->m_viewFlags = static_cast<uint32_t>(mode);
        if (tree->m_pSoleView != nullptr)
        {
            // Mode 5 has the bit (5 & 4 = 4) and orders column by column; TREE_VIEW has not (1 & 4
            // = 0).
            tree->m_pSoleView->m_verticalOrder = (mode & arranger_page::VIEW_VERTICAL_ORDER) != 0;
            tree->m_pSoleView->m_table.updateContent();
        }
        tree->setError();
    }
}

//==============================================================================
// The arranger

bool ArrangerComponent::onPreparePlay()
{
    auto* a = Highlander<Arranger>::instance();
    // Clears that one bit and keeps the others: flags of 7 become 3. A play started while another
    // tab is in front leaves the flags as they are.
    if (m_active && a != nullptr && a->preset() != nullptr && a->preset()->m_pStyle != nullptr)
        a->m_playFlags.fetch_and(~arranger_page::STOP_KEEPS_SECTION);
    return true;
}

void ArrangerComponent::onStyleChanged(std::shared_ptr<Style> style)
{
    // The current style is the message thread's: stored there, never on the caller's thread.
    kormi::ui::safeCallbackOnMessageThread(this, [this, style] {
        // Holds the old style until the end of the callback: the mixers may still show its tracks,
        // and with the page in front they are rebuilt before this pointer lets go. Without the
        // variable the returned pointer would be released at once.
        auto const previous = std::exchange(m_spStyle, style);
        if (m_active)
            rebuildMixers();
        if (auto* controller = Highlander<Controller>::instance())
            controller->updateStylePresets(-1);
    });
}

void ArrangerComponent::onLyricsChanged(juce::File const& file)
{
    // The file goes along as a copy and the viewer is looked up when the callback runs, since it
    // may have gone by then.
    kormi::ui::safeCallbackOnMessageThread(this, [file] {
        if (auto* viewer = LyricsViewer::instance())
            viewer->setFile(file, true);
    });
}

void ArrangerComponent::onMidiPanic()
{
    auto* controllers = Highlander<MidiControllers>::instance();
    if (controllers == nullptr)
        return;
    for (int channel = 1; channel <= 16; ++channel)
        controllers->main().keyboardState().allNotesOff(channel);
}

//==============================================================================
// Mixers

void ArrangerComponent::rebuildMixers()
{
    auto* repainter = Highlander<kormi::ui::Leds::Repainter>::instance();
    if (repainter != nullptr)
        repainter->stopTimer();
    fillLowerMixer(m_pLower->mixer());
    fillMelodyMixer(m_pUpper->melodyMixer());
    fillPhysicalMixer(m_pUpper->physicalMixer());
    // The main window keeps the repainter in step with the refreshes.
    if (repainter != nullptr)
        repainter->startTimer(arranger_page::LED_REPAINT_MS);
}

void ArrangerComponent::fillLowerMixer(ArrangerMixer& mixer)
{
    using namespace arranger_page;
    using Chooser = ArrangerMixer::Chooser;
    mixer.clear();
    // A group needs its bit in this setting and an existing source. The main output below needs no
    // bit, so it stays when all bits are 0.
    auto const g = Settings::getInt(Settings::Id::mixer_groups_visibility);
    auto* style = m_spStyle.get();
    auto* p = runningPreset();
    if ((g & STYLE_TRACKS) != 0 && style != nullptr)
    {
        // Only this group is handed the page itself, whose preChange() deals with tracks of a
        // style; the other groups pass null. Nested tracks are filtered out by topLevelTrack.
        auto* group = mixer.addMasterSource(style, this, topLevelTrack);
        colour(group, STYLE_COLOUR);
        choosers(group, Chooser::instrument, false);
    }
    if (style != nullptr && style->m_pOwnReturns != nullptr && (g & STYLE_RETURNS) != 0)
        colour(mixer.addMasterSource(style->m_pOwnReturns.get(), nullptr, {}), STYLE_RETURNS_COLOUR);
    if ((g & MELODY_SOURCES) != 0 && p != nullptr && p->m_pMelody != nullptr)
        choosers(mixer.addMasterSource(p->m_pMelody.get(), nullptr, {}), Chooser::instrument, false);
    if ((g & PHYSICAL_INPUTS) != 0 && p != nullptr && p->m_pPhysical != nullptr)
    {
        auto* group = mixer.addMasterSource(p->m_pPhysical.get(), nullptr, {});
        colour(group, PHYSICAL_COLOUR);
        choosers(group, Chooser::input, false);
    }
    if ((g & PADS) != 0 && p != nullptr && p->m_pPads != nullptr)
        colour(mixer.addMasterSource(p->m_pPads.get(), nullptr, {}), PADS_COLOUR);
    if ((g & AUDIO_PLAYBACK) != 0)
        if (auto* playback = Highlander<PlaybackAudioSource>::instance())
            mixer.addMasterSource(playback, nullptr, {});
    // These returns are reached through the melody source, so they need it to exist, but not its
    // group to be shown.
    if ((g & GLOBAL_RETURNS) != 0 && p != nullptr && p->m_pMelody != nullptr)
        if (auto* returns = p->m_pMelody->returns())
            colour(mixer.addMasterSource(returns, nullptr, {}), GLOBAL_RETURNS_COLOUR);
    addMainOutput(mixer, juce::Colour(MASTER_COLOUR));
    placeStrips(mixer);
}

void ArrangerComponent::fillMelodyMixer(ArrangerMixer& mixer)
{
    using namespace arranger_page;
    auto* p = runningPreset();
    auto* melody = p != nullptr ? p->m_pMelody.get() : nullptr;
    // Read before clear() so that the choice lasts through a rebuild. Without one the second child
    // is taken; a melody source with fewer than two children leaves nothing selected.
    auto* selected = mixer.selected();
    if (selected == nullptr && melody != nullptr && melody->getChildren().size() > 1)
        selected = melody->getChildren()[1];
    mixer.clear();
    if (m_spStyle != nullptr)
        mixer.addMasterSource(m_spStyle.get(), nullptr, noChild);
    if (melody != nullptr)
        if (auto* group = mixer.addMasterSource(melody, nullptr, {}))
        {
            group->setSelectable(true);
            group->setChoosers(ArrangerMixer::Chooser::instrument, true);
        }
    mixer.setSelected(selected);
    addMainOutput(mixer, juce::Colour(MASTER_COLOUR));
    placeStrips(mixer);
}

void ArrangerComponent::fillPhysicalMixer(ArrangerMixer& mixer)
{
    using namespace arranger_page;
    mixer.clear();
    if (auto* p = runningPreset(); p != nullptr && p->m_pPhysical != nullptr)
    {
        auto* group = mixer.addMasterSource(p->m_pPhysical.get(), nullptr, {});
        colour(group, PHYSICAL_COLOUR);
        // The input choosers are shown here and hidden for the same group in the lower mixer; the
        // melody sources' instrument choosers are split the same way between the melody mixer and
        // the lower one.
        choosers(group, ArrangerMixer::Chooser::input, true);
    }
    // This mixer's Masters group keeps the mixer's own colour.
    addMainOutput(mixer, std::nullopt);
    placeStrips(mixer);
}

void ArrangerComponent::placeStrips(ArrangerMixer& mixer)
{
    // With, say, 10 strips of 60 pixels in a width of 800, the area is 600 wide and starts at 100.
    // Strips that fill or exceed the width, and a mixer with no strips, get the full area.
    auto const n = mixer.stripCount();
    auto const w = mixer.getWidth();
    auto const strips = ArrangerMixer::STRIP_WIDTH * n;
    if (n > 0 && w > strips)
        mixer.setStripArea({ (w - strips) / 2, 0, strips, mixer.getHeight() });
    else
        mixer.setStripArea({ 0, 0, w, mixer.getHeight() });
}

void ArrangerComponent::preChange(AudioSource* source, void const* property)
{
    using namespace arranger_page;
    auto* track = dynamic_cast<Track*>(source);
    if (track == nullptr)
        return;
    auto* style = dynamic_cast<Style*>(track->getAudioParent());
    if (style == nullptr)
        return;
    unsigned kind = 0;
    // The property is told by its address within this very track, not by a name or an id. A change
    // of anything but gain and pan clears nothing.
    if (property == track->addressOf(AudioSource::Property::gain))
        kind = VOLUME_EVENTS;
    else if (property == track->addressOf(AudioSource::Property::pan))
        kind = PAN_EVENTS;
    else
        return;
    MixerComponent::Source::clearStyleEvent(track, kind);
}
} // namespace vantelo::ui
