/*
 * Lays out a piano keyboard under a strip that shows and moves the arranger's split note. The
 * strip asks the keyboard where each note lies, so resized gives both the same x and width and
 * their coordinates match. A click or drag is turned into a note and sent to the Arranger, while
 * painting reads the effective split back instead of remembering the mouse position. Destroying
 * the strip stores the running preset's split note in the settings.
 */
#include "vantelo/ui/arranger/ArrangerVirtualKeyboard.h"

#include "kormi/ui/uiUtils.h"
#include "kormi/ui/uidef.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/ArrangerGroups.h"
#include "vantelo/arranger/control/MidiController.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"
#include "vantelo/style/Track.h"
#include "vantelo/ui/main/KeyboardMapController.h"

#include <algorithm>

namespace vantelo::ui
{
namespace
{
namespace arranger_keyboard
{
constexpr float MARKER_HALF = 8.0f;
constexpr float SMALL_MARKER_HALF = 4.0f;
constexpr float SMALL_MARKER_TOP = 9.0f;
constexpr float LINE_Y = 8.0f;
constexpr float CHORDS_BOX = 60.0f;
constexpr float MELODY_BOX = 50.0f;
constexpr int KEYS = 128;

/** A percussion-only preset keeps its split only for a melody source that plays the chord zone. */
bool splitApplies()
{
    // Asked before the mouse may change the split. A percussion-only preset needs the
    // arranger_off_consider_left option and at least one unmuted melody track that has an
    // instrument and the chord range.
    auto* p = ArrangerComponent::runningPreset();
    if (p == nullptr)
        return false;
    if (!p->m_percussionOnly)
        return true;
    if (!Settings::getBool(Settings::Id::arranger_off_consider_left) || p->m_pMelody == nullptr)
        return false;
    for (auto* track : p->m_pMelody->m_tracks)
        if (track != nullptr && !track->isMuted() && track->getInstrument() != nullptr
            && track->m_midiRange == Track::MIDI_RANGE_CHORDS)
            return true;
    return false;
}
} // namespace arranger_keyboard
} // namespace

ArrangerComponent::VirtualKeyboard::VirtualKeyboard(juce::MidiKeyboardState& state)
    : m_keyboard(state, juce::MidiKeyboardComponent::horizontalKeyboard)
{
    m_keyboard.setAvailableRange(0, arranger_keyboard::KEYS - 1);
    auto* manager = Highlander<Settings::Manager>::instance();
    // The computer's keys play notes only when this setting is on. It defaults to off, and a
    // missing manager counts as off too.
    if (manager == nullptr || !manager->getProperties().getBoolValue("ul::virtual_keyboard_allow_key_mapping", false))
        // JUCE 7 keeps the reset of the keys in use private; with no mapping none is in use.
        m_keyboard.clearKeyMappings();
    else
        // Its keys reach it while it shows, whatever control of the page was clicked last.
        KeyboardMapController::KeyInput::setNoteKeys(&m_keyboard);
    m_splitter = std::make_unique<Splitter>(&m_keyboard);
    m_splitter->setSize(juce::roundToInt(m_keyboard.getTotalKeyboardWidth()), SPLITTER_HEIGHT);
    m_keyboard.setScrollButtonsVisible(false);
    addAndMakeVisible(m_keyboard);
    addAndMakeVisible(*m_splitter);
}

ArrangerComponent::VirtualKeyboard::~VirtualKeyboard()
{
    // Runs the strip's destructor while m_keyboard, to which the strip holds a plain pointer,
    // still exists.
    m_splitter.reset();
}

void ArrangerComponent::VirtualKeyboard::resized()
{
    auto const w = getWidth();
    auto const h = getHeight();
    // The key width must be set before the total width is read below. With w = 1620 it is 1620 /
    // 81 + 1 = 21; a total of 1575 then leaves 45 pixels, and integer division puts x at 22.
    auto const keyWidth = static_cast<float>(w) / KEY_WIDTH_DIVISOR + 1.0f;
    if (std::abs(keyWidth - m_keyboard.getKeyWidth()) > 0.001f)
        m_keyboard.setKeyWidth(keyWidth);
    auto const k = juce::roundToInt(m_keyboard.getTotalKeyboardWidth());
    auto x = 0;
    auto width = w;
    if (k > 0 && w > k)
    {
        x = (w - k) / 2;
        width = k;
    }
    m_splitter->setBounds(x, 0, width, SPLITTER_HEIGHT);
    // Capping the top at h keeps the key height from going negative: h = 10 gives top 10 and
    // height 0.
    auto const top = std::min(h, KEYS_TOP);
    m_keyboard.setBounds(x, top, width, h - top);
}

//==============================================================================
ArrangerComponent::VirtualKeyboard::Splitter::Splitter(juce::MidiKeyboardComponent* keyboard) : m_pKeyboard(keyboard)
{
    m_sources = melodySources();
    for (auto* source : m_sources)
        source->addListener(this);
}

ArrangerComponent::VirtualKeyboard::Splitter::~Splitter()
{
    for (auto* source : melodySources())
        source->removeListener(this);
    // With no running preset or no manager, the stored split note is left as it was.
    if (auto* p = runningPreset())
        if (auto* manager = Highlander<Settings::Manager>::instance())
            manager->setValue(Settings::Id::arranger_keyboard_split_note, static_cast<int>(p->m_splitNote));
}

std::vector<AudioSource*> ArrangerComponent::VirtualKeyboard::Splitter::melodySources()
{
    std::vector<AudioSource*> sources;
    if (auto* p = runningPreset(); p != nullptr && p->m_pMelody != nullptr)
        for (auto* child : p->m_pMelody->getChildren())
            sources.push_back(child);
    return sources;
}

void ArrangerComponent::VirtualKeyboard::Splitter::sourcePropertyChanged(AudioSource* source, void* property)
{
    // The property is identified by address: it matches when it is the source's current
    // instrument, and other changes cause no repaint.
    if (source != nullptr && property == source->getInstrument().get())
        kormi::ui::safeRepaint(this);
}

float ArrangerComponent::VirtualKeyboard::Splitter::markerX() const
{
    auto const s = arranger_split_note_number();
    // A split of 128 lies past the last key, so the marker stands at the keyboard's right edge.
    if (s >= arranger_keyboard::KEYS)
        return static_cast<float>(m_pKeyboard->getWidth());
    return m_pKeyboard->getRectangleForKey(juce::jlimit(0, arranger_keyboard::KEYS - 1, s)).getX();
}

std::optional<float> ArrangerComponent::VirtualKeyboard::Splitter::transposedMarkerX() const
{
    auto* p = runningPreset();
    if (p == nullptr || Settings::getBool(Settings::Id::transposition_to_output))
        return {};
    auto const s = arranger_split_note_number();
    // Split 60 with transposition 2 marks key 62. Split 120 with transposition 10 gives 130, which
    // has no key, so nothing is drawn; the same goes for a transposition of 0.
    auto const t = s + p->m_transposition;
    if (t == s || t < 0 || t >= arranger_keyboard::KEYS)
        return {};
    return m_pKeyboard->getRectangleForKey(t).getX();
}

void ArrangerComponent::VirtualKeyboard::Splitter::paint(juce::Graphics& g)
{
    using namespace arranger_keyboard;
    auto const W = static_cast<float>(getWidth());
    auto const H = static_cast<float>(getHeight());
    auto const outline = kormi::ui::Constants::Color::STD_OUTLINE;
    auto const X = markerX();
    juce::Path marker;
    marker.addTriangle(X - MARKER_HALF, 0.0f, X, H, X + MARKER_HALF, 0.0f);
    g.setColour(outline);
    g.fillPath(marker);
    if (auto const t = transposedMarkerX())
    {
        juce::Path small;
        small.addTriangle(*t - SMALL_MARKER_HALF, SMALL_MARKER_TOP, *t, H, *t + SMALL_MARKER_HALF, SMALL_MARKER_TOP);
        g.setColour(outline.darker(0.6f));
        g.fillPath(small);
    }
    g.setColour(outline);
    // With X = 100, left is 92, so the line runs from 0 to 92 and the 60-pixel label box from 16
    // to 76. At 60 or less the label is dropped and the line alone remains.
    auto const left = X - MARKER_HALF;
    if (left > 0.0f)
        g.drawRect(juce::Rectangle<float>(0.0f, LINE_Y, left, 1.0f), 1.0f);
    if (left > CHORDS_BOX)
    {
        juce::Rectangle<float> const box(left / 2.0f - CHORDS_BOX / 2.0f, 0.0f, CHORDS_BOX, 16.0f);
        g.setColour(kormi::ui::Constants::Color::KEYBOARD_LABEL_BACKGROUND);
        g.fillRect(box);
        g.setColour(outline);
        g.drawText("Chords", box, juce::Justification::centred, true);
    }
    auto const right = X + MARKER_HALF;
    if (W - right > 0.0f)
        g.drawRect(juce::Rectangle<float>(right, LINE_Y, W - right, 1.0f), 1.0f);
    if (right + MELODY_BOX < W)
    {
        juce::Rectangle<float> const box(right + (W - right) / 2.0f - MELODY_BOX / 2.0f, 0.0f, MELODY_BOX, 16.0f);
        g.setColour(kormi::ui::Constants::Color::KEYBOARD_LABEL_BACKGROUND);
        g.fillRect(box);
        g.setColour(outline);
        g.drawText("Melody", box, juce::Justification::centred, true);
    }
}

int ArrangerComponent::VirtualKeyboard::Splitter::splitNoteAt(float x) const
{
    // A press between the left edges of keys 60 and 61 gives 61. Dragging off the left end gives
    // 0, and a press right of the last key's left edge gives 128.
    for (int key = 0; key < arranger_keyboard::KEYS; ++key)
        if (m_pKeyboard->getRectangleForKey(key).getX() > x)
            return key;
    return arranger_keyboard::KEYS;
}

void ArrangerComponent::VirtualKeyboard::Splitter::moveSplit(juce::MouseEvent const& e)
{
    // When the split does not apply, clicks and drags are ignored and the arranger's note stays
    // unchanged.
    if (!arranger_keyboard::splitApplies())
        return;
    if (auto* a = Highlander<Arranger>::instance())
        a->setSplitNoteNumber(splitNoteAt(e.position.x));
}

void ArrangerComponent::VirtualKeyboard::Splitter::mouseDown(juce::MouseEvent const& e)
{
    moveSplit(e);
}
void ArrangerComponent::VirtualKeyboard::Splitter::mouseDrag(juce::MouseEvent const& e)
{
    moveSplit(e);
}
} // namespace vantelo::ui
