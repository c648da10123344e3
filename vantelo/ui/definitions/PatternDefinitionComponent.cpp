/*
 * Lets the user edit a pattern's key and its twelve chords and saves the result as JSON. The
 * constructor copies the pattern into the widgets and into m_chords, which holds plain text, so a
 * mistyped chord can stay in the table until OK. The cell methods read and write that text, and a
 * key change may rewrite it after a question. onOK parses all of it, writes a changed copy of the
 * pattern and only then replaces the opener's pattern. m_keyNote is the key the rows are shown
 * for; it lags behind the key box while the question is open.
 */
#include "vantelo/ui/definitions/PatternDefinitionComponent.h"

#include "kormi/ui/ChordLookAndFeel.h"
#include "kormi/ui/ChordsFont.h"
#include "kormi/ui/MsgBox.h"
#include "kormi/ui/uidef.h"
#include "vantelo/ui/main/ConfirmFileOverwrite.h"
#include "vantelo/music/Chord.h"
#include "vantelo/music/Pattern.h"
#include "vantelo/music/Scale.h"
#include "vantelo/resources/Resource.h"
#include "vantelo/ui/definitions/DefinitionRows.h"

namespace vantelo::ui
{
namespace
{
namespace pattern_definition
{
constexpr int MARGIN = 7;
constexpr int ROW_HEIGHT = 26;
constexpr int ROW_STEP = 33;
constexpr int LABEL_COLUMN = 180;
constexpr int TABLE_BOTTOM = 47;

// Goes through the chord formatter, so the key box and the note column share one spelling.
juce::String pitchName(int noteNumber)
{
    return Chord(Note(noteNumber), Scale::find("")).toUnicodeString();
}
} // namespace pattern_definition
} // namespace

PatternDefinitionComponent::PatternDefinitionComponent(Pattern* pattern) : m_pPattern(pattern)
{
    using namespace pattern_definition;
    setName("Pattern Definition");
    addAndMakeVisible(m_name);
    DefinitionRows::caption(m_nameLabel, "Name:", *this, m_name);
    addAndMakeVisible(m_directory);
    m_directory.setReadOnly(true);
    DefinitionRows::caption(m_directoryLabel, "Relative path:", *this, m_directory);
    addAndMakeVisible(m_key);
    DefinitionRows::caption(m_keyLabel, "Key:", *this, m_key);
    addAndMakeVisible(m_table);
    DefinitionRows::caption(m_patternLabel, "Pattern:", *this, m_table, juce::Justification::topRight);
    addAndMakeVisible(m_browse);
    m_browse.addListener(this);

    auto const& file = m_pPattern->m_file;
    // Whatever is not an existing directory counts as a file, so a path that does not exist yet
    // also locks the name and the folder.
    m_isFile = !file.isDirectory();
    m_directory.setText(Resource::absoluteToRelative(Resource::Pattern, m_isFile ? file.getParentDirectory() : file),
                        true);

    m_key.setLookAndFeel(&kormi::ui::ChordLookAndFeel::get());
    // Ids start at 1 because a JUCE combo box keeps 0 for "nothing selected". Id 1 names note 21
    // and id 12 names note 32.
    for (int id = 1; id <= 12; ++id)
        m_key.addItem(pitchName(id + KEY_ID_OFFSET), id);
    // A new pattern starts with id 4, which is note 24, a C. Selections made by code are silent,
    // so that comboBoxChanged answers only to the user.
    m_key.setSelectedId(4, juce::dontSendNotification);
    m_key.addListener(this);

    // The twelve blanks must exist first: StringArray::set appends when the index is past the end,
    // so without them a chord for row 5 could land in row 0.
    for (int i = 0; i < ROWS; ++i)
        m_chords.add({});
    if (m_isFile)
    {
        m_name.setText(file.getFileNameWithoutExtension(), false);
        m_name.setEnabled(false);
        m_browse.setEnabled(false);
        // Only the pitch class of the stored key survives. Key 60 gives (60 + 3) % 12 + 1 = 4,
        // which becomes note 24 below and is what OK writes back.
        m_key.setSelectedId(keyIdOf(m_pPattern->m_key), juce::dontSendNotification);
        for (int i = 0; i < ROWS; ++i)
            if (auto const* chord = m_pPattern->slot(i))
                m_chords.set(i, chord->toString());
    }
    // Read from the box after both cases, so rows and box agree from the first paint.
    m_keyNote = Note(m_key.getSelectedId() + KEY_ID_OFFSET);

    auto& header = m_table.getHeader();
    constexpr int columnFlags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable;
    header.addColumn("Note", NOTE, 100, 30, -1, columnFlags);
    header.addColumn("Chord", CHORD, 100, 30, -1, columnFlags);
    m_table.setModel(this);
    // setSize triggers resized, which sets the widths of both columns, so they have to be added
    // before this.
    setSize(WIDTH, HEIGHT);
    finaliseWindow();
}

PatternDefinitionComponent::~PatternDefinitionComponent()
{
    // The box only borrows the shared look-and-feel, so the link is cut before the box is
    // destroyed.
    m_key.setLookAndFeel(nullptr);
}

void PatternDefinitionComponent::resized()
{
    using namespace pattern_definition;
    kormi::ui::ModalWindow::resized();
    int const w = std::max(getWidth() - 2 * MARGIN, 0);
    int h = std::max(getHeight() - 2 * MARGIN, 0);
    int const label = std::min(w, LABEL_COLUMN);
    int const x = label + MARGIN;
    int const c = w - label;
    int const top = DefinitionRows::layoutNameAndFolder(m_name, m_directory, m_browse, x, c, h);
    m_key.setBounds(x, top, c, std::min(ROW_HEIGHT, h));
    h = std::max(h - ROW_STEP, 0);
    m_table.setBounds(x, MARGIN + 3 * ROW_STEP, c, std::max(h - TABLE_BOTTOM, 0));
    auto& header = m_table.getHeader();
    header.setColumnWidth(NOTE, c / 3);
    // The second column takes the rounding remainder. At the default width of 600, c is 406 and
    // the columns get 135 and 271, which fills the table exactly.
    header.setColumnWidth(CHORD, c - c / 3);
}

void PatternDefinitionComponent::buttonClicked(juce::Button* b)
{
    if (b != &m_browse)
    {
        kormi::ui::ModalWindow::buttonClicked(b);
        return;
    }
    DefinitionRows::browseFolder(Resource::Pattern, "Patterns Directory",
                                 "Please select the directory in which the pattern will be created", m_directory,
                                 m_directoryLabel, true);
}

bool PatternDefinitionComponent::parseChord(juce::String const& text, Chord& chord)
{
    // Starts from a fresh chord, so nothing the caller left in it can mix with the parsed text.
    chord = Chord(Note(24), Scale::find(""));
    return chord.parse(text);
}

juce::StringArray PatternDefinitionComponent::transposed(juce::StringArray const& chords, int oldKey, int newId)
{
    // Both terms are pitch classes counted from A (0 to 11), so d is -11 to 11 and the fold below
    // picks the shorter way. From C (24) to id 12 it is 11 - 3 = 8, folded to -4; from note 32 to
    // id 1 it is 0 - 11 = -11, folded to 1. A step of 6 either way is kept.
    int d = ((newId + 23) % 12) - ((oldKey + 3) % 12);
    if (std::abs(d) >= 7)
        d = d < 1 ? d + 12 : d - 12;
    juce::StringArray result;
    for (auto const& text : chords)
    {
        Chord chord;
        if (text.isEmpty() || !parseChord(text, chord))
        {
            // Blank and unreadable entries are still added, because the index in the result is the
            // table row.
            result.add(text);
            continue;
        }
        if (auto const moved = chord.m_root.m_number + d; moved >= 0 && moved <= 127)
            chord.m_root.m_number = moved;
        // The text is written anew from the parsed chord, so its spelling may change even where
        // the root stays.
        result.add(chord.toString());
    }
    return result;
}

void PatternDefinitionComponent::comboBoxChanged(juce::ComboBox* box)
{
    if (box != &m_key)
        return;
    // With no chord assigned there is nothing to transpose, so the key switches without a
    // question.
    bool const assigned =
        std::any_of(m_chords.begin(), m_chords.end(), [](juce::String const& s) { return s.isNotEmpty(); });
    if (!assigned)
    {
        m_keyNote = Note(m_key.getSelectedId() + KEY_ID_OFFSET);
        m_table.repaint();
        return;
    }
    // Nothing changes until the question is answered.
    kormi::ui::MsgBox::Options options;
    options.flags = kormi::ui::MsgBox::Options::YES_NO_CANCEL | kormi::ui::MsgBox::Options::MEDIUM;
    options.caption1 = "Yes";
    options.caption2 = "No";
    // The answer arrives after this method has returned, perhaps after the dialog has gone, hence
    // the weak reference. The box already shows the new key, so the old one is saved from
    // m_keyNote and travels with the callback.
    juce::WeakReference<PatternDefinitionComponent> self(this);
    int const oldKey = m_keyNote.m_number;
    kormi::ui::MsgBox::show("Switch Key",
                            "You have already assigned chords.\nWould you like to switch these chords to the new key?",
                            options, juce::ModalCallbackFunction::create([self, oldKey](int answer) {
                                if (self != nullptr)
                                    self->keyAnswered(answer, oldKey);
                            }));
}

void PatternDefinitionComponent::keyAnswered(int answer, int oldKeyNumber)
{
    int const id = m_key.getSelectedId();
    if (answer == 0)
    {
        // Puts the box back silently; a notification would run comboBoxChanged and could ask the
        // question again.
        m_key.setSelectedId(keyIdOf(Note(oldKeyNumber)), juce::dontSendNotification);
        m_keyNote = Note(oldKeyNumber);
    }
    else
    {
        // Yes moves the chords along with the key. No leaves their text alone, so the same chords
        // then stand against rows that name other notes.
        if (answer == 1)
            m_chords = transposed(m_chords, oldKeyNumber, id);
        m_keyNote = Note(id + KEY_ID_OFFSET);
    }
    m_table.updateContent();
    m_table.repaint();
}

bool PatternDefinitionComponent::onOK()
{
    auto const name = m_name.getText();
    if (!DefinitionRows::checkNameAndFolder(name, m_nameLabel, Resource::Pattern, m_directory.getText(),
                                            m_directoryLabel))
        return false;
    auto const target =
        Resource::relativeToAbsolute(Resource::Pattern, m_directory.getText()).getChildFile(name + ".json");
    // Checked whole before the pattern changes, so a refusal leaves it as it was.
    std::array<std::optional<Chord>, ROWS> slots;
    for (int i = 0; i < ROWS; ++i)
    {
        auto const& text = m_chords[i];
        if (text.isEmpty())
            continue;
        Chord chord;
        if (!parseChord(text, chord))
        {
            DefinitionRows::inputError(m_patternLabel, "Unrecognized chord \"" + text + "\"");
            return false;
        }
        slots[static_cast<size_t>(i)] = chord;
    }
    // An existing pattern is meant to replace its own file, so only a new one asks.
    if (!m_isFile && !confirmFileOverwrite(target))
        return false;
    // Changes go into a copy because the write can fail, and the opener's pattern must then still
    // hold its old contents.
    Pattern written = *m_pPattern;
    written.m_key.m_number = m_key.getSelectedId() + KEY_ID_OFFSET;
    // Unassigned rows are passed on too, as null, since the copy still carries the pattern's
    // earlier chords.
    for (int i = 0; i < ROWS; ++i)
        written.setSlot(i, slots[static_cast<size_t>(i)] ? &*slots[static_cast<size_t>(i)] : nullptr);
    if (!written.write(target))
    {
        DefinitionRows::message("Write Failed", "The pattern " + target.getFullPathName() + " could not be written.");
        return false;
    }
    *m_pPattern = written;
    return true;
}

void PatternDefinitionComponent::paintRowBackground(juce::Graphics& g, int row, int, int, bool selected)
{
    if (selected)
    {
        g.fillAll(kormi::ui::Constants::Color::SELECTION_MENU);
        return;
    }
    // These are the semitones above the key that its major scale leaves out, tinted like the black
    // keys of a keyboard in C.
    if (row == 1 || row == 3 || row == 6 || row == 8 || row == 10)
    {
        auto const background = m_table.findColour(juce::ListBox::backgroundColourId);
        auto const text = m_table.findColour(juce::ListBox::textColourId);
        g.fillAll(background.interpolatedWith(text, 0.03f));
    }
}

void PatternDefinitionComponent::paintCell(juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    if (columnId != NOTE)
        return; // the chord column is drawn by its cell editor
    bool invalid = false;
    auto const text = getCellText(row, columnId, invalid);
    g.setColour(invalid ? juce::Colours::indianred : m_table.findColour(juce::ListBox::textColourId));
    g.setFont(kormi::ui::ChordsFont::get(14.0f));
    g.drawText(text, 2, 0, width - 4, height, juce::Justification::centredLeft, true);
    // One pixel in the background colour at the right edge separates the columns.
    g.setColour(m_table.findColour(juce::ListBox::backgroundColourId));
    g.fillRect(width - 1, 0, 1, height);
}

juce::Component* PatternDefinitionComponent::refreshComponentForCell(int row, int columnId, bool,
                                                                     juce::Component* existing)
{
    if (columnId != CHORD)
    {
        // JUCE hands over the old cell component, which must be either returned or deleted. Null
        // leaves the cell to paintCell.
        delete existing;
        return nullptr;
    }
    return kormi::ui::CellEditableTextComponent::reuseOrCreate(existing, *this, row, columnId);
}

void PatternDefinitionComponent::setCellText(int row, int columnId, juce::String const& text)
{
    if (columnId != CHORD || row < 0 || row >= ROWS)
        return;
    // Stored without parsing: a wrong chord stays visible and is marked by getCellText, and only
    // onOK refuses it.
    m_chords.set(row, text);
    m_table.updateContent();
    m_table.repaint();
}

juce::String PatternDefinitionComponent::getCellText(int row, int columnId, bool& invalid) const
{
    invalid = false;
    if (row < 0 || row >= ROWS)
        return {};
    if (columnId == NOTE)
    {
        // Row r names the note r semitones above the key: with key 24, row 7 is note 31.
        int const number = m_keyNote.m_number + row < 128 ? m_keyNote.m_number + row : m_keyNote.m_number;
        return pattern_definition::pitchName(number);
    }
    if (columnId != CHORD)
        return {};
    auto const& text = m_chords[row];
    if (text.isEmpty())
        return "(Unassigned)";
    Chord chord;
    invalid = !parseChord(text, chord);
    return text;
}
} // namespace vantelo::ui
