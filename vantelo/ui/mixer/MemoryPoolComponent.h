#pragma once

#include "kormi/ui/MidiKeyboard.h"
#include "kormi/ui/CellEditableTextComponent.h"
#include "kormi/ui/NetGroupComponent.h"
#include "kormi/ui/SVGButton.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/midi/MidiInputDevices.h"
#include "vantelo/plugins/MemoryPool.h"
#include "vantelo/ui/main/ModuleBaseComponent.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

namespace vantelo::ui
{
/*  The view of one plug-in memory pool: the instruments table (the pool's prototypes;
    one row per plug-in on the exclusive pool), the routes of the selected prototype
    and an on-screen keyboard. While its tab is in front it auditions the selected
    prototype through a soloed preview source fed from the main MIDI input (notes on
    channel 1) and the keyboard. The exclusive pool's view has no routes, keyboard or
    preview. Edits change the pool in memory; leaving the tab writes the pool file.

    Threads: everything on the message thread except onInputMidiMessage and the
    keyboard callbacks it causes, which run on the MIDI delivery thread. The view
    leaves the input listeners (which waits for calls in flight) before the preview
    source goes, so no delivery reaches a deleted source.
*/
class MemoryPoolComponent : public ModuleBaseComponent::Upper,
                            public Arranger::Listener,
                            public juce::DragAndDropTarget,
                            public juce::Button::Listener,
                            public MidiInputDevices::Listener,
                            public juce::MidiKeyboardState::Listener,
                            public juce::TableListBoxModel,
                            public kormi::ui::CellEditableTextComponent::Handler
{
public:
    using Pool = MemoryPool::Base;
    class RoutesModel;

    explicit MemoryPoolComponent(std::shared_ptr<Pool> pool);
    ~MemoryPoolComponent() override;

    /*  Shows another pool of the same kind (the style editor's view follows the edited
        style's own pool; null shows none): the old pool is written when the view is in
        front, the tables are refilled and the selection cleared.
    */
    void setPool(std::shared_ptr<Pool> pool);

    void resized() override;

    bool isInterestedInDragSource(SourceDetails const& details) override;
    void itemDropped(SourceDetails const& details) override;

    void buttonClicked(juce::Button* button) override;

    bool onTabChanging(juce::Component* from, juce::Component* to) override;
    void onTabSelected(juce::Component* selected) override;

    bool onInputMidiMessage(MidiInputPort* input, juce::MidiMessage const& message) override;
    void handleNoteOn(juce::MidiKeyboardState*, int midiChannel, int note, float velocity) override;
    void handleNoteOff(juce::MidiKeyboardState*, int midiChannel, int note, float velocity) override;

    int getNumRows() override;
    void paintRowBackground(juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell(juce::Graphics& g, int row, int column, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell(int row, int column, bool selected, juce::Component* existing) override;
    void deleteKeyPressed(int lastRow) override;
    void cellDoubleClicked(int row, int column, juce::MouseEvent const& event) override;
    void selectedRowsChanged(int lastRow) override;
    void cellClicked(int row, int column, juce::MouseEvent const& event) override;

    juce::ListBox* getListBox() override { return &m_instruments; }
    void setCellText(int row, int column, juce::String const& text) override;
    juce::String getCellText(int row, int column, bool& invalid) const override;

    void onMidiPanic() override;

    /** The prototype a row shows (the first of its run on the exclusive pool), or null. */
    std::shared_ptr<Pool::Prototype> prototypeAtRow(int row) const;
    /** Builds the plug-in menu and shows it asynchronously; its result goes to onMenuResult. */
    void helperShowMenu(bool addFormats, bool asReplace, bool withRemove);
    /*  The plug-in menu: the formats' plug-ins (ids: 1 + their index in the plug-ins
        manager's list; the sampler -7), under "Replace" when asReplace, and "Remove" (-10).
    */
    juce::PopupMenu makeMenu(bool addFormats, bool asReplace, bool withRemove) const;
    /** What a menu answer does: 0 nothing, -10 remove, -7 the sampler, else description result - 1. */
    void onMenuResult(int result, bool asReplace);
    /** How many adjacent prototypes of the same plug-in start at the row's prototype (exclusive pool). */
    int instancesAtRow(int row) const;
    /** The route's channels go to the preview instrument when it plays from a pool. */
    void applyRoute(Pool::Route const& route);
    /** The window's "AddRoute": a route for the selected prototype. */
    void addRoute();

    /** The audio engine the preview joins; null for the engine's single instance. */
    AudioSource* m_pEngine = nullptr;

    std::shared_ptr<Pool> m_pool;
    kormi::ui::NetGroupComponent m_instrumentsHeader;
    juce::TableListBox m_instruments;
    kormi::ui::SVGButton m_addPlugin;
    kormi::ui::SVGButton m_removePlugin;
    std::unique_ptr<RoutesModel> m_pRoutesModel;
    kormi::ui::NetGroupComponent m_routesHeader;
    juce::TableListBox m_routes;
    kormi::ui::SVGButton m_addRoute;
    kormi::ui::SVGButton m_removeRoute;
    kormi::ui::NetGroupComponent m_keyboardHeader;
    juce::MidiKeyboardState m_keyboardState;
    kormi::ui::MidiKeyboard m_keyboard;
    int m_keyboardWidth = 0;
    juce::Font m_cellFont { 14.0f, juce::Font::plain };
    std::unique_ptr<AudioSource> m_pPreview;
    bool m_shared = false;
    bool m_exclusive = false;
    bool m_activeFlag = false;

private:
    AudioSource* engine() const;
    void addHeader(kormi::ui::NetGroupComponent& header, juce::String const& title);
    void addButtons(juce::Button& add, juce::Button& remove);
    bool isInside(juce::Component* component) const;
    void deactivate();
    void activate();
    void refreshTables();
    void showPreviewWindow();
    void addAndSelect(Pool::Prototype* added);
    bool refuseWhenInUse(Pool::Prototype const& prototype);
    void removeExclusive(std::shared_ptr<Pool::Prototype> prototype);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MemoryPoolComponent)
};

/** The routes of the selected prototype: name, MIDI channel, audio pair, bank and program link. */
class MemoryPoolComponent::RoutesModel : public juce::TableListBoxModel,
                                         public kormi::ui::CellEditableTextComponent::Handler
{
public:
    explicit RoutesModel(MemoryPoolComponent& owner) : m_owner(owner) {}

    int getNumRows() override;
    void paintRowBackground(juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell(juce::Graphics& g, int row, int column, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell(int row, int column, bool selected, juce::Component* existing) override;
    void selectedRowsChanged(int lastRow) override;
    void deleteKeyPressed(int lastRow) override;

    juce::ListBox* getListBox() override { return &m_owner.m_routes; }
    void setCellText(int row, int column, juce::String const& text) override;
    juce::String getCellText(int row, int column, bool& invalid) const override;

    /** The prototype of the instruments table's first selected row, or null. */
    std::shared_ptr<Pool::Prototype> current() const;

    MemoryPoolComponent& m_owner;
};
} // namespace vantelo::ui
