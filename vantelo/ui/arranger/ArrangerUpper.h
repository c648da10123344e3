#pragma once

#include "kormi/Highlander.h"
#include "kormi/ui/HostComponent.h"
#include "kormi/ui/PagesView.h"
#include "kormi/ui/Panel.h"
#include "kormi/ui/StretchableContainer.h"
#include "kormi/ui/TabsComponent.h"
#include "vantelo/ui/arranger/ArrangerComponent.h"

#include <array>
#include <memory>

namespace vantelo::ui
{
/*  The upper pane of the arranger page: three columns side by side (sizes kept under
    "ui::stretchable_arranger_upper"): the browsers on the left, the console in the
    middle, and on the right the "MELODY" and "PHYSICAL" mixers, the instrument browser
    and the lyrics. The browsers are shared with the other tabs' explorers: the panes
    hold empty hosts, which the page fills when it comes to the front (takeViews).
    Message thread only.
*/
class ArrangerComponent::Upper : public juce::Component, public Highlander<ArrangerComponent::Upper>
{
public:
    class Left;
    class Right;

    static constexpr char const* COLUMNS_KEY = "ui::stretchable_arranger_upper";
    /** The left tabs, in order. */
    static constexpr int LEFT_TABS = 8;
    static constexpr char const* LEFT_CAPTIONS[LEFT_TABS] = { "STYLES", "BANKS",  "PRESETS",  "SONGS",
                                                              "AUDIO",  "LYRICS", "PATTERNS", "PADS" };
    /** The right tabs, in order. */
    enum RightTab : int
    {
        MELODY_TAB,
        PHYSICAL_TAB,
        INSTRUMENTS_TAB,
        LYRICS_TAB,
        RIGHT_TABS
    };

    /** makeMixer: the right column's mixers' maker (ArrangerComponent::makeMixer). */
    explicit Upper(MixerMaker const& makeMixer);
    ~Upper() override;

    void resized() override;
    /*  Hosts the browsers of the left tabs (each kind's browser, or the main window's
        explorer of that kind until the browser is built), the instrument browser and,
        unless it is detached, the lyrics viewer.
    */
    void takeViews();

    Left& left() noexcept { return *m_pLeft; }
    Right& right() noexcept { return *m_pRight; }
    Console& console() noexcept { return *m_pConsole; }
    ArrangerMixer& melodyMixer();
    ArrangerMixer& physicalMixer();
    kormi::ui::TabsComponent& rightTabs();
    kormi::ui::HostComponent& lyricsHost();
    kormi::ui::StretchableContainer& columns() noexcept { return *m_pColumns; }

private:
    std::unique_ptr<Left> m_pLeft;
    std::unique_ptr<Console> m_pConsole;
    std::unique_ptr<Right> m_pRight;
    std::unique_ptr<kormi::ui::StretchableContainer> m_pColumns;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Upper)
};

/** The browsers' column: a titled frame over tabs without a strip (the title names the browser in front). */
class ArrangerComponent::Upper::Left : public juce::Component, public Highlander<ArrangerComponent::Upper::Left>
{
public:
    Left();
    ~Left() override;
    void resized() override;

    kormi::ui::Panel& frame() noexcept { return *m_pFrame; }
    kormi::ui::TabsComponent& tabs() noexcept { return m_tabs; }
    kormi::ui::HostComponent& host(int index) { return *m_hosts[static_cast<size_t>(index)]; }

private:
    std::unique_ptr<kormi::ui::Panel> m_pFrame;
    kormi::ui::TabsComponent m_tabs { juce::Colours::transparentWhite };
    std::array<kormi::ui::HostComponent*, LEFT_TABS> m_hosts {}; // owned by their tabs

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Left)
};

/** The right column: "MELODY", "PHYSICAL", "INSTRUMENTS" and "LYRICS" under a titled frame. */
class ArrangerComponent::Upper::Right : public juce::Component, public Highlander<ArrangerComponent::Upper::Right>
{
public:
    class HostInstrumentsComponent;

    explicit Right(MixerMaker const& makeMixer);
    ~Right() override;
    void resized() override;

    kormi::ui::Panel& frame() noexcept { return *m_pFrame; }
    kormi::ui::TabsComponent& tabs() noexcept { return m_tabs; }
    ArrangerMixer& melodyMixer() noexcept { return *m_pMelodyMixer; }
    ArrangerMixer& physicalMixer() noexcept { return *m_pPhysicalMixer; }
    HostInstrumentsComponent& instruments() noexcept { return *m_pInstruments; }
    kormi::ui::HostComponent& lyricsHost() noexcept { return *m_pLyrics; }

private:
    std::unique_ptr<kormi::ui::Panel> m_pFrame;
    kormi::ui::TabsComponent m_tabs { juce::Colours::transparentWhite };
    // Owned by their tabs.
    ArrangerMixer* m_pMelodyMixer = nullptr;
    ArrangerMixer* m_pPhysicalMixer = nullptr;
    HostInstrumentsComponent* m_pInstruments = nullptr;
    kormi::ui::HostComponent* m_pLyrics = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Right)
};

/*  The host of the instrument browser: the browser alone when it shows its list view
    (which brings its own page buttons and the "EXIT" action), or as the one page of a
    pages view whose action button is "EXIT" when it shows its tree view.
*/
class ArrangerComponent::Upper::Right::HostInstrumentsComponent : public juce::Component, public kormi::ui::IStripAction
{
public:
    enum Layout : int
    {
        NONE = 0,
        DIRECT = 1,
        PAGED = 2
    };

    HostInstrumentsComponent();
    ~HostInstrumentsComponent() override;

    /** Hosts the browser in the layout its view mode asks for (a plain component counts as tree view). */
    void attach(juce::Component* browser);
    void resized() override;

    bool isActionEnabled() override { return true; }
    juce::String getActionText() override { return "EXIT"; }
    juce::Colour getActionColour() override { return juce::Colour(0xFF2A82DA); }
    /** As the page's focus does: back to the right tab shown before. */
    void actionClick() override;

    kormi::ui::HostComponent& host() noexcept { return m_host; }
    kormi::ui::PagesView& pages() noexcept { return m_pages; }
    int layout() const noexcept { return m_layout; }

private:
    kormi::ui::PagesView m_pages;
    kormi::ui::HostComponent m_host;
    int m_layout = NONE;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HostInstrumentsComponent)
};

/*  Which pane's browser the controller navigation acts on, shown by the frames' title
    outlines: grey marks the pane without the focus while both show a browser. While the
    instrument browser has the focus the right pane shows it alone, without a strip, and
    "EXIT" returns to the right tab shown before. Listens to both panes' tabs.
*/
class ArrangerComponent::SoleViewFocus : public kormi::ui::TabsComponent::Listener, public kormi::ui::IStripAction
{
public:
    static constexpr juce::uint32 UNFOCUSED = 0xFF8C8C8C;

    SoleViewFocus(Upper::Left& left, Upper::Right& right);
    ~SoleViewFocus() override;

    void onTabSelected(juce::Component* selected) override;
    bool needsNotifyIfAlreadySelected() const override { return true; }

    bool isActionEnabled() override { return true; }
    juce::String getActionText() override { return "EXIT"; }
    juce::Colour getActionColour() override { return juce::Colour(0xFF2A82DA); }
    void actionClick() override;

    juce::Component* focused() const noexcept { return m_pFocused; }
    bool instrumentsFocused() const noexcept { return m_instruments; }
    int rememberedRightTab() const noexcept { return m_rememberedRight; }

private:
    Upper::Left& m_left;
    Upper::Right& m_right;
    juce::Component* m_pFocused;
    bool m_instruments = false;
    int m_rememberedRight = 0;
};

/*  The browser the controller navigation acts on: the instrument browser while the right
    pane has the focus, else the browser of the left tab in front (the pattern browser
    inside the patterns panel). Null when there is none, or when it is not in list view
    (logged: "Can only select files in List View mode").
*/
FileTreeComponentBase* getActiveFileTreeComponentToSelect(ArrangerComponent::SoleViewFocus* focus);
} // namespace vantelo::ui
