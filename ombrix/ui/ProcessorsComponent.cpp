/*
 * Builds the panel that shows one layer's processors as columns, with a last column of pages for
 * the global and the layer effects. ProcessorsComponent::rebuild discards the old Group and
 * creates a new one from a Hierarchy, while a Reinstate object carries the selected pages across.
 * Each column is a Tree or a set of pages of Trees. A Tree's root Item creates its child items
 * when it opens, and each item other than an effects header supplies an EntityComponent as its
 * row. FxComponent is that header, and its menu changes the model. A Hierarchy without a layer
 * stands for the global effects throughout.
 */
#include "ombrix/ui/ProcessorsComponent.h"

#include "ombrix/Clipboard.h"
#include "ombrix/EntityDefaults.h"
#include "ombrix/Instrument.h"
#include "ombrix/Modulator.h"
#include "ombrix/processor/AMP.h"
#include "ombrix/processor/Compressor.h"
#include "ombrix/processor/EQ.h"
#include "ombrix/processor/Sends.h"
#include "ombrix/ui/EditorFactory.h"
#include "ombrix/ui/PluginEditor.h"

#include "kormi/ui/MarginedComponent.h"
#include "kormi/ui/zsf.h"

#include <algorithm>
#include <map>

namespace ombrix::ui
{
using kormi::ui::zsf;

namespace
{
bool isPercussionHierarchy(Hierarchy const& h)
{
    return h.instrument != nullptr && (h.instrument->kindFlags & Instrument::percussion) != 0;
}

/** The editor window's current note seen from c, else the position's slot. */
int currentNote(juce::Component const* c, Hierarchy const& h)
{
    // The selected note is known only through the editor window, so a component that is null or
    // not yet inside one falls back to the slot.
    if (auto const* editor = c != nullptr ? c->findParentComponentOfClass<PluginEditor>() : nullptr)
        return editor->m_samplingView.selectedNoteNumber();
    return h.slot;
}

juce::String noteName(int note)
{
    // The arguments ask for sharps, an octave number, and middle C as octave 3, so note 60 reads
    // "C3".
    return juce::MidiMessage::getMidiNoteName(note, true, true, 3);
}

// Counts the processors whose class is in the list. The chain must not be null; chainHolds is the
// variant that accepts null.
int countOf(Chain const* chain, std::initializer_list<int> classes)
{
    int n = 0;
    for (int i = 0; i < chain->numProcessors(); ++i)
        n += std::find(classes.begin(), classes.end(), chain->processor(i)->getClass()) != classes.end() ? 1 : 0;
    return n;
}

bool chainHolds(Chain const* chain, int cls)
{
    return chain != nullptr && countOf(chain, { cls }) > 0;
}
} // namespace

//==============================================================================
int ProcessorsComponent::rankOf(int processorClass)
{
    // Ranks decide the left-to-right order of the columns. A class missing from the table gets 0,
    // the same as the amplifier.
    static std::map<int, int> const ranks { { Processor::AMPClass, 0 },       { Processor::FilterClass, 1 },
                                            { Processor::PitchClass, 2 },     { Processor::PortamentoClass, 3 },
                                            { Processor::ScaleClass, 4 },     { Processor::EQClass, 5 },
                                            { Processor::CompressorClass, 6 } };
    auto const it = ranks.find(processorClass);
    return it == ranks.end() ? 0 : it->second;
}

ProcessorsComponent::ProcessorsComponent() = default;

ProcessorsComponent::~ProcessorsComponent()
{
    m_pGroup.reset();
}

void ProcessorsComponent::resized()
{
    if (m_pGroup != nullptr)
        m_pGroup->setBounds(getLocalBounds());
}

void ProcessorsComponent::rebuild(Hierarchy const& hierarchy)
{
    // Declared first so that it is destroyed last, on whichever path the method returns. Its
    // destructor then selects the remembered pages in the group built below, or does nothing if
    // none was built.
    Reinstate reinstate(this, 0, 1, 1);
    if (m_pGroup != nullptr)
    {
        // Has to be read before the old group is destroyed. Where the old group has no such pages,
        // the value passed in above stays as the default.
        reinstate.m_fxPage = Reinstate::currentPage(m_pGroup->m_pFxPages.get(), reinstate.m_fxPage);
        reinstate.m_filterPage = Reinstate::currentPage(m_pGroup->pagesNamed("filter"), reinstate.m_filterPage);
        reinstate.m_pitchPage = Reinstate::currentPage(m_pGroup->pagesNamed("pitch"), reinstate.m_pitchPage);
    }
    auto const position = hierarchy; // the argument may be m_hierarchy itself
    m_hierarchy = position;
    if (m_pGroup != nullptr)
    {
        // The child is detached before deletion so that the panel does not keep referring to it.
        removeChildComponent(m_pGroup.get());
        m_pGroup.reset();
    }
    // Without a layer and a chain the panel stays empty, the old group being gone already.
    if (m_hierarchy.layer == nullptr || m_hierarchy.chain == nullptr)
        return;
    m_pGroup = std::make_unique<Group>();
    addAndMakeVisible(*m_pGroup);
    auto& group = *m_pGroup;

    std::vector<Processor*> processors;
    for (int i = 0; i < m_hierarchy.chain->numProcessors(); ++i)
        processors.push_back(m_hierarchy.chain->processor(i));
    // Stable sorting keeps processors of equal rank in chain order, which decides which filter
    // becomes F1. A chain of Filter, Pitch, AMP, Filter turns into AMP, Filter, Filter, Pitch.
    std::stable_sort(processors.begin(), processors.end(),
                     [](Processor* a, Processor* b) { return rankOf(a->getClass()) < rankOf(b->getClass()); });

    // Returns the pages with this name, creating them on first use. The new view is added to
    // m_columns at once, so its column position is that of the first processor that needs it, and
    // the name lets the next call find it.
    auto pagesOf = [&group](juce::String const& name) {
        if (auto* pages = group.pagesNamed(name))
            return pages;
        auto* pages = new kormi::ui::PagesView();
        group.m_columns.add(pages);
        pages->setName(name);
        pages->m_navigation = false;
        group.addAndMakeVisible(pages);
        return pages;
    };
    for (auto* p : processors)
    {
        auto h = m_hierarchy;
        h.processor = p;
        h.entity = p;
        // Equaliser and compressor processors match no branch below and get no column from this
        // loop.
        int const cls = p->getClass();
        if (cls == Processor::PitchClass || cls == Processor::ScaleClass || cls == Processor::PortamentoClass)
        {
            // Pitch, portamento and scale share one column. A single one fills it directly; two or
            // more become named pages, added in rank order as PCH, PMT, SCL.
            if (countOf(m_hierarchy.chain, { Processor::PitchClass, Processor::PortamentoClass, Processor::ScaleClass })
                == 1)
            {
                group.addAndMakeVisible(group.m_columns.add(new Tree(h)));
                continue;
            }
            auto* pages = pagesOf("pitch");
            auto* tree = new Tree(h);
            tree->setName(cls == Processor::PitchClass ? "PCH" : cls == Processor::ScaleClass ? "SCL" : "PMT");
            pages->addComponent(tree);
            if (pages->m_pages.size() >= 2)
                Reinstate::selectPage(pages, 1);
        }
        else if (cls == Processor::FilterClass)
        {
            if (countOf(m_hierarchy.chain, { Processor::FilterClass }) == 1)
            {
                group.addAndMakeVisible(group.m_columns.add(new Tree(h)));
                continue;
            }
            auto* pages = pagesOf("filter");
            auto* tree = new Tree(h);
            // Evaluated before the page is added: the first filter finds no pages and becomes F1,
            // the next F2.
            tree->setName(pages->m_pages.isEmpty() ? "F1" : "F2");
            pages->addComponent(tree);
            if (pages->m_pages.size() == 2)
                Reinstate::selectPage(pages, 1);
        }
        else if (cls == Processor::AMPClass)
        {
            group.addAndMakeVisible(group.m_columns.add(new Tree(h)));
        }
    }

    // The FX column: the instrument's insert chain ("G") and the layer's.
    group.m_pFxPages = std::make_unique<kormi::ui::PagesView>();
    group.m_pFxPages->m_navigation = false;
    group.addAndMakeVisible(*group.m_pFxPages);
    // The global position leaves the layer null on purpose. The header's title, colours and menu,
    // and the rule on modulators, all depend on that. The instrument is used without a test, so a
    // caller that passes a layer and a chain must pass it too.
    Hierarchy global;
    global.instrument = m_hierarchy.instrument;
    global.chain = m_hierarchy.instrument->insertChain.get();
    group.m_pGlobalTree = new Tree(global);
    group.m_pGlobalTree->setName("G");
    group.m_pFxPages->addComponent(group.m_pGlobalTree);
    Hierarchy layerFx;
    layerFx.instrument = m_hierarchy.instrument;
    layerFx.layer = m_hierarchy.layer;
    // The effects page shows the layer's postChain, not the chain whose processors fill the other
    // columns.
    layerFx.chain = m_hierarchy.postChain;
    layerFx.entity = m_hierarchy.layer;
    group.m_pLayerTree = new Tree(layerFx);
    // Layers are numbered from 1 for display, so the layer at index 2 is labelled "L3". A
    // percussion instrument shows the name of the current note instead.
    int layerIndex = 0;
    for (size_t i = 0; i < m_hierarchy.instrument->layers.size(); ++i)
        if (m_hierarchy.instrument->layers[i].get() == m_hierarchy.layer)
            layerIndex = (int) i;
    group.m_pLayerTree->setName(isPercussionHierarchy(m_hierarchy) ? noteName(currentNote(this, m_hierarchy))
                                                                   : "L" + juce::String(layerIndex + 1));
    group.m_pFxPages->addComponent(group.m_pLayerTree);
    Reinstate::selectPage(group.m_pFxPages.get(), 0);

    // Sizing comes last because it triggers Group::resized, which can place only the columns that
    // already exist.
    group.setBounds(0, 0, getWidth(), getHeight());
}

//==============================================================================
void ProcessorsComponent::Reinstate::selectPage(kormi::ui::PagesView* pages, int index)
{
    if (pages == nullptr)
        return;
    // Searches by the button's own index. If none matches, for example because the new group has
    // fewer pages, the current page stays selected.
    for (auto* button : pages->m_buttons)
        if (button->m_index == index)
        {
            pages->setPage(button);
            return;
        }
}

int ProcessorsComponent::Reinstate::currentPage(kormi::ui::PagesView const* pages, int fallback)
{
    return pages != nullptr && pages->m_pCurrent != nullptr ? pages->m_pCurrent->m_index : fallback;
}

ProcessorsComponent::Reinstate::~Reinstate()
{
    // The owner's group is looked up now, not at construction, because rebuild has replaced it in
    // between.
    auto* group = m_pOwner->m_pGroup.get();
    if (group == nullptr)
        return;
    selectPage(group->m_pFxPages.get(), m_fxPage);
    selectPage(group->pagesNamed("filter"), m_filterPage);
    selectPage(group->pagesNamed("pitch"), m_pitchPage);
}

//==============================================================================
ProcessorsComponent::Group::~Group()
{
    m_pFxPages.reset();
    // Removes from the end so that the remaining indices do not shift.
    for (int i = m_columns.size(); --i >= 0;)
        m_columns.remove(i);
}

kormi::ui::PagesView* ProcessorsComponent::Group::pagesNamed(juce::String const& name) const
{
    // Plain trees among the columns fail the cast and are skipped, whatever their name. The
    // effects pages are held apart from m_columns, so they cannot be found here.
    for (auto* c : m_columns)
        if (auto* pages = dynamic_cast<kormi::ui::PagesView*>(c); pages != nullptr && pages->getName() == name)
            return pages;
    return nullptr;
}

void ProcessorsComponent::Group::paint(juce::Graphics& g)
{
    g.fillAll(editorSkin().window_background);
}

void ProcessorsComponent::Group::resized()
{
    juce::Grid grid;
    using Track = juce::Grid::TrackInfo;
    grid.justifyItems = juce::Grid::JustifyItems::stretch;
    grid.alignItems = juce::Grid::AlignItems::stretch;
    grid.justifyContent = juce::Grid::JustifyContent::stretch;
    grid.alignContent = juce::Grid::AlignContent::stretch;
    grid.autoFlow = juce::Grid::AutoFlow::row;
    for (int i = 0; i < COLUMNS; ++i)
        grid.templateColumns.add(Track(juce::Grid::Fr(1)));
    grid.templateRows = { Track(juce::Grid::Fr(1)) };
    grid.columnGap = juce::Grid::Px(zsf::scaled(GAP));
    grid.rowGap = juce::Grid::Px(0);
    for (int i = 0; i < m_columns.size() && i < COLUMNS - 1; ++i)
        grid.items.add(juce::GridItem(*m_columns[i]).withArea(1, i + 1, 2, i + 2));
    if (m_pFxPages != nullptr)
        grid.items.add(juce::GridItem(*m_pFxPages).withArea(1, 4, 2, 5));
    grid.performLayout(getLocalBounds());
}

//==============================================================================
ProcessorsComponent::Tree::Tree(Hierarchy const& hierarchy) : juce::TreeView(juce::String()), m_hierarchy(hierarchy)
{
    setColour(juce::TreeView::selectedItemBackgroundColourId, juce::Colours::transparentWhite);
    setRootItemVisible(true);
    // The tree's own indentation is switched off because createItemComponent adds the indentation
    // as a margin around each row.
    setIndentSize(0);
    // Must be set before rebuild: items open by default, and opening is what makes them create
    // their children.
    setDefaultOpenness(true);
    rebuild();
}

ProcessorsComponent::Tree::~Tree()
{
    // A TreeView does not own its root item, so it has to let go of it before the item is deleted.
    setRootItem(nullptr);
    m_pRoot.reset();
}

void ProcessorsComponent::Tree::rebuild()
{
    // The view releases the old root first, because the assignment to m_pRoot deletes it.
    setRootItem(nullptr);
    // A position with a processor shows that processor and its modulators; one without shows a
    // whole effects chain under a header.
    auto root = std::make_unique<Item>(m_hierarchy.processor != nullptr ? Item::processor : Item::fx, m_hierarchy);
    m_pRoot = std::move(root);
    setRootItem(m_pRoot.get());
}

void ProcessorsComponent::Tree::paint(juce::Graphics& g)
{
    if (m_pRoot == nullptr)
        return;
    juce::Colour colour;
    // A processor tree takes its background from the root editor's skin. Effects trees, and a root
    // that has no editor, use the layer or the global effects colour.
    if (m_pRoot->m_itemClass != Item::fx && m_pRoot->m_pEntityComponent != nullptr)
        colour = m_pRoot->m_pEntityComponent->m_pSkin->panel_back_background();
    else
        colour = m_pRoot->m_hierarchy.layer != nullptr ? editorSkin().fx_layer_panel_back_background
                                                       : editorSkin().fx_global_panel_back_background;
    g.setColour(colour);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 5.0f);
}

//==============================================================================
ProcessorsComponent::Tree::Item::Item(Class itemClass, Hierarchy const& hierarchy)
    : m_itemClass(itemClass), m_hierarchy(hierarchy)
{
    // Effects headers have no editor of their own; their row is an FxComponent made on demand.
    if (itemClass != fx)
        m_pEntityComponent = EntityComponent::create(hierarchy);
}

ProcessorsComponent::Tree::Item::~Item()
{
    clearSubItems();
    m_pEntityComponent.reset();
}

juce::String ProcessorsComponent::Tree::Item::getUniqueName() const
{
    switch (m_itemClass)
    {
        case fx: return "_fx";
        case processor: return "_processor";
        // Sibling modulators are told apart by their index.
        case modulator: return m_hierarchy.modulator != nullptr ? juce::String(m_hierarchy.modulator->index) : "?";
        default: return "?";
    }
}

int ProcessorsComponent::Tree::Item::getItemHeight() const
{
    if (m_itemClass == fx)
        return zsf::scaled(FX_HEIGHT);
    return m_pEntityComponent != nullptr ? m_pEntityComponent->preferedHeight() : 0;
}

void ProcessorsComponent::Tree::Item::addEditorItem(Class itemClass, Hierarchy const& hierarchy)
{
    auto item = std::make_unique<Item>(itemClass, hierarchy);
    // An entity for which no editor could be created gets no row; the temporary item is deleted on
    // return.
    if (item->m_pEntityComponent == nullptr)
        return;
    // The parent item takes ownership, hence the release.
    addSubItem(item.release());
}

void ProcessorsComponent::Tree::Item::itemOpennessChanged(bool isNowOpen)
{
    if (!isNowOpen)
    {
        // Closing deletes the children together with their editors, and opening again builds them
        // from the current model.
        clearSubItems();
        return;
    }
    // Opening may be reported again while the children exist; without this test they would be
    // added twice.
    if (getNumSubItems() > 0)
        return;
    auto const& h = m_hierarchy;
    if (m_itemClass == fx)
    {
        if (h.chain == nullptr)
            return;
        auto addProcessor = [&](Processor* p) {
            auto ph = h;
            ph.processor = p;
            ph.entity = p;
            addEditorItem(processor, ph);
        };
        for (int i = 0; i < h.chain->numProcessors(); ++i)
        {
            auto* p = h.chain->processor(i);
            // Scale and portamento processors are left out of effects trees.
            if (p->getClass() != Processor::ScaleClass && p->getClass() != Processor::PortamentoClass)
                addProcessor(p);
        }
        // The sends are not part of the processor loop and are appended as the last row.
        if (auto* sends = h.chain->sends())
            addProcessor(sends);
        return;
    }
    // Processors in the global effects have no layer, and their modulators are not shown.
    if (m_itemClass == processor && h.layer == nullptr)
        return;
    // Modulators can themselves be modulated, so both kinds of item list their owner's modulators.
    // The casts give the two branches a common type.
    auto* owner = m_itemClass == processor ? static_cast<Entity*>(h.processor) : static_cast<Entity*>(h.modulator);
    if (owner == nullptr)
        return;
    for (int i = 0; i < owner->numModulators(); ++i)
    {
        auto mh = h;
        // The copy keeps the processor and the layer, so nested modulators still know where they
        // belong.
        mh.modulator = owner->modulator(i);
        mh.entity = mh.modulator;
        addEditorItem(modulator, mh);
    }
}

std::unique_ptr<juce::Component> ProcessorsComponent::Tree::Item::createItemComponent()
{
    if (m_itemClass == fx)
        return std::make_unique<Group::FxComponent>(this, m_hierarchy);
    if (m_pEntityComponent == nullptr)
        return nullptr;
    auto const* parent = dynamic_cast<Item const*>(getParentItem());
    // Only rows directly below an effects header are inset; a modulator's parent is a processor or
    // another modulator, so its inset is 0.
    float const inset = parent != nullptr && parent->m_itemClass == fx ? (float) zsf::scaled(FX_INSET) : 0.0f;
    float left = inset;
    if (m_itemClass == modulator)
    {
        // Counts how deep the modulator is nested by following its owners. One attached to a
        // processor has depth 1, and one modulating that modulator has depth 2 and twice the
        // indentation.
        int depth = 1;
        for (auto const* m = dynamic_cast<Modulator const*>(m_hierarchy.modulator->owner); m != nullptr;
             m = dynamic_cast<Modulator const*>(m->owner))
            ++depth;
        left += (float) (zsf::scaled(INDENT) * depth);
    }
    m_pEntityComponent->setVisible(true);
    // The tree creates and deletes row components as rows come into view and leave it. The item
    // keeps the editor and hands over a raw pointer, so the editor outlives its wrapper.
    return std::make_unique<kormi::ui::MarginedComponent>(m_pEntityComponent.get(), left, inset, 0.0f, (float) BOTTOM,
                                                          false);
}

//==============================================================================
ProcessorsComponent::Group::FxComponent::FxComponent(Tree::Item* item, Hierarchy const& hierarchy)
    : m_pItem(item), m_hierarchy(hierarchy), m_toolbar(hierarchy)
{
    addAndMakeVisible(m_toolbar);
    // The callback refers to this header weakly and finds the editor at click time, since the
    // header need not be inside a window when it is constructed.
    juce::Component::SafePointer<FxComponent> self(this);
    m_toolbar.onArrowClicked = [self] {
        if (self == nullptr)
            return;
        auto* editor = self->findParentComponentOfClass<PluginEditor>();
        if (editor == nullptr)
            return;
        self->createMenu((int) editor->m_samplingView.m_selectedNotes.count(),
                         editor->m_samplingView.selectedNoteNumber())
            .showMenuAsync(juce::PopupMenu::Options()
                               .withStandardItemHeight(zsf::halfScaled(MENU_ITEM_HEIGHT))
                               .withParentComponent(editor));
    };
}

ProcessorsComponent::Group::FxComponent::~FxComponent() = default;

juce::String ProcessorsComponent::Group::FxComponent::title() const
{
    if (m_hierarchy.layer == nullptr)
        return "FX - Global";
    if (isPercussionHierarchy(m_hierarchy))
        return "FX - " + noteName(currentNote(this, m_hierarchy));
    return "FX - " + m_hierarchy.layer->name();
}

juce::PopupMenu ProcessorsComponent::Group::FxComponent::createMenu(int selectedNotes, int note) const
{
    // Every action reads what it needs first: the model's notification rebuilds the
    // panel, and with it this header, before the call returns.
    auto const h = m_hierarchy;
    // No selected note counts as single too. With two or more, adding and pasting are disabled
    // while copying stays available.
    bool const single = selectedNotes < 2;
    juce::PopupMenu add;
    // An amplifier can be added to the global chain only. Like the other entries, it is disabled
    // once the chain holds one.
    if (h.layer == nullptr)
        add.addItem("Amplifier", !chainHolds(h.chain, Processor::AMPClass), false,
                    [h] { h.instrument->addProcessor(h.chain, new Processor::AMP()); });
    // Applies the stored defaults to a new processor before it joins the chain; without a defaults
    // instance it keeps its constructed values. The processor is created when the entry is chosen,
    // so an unused menu allocates none.
    auto withDefaults = [](Processor* p) {
        if (auto const* defaults = Entity::Defaults::instance())
            defaults->adapt(p);
        return p;
    };
    add.addItem("EQ", !chainHolds(h.chain, Processor::EQClass), false,
                [h, withDefaults] { h.instrument->addProcessor(h.chain, withDefaults(new Processor::EQ())); });
    add.addItem("Compressor", !chainHolds(h.chain, Processor::CompressorClass), false,
                [h, withDefaults] { h.instrument->addProcessor(h.chain, withDefaults(new Processor::Compressor())); });
    juce::PopupMenu menu;
    menu.addSubMenu("New Processor", add, single);
    menu.addSeparator();
    menu.addItem("Copy", true, false, [h] {
        if (auto* clipboard = Clipboard::instance())
            clipboard->copy(h);
    });
    auto* clipboard = Clipboard::instance();
    auto at = h;
    // Pasting targets the note passed in, which can differ from the slot held in the position.
    at.slot = note;
    menu.addItem(clipboard != nullptr ? clipboard->pasteText() : juce::String("Paste"),
                 single && clipboard != nullptr && clipboard->canPaste(h), false, [at] {
                     // Fetched again because the menu is asynchronous and the choice comes after
                     // this method has returned.
                     if (auto* c = Clipboard::instance())
                         c->paste(at);
                 });
    return menu;
}

void ProcessorsComponent::Group::FxComponent::paint(juce::Graphics& g)
{
    auto const& palette = editorSkin();
    bool const layer = m_hierarchy.layer != nullptr;
    g.setColour(layer ? palette.fx_layer_panel_back_background : palette.fx_global_panel_back_background);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), zsf::scaled(5.0f));
    g.setFont(g.getCurrentFont().boldened().withHeight(zsf::scaled(15.0f)));
    g.setColour(layer ? palette.fx_layer_panel_back_font : palette.fx_global_panel_back_font);
    int const i = (int) zsf::scaled(4.0f);
    // Text that is too long is shortened with an ellipsis, and the size is held at 0 or above for
    // a very small header.
    g.drawText(title(), juce::Rectangle<int>(i, i, std::max(getWidth() - 2 * i, 0), std::max(getHeight() - 2 * i, 0)),
               juce::Justification::centred, true);
}

void ProcessorsComponent::Group::FxComponent::resized()
{
    int const w = getWidth(), h = getHeight();
    // Leaves TOOLBAR_RIGHT free on the right; a header narrower than that gives the toolbar width
    // 0.
    m_toolbar.setBounds(0, std::min(h, zsf::scaled(8)), w - std::min(w, zsf::scaled(TOOLBAR_RIGHT)),
                        std::max(zsf::scaled(12), 0));
}
} // namespace ombrix::ui
