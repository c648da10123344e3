#pragma once

#include "kormi/ui/CellEditableTextComponent.h"
#include "kormi/ui/ModalWindow.h"
#include "vantelo/music/Note.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantelo
{
class Chord;
class Pattern;
} // namespace vantelo

namespace vantelo::ui
{
/*  "Pattern Definition": creates a chord-pattern file or edits one. Name, folder, key
    and the twelve chords (row r for the pitch class r semitones above the key); OK fills
    the pattern and writes its file. The opener owns the pattern and keeps it alive
    beyond the dialog. Editing an existing pattern fixes its name and folder and
    rewrites its file without asking. Message thread only.
*/
class PatternDefinitionComponent : public kormi::ui::ModalWindow,
                                   public juce::ComboBox::Listener,
                                   public juce::TableListBoxModel,
                                   public kormi::ui::CellEditableTextComponent::Handler
{
public:
    static constexpr int WIDTH = 600;
    static constexpr int HEIGHT = 480;
    static constexpr int ROWS = 12;
    /** Key item id k stands for note number k + 20: ids 1 to 12 are A to G sharp. */
    static constexpr int KEY_ID_OFFSET = 20;
    enum Column
    {
        NOTE = 1,
        CHORD
    };

    explicit PatternDefinitionComponent(Pattern* pattern);
    ~PatternDefinitionComponent() override;

    void resized() override;
    void buttonClicked(juce::Button* b) override;
    bool onOK() override;
    void comboBoxChanged(juce::ComboBox* box) override;

    int getNumRows() override { return ROWS; }
    void paintRowBackground(juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell(juce::Graphics& g, int row, int columnId, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell(int row, int columnId, bool selected, juce::Component* existing) override;

    juce::ListBox* getListBox() override { return &m_table; }
    void setCellText(int row, int columnId, juce::String const& text) override;
    juce::String getCellText(int row, int columnId, bool& invalid) const override;

    /** The key item id of a note. */
    static int keyIdOf(Note const& note) { return (note.m_number + 3) % 12 + 1; }
    /** A chord symbol parsed from root 24, no bass, the major type; false when it is none. */
    static bool parseChord(juce::String const& text, Chord& chord);
    /*  The entries moved from the key of note number oldKey to key id newId: each chord's
        root by the pitch-class step folded into -6..6 (a root that would leave 0..127
        stays); the bass keeps its pitch; a text that is no chord stays as it is.
    */
    static juce::StringArray transposed(juce::StringArray const& chords, int oldKey, int newId);

    Pattern* m_pPattern;
    juce::Label m_nameLabel;
    juce::TextEditor m_name;
    juce::Label m_directoryLabel;
    juce::TextEditor m_directory;
    juce::TextButton m_browse { "..." };
    juce::Label m_keyLabel;
    juce::ComboBox m_key;
    juce::Label m_patternLabel;
    juce::TableListBox m_table;
    juce::StringArray m_chords;
    Note m_keyNote;
    bool m_isFile = false;

private:
    /** Called with the answer to the key question (1 Yes, 2 No, 0 Escape). */
    void keyAnswered(int answer, int oldKeyNumber);

    JUCE_DECLARE_WEAK_REFERENCEABLE(PatternDefinitionComponent)
};
} // namespace vantelo::ui
