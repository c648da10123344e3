/*
 * Moves one shared lower area between the module tabs and rebuilds its two tabbed panels for the
 * editor in front. A module that hears of its own selection puts its upper part into the shared
 * Child, takes that Child into itself, then passes the selection on to the upper part.
 * Lower::reset() stores the outgoing owner's selected tabs, replaces both panels, runs the new
 * owner's builder and restores that owner's tabs. The constructor and destructor count the modules
 * in m_instances, which decides when the Child is made and deleted.
 */
#include "vantelo/ui/main/ModuleBaseComponent.h"

#include "kormi/ui/uidef.h"
#include "vantelo/settings/Manager.h"

#include <algorithm>

namespace vantelo::ui
{
namespace
{
namespace module_layout
{
/** Position of the selected tab in the strip's list; 0 when none is selected. */
unsigned selectedIndex(kormi::ui::TabsComponent const& tabs)
{
    auto const& list = tabs.getTabs();
    auto const it = std::find(list.begin(), list.end(), tabs.getSelected());
    return it != list.end() ? static_cast<unsigned>(it - list.begin()) : 0u;
}

// Null without a settings manager; the shared area then works but its split is not kept.
juce::PropertySet* settingsStore()
{
    auto* manager = Highlander<Settings::Manager>::instance();
    return manager != nullptr ? &manager->getProperties() : nullptr;
}
} // namespace module_layout
} // namespace

//==============================================================================
kormi::ui::TabsComponent::Tab* ModuleBaseComponent::Lower::Panel::push(juce::String const& caption,
                                                                       juce::Component* content)
{
    // The strip is made on the first push, so a panel nobody fills has no strip and hasTabs()
    // stays false.
    if (m_pTabs == nullptr)
    {
        m_pTabs = std::make_unique<kormi::ui::TabsComponent>(kormi::ui::Constants::Color::TAB_HEADER);
        m_pTabs->m_position = juce::Justification::top;
        m_pTabs->m_tabWidth = TAB_WIDTH;
        m_pTabs->m_tabHeight = TAB_HEIGHT;
        m_pTabs->m_outlineColour = juce::Colours::transparentWhite;
        m_pTabs->m_fontHeight = CAPTION_HEIGHT;
        addAndMakeVisible(*m_pTabs);
        // The panel may already have its final size, in which case no resize would follow to lay
        // out the new strip.
        resized();
    }
    auto* host = new kormi::ui::HostComponent();
    host->attach(content, false);
    return m_pTabs->addTab(new kormi::ui::TabsComponent::Tab(caption, host, true));
}

void ModuleBaseComponent::Lower::Panel::resized()
{
    if (m_pTabs != nullptr)
        m_pTabs->setBounds(getLocalBounds());
}

//==============================================================================
ModuleBaseComponent::Lower::Lower()
    : m_pFirst(std::make_unique<Panel>()), m_pSecond(std::make_unique<Panel>()), m_current(m_memory.end())
{
}

ModuleBaseComponent::Lower::~Lower()
{
    // The split goes first because it refers to the two panels.
    m_pSplit.reset();
    m_pFirst.reset();
    m_pSecond.reset();
}

void ModuleBaseComponent::Lower::reset(void* owner, Build build)
{
    // The outgoing owner's choice must be read before its panels are replaced below. A panel
    // without tabs leaves its remembered index as it was. At the first reset there is no owner yet
    // and nothing to store.
    if (m_current != m_memory.end())
    {
        if (m_pFirst->hasTabs())
            m_current->second.first = module_layout::selectedIndex(*m_pFirst->m_pTabs);
        if (m_pSecond->hasTabs())
            m_current->second.second = module_layout::selectedIndex(*m_pSecond->m_pTabs);
    }
    // The split goes with the panels it lays out, so it never points at a deleted one.
    m_pSplit.reset();
    removeChildComponent(m_pFirst.get());
    removeChildComponent(m_pSecond.get());
    // The old panels' hosts let go of what they showed; nothing shown is deleted.
    m_pFirst = std::make_unique<Panel>();
    m_pSecond = std::make_unique<Panel>();

    // A new owner starts with tab 0 in both panels, a known one gets its stored pair. The owner
    // pointer serves as a key and is not dereferenced. Map iterators survive insertions, so
    // m_current stays valid until the next reset.
    m_current = m_memory.try_emplace(owner, 0u, 0u).first;
    if (build)
        build(m_pFirst.get(), m_pSecond.get());

    // Asked only after build has run, since its pushes decide whether the panels share the area,
    // one fills it, or nothing is shown.
    bool const first = m_pFirst->hasTabs();
    bool const second = m_pSecond->hasTabs();
    if (first && second)
    {
        m_pSplit = std::make_unique<kormi::ui::StretchableContainer>(nullptr, juce::StringRef(), true);
        m_pSplit->push(this, m_pFirst.get(), 0.0, -1.0, FIRST_SHARE);
        m_pSplit->push(this, m_pSecond.get(), 0.0, -1.0, SECOND_SHARE);
    }
    else
    {
        if (first)
            addAndMakeVisible(*m_pFirst);
        else if (second)
            addAndMakeVisible(*m_pSecond);
    }

    // An index past the end falls back to the first tab: with 3 remembered and two tabs built now,
    // tab 0 is selected.
    auto const restore = [](Panel& panel, unsigned index) {
        if (!panel.hasTabs())
            return;
        auto const& tabs = panel.m_pTabs->getTabs();
        panel.m_pTabs->setSelected(tabs[index < tabs.size() ? index : 0u]);
    };
    restore(*m_pFirst, m_current->second.first);
    restore(*m_pSecond, m_current->second.second);
    // The area's own size has not changed, so the new panels would stay without bounds unless laid
    // out here.
    resized();
}

void ModuleBaseComponent::Lower::resized()
{
    // The inequality means exactly one panel holds tabs and takes the whole area; with none there
    // is nothing to place.
    if (m_pSplit != nullptr)
        m_pSplit->resize(getLocalBounds());
    else if (m_pFirst->hasTabs() != m_pSecond->hasTabs())
        (m_pFirst->hasTabs() ? *m_pFirst : *m_pSecond).setBounds(getLocalBounds());
}

//==============================================================================
ModuleBaseComponent::Child::Child(juce::PropertySet* settings) : m_split(settings, SETTINGS_KEY, false)
{
    // The push order sets the layout: the upper part first, the shared panels after it.
    m_split.push(this, &m_upperHost, MINIMUM, MAXIMUM, PREFERRED);
    m_split.push(this, &m_lower, MINIMUM, MAXIMUM, PREFERRED);
}

ModuleBaseComponent::Child::~Child() = default;

void ModuleBaseComponent::Child::resized()
{
    m_split.resize(getLocalBounds());
}

//==============================================================================
ModuleBaseComponent::ModuleBaseComponent(Upper* upper) : m_pUpper(upper)
{
    // The count is tested before it is raised, so only the first live module makes the area.
    if (m_instances == 0)
        new Child(module_layout::settingsStore()); // held by its registration
    ++m_instances;
}

ModuleBaseComponent::~ModuleBaseComponent()
{
    auto* child = Child::instance();
    // Both links are checked because another module may have taken the area since; only what still
    // belongs to this one is undone.
    if (child != nullptr)
    {
        // The shared area outlives this module while others remain: it lets go of this
        // module's upper part, and this module lets go of it.
        if (child->m_upperHost.m_pHosted != nullptr && child->m_upperHost.m_pHosted == m_pUpper.get())
            child->m_upperHost.attach(nullptr);
        if (m_pHosted == child)
            attach(nullptr);
    }
    // By now this module no longer hosts the area, so deleting it leaves no dangling pointer here.
    if (--m_instances == 0)
        delete child; // writes the split's sizes
    // Comes last, after the shared host has let go of the upper part.
    m_pUpper.reset();
}

// Null passes through as null, because a dynamic_cast of null fails; a module without an upper
// part gives null too.
juce::Component* ModuleBaseComponent::upperOf(juce::Component* c)
{
    if (auto* module = dynamic_cast<ModuleBaseComponent*>(c))
        return module->upper();
    return c;
}

// The upper part can refuse the change; a module without one allows it.
bool ModuleBaseComponent::onTabChanging(juce::Component* from, juce::Component* to)
{
    return m_pUpper == nullptr || m_pUpper->onTabChanging(upperOf(from), upperOf(to));
}

void ModuleBaseComponent::onTabSelected(juce::Component* selected)
{
    // Also turns false when another tab is selected, but the area is not given back then: the next
    // module takes it over by attaching it.
    m_selected = selected == this;
    if (m_selected)
        if (auto* child = Child::instance())
        {
            child->m_upperHost.attach(m_pUpper.get());
            attach(child);
        }
    // Comes after the attaching, so an editor that refills the lower panels now finds the shared
    // area already in place.
    if (m_pUpper != nullptr)
        m_pUpper->onTabSelected(upperOf(selected));
}
} // namespace vantelo::ui
