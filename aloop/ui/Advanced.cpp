/*
 * Shows the settings of the first selected loop and writes each change back to the model. The
 * editor sets m_spLoop and m_lastRow and then calls update, which copies the stored values into
 * the controls and installs their handlers. Per-loop handlers run through apply, which edits the
 * shown loop and then the rest of the selection if that loop belongs to it; model-wide settings
 * bypass it. Fields written here change under the model's mutex, and listeners are told after it
 * is released. updateOneShotUI lays a one-shot's fixed values over the controls without storing
 * them.
 */
#include "aloop/ui/Editor.h"

#include <algorithm>
#include <cmath>

namespace aloop
{
namespace
{
namespace loop_details
{
constexpr int MARGIN = 7;
constexpr int LABEL_COLUMN = 80;
constexpr int ROW_STEP = 33;
constexpr int ROW_HEIGHT = 26;
// The speed box shares the bass riff's row, which starts at 7 + 4 x 33 = 139; two pixels lower, it
// ends level with that row at 165.
constexpr int SPEED_Y = 141;
constexpr int SPEED_HEIGHT = 24;
constexpr int NOTES_Y = 213;
constexpr int NOTES_HEIGHT = 160;
constexpr int SYMBOLS_Y = 380;
constexpr int SYMBOLS_HEIGHT = 332;

// Item ids: the attack item is the model's attack mode + 1, the speed item the speed in percent.
constexpr int TRIGGER_CURSOR = 1;
// Ids start at 1 because a ComboBox reports 0 when nothing is selected.
constexpr int TRIGGER_START = 2;
constexpr int ATTACK_RAW = 2;
constexpr int SPEED_NORMAL = 100;
constexpr unsigned int OPTION_BASS_RIFF = Model::OPTION_BASS_NOTE_S;

void attach(juce::Label& label, juce::Component& control)
{
    label.setJustificationType(juce::Justification::centredRight);
    label.attachToComponent(&control, true);
}
} // namespace loop_details
} // namespace

Editor::Advanced::Advanced(Editor* editor)
    : m_pEditor(editor), m_gain(&m_gainSource, nullptr, juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight)
{
    using namespace loop_details;
    m_pitch.setRange(-12.0, 12.0, 1.0);
    // A two-thumb slider's text box would show neither end: the values show while dragging.
    m_pitch.setPopupDisplayEnabled(true, true, nullptr);
    m_attack.addItem("Redundant Audio", 1);
    m_attack.addItem("Raw Audio", 2);
    m_attack.addItem("Re-sampled Audio", 3);
    m_trigger.addItem("Timeline Cursor", TRIGGER_CURSOR);
    m_trigger.addItem("Start", TRIGGER_START);
    // The ids run against the captions: 50 stands for double speed and 200 for half, the same
    // numbers that m_tempoFactor holds.
    m_speed.addItem("Speed x1", 100);
    m_speed.addItem("Speed x2", 50);
    m_speed.addItem("Speed /2", 200);
    for (juce::Component* control :
         std::initializer_list<juce::Component*> { &m_attack, &m_trigger, &m_pitch, &m_gain, &m_bassRiff, &m_oneShot,
                                                   &m_instrumentation, &m_speed, &m_notesSelector, &m_symbolsSelector })
        addChildComponent(control);
    attach(m_attackLabel, m_attack);
    attach(m_triggerLabel, m_trigger);
    attach(m_pitchLabel, m_pitch);
    attach(m_gainLabel, m_gain);
    // The selectors call back into this object, so the destructor takes it off both lists again.
    m_notesSelector.m_listeners.add(this);
    m_symbolsSelector.m_listeners.add(this);
}

Editor::Advanced::~Advanced()
{
    m_notesSelector.m_listeners.remove(this);
    m_symbolsSelector.m_listeners.remove(this);
}

void Editor::Advanced::resized()
{
    using namespace loop_details;
    int const w = std::max(0, getWidth() - 2 * MARGIN);
    int const h = std::max(0, getHeight() - 2 * MARGIN);
    int const bottom = MARGIN + h;
    int const column = std::min(w, LABEL_COLUMN);
    int const x = MARGIN + column;
    int const c = w - column;
    auto place = [&](juce::Component& control, int cx, int y, int width, int height) {
        // Clips to the panel instead of overflowing: in a panel 300 high the bottom is 293, so the
        // notes shrink to 80 and the symbols, due at 380, get height 0.
        int const top = std::min(bottom, y);
        control.setBounds(cx, top, width, std::min(height, bottom - top));
    };
    int y = MARGIN;
    for (juce::Component* control :
         std::initializer_list<juce::Component*> { &m_attack, &m_trigger, &m_pitch, &m_gain, &m_bassRiff })
    {
        place(*control, x, y, c, ROW_HEIGHT);
        y += ROW_STEP;
    }
    // The cap keeps the right half's width from going negative: a column of 260 splits at 137, one
    // of 4 splits at 4 and leaves 0.
    int const half = std::min(c, c / 2 + MARGIN);
    place(m_speed, x + half, SPEED_Y, c - half, SPEED_HEIGHT);
    place(m_oneShot, x, y, c, ROW_HEIGHT);
    place(m_instrumentation, x + half, y, c - half, ROW_HEIGHT);
    place(m_notesSelector, MARGIN, NOTES_Y, w, NOTES_HEIGHT);
    place(m_symbolsSelector, MARGIN, SYMBOLS_Y, w, SYMBOLS_HEIGHT);
}

// The field's address doubles as its name for the listeners, so field must be the loop's own
// member and not a copy. The lock ends before notify, so this function does not hold up the audio
// block while listeners run.
template <class Field, class Value>
void Editor::Advanced::write(Model::Loop* loop, Field& field, Value const& value)
{
    auto& model = m_pEditor->m_processor.getModel();
    {
        juce::ScopedLock lock(model.m_mutex);
        field = value;
    }
    model.notify(loop, &field);
}

// These fields belong to the model and not to a loop, so they are written once and not through
// apply.
void Editor::Advanced::writeModel(unsigned int& field, unsigned int value)
{
    auto& model = m_pEditor->m_processor.getModel();
    {
        juce::ScopedLock lock(model.m_mutex);
        field = value;
    }
    model.notify(&field);
}

void Editor::Advanced::update()
{
    using namespace loop_details;
    auto& model = m_pEditor->m_processor.getModel();
    auto const loop = m_spLoop;
    if (loop != nullptr)
    {
        // The controls are filled without notifications; otherwise showing a loop would run the
        // handlers and write the values back, to the whole selection where apply is used.
        m_attack.setSelectedId((int) model.m_startMode + 1, juce::dontSendNotification);
        m_attack.setEnabled(m_lastRow == 0);
        m_trigger.setSelectedId((loop->m_flags & Model::RetriggerRestarts) != 0 ? TRIGGER_START : TRIGGER_CURSOR,
                                juce::dontSendNotification);
        m_pitch.setMinAndMaxValues(loop->m_transpositionMin, loop->m_transpositionMax, juce::dontSendNotification);
        m_gainSource.setGain(loop->m_gain, false);
        m_gain.setValue(loop->m_gain, juce::dontSendNotification);
        m_bassRiff.setToggleState((model.m_options & OPTION_BASS_RIFF) != 0, juce::dontSendNotification);
        m_bassRiff.setEnabled(m_lastRow == 0);
        m_speed.setSelectedId(loop->m_tempoFactor.load(), juce::dontSendNotification);
        m_oneShot.setToggleState(loop->isOneShot(), juce::dontSendNotification);
        m_instrumentation.setToggleState((loop->m_flags & Model::BasicEdition) != 0, juce::dontSendNotification);
        // The selector works on this panel's copy; the loop's own set is written under the mutex
        // in onSelectedNotesChanged.
        m_notes = loop->m_notes;
        m_notesSelector.m_pNotes = &m_notes;
        m_notesSelector.updateContent();
        m_notesSelector.repaint();
        m_symbols = loop->m_symbols;
        m_symbolsSelector.reset(&m_symbols);
        bool const byChord = (model.m_mode & Model::ByChord) != 0;
        m_notesSelector.setEnabled(byChord);
        m_symbolsSelector.setEnabled(byChord);

        // Handlers capture only this and look up m_spLoop when they fire, so they act on the loop
        // shown at that moment.
        m_attack.onChange = [this] {
            // Without the check an empty selection, id 0, would wrap to a huge unsigned start
            // mode.
            if (m_spLoop != nullptr && m_attack.getSelectedId() > 0)
                writeModel(m_pEditor->m_processor.getModel().m_startMode, (unsigned int) m_attack.getSelectedId() - 1);
        };
        m_trigger.onChange = [this] {
            bool const restart = m_trigger.getSelectedId() == TRIGGER_START;
            apply(
                [&](int, Model::Loop* l) {
                    // Only this bit changes, so loops edited together keep their other flags.
                    write(l, l->m_flags,
                          restart ? l->m_flags | Model::RetriggerRestarts
                                  : l->m_flags & ~(unsigned int) Model::RetriggerRestarts);
                },
                false);
        };
        m_pitch.onValueChange = [this] {
            int const lowest = (int) std::trunc(m_pitch.getMinValue());
            int const highest = std::max(lowest, (int) std::trunc(m_pitch.getMaxValue()));
            apply(
                [&](int, Model::Loop* l) {
                    auto& loops = m_pEditor->m_processor.getModel();
                    {
                        // Both limits change under one lock, so the audio block cannot meet a new
                        // minimum with an old maximum; one notification covers the pair.
                        juce::ScopedLock lock(loops.m_mutex);
                        l->m_transpositionMin = lowest;
                        l->m_transpositionMax = highest;
                    }
                    loops.notify(l, &l->m_transpositionMin);
                },
                false);
        };
        m_gain.onValueChange = [this] {
            if (m_spLoop == nullptr)
                return;
            auto const gain = (float) m_gain.getValue();
            apply([&](int, Model::Loop* l) { write(l, l->m_gain, gain); }, false);
        };
        m_bassRiff.onClick = [this] {
            auto& loops = m_pEditor->m_processor.getModel();
            auto const options =
                m_bassRiff.getToggleState() ? loops.m_options | OPTION_BASS_RIFF : loops.m_options & ~OPTION_BASS_RIFF;
            writeModel(loops.m_options, options);
        };
        m_speed.onChange = [this] {
            int const speed = m_speed.getSelectedId();
            if (speed <= 0)
                return;
            // The reader recomputes the timing; a speed that would leave a loop without a
            // whole bar is refused there and that loop keeps its speed.
            apply([&](int, Model::Loop* l) { l->setTempoFactor(speed); }, false);
        };
        m_oneShot.onClick = [this] {
            bool const on = m_oneShot.getToggleState();
            apply([&](int, Model::Loop* l) { l->setOneShot(on); }, true);
            if (on)
            {
                // The values a one-shot plays with are stored now, and only now.
                bool const attack = m_attack.getSelectedId() != ATTACK_RAW;
                bool const trigger = m_trigger.getSelectedId() != TRIGGER_START;
                bool const speed = m_speed.getSelectedId() != SPEED_NORMAL;
                // The comparisons above must come first, since this call switches the controls to
                // the one-shot values without notifying. The handlers are then called by hand and
                // read those values: for a loop at 50, speed is true, the box now shows 100, and
                // m_speed.onChange stores 100.
                updateOneShotUI();
                if (attack && m_attack.onChange)
                    m_attack.onChange();
                if (trigger && m_trigger.onChange)
                    m_trigger.onChange();
                if (speed && m_speed.onChange)
                    m_speed.onChange();
            }
            else
                updateOneShotUI();
        };
        m_instrumentation.onClick = [this] {
            bool const on = m_instrumentation.getToggleState();
            apply(
                [&](int, Model::Loop* l) {
                    write(l, l->m_flags,
                          on ? l->m_flags | Model::BasicEdition : l->m_flags & ~(unsigned int) Model::BasicEdition);
                },
                false);
        };
        // Runs last so that a one-shot's values cover the stored ones just shown.
        updateOneShotUI();
    }
    for (juce::Component* control :
         std::initializer_list<juce::Component*> { &m_attack, &m_trigger, &m_pitch, &m_gain, &m_bassRiff, &m_oneShot,
                                                   &m_instrumentation, &m_speed, &m_notesSelector, &m_symbolsSelector })
        control->setVisible(loop != nullptr);
}

void Editor::Advanced::updateOneShotUI()
{
    using namespace loop_details;
    if (m_spLoop == nullptr)
        return;
    auto const& loop = *m_spLoop;
    auto& model = m_pEditor->m_processor.getModel();
    bool const on = m_oneShot.getToggleState();
    // Shown values only: nothing is stored here.
    m_attack.setEnabled(!on && m_lastRow == 0);
    m_attack.setSelectedId(on ? ATTACK_RAW : (int) model.m_startMode + 1, juce::dontSendNotification);
    m_trigger.setEnabled(!on);
    m_trigger.setSelectedId(on || (loop.m_flags & Model::RetriggerRestarts) != 0 ? TRIGGER_START : TRIGGER_CURSOR,
                            juce::dontSendNotification);
    // Pitch and instrumentation are only masked: their stored values survive and show again when
    // one-shot is switched off.
    m_pitch.setEnabled(!on);
    m_pitch.setMinAndMaxValues(on ? 0 : loop.m_transpositionMin, on ? 0 : loop.m_transpositionMax,
                               juce::dontSendNotification);
    m_instrumentation.setEnabled(!on);
    m_instrumentation.setToggleState(!on && (loop.m_flags & Model::BasicEdition) != 0, juce::dontSendNotification);
    m_speed.setEnabled(!on);
    m_speed.setSelectedId(on ? SPEED_NORMAL : loop.m_tempoFactor.load(), juce::dontSendNotification);
    m_bassRiff.setEnabled(m_lastRow == 0);
}

// The shown loop is passed with row 0 whatever its place in the table, so fn must not rely on the
// row there.
void Editor::Advanced::apply(std::function<void(int, Model::Loop*)> const& fn, bool refresh)
{
    // Held for the whole edit: the loop stays valid even if a handler removes it.
    auto const reference = m_spLoop;
    if (reference == nullptr)
        return;
    fn(0, reference.get());
    if (m_pEditor->isLoopInSelection(reference.get()))
        m_pEditor->callbackOnSelection([&](int row, Model::Loop* loop) {
            // The shown loop was edited already; a second pass would repeat its notifications.
            if (loop != reference.get())
                fn(row, loop);
        });
    if (!refresh)
        return;
    auto& table = m_pEditor->table();
    table.updateContent();
    auto const rows = table.getSelectedRows();
    // The waveform belongs to the first selected row, so it is touched only when that row is also
    // the last one selected.
    if (!rows.isEmpty() && rows[0] == m_lastRow)
    {
        if (m_pEditor->m_pWaveform->m_spLoop != nullptr)
            m_pEditor->m_pWaveform->repaint();
        else
            m_pEditor->m_pWaveform->setLoop(m_pEditor->loopAt(rows[0]));
    }
}

void Editor::Advanced::onSelectedNotesChanged(vantelo::ui::SelectNotesComponent::Notes& notes, int bit, bool state)
{
    auto const reported = notes;
    apply(
        [&](int, Model::Loop* l) {
            // A negative bit replaces the whole set; otherwise one pitch is switched in each
            // loop's own set. Switching on bit 9 for loops holding {0, 4} and {0, 7} gives {0, 4,
            // 9} and {0, 7, 9}, so their differences survive.
            auto pitches = l->m_notes;
            if (bit < 0)
                pitches = reported;
            else if (bit < (int) pitches.size())
                pitches.set((size_t) bit, state);
            vantelo::MultiChord const chord(pitches, l->m_symbols);
            auto& model = m_pEditor->m_processor.getModel();
            {
                // Notes, root and scale change together, or the audio block could see new notes
                // beside the old root.
                juce::ScopedLock lock(model.m_mutex);
                l->m_notes = chord.m_notes;
                l->setChord(chord.m_root, chord.m_scale);
            }
            model.notify(l, &l->m_notes);
        },
        false);
    m_pEditor->table().updateContent();
}

void Editor::Advanced::onSelectedSymbolsChanged(vantelo::Scale::Ids& ids, int id, bool state)
{
    auto const reported = ids;
    apply(
        [&](int, Model::Loop* l) {
            auto types = l->m_symbols;
            if (id < 0)
                types = reported;
            else if (id < (int) types.size())
                types.set((size_t) id, state);
            vantelo::MultiChord const chord(l->m_notes, types);
            auto& model = m_pEditor->m_processor.getModel();
            {
                juce::ScopedLock lock(model.m_mutex);
                l->m_symbols = chord.m_scales;
                l->setChord(chord.m_root, chord.m_scale);
            }
            // Reported under the notes' address although the types changed: listeners get one
            // address for any chord edit.
            model.notify(l, &l->m_notes);
        },
        false);
    m_pEditor->table().updateContent();
}
} // namespace aloop
