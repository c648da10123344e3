#pragma once

#include "kormi/ui/SVGButton.h"
#include "vantelo/audio/AudioSource.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantelo
{
class AudioPlugin;
} // namespace vantelo

namespace vantelo::ui
{
/*  The insert effects of one source: its pre-instrument and post-instrument chains as
    a list (a header row per non-empty chain, then its effects), with buttons to add,
    remove and move effects, a context menu to insert, remove, edit, bypass and switch
    the template processor's options, and a double click that opens an effect's editor.

    The panel is no listener of the source: its host forwards the source's notifications
    to sourcePropertyChanged, and may set onBeforeChange, called just before the panel
    changes a chain. The host keeps the source alive while the panel lives.

    Threads: message thread, except sourcePropertyChanged, which from another thread
    only posts the refresh (dropped when the panel has gone). The chains are changed
    through the source's own operations, which take the block lock when the source is
    prepared, then its effects lock, and release removed effects after both and after
    the listeners heard.
*/
class FxInsertComponent : public juce::Component, public juce::ListBoxModel, public juce::Button::Listener
{
public:
    /** Menu item ids, shared by the add menu and the context menu. */
    enum MenuId : int
    {
        ID_REMOVE = 2,
        ID_EDIT = 3,
        ID_BYPASS = 4,
        ID_SYNC_TO_HOST = 5,
        ID_APPLY_ON_SUSTAIN = 6,
        ID_PRE_BASE = 100,
        ID_POST_BASE = 50000,
        ID_TEMPLATE_BASE = 100000
    };

    /** What a row shows: a chain's header (effect -1) or one of its effects. */
    struct Row
    {
        int chain = -1;
        int effect = -1;
    };

    static constexpr int ROW_HEIGHT = 16;
    static constexpr float LIST_FONT = 13.0f;

    /** Makes the effect of a known plug-in description (message thread); null inserts nothing. */
    using EffectMaker = std::function<std::shared_ptr<AudioPlugin>(juce::PluginDescription const&)>;

    FxInsertComponent(AudioSource* source, juce::Colour listBackground);
    ~FxInsertComponent() override;

    /** Sets the maker of the effects inserted from the plug-in list; empty: the plug-in registry's factory. */
    void setEffectMaker(EffectMaker maker) { m_makeEffect = std::move(maker); }

    /** Called, when set, just before an insert, a removal, a move or a bypass change. */
    std::function<void()> onBeforeChange;

    /** The host's forwarding of every notification of the source. */
    void sourcePropertyChanged(AudioSource* source, void* what);

    void resized() override;
    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    void deleteKeyPressed(int lastRowSelected) override;
    void listBoxItemClicked(int row, juce::MouseEvent const& e) override;
    void listBoxItemDoubleClicked(int row, juce::MouseEvent const& e) override;
    void backgroundClicked(juce::MouseEvent const& e) override;
    void buttonClicked(juce::Button* button) override;

    /** The chain and effect of a list row; chain -1 for a row that shows nothing. */
    Row rowOf(int row) const;
    /** What a row shows (a header's title, or an effect's name and state) and in which colour (changed only for an absent or bypassed effect). */
    juce::String rowText(int row, juce::Colour& colour) const;
    /** The list row of effect index of a chain (its header row for index -1); -1 when none. */
    int rowFor(int chain, int index) const;

    /** Fills selected[0] with the selected pre-chain indices and selected[1] with the post chain's, ascending. */
    void getSelectedEffects(std::vector<int>* selected) const;
    /** f on each selected effect, pre chain first; each chain stops at the first false. */
    void callbackOnSelectedEffects(std::function<bool(AudioPlugin*)> const& f) const;
    bool isSelectionBypassed() const;
    bool isSelectionVEMPOnly() const;
    bool isVEMPSyncToHost() const;
    bool isVEMPApplyOnSustain() const;

    /** The "*.mid" files of Templates/EMP in the resources folder with a template name, sorted by name. */
    static void getAvailableVEMPTemplates(std::vector<juce::File>& files);
    /** One item per template of the current list (id 100000 + its index); the list is kept for the insert. */
    std::shared_ptr<juce::PopupMenu> getVEMPMenu();

    /** The add menu: both chains' submenus, or the post chain's set alone (option off, or a return bus). */
    std::unique_ptr<juce::PopupMenu> makeEffectsMenu();
    /** The context menu over the current selection. */
    std::unique_ptr<juce::PopupMenu> makeContextMenu();
    void showEffectsMenu();
    void addEffect(int id);
    /** Creates the effect of id and inserts it; row -1 appends to the id's chain. */
    void insertEffect(int row, int id);
    /** The context menu's result. */
    void editEffect(int result);
    /** Removes the selected effects (the Delete key, the remove button, "Remove"). */
    void removeSelected();
    /** Moves the selected effects of one chain up (-1) or down (+1) by one. */
    void moveSelected(int direction);

    AudioSource* source() const noexcept { return m_pSource; }
    juce::ListBox& list() noexcept { return m_list; }

    kormi::ui::AddButton m_add { "Add Effect" };
    kormi::ui::RemoveButton m_remove { "Remove Effect" };
    kormi::ui::SVGButton m_up;
    kormi::ui::SVGButton m_down;

private:
    /** Whether the pre-instrument chain is offered: the view services' answer. */
    bool preInstrumentsEnabled() const;
    /** A box with an OK button (title, text, size flags), through the view's services. */
    void showMessage(juce::String const& title, juce::String const& text, int size) const;
    /** The submenus of one chain: templates (pre only), VST3, Audio Unit (macOS), Native (post only). */
    void addChainSet(juce::PopupMenu& menu, int chain);
    std::shared_ptr<AudioPlugin> createEffect(int id, int& chain);
    void refresh();

    AudioSource* m_pSource;
    juce::ListBox m_list;
    juce::Font m_font { LIST_FONT, juce::Font::plain };
    /** The template files the last template menu listed, by their menu index. */
    std::vector<juce::File> m_templates;
    EffectMaker m_makeEffect;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FxInsertComponent)
};
} // namespace vantelo::ui
