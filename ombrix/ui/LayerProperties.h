#pragma once

#include "ombrix/Hierarchy.h"
#include "ombrix/ui/LayersComponent.h"
#include "ombrix/ui/TextButtonWithIcon.h"

#include "kormi/ui/LinkButton.h"
#include "kormi/ui/MenuBox.h"
#include "kormi/ui/TooltipSlider.h"
#include "kormi/ui/zsf.h"

#include <memory>
#include <vector>

namespace ombrix::ui
{
class PluginEditor;

/** What the layer and chain property panels share. */
namespace layer_panels
{
/** A design size scaled by the half zoom. */
inline int hz(int size)
{
    return kormi::ui::zsf::halfScaled(size);
}
inline float hz(float size)
{
    return kormi::ui::zsf::halfScaled(size);
}

/** The menus' standard item height before the zoom. */
constexpr int MENU_ITEM_HEIGHT = 22;

/** A layer's chain (or insert chain) for note: the first one outside the list. */
inline Chain* chainForNote(std::vector<std::unique_ptr<Chain>> const& chains, int note)
{
    if (chains.empty())
        return nullptr;
    return (note >= 0 && note < (int) chains.size() ? chains[(size_t) note] : chains.front()).get();
}
} // namespace layer_panels

/*  The lower part of a layer's properties: the chain that plays the note selected in
    the sampling view (its delay, trigger and retrigger), its menus (copy, paste, clone,
    clear), new processors and, for drums, the layer's exclusive groups. The owner
    tells it which chain through update and supplies the editor window. Message thread.
*/
class LayersComponent::ChainProperties : public juce::Component, public juce::Button::Listener
{
public:
    class IParent
    {
    public:
        virtual PluginEditor* getPluginEditor() = 0;
        /** True when the owner paints the background itself. */
        virtual bool isTransparent() = 0;
        /** Redraws the layer buttons after a trigger change. */
        virtual void repaintLayerButton() {}
        virtual ~IParent() = default;
    };

    explicit ChainProperties(IParent* parent);
    ~ChainProperties() override;

    /** Shows h's chain; a position without a chain changes nothing. */
    void update(Hierarchy const& h);

    void buttonClicked(juce::Button* button) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    /** The chain button's text for the instrument's kind and the editor's selection. */
    juce::String chainText() const;
    /** The menus as the buttons and boxes open them (built from the model's state now). */
    juce::PopupMenu chainMenu() const;
    juce::PopupMenu groupsMenu();
    juce::PopupMenu processorMenu() const;
    juce::PopupMenu triggerMenu();
    juce::PopupMenu retriggerMenu();

    IParent* m_pParent;
    Hierarchy m_hierarchy;
    TextButtonWithIcon m_chainButton;
    TextButtonWithIcon m_groupsButton;
    juce::Label m_delayLabel { {}, "Delay" };
    kormi::ui::TooltipSlider m_delay;
    kormi::ui::MenuBox m_trigger;
    kormi::ui::MenuBox m_retrigger;
    kormi::ui::LinkButton m_newProcessor { "New Processor" };
    bool m_delayRangeSet = false;

private:
    void delayChanged();
    void showMenu(juce::PopupMenu menu);
    /** The chains an edit of the trigger or retrigger applies to (the editor's selection). */
    std::vector<Chain*> selectedChains() const;
    void createGroupFromSelection();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ChainProperties)
};

/*  The row below the selected layer: its polyphony, transposition, pitch-bend range,
    pitch tracking and sustain switches, its samples maps with their cycling and the
    resampling, and the chain properties of the current note. It keeps no model state:
    update reads everything from the layer again. Message thread.
*/
class LayersComponent::LayerProperties : public juce::Component, public ChainProperties::IParent
{
public:
    class MultiSamplesListBox;

    explicit LayerProperties(Item* item);
    ~LayerProperties() override;

    /** Refreshes every control from the layer and points the sampling view and the
        chain properties at the current map and note. */
    void update();

    PluginEditor* getPluginEditor() override;
    bool isTransparent() override { return true; }
    void repaintLayerButton() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    /** The menus of the two boxes (built from the model's state now). */
    juce::PopupMenu mapsMenu();
    juce::PopupMenu interpolationMenu();

    /** Polyphony slider positions: text, mono flag and polyphony. */
    static juce::String polyphonyText(double position);
    static int positionForLayer(Synth const& layer);

    Item* m_pItem;
    juce::Label m_polyphonyLabel { {}, "Polyphony" };
    kormi::ui::TooltipSlider m_polyphony;
    juce::Label m_transpositionLabel { {}, "Transposition" };
    kormi::ui::TooltipSlider m_transposition;
    juce::Label m_bendLabel { {}, "Pitch Bend" };
    kormi::ui::TooltipSlider m_bend;
    juce::ToggleButton m_pitchTracking { "Pitch Tracking" };
    juce::ToggleButton m_neglectSustain { "Neglect Sustain" };
    kormi::ui::MenuBox m_maps;
    std::unique_ptr<MultiSamplesListBox> m_pList;
    kormi::ui::MenuBox m_interpolation;
    std::unique_ptr<ChainProperties> m_pChainProperties;

private:
    Synth* layer() const;
    bool percussion() const;
    void polyphonyChanged();
    void transpositionChanged();
    void bendChanged();
    void flip(unsigned id);
    /** The editor window found from the tree that owns the item. */
    PluginEditor* editorFromTree() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LayerProperties)
};

/*  The layer's samples maps, one row each and an empty last row: the selected row is
    the map the sampling view edits; Delete removes a map; a right click embeds, removes
    or reveals it. Reads the layer's list afresh on every call. Message thread.
*/
class LayersComponent::LayerProperties::MultiSamplesListBox : public juce::ListBox, public juce::ListBoxModel
{
public:
    explicit MultiSamplesListBox(Item* item);
    ~MultiSamplesListBox() override;

    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    juce::String getTooltipForRow(int row) override;
    void selectedRowsChanged(int lastRowSelected) override;
    void deleteKeyPressed(int lastRowSelected) override;
    void listBoxItemClicked(int row, juce::MouseEvent const& e) override;

    /** The row's text as painted ("E: " and the display name), empty for a row that
        paints nothing. */
    juce::String rowText(int row) const;
    /** The context menu of a map's row (empty for the last row). */
    juce::PopupMenu rowMenu(int row);

    Item* m_pItem;

private:
    Synth* layer() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MultiSamplesListBox)
};
} // namespace ombrix::ui
