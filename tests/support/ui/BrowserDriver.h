#pragma once

#include "kormi/ui/ModalWindow.h"
#include "kormi/ui/MsgBox.h"
#include "kormi/ui/FileTreeItem.h"
#include "kormi/ui/TreeSoleView.h"
#include "support/MessageLoop.h"
#include "vantelo/ui/browsers/FileTreeComponentBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace testing_support
{
/*  Drives a resource browser the way a performer does, inside a desktop window of its
    own (so run it in withDesktopWindows): mouse events go through the window's peer,
    keys to the focused component, and the frame's dialogs (text entry, message boxes)
    are answered as they open.
*/
class BrowserDriver
{
public:
    explicit BrowserDriver(vantelo::ui::FileTreeComponentBase& browser, int width = 300, int height = 400)
        : m_browser(browser)
    {
        m_window.setSize(width, height);
        m_window.addAndMakeVisible(browser);
        browser.setBounds(m_window.getLocalBounds());
        m_window.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        m_window.setVisible(true);
        pumpMessages(50);
    }

    ~BrowserDriver()
    {
        m_window.removeChildComponent(&m_browser);
        m_window.removeFromDesktop();
    }

    juce::ComponentPeer& peer() { return *m_window.getPeer(); }

    /** The tree row of the file named name (folders listed as they are open), or null. */
    kormi::ui::FileTreeItem* row(juce::String const& name) const
    {
        auto& tree = *m_browser.m_pTreeView;
        for (int r = 0; r < tree.getNumRowsInTree(); ++r)
            if (auto* item = dynamic_cast<kormi::ui::FileTreeItem*>(tree.getItemOnRow(r)))
                if (item->m_file.getFileName() == name)
                    return item;
        return nullptr;
    }

    /** A point inside the row's text, in the window. */
    juce::Point<float> onRow(juce::String const& name) const
    {
        auto* item = row(name);
        jassert(item != nullptr);
        auto const area = item->getItemPosition(true);
        return m_window
            .getLocalPoint(m_browser.m_pTreeView.get(), juce::Point<int>(area.getX() + 30, area.getCentreY()))
            .toFloat();
    }

    /** The tile of the paged view showing the file named name, or null. */
    kormi::ui::TreeSoleView::Button* tile(juce::String const& name) const
    {
        return findTile(*m_browser.m_pSoleView, name);
    }

    juce::Point<float> onTile(juce::String const& name) const
    {
        auto* t = tile(name);
        jassert(t != nullptr);
        return m_window.getLocalPoint(t, t->getLocalBounds().getCentre()).toFloat();
    }

    void mouse(juce::Point<float> at, juce::ModifierKeys mods)
    {
        peer().handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                m_time += 30);
    }

    /** Press and release at a point; buttons may carry keyboard modifiers too. */
    void click(juce::Point<float> at, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier)
    {
        juce::ModifierKeys::currentModifiers = buttons.withoutMouseButtons();
        mouse(at, buttons.withoutMouseButtons());
        mouse(at, buttons);
        mouse(at, buttons.withoutMouseButtons());
        juce::ModifierKeys::currentModifiers = {};
    }

    void doubleClick(juce::Point<float> at)
    {
        click(at);
        click(at);
    }

    /** Press at from, move by step pixels steps times with the button held. */
    void dragFrom(juce::Point<float> from, juce::Point<float> step, int steps)
    {
        juce::ModifierKeys const left(juce::ModifierKeys::leftButtonModifier);
        mouse(from, {});
        mouse(from, left);
        for (int i = 1; i <= steps; ++i)
            mouse(from + step * (float) i, left);
    }

    void release(juce::Point<float> at) { mouse(at, {}); }

    /** A key to the focused component (the tree view after a click on a row). */
    bool key(int code) { return peer().handleKeyPress(juce::KeyPress(code)); }

    // Dialogs.
    static kormi::ui::InputWindow* openInput()
    {
        auto* modal = juce::Component::getCurrentlyModalComponent();
        return modal != nullptr && modal->getNumChildComponents() > 0
                   ? dynamic_cast<kormi::ui::InputWindow*>(modal->getChildComponent(0))
                   : nullptr;
    }

    static kormi::ui::MsgBox* openBox()
    {
        return dynamic_cast<kormi::ui::MsgBox*>(juce::Component::getCurrentlyModalComponent());
    }

    /** Waits for the text-entry dialog, notes its title and label as "title|label|value",
        types text and confirms (or cancels); "" when no dialog came. */
    static juce::String answerInput(juce::String const& text, bool confirm = true)
    {
        if (!pumpUntil([] { return openInput() != nullptr; }, 2000))
            return {};
        auto* input = openInput();
        auto const seen = input->getName() + "|" + input->m_label.getText() + "|" + input->m_editor.getText();
        input->m_editor.setText(text, false);
        (confirm ? input->m_ok : input->m_cancel).triggerClick();
        pumpUntil([] { return openInput() == nullptr; }, 2000);
        return seen;
    }

    /** Waits for a message box, notes "title|text", presses button 1, 2 or 3; "" when none came. */
    static juce::String answerBox(int button = 1, int waitMs = 2000)
    {
        if (!pumpUntil([] { return openBox() != nullptr; }, waitMs))
            return {};
        auto* box = openBox();
        auto const seen = box->m_child->m_title.getText() + "|" + box->m_child->m_text.getText();
        auto& child = *box->m_child;
        (button == 1 ? child.m_button1 : button == 2 ? child.m_button2 : child.m_button3).triggerClick();
        pumpUntil([box] { return openBox() != box; }, 2000);
        return seen;
    }

    vantelo::ui::FileTreeComponentBase& m_browser;
    juce::Component m_window;
    juce::int64 m_time = juce::Time::currentTimeMillis();

    /*  Marks the tree's root, which a rebuild replaces: rootRebuilt() is then true once
        the root has been made again. The new root may take the old one's address (an
        optimised build hands it out at once), so the pointers cannot tell them apart;
        the mark is a size no folder item has.
    */
    static void markRoot(vantelo::ui::FileTreeComponentBase& browser)
    {
        if (auto* root = dynamic_cast<kormi::ui::FileTreeItem*>(browser.m_pTreeView->getRootItem()))
            root->m_fileSize = ROOT_MARK;
    }
    static bool rootRebuilt(vantelo::ui::FileTreeComponentBase& browser)
    {
        auto* root = dynamic_cast<kormi::ui::FileTreeItem*>(browser.m_pTreeView->getRootItem());
        return root == nullptr || root->m_fileSize != ROOT_MARK;
    }
    static constexpr juce::int64 ROOT_MARK = -1;

    /** The tile below c showing the file named name, or null. */
    static kormi::ui::TreeSoleView::Button* findTile(juce::Component& c, juce::String const& name)
    {
        for (auto* child : c.getChildren())
        {
            if (auto* t = dynamic_cast<kormi::ui::TreeSoleView::Button*>(child))
                if (auto* item = dynamic_cast<kormi::ui::FileTreeItem*>(t->m_pItem);
                    item != nullptr && item->m_file.getFileName() == name)
                    return t;
            if (auto* found = findTile(*child, name))
                return found;
        }
        return nullptr;
    }
};
} // namespace testing_support
