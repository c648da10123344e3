#pragma once

#include "kormi/Highlander.h"
#include "kormi/ui/HostComponent.h"
#include "kormi/ui/StretchableContainer.h"
#include "kormi/ui/TabsComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace vantelo::ui
{
/*  A main tab that is a module: its own upper part (an editor page) above the one lower
    area of tabbed panels that every module shares. When its tab is selected the module
    takes the shared area (Child) into itself and puts its upper part on top of it; the
    editor then refills the lower panels (Lower::reset). The height split between the two
    is kept in the settings under "ui::stretchable_module_base_child".

    The first module made creates the shared area, the last one destroyed deletes it.
    The module owns its upper part. Message thread only.
*/
class ModuleBaseComponent : public kormi::ui::HostComponent, public kormi::ui::TabsComponent::Listener
{
public:
    /*  An editor page shown above the shared area. It hears every selection of the main
        tabs through its module, with modules replaced by their upper parts.
    */
    class Upper : public juce::Component, public kormi::ui::TabsComponent::Listener
    {
    public:
        void onTabSelected(juce::Component* selected) override { juce::ignoreUnused(selected); }

        /** Set by the editors to whether they are the page in front. */
        bool m_active = false;
    };

    /*  The shared lower area: two panels of tabs, side by side (60/40) when both hold
        tabs, else the one that does takes it all. Each owner (the editor that fills it)
        gets back the tabs it had selected the last time.
    */
    class Lower : public juce::Component, public Highlander<Lower>
    {
    public:
        class Panel : public juce::Component
        {
        public:
            /*  Adds a tab showing content through a host of its own (which moves content
                out of any host that showed it); content is never deleted by the panel.
            */
            kormi::ui::TabsComponent::Tab* push(juce::String const& caption, juce::Component* content);
            void resized() override;

            bool hasTabs() const { return m_pTabs != nullptr && !m_pTabs->getTabs().empty(); }

            /** Absent until the first push. */
            std::unique_ptr<kormi::ui::TabsComponent> m_pTabs;
        };

        using Build = std::function<void(Panel* first, Panel* second)>;

        Lower();
        ~Lower() override;

        /*  Replaces both panels by empty ones, lets build fill them, lays the area out and
            selects in each panel the tab owner had selected there last (the first tab when
            that one is gone). build is never empty.
        */
        void reset(void* owner, Build build);
        void resized() override;

        std::unique_ptr<kormi::ui::StretchableContainer> m_pSplit; // only while both panels hold tabs
        std::unique_ptr<Panel> m_pFirst;
        std::unique_ptr<Panel> m_pSecond;
        /** Per owner: the selected tab of the first and of the second panel. */
        std::map<void*, std::pair<unsigned, unsigned>> m_memory;
        std::map<void*, std::pair<unsigned, unsigned>>::iterator m_current;

        static constexpr double FIRST_SHARE = -0.6;
        static constexpr double SECOND_SHARE = -0.4;
        static constexpr int TAB_WIDTH = 100;
        static constexpr int TAB_HEIGHT = 36;
        static constexpr float CAPTION_HEIGHT = 14.0f;
    };

    /** The shared area under every module: the selected module's upper part above Lower. */
    class Child : public juce::Component, public Highlander<Child>
    {
    public:
        /** settings may be null (nothing read or written). */
        explicit Child(juce::PropertySet* settings);
        ~Child() override;
        void resized() override;

        kormi::ui::StretchableContainer m_split;
        kormi::ui::HostComponent m_upperHost;
        Lower m_lower;

        static constexpr char const* SETTINGS_KEY = "ui::stretchable_module_base_child";
        static constexpr double MINIMUM = -0.05;
        static constexpr double MAXIMUM = -0.8;
        static constexpr double PREFERRED = -0.95;
    };

    /** Takes ownership of upper; the first module creates the shared area. */
    explicit ModuleBaseComponent(Upper* upper);
    ~ModuleBaseComponent() override;

    Upper* upper() const noexcept { return m_pUpper.get(); }

    bool onTabChanging(juce::Component* from, juce::Component* to) override;
    void onTabSelected(juce::Component* selected) override;

    /** True while this module is the selected tab of its strip. */
    bool m_selected = false;

    /** Live modules; the shared area exists while it is above 0. */
    static inline int m_instances = 0;

private:
    /** c itself, or the upper part when c is a module. */
    static juce::Component* upperOf(juce::Component* c);

    std::unique_ptr<Upper> m_pUpper;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ModuleBaseComponent)
};
} // namespace vantelo::ui
