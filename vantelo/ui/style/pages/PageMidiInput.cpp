/*
 * Connects the page's boxes to the first entry of the track's MIDI input list and to the track's
 * key range, velocity and transposition. Each menu box takes its items from a provider method and
 * hands the chosen id to a handler, so the two methods of a pair must agree on the ids. The
 * handlers write to the track, and the captions are then derived from it again, directly or
 * through updateUI. The device and channel handlers deal with notes held through the old input
 * before they rebind it. Dialogs finish after the call that opened them, so their callbacks reach
 * the page through weak references.
 */
#include "vantelo/ui/style/pages/PageMidiInput.h"
#include "vantelo/ui/main/ViewServices.h"

#include "vantelo/arranger/control/MidiController.h"
#include "vantelo/arranger/control/MidiControllers.h"
#include "vantelo/settings/Json.h"
#include "vantelo/ui/selectors/MidiRangeComponent.h"
#include "vantelo/ui/style/TrackEditors.h"
#include "vantelo/ui/style/pages/DevicesAdvanced.h"

namespace vantelo::ui
{
namespace
{
namespace midi_input_page
{
// Channel 0 stands for every channel, so 0 gives "All" and 10 gives "10".
juce::String channelText(int32_t channel)
{
    return channel == 0 ? juce::String("All") : juce::String(channel);
}

// The sign and size of one number carry the mode: below 0 is D (dynamic), 0 up to BOOST_FROM - 1
// is F (fixed), BOOST_FROM and above is B (boost). getVelocityMenu ticks its entries by the same
// limits, so change both together.
char velocityLetter(int32_t velocity)
{
    if (velocity < 0)
        return 'D';
    return velocity < VelocityMenuComponent::BOOST_FROM ? 'F' : 'B';
}
} // namespace midi_input_page
} // namespace

MidiInputDevices* TrackComponent::PageMidiInput::inputDevices()
{
    return MidiInputDevices::m_pInstance.load();
}

// The callbacks capture this, which is sound because the boxes are members and go with the page.
// updateUI comes last, as it writes into boxes that must be set up by then.
TrackComponent::PageMidiInput::PageMidiInput(TrackComponent& header) : Page(header)
{
    auto const background = header.m_pParent->getControlBackgroundColour();
    for (auto* box : { &m_device, &m_range, &m_channel, &m_velocity })
    {
        box->m_fontHeight = 13.0f;
        box->m_backgroundColour = background;
        addAndMakeVisible(*box);
    }
    m_device.m_menuProvider = [this] { return getDeviceMenu(); };
    m_device.m_onResult = [this](int id) { onSelectDevice(id); };
    m_range.m_menuProvider = [this] { return getRangeMenu(); };
    m_range.m_onResult = [this](int id) { onSelectRange(id); };
    m_range.m_onClick = [this] { onRangeClick(); };
    m_channel.m_menuProvider = [this] { return getMidiInMenu(); };
    m_channel.m_onResult = [this](int id) { onSelectMidiIn(id); };
    m_velocity.m_menuProvider = [this] { return getVelocityMenu(); };
    m_velocity.m_onResult = [this](int id) { onVelocity(id); };
    // One step of the arrows is one octave; the track itself counts in semitones, and updateOctave
    // and dualArrowBoxValueChanged convert by 12.
    m_octave.m_value = 0.0f;
    m_octave.m_step = 1.0f;
    m_octave.m_fontHeight = 13.0f;
    m_octave.m_background = background;
    m_octave.m_formatter = &PageMidiInput::octaveText;
    m_octave.m_listeners.push_back(this);
    addAndMakeVisible(m_octave);
    updateUI();
}

TrackComponent::PageMidiInput::~PageMidiInput() = default;

// The cast cuts towards zero: a transposition of 18 semitones is 1.5 and reads "Octave (+1)",
// while -6 is -0.5 and reads "Octave (0)". Only positive values need an explicit sign.
juce::String TrackComponent::PageMidiInput::octaveText(float value)
{
    int const octaves = (int) value;
    return "Octave (" + juce::String(octaves > 0 ? "+" : "") + juce::String(octaves) + ")";
}

// The role gives a plain pointer; the port is then looked up by identifier among the inputs, and a
// main device not found there counts as not enabled.
juce::String TrackComponent::PageMidiInput::mainDeviceToString()
{
    auto* all = inputDevices();
    auto* main = all != nullptr ? all->roleInput(MidiInputDevices::ROLE_MAIN) : nullptr;
    if (main != nullptr)
        if (auto input = all->findInput(main->getIdentifier()))
            return "Main Device (" + input->getName() + ")";
    return "Main Device (None Enabled)";
}

juce::String TrackComponent::PageMidiInput::rangeCaption(juce::Range<int> const& range)
{
    if (range == Track::MIDI_RANGE_MELODY)
        return "Melody Range";
    if (range == Track::MIDI_RANGE_CHORDS)
        return "Chords Range";
    if (range == Track::MIDI_RANGE_FULL)
        return "Full Range";
    return "Custom Range";
}

// The order matters: position plus one is the item id in getDeviceMenu, and onSelectDevice turns
// the id back into a position in a list built by this same method. A filter applied in only one of
// them would select the wrong device.
std::vector<std::shared_ptr<MidiInputPort>> TrackComponent::PageMidiInput::menuDevices()
{
    std::vector<std::shared_ptr<MidiInputPort>> listed;
    auto* all = inputDevices();
    if (all == nullptr)
        return listed;
    auto* chords = all->roleInput(MidiInputDevices::ROLE_CHORDS);
    for (auto& input : all->inputs())
        if (input != nullptr && input.get() != chords)
            listed.push_back(input);
    return listed;
}

// Three rows inside a 5 pixel margin. At 210 x 100, w is 200, h is 90 and a is 84: the rows start
// at 5, 32 and 59, the left boxes are 84 wide, and the right ones run from 94 to 205, level with
// the end of the device box. In a low page the row offsets shrink: at height 30, h is 20, so the
// second and third rows both start at 25.
void TrackComponent::PageMidiInput::resized()
{
    int const w = std::max(getWidth() - 10, 0);
    int const h = std::max(getHeight() - 10, 0);
    int const a = (int) (w * 0.42);
    int const y2 = 5 + std::min(h, 27);
    int const y3 = y2 + std::min(h - std::min(h, 27), 27);
    m_device.setBounds(5, 5, w, 22);
    m_channel.setBounds(5, y2, std::max(a, 0), 22);
    m_range.setBounds(a + 10, y2, std::max(w - a, 5) - 5, 22);
    m_velocity.setBounds(5, y3, std::max(a, 0), 22);
    int const octaveX = std::min(w, a + 5);
    m_octave.setBounds(octaveX + 5, y3, w - octaveX, 22);
}

void TrackComponent::PageMidiInput::updateUI()
{
    auto* t = track();
    if (t == nullptr)
        return;
    // One loaded list serves the whole refresh, so the device and channel captions describe the
    // same entry even if the list is replaced meanwhile.
    auto const inputs = t->m_midiInputs.load();
    auto* all = inputDevices();
    if (all == nullptr || all->inputs().empty())
    {
        m_device.setText(NO_DEVICES_TEXT, true);
        m_device.setEnabled(false);
    }
    else if (!inputs->empty())
    {
        auto const& first = inputs->front();
        m_device.setEnabled(true);
        if ((first.flags & Track::MidiInput::FLAG_MAIN) != 0)
            m_device.setText(mainDeviceToString(), false);
        else if (first.device == nullptr)
            m_device.setText(first.name + " (Not Enabled)", true);
        else
        {
            // The entry's own pointer is only compared, not followed. The port's present name is
            // used when the port found under the stored id is that very device; otherwise the name
            // stored in the entry is shown.
            auto bound = all->findInput(first.id);
            juce::String name = bound != nullptr && bound.get() == first.device ? bound->getName() : first.name;
            if (first.device == all->roleInput(MidiInputDevices::ROLE_CHORDS))
                name << "(Used for Chords)";
            m_device.setText(name, false);
        }
    }
    m_range.setText(rangeCaption(t->m_midiRange.load()), false);
    m_channel.setText(
        inputs->empty() ? juce::String() : "Midi In: " + midi_input_page::channelText(inputs->front().channel), false);
    m_velocity.setText(juce::String("Velocity ") + midi_input_page::velocityLetter(t->m_midiVelocity.load()), false);
    updateOctave();
}

// Semitones become octaves, so -24 gives -2. The value is assigned to the box's field directly,
// which is why a repaint has to be asked for, and only when the number differs.
void TrackComponent::PageMidiInput::updateOctave()
{
    auto* t = track();
    if (t == nullptr)
        return;
    float const value = (float) t->m_midiOutputTransposition.load() / 12.0f;
    if (value != m_octave.m_value)
    {
        m_octave.m_value = value;
        m_octave.repaint();
    }
}

// The property is identified by the address of the track's member, so other properties and other
// sources are dropped before any work is done.
void TrackComponent::PageMidiInput::sourcePropertyChanged(AudioSource* source, void* property)
{
    auto* t = track();
    if (t == nullptr || source != t || property != &t->m_midiOutputTransposition)
        return;
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        updateOctave();
        return;
    }
    // The posted call may run after the page has gone; the weak reference is then null and nothing
    // happens. The track is also looked up anew, by updateOctave, when the call runs.
    juce::WeakReference<PageMidiInput> self(this);
    juce::MessageManager::callAsync([self] {
        if (auto* page = self.get())
            page->updateOctave();
    });
}

void TrackComponent::PageMidiInput::dualArrowBoxValueChanged(kormi::ui::DualArrowBox* box, float const& value)
{
    auto* t = track();
    if (box != &m_octave || t == nullptr)
        return;
    // An octave value of -2 is sent as -24 semitones. The box is then refreshed from the track, so
    // it shows what the track holds, not what was clicked.
    t->setMidiOutputTransposition((int) (value * 12.0f));
    updateOctave();
}

// Item ids are -1 for the main device, -2 for the advanced dialog and 1 upwards for single
// devices. JUCE reports 0 for a dismissed menu, so no item may use it. Without a track the menu is
// empty.
std::shared_ptr<juce::PopupMenu> TrackComponent::PageMidiInput::getDeviceMenu() const
{
    auto menu = std::make_shared<juce::PopupMenu>();
    auto* t = track();
    if (t == nullptr)
        return menu;
    auto const inputs = t->m_midiInputs.load();
    Track::MidiInput const* first = inputs->empty() ? nullptr : &inputs->front();
    menu->addItem(MAIN_DEVICE, mainDeviceToString(), true,
                  first != nullptr && (first->flags & Track::MidiInput::FLAG_MAIN) != 0);
    int id = 1;
    // The main flag decides which tick applies: an entry that follows the main device ticks that
    // item alone, even if the same port is also listed by name below.
    for (auto const& input : menuDevices())
        menu->addItem(id++, input->getName(), true,
                      first != nullptr && (first->flags & Track::MidiInput::FLAG_MAIN) == 0
                          && first->device == input.get());
    menu->addSeparator();
    menu->addItem(ADVANCED, "Advanced...");
    return menu;
}

// An entry with the main flag carries a null device, as onSelectDevice stores it, so the port has
// to be found through the role.
MidiInputPort* TrackComponent::PageMidiInput::currentDevice(Track::MidiInput const& first) const
{
    if ((first.flags & Track::MidiInput::FLAG_MAIN) != 0)
    {
        auto* all = inputDevices();
        return all != nullptr ? all->roleInput(MidiInputDevices::ROLE_MAIN) : nullptr;
    }
    return first.device;
}

// Ends notes held through the device being left. onSelectDevice calls it before the edit, while
// the track still listens to the old device. Choosing the device already in use leaves its notes
// alone.
void TrackComponent::PageMidiInput::sweepNotesOff(MidiInputPort* current, MidiInputPort* chosen)
{
    // No current device: no controller plays the track's notes from it.
    if (current == chosen || current == nullptr)
        return;
    auto* controllers = Highlander<MidiControllers>::instance();
    auto const list = controllers != nullptr ? controllers->controllers() : nullptr;
    if (list == nullptr)
        return;
    // The first controller reading from the old device is the one told; the search stops there.
    for (auto const& controller : *list)
        if (controller != nullptr && controller->getMidiInput() == current)
        {
            controller->allNotesOff();
            return;
        }
}

void TrackComponent::PageMidiInput::save()
{
    if (auto* json = Highlander<Settings::Json>::instance())
        json->save();
}

// An id of 0 is a dismissed menu and changes nothing. The advanced dialog is handled before the
// check for an empty input list, so it can be opened for a track that has no inputs yet.
void TrackComponent::PageMidiInput::onSelectDevice(int id)
{
    auto* t = track();
    if (id == 0 || t == nullptr)
        return;
    if (id == ADVANCED)
    {
        auto* dialog = new DevicesAdvanced(t);
        juce::WeakReference<PageMidiInput> self(this);
        // Only result 1 refreshes the page and saves; with any other result both are skipped, as
        // they are when the page has gone while the dialog was open.
        auto closed = [self](int result) {
            if (auto* page = self.get(); page != nullptr && result == 1)
            {
                page->updateUI();
                page->save();
            }
        };
        ViewServices::of(this).showDialog(dialog, closed, true);
        return;
    }
    if (t->m_midiInputs.empty())
        return;
    // A copy of the entry as it was, used to find the device being left.
    auto const first = t->m_midiInputs.front();
    if (id == MAIN_DEVICE)
    {
        auto* all = inputDevices();
        sweepNotesOff(currentDevice(first), all != nullptr ? all->roleInput(MidiInputDevices::ROLE_MAIN) : nullptr);
        // All four fields change in one edit, so a reader of the list can't meet the main flag
        // together with the previous device's id or name. The device is null because the page
        // finds the main device by its role.
        t->m_midiInputs.edit([](Track::MidiInputList::List& list) {
            auto& e = list.front();
            e.device = nullptr;
            e.flags |= Track::MidiInput::FLAG_MAIN;
            e.id = Track::MidiInput::ID_MAIN;
            e.name = {};
        });
        m_device.setText(mainDeviceToString(), false);
        save();
        return;
    }
    auto const listed = menuDevices();
    // The list is built afresh, so the id is checked against its present size: with three devices,
    // ids 1 to 3 pick positions 0 to 2. Testing for at least 1 first keeps a negative id from
    // becoming a huge size_t.
    if (id >= 1 && (size_t) id <= listed.size())
    {
        auto const& chosen = listed[(size_t) id - 1];
        sweepNotesOff(currentDevice(first), chosen.get());
        t->m_midiInputs.edit([&chosen](Track::MidiInputList::List& list) {
            auto& e = list.front();
            e.device = chosen.get();
            e.flags &= ~Track::MidiInput::FLAG_MAIN;
            e.id = chosen->getIdentifier();
            e.name = chosen->getName();
        });
        m_device.setText(chosen->getName(), false);
    }
    save();
}

// The tick is found by comparing captions, so these texts must equal those of rangeCaption, and
// their order must match the cases of onSelectRange. A range that is no preset ticks "Custom
// Range"; without a track the full range is ticked.
std::shared_ptr<juce::PopupMenu> TrackComponent::PageMidiInput::getRangeMenu() const
{
    auto menu = std::make_shared<juce::PopupMenu>();
    auto* t = track();
    auto const range = t != nullptr ? t->m_midiRange.load() : Track::MIDI_RANGE_FULL;
    auto const caption = rangeCaption(range);
    char const* const texts[] = { "Full Range", "Chords Range", "Melody Range", "Custom Range" };
    for (int i = 0; i < 4; ++i)
        menu->addItem(i + 1, texts[i], true, caption == texts[i]);
    return menu;
}

void TrackComponent::PageMidiInput::onSelectRange(int id)
{
    auto* t = track();
    if (id == 0 || t == nullptr)
        return;
    switch (id)
    {
        case 1: t->m_midiRange = Track::MIDI_RANGE_FULL; break;
        case 2: t->m_midiRange = Track::MIDI_RANGE_CHORDS; break;
        case 3: t->m_midiRange = Track::MIDI_RANGE_MELODY; break;
        // Returns at once because openCustomRange sets the caption itself, now and again when its
        // window closes.
        case 4: openCustomRange(); return;
        default: break;
    }
    m_range.setText(rangeCaption(t->m_midiRange.load()), false);
}

void TrackComponent::PageMidiInput::onRangeClick()
{
    auto* t = track();
    if (t == nullptr)
        return;
    auto const range = t->m_midiRange.load();
    if (range == Track::MIDI_RANGE_FULL || range == Track::MIDI_RANGE_CHORDS || range == Track::MIDI_RANGE_MELODY)
        m_range.defaultClick();
    else
        openCustomRange();
}

// The caption changes as soon as the window opens, and the closing callback derives it again from
// the stored range. Cancelling from the full range therefore brings back "Full Range", and a
// custom choice equal to a preset shows the preset's name.
void TrackComponent::PageMidiInput::openCustomRange()
{
    auto* t = track();
    if (t == nullptr)
        return;
    juce::WeakReference<PageMidiInput> self(this);
    // The track is found again through the page: the header drops its track before it goes.
    auto closed = [self](std::optional<juce::Range<int>> chosen) {
        auto* page = self.get();
        if (page == nullptr || page->track() == nullptr)
            return;
        if (chosen)
            page->track()->m_midiRange = *chosen;
        page->m_range.setText(rangeCaption(page->track()->m_midiRange.load()), false);
    };
    m_range.setText("Custom Range", false);
    auto* window = new MidiRangeComponent(t, t->m_midiRange.load());
    juce::Component::SafePointer<MidiRangeComponent> safe(window);
    ViewServices::of(this).showDialog(
        window,
        [safe, closed](int result) {
            // An empty optional means "keep the old range": the window was cancelled, is already
            // gone, or holds no range. If it holds several, the first is taken.
            std::optional<juce::Range<int>> chosen;
            if (result == 1 && safe != nullptr && !safe->m_ranges.empty())
                chosen = safe->m_ranges.front();
            closed(chosen);
        },
        false);
}

// "All" has id -1, since 0 would look like a dismissed menu, and onSelectMidiIn turns it back into
// channel 0. A track without inputs uses channel -1, which matches no item, so nothing is ticked.
std::shared_ptr<juce::PopupMenu> TrackComponent::PageMidiInput::getMidiInMenu() const
{
    auto menu = std::make_shared<juce::PopupMenu>();
    auto* t = track();
    if (t == nullptr)
        return menu;
    auto const inputs = t->m_midiInputs.load();
    int const channel = inputs->empty() ? -1 : inputs->front().channel;
    menu->addItem(-1, "All", true, channel == 0);
    for (int c = 1; c <= 16; ++c)
        menu->addItem(c, juce::String(c), true, channel == c);
    return menu;
}

void TrackComponent::PageMidiInput::onSelectMidiIn(int id)
{
    auto* t = track();
    if (id == 0 || t == nullptr || t->m_midiInputs.empty())
        return;
    int const channel = id == -1 ? 0 : id;
    if (channel != t->m_midiInputs.front().channel)
    {
        // Done before the channel changes, since the note-off of a key still held could arrive on
        // a channel the input no longer takes. Choosing the current channel again skips this, so
        // it cuts no notes.
        if (auto const& instrument = t->soundingTrack()->getInstrument())
            instrument->releaseEvents(0);
        t->m_midiInputs.edit([channel](Track::MidiInputList::List& list) { list.front().channel = channel; });
    }
    save();
    updateUI();
}

std::shared_ptr<juce::PopupMenu> TrackComponent::PageMidiInput::getVelocityMenu() const
{
    auto menu = std::make_shared<juce::PopupMenu>();
    auto* t = track();
    if (t == nullptr)
        return menu;
    auto const velocity = t->m_midiVelocity.load();
    menu->addItem(-1, "Dynamic", true, velocity < 0);
    juce::PopupMenu fixed;
    // The custom items' ids 1 and 2 are positive, so onVelocity stores nothing for them; the
    // components are given the track to work on.
    fixed.addCustomItem(1, std::make_unique<VelocityMenuComponent>(t, VelocityMenuComponent::FIXED));
    menu->addSubMenu("Fixed", fixed, true, nullptr, velocity >= 0 && velocity < VelocityMenuComponent::BOOST_FROM);
    juce::PopupMenu boost;
    boost.addCustomItem(2, std::make_unique<VelocityMenuComponent>(t, VelocityMenuComponent::BOOST));
    menu->addSubMenu("Boost", boost, true, nullptr, velocity >= VelocityMenuComponent::BOOST_FROM);
    return menu;
}

// Only "Dynamic" has a negative id. The refresh runs for every result, a dismissed menu included,
// so the caption shows whatever velocity the track holds by then.
void TrackComponent::PageMidiInput::onVelocity(int id)
{
    if (auto* t = track(); t != nullptr && id < 0)
        t->m_midiVelocity = -1;
    updateUI();
}
} // namespace vantelo::ui
