/*
 * Edits MIDI key ranges held in m_ranges as half-open pairs, with markers placed from the
 * keyboard's own key positions. Painting and hit testing both take their triangles from getPath(),
 * so a marker is caught where it is drawn. mouseDown() records which end of which range is held,
 * mouseDrag() rewrites that end and mouseUp() lets go. Notes from a controller and the key lit by
 * a marker meet in m_keyboardState, which the keyboard displays. MenuBox stores its range with the
 * last key included and converts on the way into and out of the picker.
 */
#include "vantelo/ui/selectors/MidiRangeComponent.h"

#include "kormi/ui/uidef.h"
#include "vantelo/arranger/control/MidiControllers.h"
#include "vantelo/midi/MidiInputDevices.h"
#include "vantelo/style/Track.h"

namespace vantelo::ui
{
namespace
{
namespace key_range_picker
{
constexpr int KEYBOARD_X = 10;
constexpr int KEYBOARD_HEIGHT = 64;
constexpr int ROW_STEP = 26;
constexpr int MARKER_HALF = 8;
constexpr int MARKER_HEIGHT = 16;

/*  The keyboard state of the controller that plays track: the one bound to the track's
    first live input (the main input for an entry that follows it), else the first
    controller; null without controllers.
*/
juce::MidiKeyboardState* controllerStateFor(Track const* track)
{
    auto* controllers = Highlander<MidiControllers>::instance();
    if (track == nullptr || controllers == nullptr)
        return nullptr;
    auto const list = controllers->controllers();
    if (list == nullptr || list->empty())
        return nullptr;
    MidiInputPort* input = nullptr;
    if (!track->m_midiInputs.empty())
    {
        auto const& first = track->m_midiInputs.front();
        if ((first.flags & Track::MidiInput::FLAG_MAIN) != 0)
        {
            if (auto* devices = Highlander<MidiInputDevices>::instance())
                input = devices->roleInput(MidiInputDevices::ROLE_MAIN);
        }
        else
            input = first.device;
    }
    // A null input skips the search; otherwise it would match a controller that has no input
    // itself. Without a match the first controller is used.
    if (input != nullptr)
        for (auto const& controller : *list)
            if (controller != nullptr && controller->getMidiInput() == input)
                return &controller->keyboardState();
    return list->front() != nullptr ? &list->front()->keyboardState() : nullptr;
}
} // namespace key_range_picker
} // namespace

MidiRangeComponent::MidiRangeComponent(Track* track, juce::Range<int> const& range)
{
    using namespace key_range_picker;
    setName("Select Custom Midi Range");
    pushRange(range);
    m_pSource = controllerStateFor(track);
    // Notes may arrive from here on, before the keyboard exists; the handlers touch only
    // m_keyboardState, which is already constructed.
    if (m_pSource != nullptr)
        m_pSource->addListener(this);
    m_keyboard =
        std::make_unique<kormi::ui::MidiKeyboard>(m_keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard);
    m_keyboard->setAvailableRange(0, 127);
    m_keyboard->setScrollButtonsVisible(false);
    // A picture of the keys: clicking it plays nothing.
    m_keyboard->setInterceptsMouseClicks(false, false);
    m_keyboard->setVisible(true);
    addAndMakeVisible(*m_keyboard);
    // The keyboard must exist by now, since a size change calls resized(), which dereferences it.
    // The extra 20 leaves KEYBOARD_X on either side.
    setSize((int) m_keyboard->getTotalKeyboardWidth() + 20, 256);
    finaliseWindow();
}

MidiRangeComponent::~MidiRangeComponent()
{
    // Under the controller state's lock: no mirrored note arrives after this.
    if (m_pSource != nullptr)
        m_pSource->removeListener(this);
}

void MidiRangeComponent::pushRange(juce::Range<int> const& range)
{
    m_ranges.push_back(range.getStart() < 0 ? juce::Range<int>(0, 128) : range);
}

float MidiRangeComponent::keyX(int key) const
{
    using namespace key_range_picker;
    if (key >= 128)
        return (float) (KEYBOARD_X + m_keyboard->getWidth());
    // For the end of a range this is the left edge of the first key outside it.
    return (float) KEYBOARD_X + m_keyboard->getKeyStartPosition(juce::jlimit(0, 127, key));
}

juce::Path MidiRangeComponent::getPath(int rangeIndex, int key) const
{
    using namespace key_range_picker;
    auto const x = keyX(key);
    // Rows stack upwards from the keyboard. With three ranges and the keyboard at y = 100, rows 2,
    // 1 and 0 start at 79, 53 and 27; the lowest tips end at 95, just above the keys.
    auto const y = (float) (m_keyboard->getY() - 21 - ROW_STEP * ((int) m_ranges.size() - 1 - rangeIndex));
    juce::Path path;
    path.addTriangle(x - MARKER_HALF, y, x, y + MARKER_HEIGHT, x + MARKER_HALF, y);
    return path;
}

void MidiRangeComponent::resized()
{
    using namespace key_range_picker;
    ModalWindow::resized();
    int const h = getHeight();
    int const b = m_asComponent ? 0 : juce::jmin(h, 40);
    // At height 256 the keyboard starts at 256 - 40 - 20 - 64 = 132, or at 172 when m_asComponent
    // is set and no bottom strip is kept.
    int const top = juce::jmax(0, h - b - 20) - KEYBOARD_HEIGHT;
    m_keyboard->setBounds(KEYBOARD_X, top, (int) m_keyboard->getTotalKeyboardWidth(), KEYBOARD_HEIGHT);
}

void MidiRangeComponent::paint(juce::Graphics& g)
{
    using namespace key_range_picker;
    ModalWindow::paint(g);
    auto const outline = kormi::ui::Constants::Color::STD_OUTLINE;
    for (int i = 0; i < (int) m_ranges.size(); ++i)
    {
        auto const& range = m_ranges[(size_t) i];
        auto const low = getPath(i, range.getStart());
        auto const high = getPath(i, range.getEnd());
        auto const row = low.getBounds();
        if (m_extension != nullptr)
            if (auto const* colour = m_extension->midiRangeComponent_getFillColor(i))
            {
                g.setColour(*colour);
                g.fillRoundedRectangle(0.0f, row.getY() - 3.0f, (float) getWidth(), 21.0f, 3.0f);
            }
        g.setColour(outline);
        g.fillPath(low);
        g.fillPath(high);
        auto const from = row.getRight();
        auto const to = high.getBounds().getX();
        // The line keeps 5 pixels clear of both markers, so a gap of 10 or less has no room for
        // it. Markers at x = 100 and 200 leave a gap from 108 to 192 and a line from 113 to 187.
        if (to - from > 10.0f)
            g.fillRect(juce::Rectangle<float>(from + 5.0f, row.getCentreY(), to - from - 10.0f, 1.0f));
    }
    g.setColour(findColour(juce::Label::textColourId));
    g.drawFittedText("Drag the triangles to define the range",
                     juce::Rectangle<int>(7, 7, getWidth() - 14, getHeight() - 14), juce::Justification::topLeft, 1);
}

// At most one key is lit by a marker at a time: the previous one goes off first. A drag that stays
// on the same key sends nothing, and a negative key only switches the light off.
void MidiRangeComponent::light(int key)
{
    if (key == m_litNote)
        return;
    unlight();
    if (key >= 0)
        m_keyboardState.noteOn(1, key, 0.0f);
    m_litNote = key;
}

void MidiRangeComponent::unlight()
{
    if (m_litNote >= 0)
        m_keyboardState.noteOff(1, m_litNote, 0.0f);
    m_litNote = -1;
}

void MidiRangeComponent::mouseDown(juce::MouseEvent const& e)
{
    auto const at = e.getEventRelativeTo(this).position;
    // The first hit wins: where triangles overlap, the earlier range comes first, and within a
    // range the low marker. A miss leaves m_dragMode at 0, so the drag that follows is ignored.
    for (int i = 0; i < (int) m_ranges.size(); ++i)
    {
        auto const& range = m_ranges[(size_t) i];
        if (getPath(i, range.getStart()).contains(at))
        {
            m_dragMode = 1;
            m_dragIndex = i;
            light(range.getStart());
            return;
        }
        if (getPath(i, range.getEnd()).contains(at))
        {
            m_dragMode = 2;
            m_dragIndex = i;
            // The end is excluded, so a range of 60 to 72 lights 71.
            light(range.getEnd() - 1);
            return;
        }
    }
}

void MidiRangeComponent::mouseDrag(juce::MouseEvent const& e)
{
    if (m_dragMode == 0 || m_dragIndex < 0 || m_dragIndex >= (int) m_ranges.size())
        return;
    auto const x = e.getEventRelativeTo(this).position.x;
    auto& range = m_ranges[(size_t) m_dragIndex];
    if (m_dragMode == 1)
    {
        // The start becomes the first key whose left edge lies right of the pointer. Stopping at
        // end - 2 keeps two keys in the range: with an end of 72 the start goes no higher than 70.
        // If no key qualifies, the start stays as it was.
        for (int k = 0; k <= range.getEnd() - 2; ++k)
            if (keyX(k) > x)
            {
                range.setStart(k);
                light(k);
                repaint();
                break;
            }
    }
    else
    {
        // The end moves past every key that begins at or before the pointer, so the key under it
        // is included. With a start of 60 and the pointer between the left edges of 71 and 72, the
        // end is 72 and 71 lights up. At least one key remains, and the end can reach 128.
        int k = range.getStart() + 1;
        while (k <= 127 && keyX(k) <= x)
            ++k;
        range.setEnd(juce::jmax(k, range.getStart()));
        light(k - 1);
        repaint();
    }
    // Also called when the low marker found no key, so a call does not prove that the range
    // changed.
    if (m_extension != nullptr)
        m_extension->midiRangeComponent_onMouseDrag(m_dragIndex);
}

void MidiRangeComponent::mouseUp(juce::MouseEvent const&)
{
    m_dragMode = 0;
    unlight();
}

void MidiRangeComponent::handleNoteOn(juce::MidiKeyboardState*, int channel, int note, float velocity)
{
    // Runs on the thread that changed the controller's state. The keyboard state locks itself, so
    // a marker can light a key on the message thread meanwhile.
    m_keyboardState.noteOn(channel, note, velocity);
}

void MidiRangeComponent::handleNoteOff(juce::MidiKeyboardState*, int channel, int note, float velocity)
{
    m_keyboardState.noteOff(channel, note, velocity);
}

MidiRangeComponent::MenuBox::MenuBox(juce::Range<int> const& range) : m_range(range)
{
    m_onClick = [this] { open(); };
    updateText();
}

void MidiRangeComponent::MenuBox::updateText()
{
    setText(juce::String(m_range.getStart()) + " - " + juce::String(m_range.getEnd()), false);
}

void MidiRangeComponent::MenuBox::open()
{
    auto const start = m_range.getStart();
    // The picker wants the end excluded: 60 - 71 goes in as 60 to 72 and comes back as 71. Without
    // a track no controller is mirrored.
    auto* window = new MidiRangeComponent(nullptr, { start, juce::jmax(m_range.getEnd() + 1, start) });
    // The box may be deleted while the window is open; the callback then finds null and leaves.
    juce::Component::SafePointer<MenuBox> self(this);
    kormi::ui::ModalWindow::show(
        window,
        [self, window](int result) {
            if (self == nullptr)
                return;
            // A result of 0 keeps the old range and does not call m_onChange.
            if (result != 0 && !window->m_ranges.empty())
            {
                auto const& first = window->m_ranges.front();
                // An empty range would put the last key below the first; it becomes the single key
                // at its start.
                self->m_range = { first.getStart(), juce::jmax(first.getEnd() - 1, first.getStart()) };
                if (self->m_onChange)
                    self->m_onChange(self->m_range);
            }
            self->updateText();
        },
        false);
}
} // namespace vantelo::ui
