/*
 * Builds the player's window and turns its table, menus and keys into edits of the model. Rows are
 * indexes into the model's loops, looked up under its mutex each time through loopAt. Edits write
 * under that mutex and then notify; the model's callbacks arrive in propertyChanged, which
 * refreshes the view and reports the edit so that the style is marked modified. A change of
 * selection sets the waveform and the details panel and ends any audition. Auditions run in the
 * processor, while a timer on the waveform follows them.
 */
#include "aloop/ui/Editor.h"

#include "kormi/ui/CellComponents.h"
#include "kormi/ui/MsgBox.h"
#include "kormi/ui/uidef.h"
#include "vantelo/audio/NativePluginInstance.h"
#include "vantelo/audio/VInstrument.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/style/UndoStyle.h"
#include "vantelo/ui/browsers/SelectMidiMessageComponent.h"
#include "vantelo/ui/settings/SettingsCells.h"

#include <algorithm>

namespace aloop
{
namespace
{
namespace loop_editor
{
// Window layout.
constexpr int MARGIN = 7;
constexpr int LIBRARY_WIDTH = 280;
constexpr int DETAILS_COLUMN = 367; // the details frame and its gap
constexpr juce::uint32 BACKGROUND = 0xff26374e;

// The loops table.
constexpr int ROW_HEIGHT = 26;
constexpr int MIN_COLUMN_WIDTH = 30;
constexpr float CELL_FONT = 14.0f;
constexpr float CELL_BOX_FONT = 12.0f;
constexpr int RIGHT_BUTTON = juce::ModifierKeys::rightButtonModifier;
constexpr int AUDITION_PERIOD_MS = 50;

struct ColumnSpec
{
    int id;
    char const* caption;
    int width;
};
constexpr ColumnSpec COLUMNS[] = {
    { Editor::COLUMN_FILE, "File", 160 },       { Editor::COLUMN_STATUS, "Status", 80 },
    { Editor::COLUMN_TRIGGER, "Trigger", 120 }, { Editor::COLUMN_NOTE, "Note", 120 },
    { Editor::COLUMN_CHORD, "Chord", 120 },
};

void styleCellBox(kormi::ui::MenuBox& box)
{
    box.m_outline = false;
    box.m_backgroundColour = juce::Colours::transparentWhite;
    box.m_fontHeight = CELL_BOX_FONT;
}

/** The plain major type (id 2) is filed as "maj" (id 3). */
int storedTypeId(vantelo::Chord const& chord)
{
    return Model::chordTypeId(chord);
}
} // namespace loop_editor
} // namespace

//==============================================================================
Editor::Editor(Processor& player)
    : juce::AudioProcessorEditor(player), m_processor(player), m_pTree(std::make_unique<LoopsTree>(this)),
      m_libraryPanel("Library", m_pTree.get(), false), m_pViewer(std::make_unique<LoopsViewer>(this)),
      m_loopsPanel("Audio Loops", m_pViewer.get(), false), m_pWaveform(std::make_unique<Waveform>(this)),
      m_waveformPanel("Waveform", m_pWaveform.get(), false), m_pAdvanced(new Advanced(this)),
      m_advancedPanel({}, m_pAdvanced, true)
{
    using namespace loop_editor;
    m_pTree->initialise();
    if (m_pTree->m_pTreeView != nullptr)
        m_pTree->m_pTreeView->setMultiSelectEnabled(true);

    auto& loops = table();
    auto const columnFlags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable;
    for (auto const& column : COLUMNS)
        loops.getHeader().addColumn(column.caption, column.id, column.width, MIN_COLUMN_WIDTH, -1, columnFlags);
    loops.setRowHeight(ROW_HEIGHT);
    loops.setMultipleSelectionEnabled(true);
    loops.setModel(this);
    // With true the editor also hears the mouse events of the table's nested rows and cells, which
    // mouseDrag needs to start a reorder.
    loops.addMouseListener(this, true);

    for (auto* panel : { &m_libraryPanel, &m_waveformPanel, &m_loopsPanel, &m_advancedPanel })
        addAndMakeVisible(panel);

    m_advancedPanel.m_title.m_title = "Details - No Selection";
    m_advancedPanel.m_title.setVisible(true);
    m_pAdvanced->m_spLoop = nullptr;
    m_pAdvanced->m_lastRow = 0;
    m_pAdvanced->update();

    m_processor.getModel().addListener(this);

    m_pViewer->m_details.onClick = [this] { toggleAdvanced(); };
    m_pViewer->m_templates.onClick = [this] { showTemplatesMenu(); };

    // Status links report through this member, so replacing it redirects their messages without
    // touching the cells.
    m_showMessage = [](juce::String const& title, juce::String const& text, int optionFlags) {
        kormi::ui::MsgBox::Options options;
        options.flags = optionFlags;
        kormi::ui::MsgBox::show(title, text, options, nullptr);
    };

    // Comes last because it sets the window's size, and the resized call that follows lays out the
    // panels built above.
    showAdvanced(vantelo::Settings::getBool(vantelo::Settings::Id::aloop_adv_visible));
}

Editor::~Editor()
{
    // The processor outlives its editor, so an audition must be ended here or it would go on with
    // no window to stop it.
    m_processor.preview(nullptr);
    m_pWaveform->stopTimer();
    m_pWaveform->repaint();
    m_processor.getModel().removeListener(this);
    // The table keeps a plain pointer to its model; cleared, it cannot call this object while the
    // members are being destroyed.
    table().setModel(nullptr);
    m_advancedPanel.setChild(nullptr, false);
    m_pAdvanced = nullptr;
}

void Editor::linkToProcessor()
{
    Processor::m_editorFactory_S = [](Processor& player) -> juce::AudioProcessorEditor* { return new Editor(player); };
    // Both hooks are static and serve every player; the edited hook stays empty without this call,
    // and propertyChanged then skips it.
    m_onEdited_S = &Editor::markStyleModified;
}

bool Editor::plays(vantelo::AudioSource const& source, Processor const& player)
{
    auto const& instrument = source.getInstrument();
    auto const* native =
        instrument != nullptr ? dynamic_cast<vantelo::NativePluginInstance const*>(instrument->getInstance()) : nullptr;
    // Identity decides, not type: a second player of the same class must not match.
    return native != nullptr && native->getProcessor() == &player;
}

// Looks for the player among the tracks of the style that undo currently holds. A player used
// elsewhere leaves that style unmarked, and one match is enough.
void Editor::markStyleModified(Processor& player)
{
    auto* undo = vantelo::ui::UndoStyle::instance();
    auto* style = undo != nullptr ? undo->getObject() : nullptr;
    if (style == nullptr)
        return;
    for (auto const* track : style->m_tracks)
        if (track != nullptr && plays(*track, player))
        {
            style->m_modified = true;
            return;
        }
}

juce::TableListBox& Editor::table() const
{
    return m_pViewer->m_table;
}

void Editor::showAdvanced(bool show)
{
    // Set before setSize, whose resized call reads the flag to choose the layout.
    m_advancedVisible = show;
    setSize(show ? WIDTH_WIDE : WIDTH_NARROW, HEIGHT);
    juce::String const text = show ? "<< Hide Details" : "Show Details >>";
    auto& link = m_pViewer->m_details;
    if (link.getButtonText() != text)
    {
        link.setButtonText(text);
        link.repaint();
    }
}

// The choice is saved only here; the constructor calls showAdvanced directly, so opening the
// window does not write the setting.
void Editor::toggleAdvanced()
{
    showAdvanced(!m_advancedVisible);
    if (auto* settings = vantelo::Settings::Manager::instance())
        settings->setValue(vantelo::Settings::Id::aloop_adv_visible, m_advancedVisible ? 1 : 0);
}

void Editor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(loop_editor::BACKGROUND));
}

void Editor::resized()
{
    using namespace loop_editor;
    int const w = std::max(0, getWidth() - 2 * MARGIN);
    int const h = std::max(0, getHeight() - 2 * MARGIN);
    m_waveformPanel.setBounds(MARGIN, MARGIN, m_advancedVisible ? std::max(0, w - DETAILS_COLUMN) : w, h / 3);
    // A height of 614 leaves h at 600: the waveform takes 200, the lower panels start at 214 and
    // get 393.
    int const gap = std::min(h, h / 3 + MARGIN);
    int const y = MARGIN + gap;
    int const h2 = h - gap;
    m_libraryPanel.setBounds(MARGIN, y, std::min(w, LIBRARY_WIDTH), h2);
    int const x = MARGIN + std::min(w, LIBRARY_WIDTH + MARGIN);
    int const w2 = w - std::min(w, LIBRARY_WIDTH + MARGIN);
    if (m_advancedVisible)
    {
        // The maximum keeps the width at 0 or more. With a window 1000 wide, w is 986, x is 294
        // and w2 is 699: the loops get 332 and end at 626, level with the waveform, and the
        // details start at 633 with 360.
        int const loopsWidth = std::max(w2, DETAILS_COLUMN) - DETAILS_COLUMN;
        m_loopsPanel.setBounds(x, y, loopsWidth, h2);
        int const detailsX = x + loopsWidth + MARGIN;
        m_advancedPanel.setBounds(detailsX, MARGIN, w2 - std::min(w2, loopsWidth + MARGIN), h);
    }
    else
        m_loopsPanel.setBounds(x, y, w2, h2);
}

//==============================================================================
juce::String Editor::modeName(unsigned int mode)
{
    switch (mode)
    {
        case Model::Constantly: return "Constantly";
        case Model::ByNote: return "By Note";
        case Model::ByChord: return "By Chord";
        case Model::ByNoteAndChord: return "By Note + Chord";
        default: return "?";
    }
}

// Returns shared ownership taken under the lock, so the loop stays valid after the lock is gone
// even if it is removed from the model. A row outside the list gives null, which covers the -1 a
// table reports for no row.
std::shared_ptr<Model::Loop> Editor::loopAt(int row) const
{
    auto& model = m_processor.getModel();
    juce::ScopedLock lock(model.m_mutex);
    return row >= 0 && row < (int) model.m_loops.size() ? model.m_loops[(size_t) row] : nullptr;
}

int Editor::getNumRows()
{
    auto& model = m_processor.getModel();
    juce::ScopedLock lock(model.m_mutex);
    return (int) model.m_loops.size();
}

void Editor::paintRowBackground(juce::Graphics& g, int row, int, int, bool selected)
{
    if (selected)
        g.fillAll(kormi::ui::Constants::Color::SELECTION_MENU);
    else
        vantelo::ui::settings_cells::paintOddRow(table(), g, row);
}

// The table paints only the cells for which refreshComponentForCell gave no component. So "OK"
// shows for playable loops while the others get an error link, the mode name shows as plain text
// for loops that cannot play, and "N/A" fills the note and chord cells that the mode does not use.
void Editor::paintCell(juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    if (columnId < COLUMN_FILE || columnId > COLUMN_CHORD)
        return;
    auto const loop = loopAt(row);
    if (loop == nullptr)
        return;
    juce::String text;
    switch (columnId)
    {
        case COLUMN_FILE: text = loop->m_file.getFileName(); break;
        case COLUMN_STATUS: text = "OK"; break;
        case COLUMN_TRIGGER: text = modeName(m_processor.getModel().m_mode); break;
        default: text = "N/A"; break;
    }
    auto& list = table();
    g.setColour(list.findColour(juce::ListBox::textColourId));
    g.setFont(loop_editor::CELL_FONT);
    g.drawText(text, 2, 0, width - 4, height, juce::Justification::centredLeft, true);
    g.setColour(list.findColour(juce::ListBox::backgroundColourId));
    g.fillRect(width - 1, 0, 1, height);
}

// Follows the table's ownership rule: existing belongs to this call, which must return it or
// delete it, and whatever is returned passes to the table. Cells are recycled as rows scroll and
// change, so a reused component has to be bound again to the loop now in its row.
juce::Component* Editor::refreshComponentForCell(int row, int columnId, bool, juce::Component* existing)
{
    using namespace loop_editor;
    auto const loop = loopAt(row);
    auto const mode = m_processor.getModel().m_mode;
    auto none = [existing]() -> juce::Component* {
        delete existing;
        return nullptr;
    };
    if (loop == nullptr)
        return none();
    switch (columnId)
    {
        case COLUMN_STATUS:
        {
            if (loop->m_status == Model::Playable)
                return none();
            auto* cell = vantelo::ui::settings_cells::reuse<kormi::ui::CellLinkComponent>(existing);
            cell->m_link.setButtonText("ERROR");
            cell->m_link.setColour(juce::HyperlinkButton::textColourId, juce::Colours::red);
            // Weak, so an error link does not keep a removed loop alive; a click that comes too
            // late does nothing.
            std::weak_ptr<Model::Loop> weak = loop;
            cell->m_link.onClick = [this, weak] {
                if (auto shown = weak.lock())
                {
                    auto const [text, optionFlags] = statusMessage(*shown);
                    m_showMessage("Error", text, optionFlags);
                }
            };
            return cell;
        }
        case COLUMN_TRIGGER:
        {
            if (loop->m_status != Model::Playable)
                return none();
            auto* cell = dynamic_cast<kormi::ui::CellMenuComponent*>(existing);
            if (cell == nullptr || cell->m_pMenuBox == nullptr)
            {
                delete existing;
                auto* box = new kormi::ui::MenuBox();
                styleCellBox(*box);
                cell = new kormi::ui::CellMenuComponent(box);
            }
            auto& box = *cell->m_pMenuBox;
            // Built when the menu opens, so it ticks the mode in force then and not the one from
            // this refresh.
            box.m_menuProvider = [this] { return modeMenu(m_processor.getModel().m_mode); };
            // The mode is shared by all loops, so one row edits it and the others only display it.
            box.setEnabled(row == 0);
            box.m_onResult = [this](int id) { onSelectMode(id); };
            box.setText(modeName(mode), false);
            return cell;
        }
        case COLUMN_NOTE:
        {
            if ((mode & Model::ByNote) == 0)
                return none();
            auto* box = dynamic_cast<vantelo::ui::SelectKeyNoteNumberComponent*>(existing);
            if (box == nullptr)
            {
                delete existing;
                box = new vantelo::ui::SelectKeyNoteNumberComponent();
                styleCellBox(*box);
            }
            // A recycled box may still hold another loop's key and handler; both are replaced
            // here.
            box->m_value = loop->m_key;
            box->updateText();
            auto* raw = loop.get();
            box->m_onChange = [this, raw](int key) { onSelectKey(raw, key); };
            return box;
        }
        case COLUMN_CHORD:
        {
            if ((mode & Model::ByChord) == 0)
                return none();
            auto* box = dynamic_cast<vantelo::ui::SelectChordComponent*>(existing);
            if (box == nullptr)
            {
                delete existing;
                box = new vantelo::ui::SelectChordComponent(this);
                box->m_outline = false;
                box->m_backgroundColour = juce::Colours::transparentWhite;
            }
            // The selector hands this pointer back as context, and the chord callbacks below cast
            // it to a loop.
            box->m_pContext = loop.get();
            box->update();
            return box;
        }
        default: return none();
    }
}

std::shared_ptr<juce::PopupMenu> Editor::modeMenu(unsigned int mode)
{
    auto menu = std::make_shared<juce::PopupMenu>();
    // The item ids are the mode values themselves, so onSelectMode can store the result without a
    // table.
    for (unsigned int id : { Model::Constantly, Model::ByNote, Model::ByChord, Model::ByNoteAndChord })
        menu->addItem((int) id, modeName(id), true, id == mode);
    return menu;
}

void Editor::onSelectMode(int mode)
{
    // A closed menu returns 0, which means no choice was made.
    if (mode <= 0)
        return;
    auto& model = m_processor.getModel();
    {
        juce::ScopedLock lock(model.m_mutex);
        model.m_mode = (unsigned int) mode;
        // Changing the mode also resets the attack: 0, "Redundant Audio", when chords take part,
        // 1, "Raw Audio", otherwise. An earlier choice in the details panel is overwritten, hence
        // the update below.
        model.m_startMode = ((unsigned int) mode & Model::ByChord) != 0 ? 0u : 1u;
    }
    model.notify(&model.m_mode);
    m_pAdvanced->update();
}

// Works like the details panel's write: field must be a member of loop, because listeners identify
// the change by its address, and they are called without the lock taken here.
template <class Field, class Value>
void Editor::writeLoop(Model::Loop* loop, Field& field, Value const& value)
{
    {
        juce::ScopedLock lock(m_processor.getModel().m_mutex);
        field = value;
    }
    m_processor.getModel().notify(loop, &field);
}

void Editor::onSelectKey(Model::Loop* loop, int key)
{
    writeLoop(loop, loop->m_key, key);
    if (!isLoopInSelection(loop))
        return;
    callbackOnSelection([&](int row, Model::Loop* other) {
        if (other == loop)
            return;
        writeLoop(other, other->m_key, key);
        // Rows scrolled out of view have no component, so the cast gives null; they read m_key
        // when they appear.
        if (auto* box =
                dynamic_cast<vantelo::ui::SelectKeyNoteNumberComponent*>(table().getCellComponent(COLUMN_NOTE, row)))
        {
            box->m_value = key;
            box->updateText();
        }
    });
}

// The three parts change under one lock, so the audio block cannot meet the new notes with the old
// root or scale.
void Editor::setMultiChord(Model::Loop* loop, vantelo::MultiChord const& chord)
{
    {
        juce::ScopedLock lock(m_processor.getModel().m_mutex);
        loop->m_notes = chord.m_notes;
        loop->m_symbols = chord.m_scales;
        loop->setChord(chord.m_root, chord.m_scale);
    }
    m_processor.getModel().notify(loop, &loop->m_notes);
}

void Editor::applyMultiChord(Model::Loop* loop, vantelo::MultiChord const& chord)
{
    setMultiChord(loop, chord);
    if (isLoopInSelection(loop))
        callbackOnSelection([&](int row, Model::Loop* other) {
            if (other != loop)
                setMultiChord(other, chord);
            // Unlike the write, this also covers the edited loop, whose box must show the chord as
            // the model now has it.
            if (auto* box =
                    dynamic_cast<vantelo::ui::SelectChordComponent*>(table().getCellComponent(COLUMN_CHORD, row)))
                box->update();
        });
    m_pAdvanced->update();
}

// A single chord becomes a set with one pitch and one type, so both kinds of choice share
// applyMultiChord. A root of pitch class 9 sets bit 9 alone; a type outside the set's size is
// dropped and leaves the root without a type.
void Editor::onSelectChord(void* context, vantelo::Chord const* chord)
{
    if (context == nullptr || chord == nullptr)
        return;
    vantelo::MultiChord::Notes notes;
    vantelo::Scale::Ids types;
    notes.set((size_t) chord->m_root.pitchClass());
    int const type = loop_editor::storedTypeId(*chord);
    if (type >= 0 && type < (int) types.size())
        types.set((size_t) type);
    applyMultiChord(static_cast<Model::Loop*>(context), vantelo::MultiChord(notes, types));
}

void Editor::onSelectMultiChord(void* context, vantelo::MultiChord const& multiChord)
{
    if (context != nullptr)
        applyMultiChord(static_cast<Model::Loop*>(context), multiChord);
}

vantelo::Chord const* Editor::getSelectedChord(void*)
{
    return nullptr;
}

vantelo::MultiChord const* Editor::getSelectedMultiChord(void* context)
{
    if (context == nullptr)
        return nullptr;
    auto const* loop = static_cast<Model::Loop const*>(context);
    // Kept in a member so that the returned pointer outlives the call; the next call overwrites
    // it, so a caller must use it at once.
    m_shownChord = vantelo::MultiChord(loop->m_notes, loop->m_symbols);
    return &m_shownChord;
}

void Editor::propertyChanged(Model* model, void* what)
{
    if (m_onEdited_S)
        m_onEdited_S(m_processor);
    table().updateContent();
    // The mode's name is painted text in some rows, and updateContent alone may leave it as it
    // was.
    if (what == &model->m_mode)
        table().repaint();
    if (m_pViewer->isShowing())
        m_pViewer->grabKeyboardFocus();
}

void Editor::propertyChanged(Model::Loop* loop, void* what)
{
    // Progress of the thumbnail is not an edit: it redraws the waveform and leaves the style
    // unmodified.
    if (loop->m_thumbnail != nullptr && what == loop->m_thumbnail.get())
        m_pWaveform->repaint();
    else if (m_onEdited_S)
        m_onEdited_S(m_processor);
    if (m_pViewer->isShowing())
        m_pViewer->grabKeyboardFocus();
}

// Walks a copy of the selection in ascending row order and holds no lock while fn runs, so fn may
// lock and notify itself. Each loop is held for the length of its own call.
void Editor::callbackOnSelection(std::function<void(int, Model::Loop*)> const& fn) const
{
    auto const rows = table().getSelectedRows();
    for (int i = 0; i < rows.size(); ++i)
        if (auto loop = loopAt(rows[i]))
            fn(rows[i], loop.get());
}

bool Editor::isLoopInSelection(Model::Loop const* loop) const
{
    bool found = false;
    callbackOnSelection([&](int, Model::Loop* selected) { found = found || selected == loop; });
    return found;
}

void Editor::selectedRowsChanged(int lastRowSelected)
{
    auto& details = *m_pAdvanced;
    auto const rows = table().getSelectedRows();
    if (lastRowSelected < 0 || rows.isEmpty())
    {
        m_pWaveform->setLoop(nullptr);
        m_advancedPanel.m_title.m_title = "Details - No Selection";
        details.m_spLoop = nullptr;
        details.m_lastRow = 0;
    }
    else
    {
        // The panels show the lowest selected row, while m_lastRow keeps the row chosen last: with
        // 2 and 5 selected by clicking 5 last, loop 2 is shown and m_lastRow is 5.
        auto const first = loopAt(rows[0]);
        m_pWaveform->setLoop(first);
        juce::String title = "Details - " + (first != nullptr ? first->m_file.getFileName() : juce::String());
        if (rows.size() >= 2)
            title << " (Mutltiple)";
        m_advancedPanel.m_title.m_title = title;
        details.m_spLoop = first;
        details.m_lastRow = lastRowSelected;
    }
    m_advancedPanel.m_title.setVisible(m_advancedPanel.m_title.m_title.isNotEmpty());
    m_advancedPanel.m_title.repaint();
    // Needs m_spLoop and m_lastRow, so it follows both branches.
    details.update();
    stop();
}

void Editor::refreshSelection()
{
    selectedRowsChanged(table().getLastRowSelected());
}

void Editor::deleteKeyPressed(int)
{
    // Collected before anything is removed, because a removal shifts the rows that the walk looks
    // up.
    std::vector<Model::Loop*> doomed;
    callbackOnSelection([&](int, Model::Loop* loop) { doomed.push_back(loop); });
    // The details panel and the waveform hold their loops shared: the removal cannot
    // leave them pointing at a freed loop, and the cleared selection lets them go.
    m_processor.getModel().remove(doomed);
    table().deselectAllRows();
    if (doomed.empty())
        return;
    // A negative row takes the no-selection branch, which releases the shown loop and ends its
    // audition.
    selectedRowsChanged(-1);
}

void Editor::play(std::shared_ptr<Model::Loop> loop)
{
    m_processor.preview(std::move(loop));
    m_pWaveform->startTimer(loop_editor::AUDITION_PERIOD_MS);
}

void Editor::stop()
{
    m_processor.preview(nullptr);
    m_pWaveform->stopTimer();
    m_pWaveform->repaint();
}

std::unique_ptr<juce::PopupMenu> Editor::createCellMenu(int row)
{
    auto menu = std::make_unique<juce::PopupMenu>();
    menu->addItem("Delete", [this] { deleteKeyPressed(0); });
    auto const rows = table().getSelectedRows();
    auto const clicked = loopAt(row);
    if (rows.size() == 1 && clicked != nullptr)
    {
        menu->addSeparator();
        if (m_processor.getPreview().first == clicked)
            menu->addItem("Stop", [this] { stop(); });
        else
            menu->addItem("Play", [this, clicked] { play(clicked); });
    }
    // One loop with another status is enough to withdraw the search; an empty selection leaves
    // this true and offers it.
    bool allMissing = true;
    callbackOnSelection(
        [&](int, Model::Loop* loop) { allMissing = allMissing && loop->m_status == Model::FileNotFound; });
    if (allMissing)
        menu->addItem("Search for missing files...", [this] { searchMissingFiles(); });
    return menu;
}

void Editor::cellClicked(int row, int, juce::MouseEvent const& e)
{
    if ((e.mods.getRawFlags() & loop_editor::RIGHT_BUTTON) == 0)
        return;
    std::shared_ptr<juce::PopupMenu> menu = createCellMenu(row);
    // showMenuAsync returns at once; the callback's copy holds the menu until it closes.
    menu->showMenuAsync(juce::PopupMenu::Options(), [menu](int) {});
}

void Editor::cellDoubleClicked(int row, int, juce::MouseEvent const&)
{
    auto const loop = loopAt(row);
    // A double click toggles: the loop being auditioned stops, another one replaces it.
    if (loop != nullptr && m_processor.getPreview().first == loop)
        stop();
    else if (loop != nullptr)
        play(loop);
}

std::pair<juce::String, int> Editor::statusMessage(Model::Loop const& loop)
{
    using Flags = kormi::ui::MsgBox::Options;
    int const small = Flags::OK | Flags::SMALL;
    switch (loop.m_status)
    {
        case Model::FileNotFound: return { "File not found in the system.\n" + loop.m_message, small };
        case Model::CannotOpen: return { "Failed to read the file. Wrong or unsupported audio format.", small };
        case 3:
            return { "The audio file could not be used."
                         + (loop.m_message.isEmpty() ? juce::String() : "\n" + loop.m_message),
                     small };
        case Model::NoTempo:
            return {
                juce::String("Failed to identify the tempo.\n\n")
                    + "Audio Loop(s) need to know the original tempo in order to adjust the speed correctly. If the tempo "
                      "information does not exist as metadata in the audio file, you can set the file's name in such a "
                      "way for the tempo to be identified\n\n"
                    + "The \"_Tbmp_\" is required in file's name for this to be achieved. For example by renaming a "
                      "file from \"audio.wav\" to \"audio_T90.wav\" or to \"_T90_audio.wav\", tempo = 90bpm will be "
                      "assumed."
                    + "Using the same logic, you may apply different information such as the time signature using TS "
                      "(e.g. _TS3.4_) and chords using C (e.g. _CAm_)"
                    + "\n\nNote that you can properly rename the parent directory if all the audio files in it have the "
                      "same tempo and/or time signature\n\nIf this is intended to be one shot audio loop then please "
                      "apply so from the advanced settings.",
                Flags::OK | Flags::HUGE
            };
        case Model::TooShort:
            return {
                "Not enough samples in the audio file. At least one measure is required.\n\nIf this is intended to be "
                "one shot audio loop then please apply so, from the advanced settings.",
                small
            };
        default: return { {}, small };
    }
}

void Editor::mouseDrag(juce::MouseEvent const& e)
{
    auto& list = table();
    auto* origin = e.originalComponent;
    // Only drags that began on a row or cell count; the table itself and components outside it are
    // left alone, as is a press that has not moved.
    if (origin == nullptr || origin == &list || !list.isParentOf(origin) || !e.mouseWasDraggedSinceMouseDown())
        return;
    auto const inTable = e.getEventRelativeTo(&list).getPosition();
    int const row = list.getRowContainingPosition(inTable.x, inTable.y);
    auto const loop = loopAt(row);
    if (row < 0 || loop == nullptr)
        return;
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor(&list);
    // Drag events keep arriving during a drag, so a running one must not be started again.
    if (container == nullptr || container->isDragAndDropActive())
        return;
    auto const name = loop->m_file.getFileName();
    juce::Image image(juce::Image::ARGB, (int) juce::Font().getStringWidthFloat(name) + 10, 24, true);
    {
        juce::Graphics g(image);
        g.setColour(juce::Colour(0x9f283d57));
        g.fillRoundedRectangle(image.getBounds().toFloat(), 5.0f);
        g.setColour(juce::Colours::black);
        g.drawText(name, image.getBounds(), juce::Justification::centred, true);
    }
    // Reference-counted: the var below takes it over, so it is not deleted here. It names the loop
    // by its row when the drag began, not by pointer.
    auto* description = new juce::DynamicObject();
    description->setProperty("id", LoopsViewer::REORDER_ID);
    description->setProperty("row", row);
    container->startDragging(juce::var(description), &list, juce::ScaledImage(image, 1.0), false);
}
} // namespace aloop
