#pragma once

#include "kormi/ui/Panel.h"
#include "kormi/ui/Toolbar.h"
#include "kormi/ui/uidef.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace kormi::ui
{
/*  A strip of tab buttons laid out as a grid (as many rows as the nominal tab width
    needs) and a content area showing the selected tab's component. A tab whose content
    is a Toolbar::Factory (directly or hosted in a HostComponent) shows its toolbar at
    the strip's right end while selected. Listeners may veto a change of tab and are
    told of each selection, in registration order. Message thread only.
*/
class TabsComponent : public juce::Component, public juce::Button::Listener
{
public:
    class Listener
    {
    public:
        /** False keeps the current tab; later listeners are not asked. */
        virtual bool onTabChanging(juce::Component* from, juce::Component* to)
        {
            juce::ignoreUnused(from, to);
            return true;
        }
        virtual void onTabSelected(juce::Component* content) = 0;
        virtual bool needsNotifyIfAlreadySelected() const { return false; }
        virtual ~Listener() = default;
    };

    class Tab : public juce::Button
    {
    public:
        /** content is deleted with the tab when owned. */
        Tab(juce::String const& caption, juce::Component* content, bool owned);
        ~Tab() override;

        void paintButton(juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

        TabsComponent* m_pOwner = nullptr;
        juce::Component* m_pContent = nullptr;
        Toolbar* m_pToolbar = nullptr;
        bool m_owned = false;
        juce::Colour m_topColour { juce::Colours::transparentBlack };
        juce::Colour m_bottomColour { juce::Colours::transparentBlack };
        float m_marginLeft = 0.0f;
        float m_marginRight = 0.0f;
        float m_marginTop = 0.0f;
        float m_marginBottom = 0.0f;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tab)
    };

    explicit TabsComponent(juce::Colour headerColour = Constants::Color::TAB_HEADER);
    ~TabsComponent() override;

    /** Appends t (owned) without selecting it; returns it. */
    Tab* addTab(Tab* t);
    void setSelected(Tab* t);
    /** Selects the first tab showing content; nothing when none does. */
    void setSelected(juce::Component* content);
    void setTabVisible(size_t const& index, bool visible);
    void addListener(Listener* l);
    void removeListener(Listener* l);
    void hideStrip();

    /** Rows, columns and strip height of the tab grid for an area of width x height. */
    struct Grid
    {
        int rows = 0;
        int columns = 0;
        int stripHeight = 0;
    };
    Grid computeGrid(int width, int height) const;

    Tab* getSelected() const noexcept { return m_pSelected; }
    std::vector<Tab*> const& getTabs() const noexcept { return m_tabs; }

    void buttonClicked(juce::Button* b) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    int m_position = juce::Justification::top;
    juce::Colour m_headerColour;
    juce::Colour m_outlineColour { juce::Colours::transparentWhite };
    int m_tabWidth = 100;
    int m_tabHeight = 36;
    float m_fontHeight = 14.0f;
    bool m_fixedWidthTabs = false;
    bool m_stripHidden = false;
    Panel* m_pTitlePanel = nullptr;
    bool m_notificationsOff = false;

private:
    std::vector<Tab*> m_tabs; // owned, deleted last first
    Tab* m_pSelected = nullptr;
    std::vector<Listener*> m_listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TabsComponent)
};
} // namespace kormi::ui
