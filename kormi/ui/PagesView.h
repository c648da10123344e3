#pragma once

#include "kormi/ui/StripAction.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kormi::ui
{
/*  Shows page components above a row of page buttons ("P1", "P2", ... or a page's own
    name) that works like a compact tab bar. "PREV" and "NEXT" show the previous and
    the next page, and are enabled exactly while there is one; with more pages than one
    window of buttons the row moves by whole windows to keep the page's button in it
    (NEXT from the last page of a window shows the first of the next). An optional action
    button sits
    at the row's right end. The view owns its pages. Sizes follow the toolkit zoom.
    Message thread only.
*/
class PagesView : public juce::Component
{
public:
    using ICustomAction = IStripAction;

    class Page : public juce::Button
    {
    public:
        static constexpr int PREV = -1;
        static constexpr int NEXT = -2;
        static constexpr int ACTION = -3;

        Page(PagesView* owner, int index);
        using juce::Button::clicked;
        void clicked() override;
        void paintButton(juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

        PagesView* m_pOwner;
        int m_index;
    };

    PagesView();
    ~PagesView() override;

    /** Appends a page (owned; null takes a place too) and rebuilds the row from page 0. */
    void addComponent(juce::Component* c, bool unused = false);
    /** Rebuilds the row so that its first numbered button is page start. */
    void createPages(int start);
    void setPage(Page* button);
    void updatePagesLayout();
    void resized() override;

    /** The current row, left to right. */
    juce::OwnedArray<Page> const& getButtons() const noexcept { return m_buttons; }

    juce::OwnedArray<juce::Component> m_pages;
    juce::OwnedArray<Page> m_buttons;
    Page* m_pCurrent = nullptr;
    int m_window = 5;
    bool m_navigation = true;
    bool m_hideSingle = false;
    ICustomAction* m_pAction = nullptr;

private:
    /** Shows only the page at index; repaints the row. */
    void select(Page* button);
    /** Shows page index, moving the row to the window holding it when needed. */
    void showPage(int index);
    /** PREV and NEXT enabled while the current page has a previous or next page. */
    void updateNavigation();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PagesView)
};
} // namespace kormi::ui
