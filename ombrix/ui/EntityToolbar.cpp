/*
 * Runs the bypass switch and the entity menu for one position in the instrument. A click on the
 * switch flips the state that isBypassed reads. A click on the arrow shows the popup from
 * createMenu asynchronously, and the chosen id comes back to handleMenuResult, which turns it into
 * a call on the instrument, the clipboard or the defaults. Some ids carry an index into the
 * chain's processors or into parallelSiblings, so the building and the handling side must count
 * alike. The toolbars share one pair of tinted icons, kept alive by an instance count.
 */
#include "ombrix/Clipboard.h"
#include "ombrix/EntityDefaults.h"
#include "ombrix/Instrument.h"
#include "ombrix/Modulator.h"
#include "ombrix/Ombrix.h"
#include "ombrix/ui/EntityComponent.h"
#include "ombrix/ui/PluginEditor.h"

#include "kormi/ui/svg.h"
#include "kormi/ui/zsf.h"

namespace ombrix::ui
{
using kormi::ui::zsf;

namespace
{
// A position without an instrument counts as not percussion.
bool isPercussion(Hierarchy const& h)
{
    return h.instrument != nullptr && (h.instrument->kindFlags & Instrument::percussion) != 0;
}

// Only one of the two modulators holds the other as leader, so both directions are tested and the
// argument order does not matter.
bool pairedWith(Modulator const* a, Modulator const* b)
{
    return a->leader == b || b->leader == a;
}

/** A processor's caption in the move menus: its name, else its kind's label. */
juce::String captionOf(Processor* p)
{
    if (p->name().isNotEmpty())
        return p->name();
    // A bare position with just the processor set is enough for displayName to supply the label.
    Hierarchy h;
    h.processor = p;
    h.entity = p;
    return h.displayName();
}

// A range test on the enum values: reordering the Modulator classes, or adding one between these
// two, changes which of them can be paired.
bool parallelCapable(Modulator const* m)
{
    int const c = m->getClass();
    return c >= Modulator::VelocityClass && c <= Modulator::AttenuationClass;
}
} // namespace

EntityComponent::Toolbar::Toolbar(Hierarchy const& hierarchy)
    : m_hierarchy(hierarchy),
      m_menuButton("Select", 0.25,
                   skin::instance() != nullptr ? skin::instance()->entity_arrow_icon : juce::Colours::grey)
{
    // Runs only while no other toolbar lives, so the icons take their colours from the palette as
    // it is at that moment.
    if (m_instances == 0)
    {
        auto const* palette = skin::instance();
        auto const on = palette != nullptr ? palette->entity_bypass_true_icon : juce::Colours::darkgrey;
        auto const off = palette != nullptr ? palette->entity_bypass_false_icon : juce::Colours::lightgrey;
        m_pDrawables = std::make_unique<std::pair<std::unique_ptr<juce::Drawable>, std::unique_ptr<juce::Drawable>>>(
            kormi::ui::SVG::createTinted(ICON, on), kormi::ui::SVG::createTinted(ICON, off));
    }
    ++m_instances;

    m_menuButton.addListener(this);
    addAndMakeVisible(m_menuButton);
    // A layer of a percussion instrument has no entity menu.
    if (isPercussion(m_hierarchy) && m_hierarchy.chain == nullptr)
        m_menuButton.setVisible(false);

    // The pair holds the bypassed icon first and the plain one second, while Button takes the
    // plain one first. The button keeps raw pointers to both.
    m_pBypassButton = std::make_unique<Button>(m_pDrawables->second.get(), m_pDrawables->first.get(),
                                               [this] { return isBypassed(); });
    m_pBypassButton->addListener(this);
    addAndMakeVisible(*m_pBypassButton);
}

EntityComponent::Toolbar::~Toolbar()
{
    // The button points at the shared icons, so it goes before the last toolbar deletes them.
    m_pBypassButton.reset();
    if (--m_instances == 0)
        m_pDrawables.reset();
}

bool EntityComponent::Toolbar::isBypassed() const
{
    // The order is entity, chain, layer, and buttonClicked picks its target in the same order. If
    // the two differed, a click would flip one object by the state of another.
    auto const& h = m_hierarchy;
    if (h.entity != nullptr && h.entity != h.layer)
        return h.entity->isBypassed();
    if (h.chain != nullptr)
        return h.chain->isBypassed();
    if (h.layer != nullptr)
        return h.layer->isBypassed();
    return false;
}

void EntityComponent::Toolbar::resized()
{
    int const W = getWidth(), H = getHeight();
    // An owner that sets layoutButtons takes over the placing completely.
    if (layoutButtons)
    {
        layoutButtons({ 0, 0, W, H }, &m_menuButton, m_pBypassButton.get());
        return;
    }
    float const s = (float) std::min(W, H);
    juce::FlexBox box(juce::FlexBox::Direction::row, juce::FlexBox::Wrap::noWrap, juce::FlexBox::AlignContent::center,
                      juce::FlexBox::AlignItems::stretch, juce::FlexBox::JustifyContent::flexEnd);
    // Items run from left to right and are packed at the right end, so the bypass switch, added
    // first, sits left of the arrow.
    box.items.add(juce::FlexItem(*m_pBypassButton)
                      .withWidth(s)
                      .withHeight(s)
                      .withFlex(0.0f, 1.0f, 0.0f)
                      .withMargin(juce::FlexItem::Margin(0.0f, (float) zsf::scaled(BYPASS_RIGHT), 0.0f, 0.0f)));
    box.items.add(juce::FlexItem(m_menuButton)
                      .withWidth(s + 2.0f)
                      .withHeight(s + 2.0f)
                      .withFlex(0.0f, 1.0f, 0.0f)
                      .withMargin(juce::FlexItem::Margin(1.0f, 2.0f, 2.0f, 2.0f)));
    box.performLayout(juce::Rectangle<int>(0, 0, W, H));
}

void EntityComponent::Toolbar::buttonClicked(juce::Button* b)
{
    auto const& h = m_hierarchy;
    if (b == m_pBypassButton.get())
    {
        // A callback replaces the default action instead of adding to it; onArrowClicked works the
        // same way.
        if (onBypassClicked)
        {
            onBypassClicked();
            return;
        }
        // Read once before the change. The notification is synchronous, so listeners have run by
        // the time setBypass returns.
        bool const bypass = !isBypassed();
        if (h.entity != nullptr && h.entity != h.layer)
            h.entity->setBypass(bypass, juce::sendNotificationSync);
        else if (h.chain != nullptr)
            h.chain->Entity::setBypass(bypass, juce::sendNotificationSync);
        else if (h.layer != nullptr)
            h.layer->setBypass(bypass, juce::sendNotificationSync);
        return;
    }
    if (b != &m_menuButton)
        return;
    if (onArrowClicked)
    {
        onArrowClicked();
        return;
    }
    // The menu is shown inside the editor window, so outside a PluginEditor the arrow does
    // nothing.
    auto* editor = findParentComponentOfClass<PluginEditor>();
    if (editor == nullptr)
        return;
    // Rows grow half as fast as the zoom: a multiplier of 1 gives 22, a multiplier of 2 gives 22 x
    // 3 / 2 = 33.
    int const item = zsf::m_multiplier.has_value()
                         ? std::max(1, (int) ((float) MENU_ITEM_HEIGHT * (1.0f + zsf::multiplier()) / 2.0f))
                         : MENU_ITEM_HEIGHT;
    // The menu returns at once and its callback runs later, when the toolbar or the window may be
    // gone. The safe pointers are then null and the result is dropped.
    juce::Component::SafePointer<Toolbar> self(this);
    juce::Component::SafePointer<PluginEditor> window(editor);
    createMenu((int) editor->m_samplingView.m_selectedNotes.count())
        .showMenuAsync(juce::PopupMenu::Options().withParentComponent(editor).withStandardItemHeight(item),
                       [self, window](int result) {
                           if (self != nullptr && window != nullptr)
                               self->handleMenuResult(result, window->m_samplingView.selectedNoteNumber());
                       });
}

// A sibling is another modulator of the same owner with the same target, both of a class that can
// be paired. The order follows the owner's list, and the menu ids depend on it.
std::vector<Modulator*> EntityComponent::Toolbar::parallelSiblings() const
{
    std::vector<Modulator*> siblings;
    auto* m = m_hierarchy.modulator;
    if (m == nullptr || !parallelCapable(m) || m->owner == nullptr)
        return siblings;
    for (int i = 0; i < m->owner->numModulators(); ++i)
    {
        auto* other = m->owner->modulator(i);
        if (other != m && parallelCapable(other) && other->target == m->target)
            siblings.push_back(other);
    }
    return siblings;
}

juce::PopupMenu EntityComponent::Toolbar::createMenu(int selectedNotes) const
{
    auto const& h = m_hierarchy;
    // With two or more notes selected, Paste, Remove and the move menus are shown greyed out.
    bool const single = selectedNotes < 2;
    juce::PopupMenu menu;
    auto* clipboard = Clipboard::instance();
    if (h.chain != nullptr)
    {
        menu.addItem(COPY, "Copy", h.processor == nullptr || !h.processor->isPseudo(), false);
        menu.addItem(PASTE, clipboard != nullptr ? clipboard->pasteText() : juce::String("Paste"),
                     single && clipboard != nullptr && clipboard->canPaste(h), false);
    }
    if (h.chain != nullptr || !isPercussion(h))
    {
        menu.addItem(REMOVE, "Remove", single, false);
        if (h.chain != nullptr)
        {
            menu.addSeparator();
            menu.addItem(SET_DEFAULT, "Set Default", true, false);
        }
        menu.addSeparator();
    }
    // Moving is offered only in a chain that is not per voice, and only when the position is the
    // processor itself, not a modulator on it.
    if (h.chain != nullptr && !h.chain->isPerVoice() && h.processor != nullptr && h.entity == h.processor)
    {
        juce::PopupMenu before, after;
        int const n = h.chain->numProcessors();
        for (int i = 0; i < n; ++i)
        {
            auto* p = h.chain->processor(i);
            if (p == h.processor)
                continue;
            // Leaves out moves that would change nothing. In a chain A, B, C with B as the
            // position, "Move Before" lists only A (id 100), since B already stands before C, and
            // "Move After" lists only C (id 502).
            if (i == 0 || h.chain->processor(i - 1) != h.processor)
                before.addItem(MOVE_BEFORE + i, captionOf(p), true, false);
            if (i == n - 1 || h.chain->processor(i + 1) != h.processor)
                after.addItem(MOVE_AFTER + i, captionOf(p), true, false);
        }
        if (before.getNumItems() > 0)
            menu.addSubMenu("Move Before", before, single);
        if (after.getNumItems() > 0)
            menu.addSubMenu("Move After", after, single);
    }
    auto const siblings = parallelSiblings();
    if (!siblings.empty())
    {
        juce::PopupMenu parallel;
        for (size_t i = 0; i < siblings.size(); ++i)
        {
            auto position = h;
            position.modulator = siblings[i];
            position.entity = siblings[i];
            // The tick shows an existing pairing, and choosing a ticked item separates the two.
            parallel.addItem(PARALLEL + (int) i, position.displayName(), true, pairedWith(h.modulator, siblings[i]));
        }
        menu.addSubMenu("Parallel Processing", parallel, true);
    }
    return menu;
}

void EntityComponent::Toolbar::handleMenuResult(int result, int note)
{
    // Works on a copy, so the position stays readable even if a call into the model leads to this
    // toolbar being deleted.
    auto const h = m_hierarchy;
    auto* instrument = h.instrument.get();
    if (result <= 0 || instrument == nullptr)
        return;
    if (result == REMOVE)
    {
        // The innermost object goes first: a modulator's position may name its processor and layer
        // as well, and those must stay. A pseudo processor is removed from the instrument's insert
        // chain instead of the position's chain.
        if (h.modulator != nullptr)
            instrument->removeModulator(h.chain, h.modulator);
        else if (h.processor != nullptr)
            instrument->removeProcessor(h.processor->isPseudo() ? instrument->insertChain.get() : h.chain, h.processor);
        else if (h.layer != nullptr)
            instrument->removeLayer(h.layer);
    }
    else if (result == COPY)
    {
        if (auto* clipboard = Clipboard::instance())
            clipboard->copy(h);
    }
    else if (result == PASTE)
    {
        // The note selected when the result arrives becomes the slot to paste into.
        auto position = h;
        position.slot = note;
        if (auto* clipboard = Clipboard::instance())
            clipboard->paste(position);
    }
    else if (result == SET_DEFAULT)
    {
        if (h.entity != nullptr)
            if (auto* library = lib::instance())
                Entity::Defaults::setDefault(*h.entity, library->m_workingDirectory);
    }
    else if (result >= MOVE_BEFORE && result < PARALLEL)
    {
        moveProcessor(result);
    }
    else if (result >= PARALLEL)
    {
        auto const siblings = parallelSiblings();
        size_t const i = (size_t) (result - PARALLEL);
        // The siblings are collected anew here, and the list may be shorter than when the menu was
        // built.
        if (i >= siblings.size())
            return;
        auto* sibling = siblings[i];
        {
            // The inner block releases the lock before the editors are repainted.
            Instrument::Lock lock(instrument);
            h.modulator->processInParallel(sibling, !pairedWith(h.modulator, sibling));
        }
        // Both titles may gain or lose their " (P)". A modulator without a live editor is skipped.
        for (auto* m : { static_cast<Entity*>(h.modulator), static_cast<Entity*>(sibling) })
            if (auto* editor = EntityComponent::editorOf(m))
                editor->repaint();
    }
}

// Id 102 means before the processor at index 2, id 503 after the one at index 3. The ids for
// before end at 499, which leaves room for indices 0 to 399.
void EntityComponent::Toolbar::moveProcessor(int id)
{
    bool const after = id >= MOVE_AFTER;
    int const k = id - (after ? MOVE_AFTER : MOVE_BEFORE);
    if (m_hierarchy.instrument != nullptr)
        m_hierarchy.instrument->moveProcessor(m_hierarchy.chain, m_hierarchy.processor, k, after);
}

//==============================================================================
EntityComponent::Toolbar::Button::Button(juce::Drawable* plain, juce::Drawable* bypassed, std::function<bool()> query)
    : juce::Button({}), m_pPlain(plain), m_pBypassed(bypassed), isBypassed(std::move(query))
{
}

EntityComponent::Toolbar::Button::~Button() = default;

void EntityComponent::Toolbar::Button::paintButton(juce::Graphics& g, bool, bool isDown)
{
    // The state is queried at each paint and not stored, so a change shows only after a repaint.
    // An empty query counts as not bypassed.
    auto* icon = isBypassed && isBypassed() ? m_pBypassed : m_pPlain;
    if (icon == nullptr)
        return;
    // The pressed look shrinks the area by a pixel per side, and the limit at 0 covers a button
    // smaller than two pixels.
    auto area = isDown ? juce::Rectangle<float>(1.0f, 1.0f, (float) std::max(getWidth() - 2, 0),
                                                (float) std::max(getHeight() - 2, 0))
                       : getLocalBounds().toFloat();
    icon->drawWithin(g, area, juce::RectanglePlacement::centred, 1.0f);
}
} // namespace ombrix::ui
