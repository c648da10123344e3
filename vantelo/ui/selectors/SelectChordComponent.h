#pragma once

#include "kormi/ui/MenuBox.h"
#include "kormi/ui/TabsComponent.h"
#include "vantelo/music/Chord.h"
#include "vantelo/music/MultiChord.h"
#include "vantelo/music/Scale.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <bitset>
#include <memory>

namespace vantelo::ui
{
/*  The 12 pitch classes as a two-column table of check boxes (bit b: MIDI note 21 + b),
    with "All". It is its own model and edits a set it does not own.
*/
class SelectNotesComponent : public juce::TableListBoxModel, public juce::TableListBox
{
public:
    using Notes = std::bitset<12>;

    class Listener
    {
    public:
        /** bit -1: "All". */
        virtual void onSelectedNotesChanged(Notes& notes, int bit, bool state) = 0;
        virtual ~Listener() = default;
    };

    explicit SelectNotesComponent(Notes* notes);
    ~SelectNotesComponent() override;

    /** The bit of a cell (row 0 to 6, column 1 or 2): 0 to 11, -1 for "All", -2 for none. */
    static int bitOf(int row, int columnId);
    /** A click on the cell: toggles its note, or "All" of them; notifies the listeners. */
    void toggleAt(int row, int columnId);

    int getNumRows() override;
    void paintRowBackground(juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell(juce::Graphics&, int, int, int, int, bool) override {}
    juce::Component* refreshComponentForCell(int row, int columnId, bool selected, juce::Component* existing) override;

    Notes* m_pNotes;
    juce::ListenerList<Listener> m_listeners;
    bool m_muted = false;

private:
    void notify(int bit, bool state);
};

/*  The chord types as a three-column table of check boxes, with the shortcuts "All",
    the three groups and the three user groups. Its own model; edits a set it does not
    own. Destroying it stores the user groups (and saves the settings when they changed).
*/
class SelectSymbolsComponent : public juce::TableListBoxModel, public juce::TableListBox
{
public:
    class Listener
    {
    public:
        /** id -1: "All". */
        virtual void onSelectedSymbolsChanged(Scale::Ids& ids, int id, bool state) = 0;
        virtual ~Listener() = default;
    };

    static constexpr int SHORTCUT_ALL = 1000; // 1001 to 1003 the groups, 1004 to 1006 the user groups

    explicit SelectSymbolsComponent(Scale::Ids* ids);
    ~SelectSymbolsComponent() override;

    /** Binds the table to ids and activates the user group that matches it (id 2 aside). */
    void reset(Scale::Ids* ids);
    /** The chord-type id (0 to 37) or shortcut (1000 to 1006) of a cell, or -1 for none. */
    static int idOf(int row, int columnId);
    /** A click on the cell: toggles its chord type, or the shortcut's set; notifies the listeners. */
    void toggleAt(int row, int columnId);
    /** Whether the cell's box is ticked. */
    bool isTicked(int id) const;

    int getNumRows() override;
    void paintRowBackground(juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell(juce::Graphics&, int, int, int, int, bool) override {}
    juce::Component* refreshComponentForCell(int row, int columnId, bool selected, juce::Component* existing) override;

    Scale::Ids* m_pIds;
    juce::ListenerList<Listener> m_listeners;
    bool m_muted = false;
    int m_activeUserGroup = 0; // 0 none, 4 to 6 user groups 1 to 3

private:
    void notify(int id, bool state);
    void refresh();
};

/** The multi-chord editor: pitch classes and chord types on two tabs. */
class SelectMultiChordComponent : public juce::Component
{
public:
    SelectMultiChordComponent(SelectNotesComponent::Notes* notes, Scale::Ids* ids);
    ~SelectMultiChordComponent() override;
    void resized() override;

    kormi::ui::TabsComponent m_tabs;
    SelectNotesComponent m_notes;
    SelectSymbolsComponent m_symbols;
};

/*  Picks a chord, or a multi-chord, for its owner: a drop-down box whose menu lists the
    chords of every root and chord type. The owner's Parent gives the current value and
    hears of a new one; the result id -2 opens the multi-chord editor.
*/
class SelectChordComponent : public kormi::ui::MenuBox
{
public:
    class Parent
    {
    public:
        virtual void onSelectChord(void* context, Chord const* chord) = 0;
        virtual void onSelectMultiChord(void* context, MultiChord const& multiChord)
        {
            juce::ignoreUnused(context, multiChord);
        }
        virtual Chord const* getSelectedChord(void* context) = 0;
        virtual MultiChord const* getSelectedMultiChord(void* context)
        {
            juce::ignoreUnused(context);
            return nullptr;
        }
        virtual juce::String chordNullText(void* context) const
        {
            juce::ignoreUnused(context);
            return {};
        }
        virtual float getFontSize(void* context) const
        {
            juce::ignoreUnused(context);
            return 14.0f;
        }
        virtual ~Parent() = default;
    };

    static constexpr int MULTI_CHORD_EDITOR = -2;

    explicit SelectChordComponent(Parent* parent);

    std::shared_ptr<juce::PopupMenu> getChordsMenu();
    void onSelectChord(int resultId);
    void update(bool unused = false);

    /** The chords menu: item -1 for none (with a null text), then a submenu per root. */
    static std::shared_ptr<juce::PopupMenu> getChordsMenu_S(juce::String const& nullText, Chord const* chord,
                                                            MultiChord const* multiChord);
    /** Decodes a menu id into chord (root, type, no bass); below 1 unchanged, past the last 0. */
    static int getChordByResultId(int resultId, Chord& chord);

    Parent* m_pParent;
    void* m_pContext = nullptr;
    std::bitset<12> m_notes;
    Scale::Ids m_symbols;
};
} // namespace vantelo::ui
