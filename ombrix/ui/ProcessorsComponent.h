#pragma once

#include "ombrix/Hierarchy.h"
#include "ombrix/ui/ComponentTreeItem.h"
#include "ombrix/ui/EntityComponent.h"

#include "kormi/ui/PagesView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ombrix::ui
{
/*  The processing of the selected layer: up to four equal columns, the amplifier, the
    filter (a page view "filter" for several) and the pitch family (a page view "pitch"
    for several), each a tree whose root row is a processor's editor with its
    modulators nested below, and an FX column with the instrument's ("G") and the
    layer's insert chains. Built anew from the model on every rebuild; only the
    selected pages survive it. Message thread.
*/
class ProcessorsComponent : public juce::Component
{
public:
    class Group;
    class Tree;
    class Reinstate;

    ProcessorsComponent();
    ~ProcessorsComponent() override;

    /** Shows hierarchy (it may be the panel's own m_hierarchy). */
    void rebuild(Hierarchy const& hierarchy);
    void resized() override;

    /** The panel's order of processor classes (a missing class ranks 0). */
    static int rankOf(int processorClass);

    Hierarchy m_hierarchy;
    std::unique_ptr<Group> m_pGroup;
};

/*  A column's tree: a processor (or an insert chain's header) at its root. */
class ProcessorsComponent::Tree : public juce::TreeView
{
public:
    class Item;

    explicit Tree(Hierarchy const& hierarchy);
    ~Tree() override;

    /** Builds the root item again from the tree's hierarchy. */
    void rebuild();
    void paint(juce::Graphics& g) override;

    Hierarchy m_hierarchy;
    std::unique_ptr<Item> m_pRoot;
};

class ProcessorsComponent::Tree::Item : public ComponentTreeItem
{
public:
    enum Class : std::int32_t
    {
        fx = 0,
        processor = 1,
        modulator = 2
    };

    Item(Class itemClass, Hierarchy const& hierarchy);
    ~Item() override;

    bool mightContainSubItems() override { return true; }
    juce::String getUniqueName() const override;
    void itemOpennessChanged(bool isNowOpen) override;
    int getItemHeight() const override;
    std::unique_ptr<juce::Component> createItemComponent() override;

    Class m_itemClass;
    Hierarchy m_hierarchy;
    std::unique_ptr<EntityComponent> m_pEntityComponent;

    static constexpr int FX_HEIGHT = 30;
    static constexpr int FX_INSET = 6;
    static constexpr int INDENT = 10;
    static constexpr int BOTTOM = 3;

private:
    /** Adds an item when the factory has an editor for it (a position without one gets
        no row). */
    void addEditorItem(Class itemClass, Hierarchy const& hierarchy);
};

class ProcessorsComponent::Group : public juce::Component
{
public:
    class FxComponent;

    Group() = default;
    ~Group() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    /** The first column that is a page view of that name, or null. */
    kormi::ui::PagesView* pagesNamed(juce::String const& name) const;

    juce::OwnedArray<juce::Component> m_columns;
    Tree* m_pGlobalTree = nullptr;
    Tree* m_pLayerTree = nullptr;
    std::unique_ptr<kormi::ui::PagesView> m_pFxPages;

    static constexpr int COLUMNS = 4;
    static constexpr int GAP = 4;
};

/*  The header row of an insert chain: its title and a toolbar whose menu adds an
    amplifier (the instrument's chain only), an EQ or a compressor, copies or pastes. */
class ProcessorsComponent::Group::FxComponent : public juce::Component
{
public:
    FxComponent(Tree::Item* item, Hierarchy const& hierarchy);
    ~FxComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    /** "FX - Global", "FX - " and the note name (percussion) or the layer's name. */
    juce::String title() const;
    /** The FX menu for an editor window with selectedNotes notes selected and its
        current note. */
    juce::PopupMenu createMenu(int selectedNotes, int note) const;

    Tree::Item* m_pItem;
    Hierarchy m_hierarchy;
    EntityComponent::Toolbar m_toolbar;

    static constexpr int TOOLBAR_RIGHT = 16;
    static constexpr int MENU_ITEM_HEIGHT = 22;
};

/*  Remembers the selected pages of a rebuild's previous group and selects them again
    when it goes. */
class ProcessorsComponent::Reinstate
{
public:
    Reinstate(ProcessorsComponent* owner, int fxPage, int filterPage, int pitchPage)
        : m_pOwner(owner), m_fxPage(fxPage), m_filterPage(filterPage), m_pitchPage(pitchPage)
    {
    }
    ~Reinstate();

    /** Selects the first page of pages whose index is index; nothing when none is. */
    static void selectPage(kormi::ui::PagesView* pages, int index);
    /** The index of the current page, or fallback without one. */
    static int currentPage(kormi::ui::PagesView const* pages, int fallback);

    ProcessorsComponent* m_pOwner;
    int m_fxPage;
    int m_filterPage;
    int m_pitchPage;
};
} // namespace ombrix::ui
