/*
 * Builds, lays out and reads back a table of melody tracks beside an embedded key-range picker.
 * One index ties the parts together: row i is m_sources[i], m_combos[i], m_labels[i], m_colours[i]
 * and the picker's m_ranges[i]. A combo change runs choose(), which turns the choice into keys for
 * display; a drag in the picker comes back through the extension callback and turns the combo to
 * the custom choice. The tracks are written in onOK() alone, which goes by the combos and takes
 * the picker's keys for custom rows.
 */
#include "vantelo/ui/arranger/MelodyRangesWindow.h"

#include "vantelo/arranger/ArrangerGroups.h"
#include "vantelo/arranger/control/MidiController.h"
#include "vantelo/style/Track.h"

namespace vantelo::ui
{
namespace
{
namespace melody_ranges
{
constexpr int MARGIN = 7;
constexpr int PICKER_X = 213;
constexpr int LABELS_WIDTH = 60;
constexpr int ROW_TOP = 22;
constexpr int ROW_HEIGHT = 22;
constexpr int ROW_STEP = 26;

// Tracks the preset lacks are skipped, so a row number is not a track number: with tracks 0 and 2
// present, row 1 shows track 2. Without an arranger, preset or melody the list is empty.
std::vector<Track*> presentSources()
{
    std::vector<Track*> sources;
    auto* arranger = Highlander<Arranger>::instance();
    auto* preset = arranger != nullptr ? arranger->preset() : nullptr;
    if (preset == nullptr || preset->m_pMelody == nullptr)
        return sources;
    for (int i = 0; i < ArrangerComponent::MelodyRangesWindow::SOURCES && i < ArrangerMelody::TRACKS; ++i)
        if (auto* track = preset->m_pMelody->track(i))
            sources.push_back(track);
    return sources;
}

} // namespace melody_ranges
} // namespace

ArrangerComponent::MelodyRangesWindow::MelodyRangesWindow()
    : m_colours { juce::Colour(0xFF225E5E), juce::Colour(0xFF515378), juce::Colour(0xFF3A8CCC),
                  juce::Colour(0xFF255982) },
      m_sources(melody_ranges::presentSources())
{
    setName("Melody Ranges");

    auto const wasComponent = kormi::ui::ModalWindow::createAsComponent;
    // The flag is static and shared by modal windows, so it is true just while the picker is built
    // and then gets its former value back.
    kormi::ui::ModalWindow::createAsComponent = true;
    m_midiRange = std::make_unique<MidiRangeComponent>(
        nullptr, m_sources.empty() ? Track::MIDI_RANGE_FULL : m_sources.front()->m_midiRange.load());
    m_midiRange->m_extension = this;
    kormi::ui::ModalWindow::createAsComponent = wasComponent;
    // With no source the full range given above belongs to no row, so it goes, and ranges and
    // sources stay equal in number.
    if (m_sources.empty())
        m_midiRange->m_ranges.clear();
    addAndMakeVisible(*m_midiRange);
    // A zone shows as the whole keyboard until the first selection below gives its keys.
    for (size_t i = 1; i < m_sources.size(); ++i)
        m_midiRange->pushRange(m_sources[i]->m_midiRange.load());

    for (int i = 0; i < (int) m_sources.size(); ++i)
    {
        auto& combo = m_combos[(size_t) i];
        auto& label = m_labels[(size_t) i];
        combo.addItem("Full Range", FULL);
        combo.addItem("Chords Range", CHORDS);
        combo.addItem("Melody Range", MELODY);
        combo.addItem("Custom Range", CUSTOM);
        label.setText(m_sources[(size_t) i]->getName() + ":", juce::dontSendNotification);
        label.setJustificationType(juce::Justification::centredRight);
        label.setColour(juce::Label::backgroundColourId, m_colours[(size_t) i]);
        label.attachToComponent(&combo, true);
        addAndMakeVisible(label);
        addAndMakeVisible(combo);
        combo.onChange = [this, i] { choose(i); };
        auto const stored = m_sources[(size_t) i]->m_midiRange.load();
        auto const id = stored == Track::MIDI_RANGE_FULL     ? FULL
                        : stored == Track::MIDI_RANGE_CHORDS ? CHORDS
                        : stored == Track::MIDI_RANGE_MELODY ? MELODY
                                                             : CUSTOM;
        // Sent asynchronously, the notification reaches choose(i) after construction, and that
        // call puts a zone's real keys in the picker. For a custom range it changes no keys.
        combo.setSelectedId(id, juce::sendNotificationAsync);
    }

    // 220 is PICKER_X plus MARGIN, so at this size resized() leaves the picker exactly its own
    // width.
    setSize(m_midiRange->getWidth() + 220, m_midiRange->getHeight());
    finaliseWindow();
}

ArrangerComponent::MelodyRangesWindow::~MelodyRangesWindow() = default;

void ArrangerComponent::MelodyRangesWindow::choose(int index)
{
    if (index < 0 || index >= (int) m_midiRange->m_ranges.size())
        return;
    auto& range = m_midiRange->m_ranges[(size_t) index];
    // The effective split now, by the rule the note routing and the keyboard splitter use.
    auto const split = arranger_split_note_number();
    switch (m_combos[(size_t) index].getSelectedId())
    {
        case FULL: range = { 0, 128 }; break;
        // Range ends are exclusive: a split at 60 gives the chords 0 to 59 and the melody 60 to
        // 127. The jmax calls keep an end from falling below its start, so a split of 130 leaves
        // the melody an empty range.
        case CHORDS: range = { 0, juce::jmax(split, 0) }; break;
        case MELODY: range = { split, juce::jmax(split, 128) }; break;
        // A custom row keeps the keys it has, so changing a zone to custom starts from that zone.
        default: break;
    }
    m_midiRange->repaint();
}

// Zones are stored as their Track constants and not as the keys shown, so the constructor
// recognises the same choice when the window opens again.
bool ArrangerComponent::MelodyRangesWindow::onOK()
{
    for (size_t i = 0; i < m_sources.size() && i < m_midiRange->m_ranges.size(); ++i)
    {
        juce::Range<int> range;
        switch (m_combos[i].getSelectedId())
        {
            case FULL: range = Track::MIDI_RANGE_FULL; break;
            case CHORDS: range = Track::MIDI_RANGE_CHORDS; break;
            case MELODY: range = Track::MIDI_RANGE_MELODY; break;
            default: range = m_midiRange->m_ranges[i]; break;
        }
        // One store: the note routing reads the range whole.
        m_sources[i]->m_midiRange = range;
    }
    return true;
}

// Without this switch onOK() would store the row's zone and drop the dragged keys. The
// notification leads to choose(), whose default case leaves the range alone.
void ArrangerComponent::MelodyRangesWindow::midiRangeComponent_onMouseDrag(int index)
{
    if (index >= 0 && index < (int) m_sources.size() && m_combos[(size_t) index].getSelectedId() != CUSTOM)
        m_combos[(size_t) index].setSelectedId(CUSTOM, juce::sendNotificationAsync);
}

juce::Colour const* ArrangerComponent::MelodyRangesWindow::midiRangeComponent_getFillColor(int index)
{
    return index >= 0 && index < SOURCES ? &m_colours[(size_t) index] : nullptr;
}

void ArrangerComponent::MelodyRangesWindow::resized()
{
    using namespace melody_ranges;
    int const w = getWidth();
    int const h = getHeight();
    if (!m_asComponent)
    {
        m_ok.setBounds(w - (okWidth() + cancelWidth()) - 14, h - 33, okWidth(), 26);
        m_cancel.setBounds(w - cancelWidth() - 7, h - 33, cancelWidth(), 26);
    }
    int const footer = m_asComponent ? 0 : juce::jmin(h, 40);
    auto area =
        juce::Rectangle<int>(MARGIN, MARGIN, juce::jmax(0, w - 2 * MARGIN), juce::jmax(0, h - footer - 2 * MARGIN));
    // The column ends a margin short of the picker: 199 pixels with room enough.
    auto column = area.withWidth(juce::jmin(area.getWidth(), PICKER_X - 2 * MARGIN));
    column.removeFromLeft(juce::jmin(LABELS_WIDTH, column.getWidth()));
    column.removeFromTop(juce::jmin(ROW_TOP, column.getHeight()));
    // With room enough the combos start at x 67, 139 wide, at y 29, 55, 81 and 107; the labels
    // attached to their left side follow them.
    for (auto& combo : m_combos)
    {
        combo.setBounds(column.withHeight(juce::jmin(ROW_HEIGHT, column.getHeight())));
        column.removeFromTop(juce::jmin(ROW_STEP, column.getHeight()));
    }
    int const right = w - juce::jmin(w, MARGIN);
    int const x = juce::jmin(right, PICKER_X);
    m_midiRange->setBounds(x, 0, right - x, h - footer);
}
} // namespace vantelo::ui
