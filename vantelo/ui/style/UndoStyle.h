#pragma once

#include "kormi/Highlander.h"
#include "kormi/ui/MsgBox.h"
#include "vantelo/style/Style.h"
#include "vantelo/style/UndoManager.h"

#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace vantelo::ui
{
/*  The style editor's whole-style history (one per application, made by the
    application object before any window and reached through Highlander).

    Its copies hold no live plug-ins: a snapshot copies the style with placeholders
    (Track::m_clonePluins 2) that keep each plug-in's description, state and bypass
    flag. A restore re-uses the live instances of the edited style wherever a track
    (by its Uuid) still holds the same plug-in at the same place, takes only the
    bypass flag from the entry for those, and creates the rest; an instrument of a
    pool format comes from the style's pool. No live instance is ever handed to two
    tracks.

    Message thread only.
*/
class UndoStyle : public UndoManager<Style>, public Highlander<UndoStyle>
{
public:
    using Highlander<UndoStyle>::instance;

    /** Result of the save question: 1 Yes, 2 No, 0 dismissed (Esc). */
    static constexpr int ANSWER_DISMISSED = 0;
    static constexpr int ANSWER_YES = 1;
    static constexpr int ANSWER_NO = 2;

    static constexpr char const* SAVE_TITLE = "Save changes?";

    UndoStyle();
    ~UndoStyle() override;

    /** The template's snapshot with placeholders for the plug-ins; the clone mode is put back also when copying throws. */
    Style* snapshot() override;
    /** Restores the entry at the index into the edited style (see the class comment). */
    void perform() override;

    /*  Asks without blocking whether to save a changed style, then runs then: at once
        when there is nothing to save; after No; after Yes only when the save succeeded.
        Nothing runs when the box is dismissed.
    */
    virtual void promptForSave(std::function<void()> then);
    /** The same question in a modal loop; false when the box was dismissed or the save failed. */
    virtual bool promptForSave();

    /** "The current style has unsaved changes.\nDo you wish to save?" */
    static juce::String saveQuestion();
    static kormi::ui::MsgBox::Options saveOptions();

    using Ask = std::function<void(juce::String const& title, juce::String const& text,
                                   kormi::ui::MsgBox::Options const& options, std::function<void(int answer)> done)>;
    using AskModal = std::function<int(juce::String const& title, juce::String const& text,
                                       kormi::ui::MsgBox::Options const& options)>;
    using Save = std::function<bool(Style& style)>;

    /** Shows the question without blocking (default: kormi::ui::MsgBox::show). */
    Ask m_ask;
    /** Shows the question in a modal loop (default: kormi::ui::MsgBox::showModal). */
    AskModal m_askModal;
    /** Saves the edited style; true on success (default: Style::write to the style's own file). */
    Save m_save;

private:
    using Key = std::pair<juce::Uuid, int>;
    template <class T>
    using PluginMap = std::map<Key, std::shared_ptr<T>>;

    /** The live effect to keep at a place of a chain, or a new one made from the placeholder. */
    template <class T>
    std::shared_ptr<T> createPlugin(PluginMap<T>& map, std::shared_ptr<T> const& copied, juce::Uuid const& uuid,
                                    int index);

    /** A new instance of the plug-in a placeholder describes, carrying its state and bypass flag. */
    template <class T>
    static std::shared_ptr<T> createFrom(AudioPlugin& copied);

    bool saveEdited();
};

using ScopedStyleSnapshot = ScopedSnapshot<UndoStyle>;
} // namespace vantelo::ui
