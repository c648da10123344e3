#include "kormi/ui/MultiDocumentComponent.h"

#include "kormi/ui/svg.h"
#include "kormi/ui/uidef.h"

#include <algorithm>

namespace kormi::ui
{
namespace
{
namespace multidoc_detail
{
constexpr int CLOSE_ICON = 52;
constexpr int CLOSE_SIZE = 10;
constexpr int INSET = 4;
juce::Colour const BAR { 0xff1a2838 };
juce::Colour const ACTIVE { 0xff253b55 };

std::unique_ptr<juce::Drawable> closeIcon(juce::Colour colour)
{
    return SVG::createTinted(CLOSE_ICON, colour);
}
} // namespace multidoc_detail
} // namespace

//==============================================================================
MultiDocumentComponent::Tab::Tab(MultiDocumentComponent* owner, Document* document)
    : m_pOwner(owner), m_pDocument(document), m_close("Close", "Close", -1, Constants::Color::STD_OUTLINE)
{
    m_close.m_pNormal = owner->m_closeIcon.get();
    m_close.m_pOver = owner->m_closeIconOver.get();
}

MultiDocumentComponent::Tab::~Tab()
{
    m_close.removeMouseListener(this);
}

void MultiDocumentComponent::Tab::paint(juce::Graphics& g)
{
    using namespace multidoc_detail;
    auto const inner = getLocalBounds().reduced(INSET);
    if (m_active)
    {
        g.setColour(ACTIVE);
        g.fillAll();
    }
    int const s = m_pOwner->m_stripHeight;
    g.setColour(Constants::Color::STD_OUTLINE);
    g.setFont(13.0f);
    g.drawFittedText(m_pDocument->getName(), INSET, INSET, inner.getWidth() - std::min(inner.getWidth(), s),
                     inner.getHeight(), juce::Justification::centredLeft, 1, 1.0f);
}

void MultiDocumentComponent::Tab::resized()
{
    using namespace multidoc_detail;
    auto const inner = getLocalBounds().reduced(INSET);
    m_close.setBounds(inner.getWidth() - 6, INSET + (inner.getHeight() - CLOSE_SIZE) / 2, CLOSE_SIZE, CLOSE_SIZE);
}

void MultiDocumentComponent::Tab::mouseEnter(juce::MouseEvent const&)
{
    if (m_closable)
        m_close.setVisible(true);
}

void MultiDocumentComponent::Tab::mouseExit(juce::MouseEvent const& e)
{
    if (m_closable && !m_active && !getLocalBounds().contains(e.getEventRelativeTo(this).getPosition()))
        m_close.setVisible(false);
}

void MultiDocumentComponent::Tab::mouseDown(juce::MouseEvent const& e)
{
    if (e.eventComponent == this && e.mods.isLeftButtonDown())
        m_pOwner->activate(m_pDocument);
}

//==============================================================================
MultiDocumentComponent::MultiDocumentComponent()
{
    m_closeIcon = multidoc_detail::closeIcon(Constants::Color::STD_OUTLINE);
    m_closeIconOver = multidoc_detail::closeIcon(juce::Colours::white);
    m_menu.setText({}, false);
    m_menu.m_outline = false;
    m_menu.m_backgroundColour = multidoc_detail::BAR;
    m_menu.m_menuProvider = [this] { return getDocumentsMenu(); };
    m_menu.m_onResult = [this](int id) { onSelectDocument(id); };
    addChildComponent(m_menu);
}

MultiDocumentComponent::~MultiDocumentComponent()
{
    m_listeners.clear();
    while (!m_tabs.empty())
    {
        m_tabs.back()->m_pDocument->removeComponentListener(this);
        m_tabs.pop_back();
    }
}

void MultiDocumentComponent::addListener(Listener* l)
{
    if (l != nullptr && std::find(m_listeners.begin(), m_listeners.end(), l) == m_listeners.end())
        m_listeners.push_back(l);
}

void MultiDocumentComponent::removeListener(Listener* l)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), l), m_listeners.end());
}

void MultiDocumentComponent::addDocument(Document* d)
{
    if (d == nullptr)
        return;
    auto tab = std::make_unique<Tab>(this, d);
    if (d->canClose())
    {
        tab->m_closable = true;
        juce::Component::SafePointer<Tab> safe(tab.get());
        // Posted: the tab (and the button being clicked) goes after the click is handled.
        tab->m_close.onClick = [this, safe] {
            juce::Component::SafePointer<MultiDocumentComponent> bar(this);
            juce::MessageManager::callAsync([bar, safe] {
                if (bar != nullptr && safe != nullptr)
                    bar->close(safe.getComponent());
            });
        };
        tab->m_close.addMouseListener(tab.get(), false);
        tab->addChildComponent(tab->m_close);
    }
    d->addComponentListener(this);
    addAndMakeVisible(*tab);
    m_tabs.push_back(std::move(tab));
    m_menu.setVisible(true);
    activate(d);
    updateLayout();
}

void MultiDocumentComponent::activate(Document* d)
{
    for (auto* l : m_listeners)
        if (!l->canActivateDocument(this, d))
            return;
    for (auto& tab : m_tabs)
    {
        tab->m_active = tab->m_pDocument == d;
        tab->m_close.setVisible(tab->m_closable && tab->m_active);
        tab->repaint();
        if (tab->m_active && !m_notificationsOff)
            for (auto* l : m_listeners)
                l->onDocumentActivated(this, d);
    }
    updateLayout();
}

void MultiDocumentComponent::close(Tab* tab)
{
    auto const it = std::find_if(m_tabs.begin(), m_tabs.end(), [tab](auto const& t) { return t.get() == tab; });
    if (it == m_tabs.end())
        return;
    auto const i = static_cast<int>(it - m_tabs.begin());
    bool const wasActive = tab->m_active;
    auto* document = tab->m_pDocument;
    if (!m_notificationsOff)
        for (auto* l : m_listeners)
            l->onDocumentClosing(this, document);
    // A listener may have closed everything meanwhile.
    auto const again = std::find_if(m_tabs.begin(), m_tabs.end(), [tab](auto const& t) { return t.get() == tab; });
    if (again == m_tabs.end())
        return;
    removeChildComponent(tab);
    document->removeComponentListener(this);
    m_tabs.erase(again);
    if (wasActive && !m_tabs.empty())
        activate(m_tabs[static_cast<size_t>(std::min(std::max(i - 1, 0), static_cast<int>(m_tabs.size()) - 1))]
                     ->m_pDocument);
    m_menu.setVisible(!m_tabs.empty());
    updateLayout();
}

void MultiDocumentComponent::closeAll()
{
    auto tabs = std::move(m_tabs);
    m_tabs.clear();
    for (auto& tab : tabs)
    {
        if (!m_notificationsOff)
            for (auto* l : m_listeners)
                l->onDocumentClosing(this, tab->m_pDocument);
        removeChildComponent(tab.get());
        tab->m_pDocument->removeComponentListener(this);
    }
    while (!tabs.empty())
        tabs.pop_back();
    m_menu.setVisible(false);
}

std::shared_ptr<juce::PopupMenu> MultiDocumentComponent::getDocumentsMenu()
{
    auto menu = std::make_shared<juce::PopupMenu>();
    for (size_t i = 0; i < m_tabs.size(); ++i)
        menu->addItem(static_cast<int>(i) + 1, m_tabs[i]->m_pDocument->getName(), true, m_tabs[i]->m_active);
    return menu;
}

void MultiDocumentComponent::onSelectDocument(int id)
{
    if (id >= 1 && id <= static_cast<int>(m_tabs.size()))
        activate(m_tabs[static_cast<size_t>(id - 1)]->m_pDocument);
}

void MultiDocumentComponent::updateLayout()
{
    int const w = getWidth();
    int const s = std::max(0, m_stripHeight);
    int const t = std::max(1, m_tabWidth); // a tab width of 0 is taken as 1
    m_menu.setBounds(w - s, 0, s, s);
    m_menu.m_outline = false;
    int const area = w - std::min(w, s);
    auto const active = std::find_if(m_tabs.begin(), m_tabs.end(), [](auto const& tab) { return tab->m_active; });
    if (active == m_tabs.end())
        return;
    int const i = static_cast<int>(active - m_tabs.begin());
    long long const span = static_cast<long long>(t) * (i - m_firstVisible + 1);
    if (span < t || span > area)
        m_firstVisible = std::max(i - area / t, -1) + 1;
    int x = 0;
    bool past = false;
    for (int k = 0; k < static_cast<int>(m_tabs.size()); ++k)
    {
        auto& tab = *m_tabs[static_cast<size_t>(k)];
        if (k < m_firstVisible || past)
        {
            tab.setVisible(false);
            continue;
        }
        tab.setBounds(x, 0, t, s);
        x += t;
        if (x > area)
        {
            past = true;
            tab.setVisible(false);
        }
        else
            tab.setVisible(true);
    }
}

void MultiDocumentComponent::resized()
{
    m_firstVisible = 0;
    updateLayout();
}

void MultiDocumentComponent::paint(juce::Graphics& g)
{
    g.fillAll(multidoc_detail::BAR);
    g.setColour(multidoc_detail::ACTIVE);
    g.fillRect(0, std::min(getHeight(), m_stripHeight), getWidth(), 2);
}

void MultiDocumentComponent::componentNameChanged(juce::Component& c)
{
    for (auto& tab : m_tabs)
        if (tab->m_pDocument == &c)
            tab->repaint();
}
} // namespace kormi::ui
