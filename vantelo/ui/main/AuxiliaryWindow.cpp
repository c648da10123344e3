/*
 * Gathers four views owned elsewhere into one floating, tabbed window. The constructor looks the
 * views up, gives each a tab in a fixed order and restores the size and tab index held in static
 * members; the destructor writes those back and unhooks the borrowed views. The window is found
 * again through its Highlander instance and deletes itself on close, so callers need not keep a
 * pointer.
 */
#include "vantelo/ui/main/AuxiliaryWindow.h"

#include "kormi/ui/ModalWindow.h"
#include "kormi/ui/OutputComponent.h"
#include "kormi/ui/PropertiesTree.h"
#include "kormi/ui/uidef.h"
#include "vantelo/ui/main/MainComponent.h"

namespace vantelo::ui
{
namespace
{
namespace auxiliary_window
{
constexpr int TAB_WIDTH = 100;
constexpr int TAB_HEIGHT = 36;
constexpr float CAPTION_HEIGHT = 14.0f;

// Called once per window, while it is built: a view created later does not appear until the window
// is closed and opened again.
AuxiliaryWindow::Views liveViews()
{
    AuxiliaryWindow::Views views;
    views.log = Highlander<kormi::ui::OutputComponent>::instance();
    views.performance = MainComponent::panel(MainViews::Panel::performanceView);
    views.properties = Highlander<kormi::ui::PropertiesTree>::instance();
    views.eventsWatcher = MainComponent::panel(MainViews::Panel::eventsWatcher);
    return views;
}

// A tab with no view shows an empty area rather than nothing to click.
struct EmptyView : juce::Component
{};
} // namespace auxiliary_window
} // namespace

AuxiliaryWindow::AuxiliaryWindow()
    : juce::DocumentWindow("Auxiliary", juce::Colours::black, juce::DocumentWindow::allButtons, true)
{
    m_tabs.m_position = juce::Justification::top;
    m_tabs.m_tabWidth = auxiliary_window::TAB_WIDTH;
    m_tabs.m_tabHeight = auxiliary_window::TAB_HEIGHT;
    m_tabs.m_headerColour = kormi::ui::Constants::Color::TAB_HEADER;
    m_tabs.m_outlineColour = juce::Colours::transparentWhite;
    m_tabs.m_fontHeight = auxiliary_window::CAPTION_HEIGHT;

    setUsingNativeTitleBar(true);
    setDraggable(true);
    setResizable(true, true);

    auto const views = auxiliary_window::liveViews();
    // Adds one tab per call, with or without a view, so the tab indexes stay 0 to 3 and m_selected
    // means the same tab in the next window.
    auto add = [this](char const* caption, juce::Component* view) {
        if (view != nullptr)
        {
            m_tabs.addTab(new kormi::ui::TabsComponent::Tab(caption, view, false));
            // A view that works only while in front (the performance view) follows the tabs.
            if (auto* listener = dynamic_cast<kormi::ui::TabsComponent::Listener*>(view))
                m_tabs.addListener(listener);
        }
        else
            m_tabs.addTab(new kormi::ui::TabsComponent::Tab(caption, new auxiliary_window::EmptyView, true));
    };
    add("LOG", views.log);
    add("PERFORMANCE", views.performance);
    add("PROPERTIES", views.properties);
    add("M.EVENTS", views.eventsWatcher);
    if (m_selected >= 0 && static_cast<size_t>(m_selected) < m_tabs.getTabs().size())
        m_tabs.setSelected(m_tabs.getTabs()[static_cast<size_t>(m_selected)]);

    m_tabs.setBounds(0, 0, m_width, m_height);
    setContentNonOwned(&m_tabs, true);
    centreWithSize(m_width, m_height);
    // Floats above the application's windows and hides while the application is inactive.
    kormi::ui::setFloating(*this, true);
    setVisible(true);
}

AuxiliaryWindow::~AuxiliaryWindow()
{
    // Size and selection are read while the tabs are still in place. A selection that is not found
    // is stored as 0, the log tab.
    auto const& tabs = m_tabs.getTabs();
    auto const it = std::find(tabs.begin(), tabs.end(), m_tabs.getSelected());
    m_selected = it != tabs.end() ? static_cast<int>(it - tabs.begin()) : 0;
    m_width = getWidth();
    m_height = getHeight();
    clearContentComponent();
    // The borrowed views outlive the tabs: take them out before the tabs go.
    for (auto* tab : tabs)
        if (!tab->m_owned && tab->m_pContent != nullptr)
            if (auto* parent = tab->m_pContent->getParentComponent())
                parent->removeChildComponent(tab->m_pContent);
}

void AuxiliaryWindow::show(juce::Component* view)
{
    auto* window = Highlander<AuxiliaryWindow>::instance();
    if (window == nullptr)
        window = new AuxiliaryWindow();
    else
    {
        window->toFront(true);
        window->grabKeyboardFocus();
    }
    if (view == nullptr)
        return;
    // Tabs are matched by pointer. A view that no tab shows leaves the selection as it was.
    for (auto* tab : window->m_tabs.getTabs())
        if (tab->m_pContent == view)
        {
            window->m_tabs.setSelected(tab);
            return;
        }
}

void AuxiliaryWindow::activeWindowStatusChanged()
{
    juce::DocumentWindow::activeWindowStatusChanged();
    kormi::ui::checkApplicationActivityLater();
}

void AuxiliaryWindow::closeButtonPressed()
{
    // The destructor saves the window's state; nothing may touch the object after this.
    delete this;
}
} // namespace vantelo::ui
