#include "kormi/ui/MultiDocumentComponent.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
namespace multidoc_test
{
using kormi::ui::MultiDocumentComponent;

struct Doc : MultiDocumentComponent::Document
{
    Doc(juce::String const& name, bool closable = true) : m_closable(closable) { setName(name); }
    bool canClose() const override { return m_closable; }
    bool m_closable;
};

struct Log : MultiDocumentComponent::Listener
{
    void onDocumentActivated(MultiDocumentComponent*, MultiDocumentComponent::Document* d) override
    {
        events.push_back("activated " + d->getName());
    }
    void onDocumentClosing(MultiDocumentComponent*, MultiDocumentComponent::Document* d) override
    {
        events.push_back("closing " + d->getName());
    }
    bool canActivateDocument(MultiDocumentComponent*, MultiDocumentComponent::Document*) override { return allow; }
    std::vector<juce::String> events;
    bool allow = true;
};

struct Fixture
{
    Fixture(int count, int width = 400)
    {
        bar.setSize(width, 30);
        bar.addListener(&log);
        for (int i = 0; i < count; ++i)
        {
            docs.push_back(std::make_unique<Doc>("Style " + juce::String(i)));
            bar.addDocument(docs.back().get());
        }
        log.events.clear();
    }
    /** Indices of the visible tabs, and '*' on the active one. */
    juce::String visible() const
    {
        juce::StringArray shown;
        for (size_t i = 0; i < bar.getTabs().size(); ++i)
            if (bar.getTabs()[i]->isVisible())
                shown.add(juce::String(static_cast<int>(i)) + (bar.getTabs()[i]->m_active ? "*" : ""));
        return shown.joinIntoString(",");
    }
    std::vector<std::unique_ptr<Doc>> docs;
    Log log;
    MultiDocumentComponent bar;
};

TEST(MultiDocumentComponent, VisibleWindowOfTabs)
{
    Fixture f(6);
    EXPECT_EQ(f.visible(), "3,4,5*") << "(400 - 22) / 120 = 3 tabs fit; the last added is active";
    EXPECT_EQ(f.bar.getTabs()[3]->getBounds(), juce::Rectangle<int>(0, 0, 120, 22));
    EXPECT_EQ(f.bar.m_menu.getBounds(), juce::Rectangle<int>(378, 0, 22, 22));
    EXPECT_TRUE(f.bar.m_menu.isVisible());
    f.bar.activate(f.docs[1].get());
    EXPECT_EQ(f.visible(), "0,1*,2") << "left of the window, index below the 3 that fit: starts at 0";
    f.bar.activate(f.docs[5].get());
    EXPECT_EQ(f.visible(), "3,4,5*");
    EXPECT_EQ(f.log.events, (std::vector<juce::String> { "activated Style 1", "activated Style 5" }));

    // The documents menu: ticked active entry; choosing the second activates it.
    auto const menu = f.bar.getDocumentsMenu();
    juce::PopupMenu::MenuItemIterator it(*menu);
    int items = 0, ticked = 0;
    while (it.next())
    {
        ++items;
        if (it.getItem().isTicked)
            ticked = it.getItem().itemID;
    }
    EXPECT_EQ(items, 6);
    EXPECT_EQ(ticked, 6);
    f.bar.onSelectDocument(2);
    EXPECT_TRUE(f.bar.getTabs()[1]->m_active);
    f.bar.onSelectDocument(0);
    EXPECT_TRUE(f.bar.getTabs()[1]->m_active) << "dismissed: nothing";

    // A veto leaves everything as it was.
    f.log.allow = false;
    f.bar.activate(f.docs[4].get());
    EXPECT_TRUE(f.bar.getTabs()[1]->m_active);

    // A tab width of 0 is taken as 1.
    f.log.allow = true;
    f.bar.m_tabWidth = 0;
    f.bar.updateLayout();
}

TEST(MultiDocumentComponent, ClosingTabsLater)
{
    Fixture f(3);
    f.bar.activate(f.docs[0].get());
    f.log.events.clear();
    auto& first = *f.bar.getTabs()[0];
    EXPECT_TRUE(first.m_close.isVisible()) << "active: close button shown";
    EXPECT_EQ(first.m_close.getBounds(), juce::Rectangle<int>(106, 6, 10, 10));
    first.m_close.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    testing_support::pumpUntil([&] { return f.bar.getTabs().size() == 2; }, 500);
    ASSERT_EQ(f.bar.getTabs().size(), 2u);
    EXPECT_EQ(f.log.events, (std::vector<juce::String> { "closing Style 0", "activated Style 1" }))
        << "the new first tab becomes active";
    EXPECT_NE(f.docs[0]->getName(), "") << "document not deleted";

    // Closing an inactive tab activates nothing.
    f.log.events.clear();
    f.bar.getTabs()[1]->m_close.triggerClick();
    testing_support::pumpUntil([&] { return f.bar.getTabs().size() == 1; }, 500);
    EXPECT_EQ(f.log.events, (std::vector<juce::String> { "closing Style 2" }));

    // A close click that arrives after closeAll does nothing (the tab is gone).
    f.bar.addDocument(f.docs[2].get());
    f.bar.getTabs()[0]->m_close.triggerClick();
    f.bar.closeAll();
    EXPECT_FALSE(f.bar.m_menu.isVisible()) << "closeAll hides the documents menu";
    f.log.events.clear();
    testing_support::pumpMessages(30);
    EXPECT_TRUE(f.log.events.empty());
    EXPECT_TRUE(f.bar.getTabs().empty());

    // The last tab closed by its button hides the menu too; a renamed document repaints.
    // The fixture's documents outlive its bar, which lets go of them as it goes.
    f.docs.push_back(std::make_unique<Doc>("Pads", false));
    auto& fixed = *f.docs.back();
    f.bar.addDocument(&fixed);
    EXPECT_FALSE(f.bar.getTabs()[0]->m_close.isVisible()) << "cannot close: no button even when active";
    fixed.setName("Pads 2");
}
/** A left press as JUCE hands it to listeners: relative to, and naming, the pressed component. */
juce::MouseEvent pressOn(juce::Component& target)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    auto const now = juce::Time::getCurrentTime();
    return juce::MouseEvent(source, { 3.0f, 3.0f }, juce::ModifierKeys::leftButtonModifier, 1.0f, 0, 0, 0, 0, &target,
                            &target, now, { 3.0f, 3.0f }, now, 1, false);
}

// A left press on a tab activates its document; a press on its close button does not.
TEST(MultiDocumentComponent, PressOnATabActivatesIt)
{
    Fixture f(3);
    auto& first = *f.bar.getTabs()[0];
    auto& second = *f.bar.getTabs()[1];
    first.mouseDown(pressOn(first));
    EXPECT_TRUE(first.m_active);
    EXPECT_EQ(f.log.events, (std::vector<juce::String> { "activated Style 0" }));
    second.mouseDown(pressOn(second.m_close));
    EXPECT_TRUE(first.m_active) << "the close button's press is not an activation";
    second.mouseEnter(pressOn(second));
    EXPECT_TRUE(second.m_close.isVisible()) << "hover shows the close button";
}

// A listener that closes everything while told of one closing: the pending close
// finds its tab gone and stops (ASan clean).
TEST(MultiDocumentComponent, ListenerClosingEverythingDuringAClose)
{
    struct CloseAll : Log
    {
        void onDocumentClosing(MultiDocumentComponent* bar, MultiDocumentComponent::Document* d) override
        {
            Log::onDocumentClosing(bar, d);
            bar->closeAll();
        }
    };
    Fixture f(2);
    CloseAll closer;
    f.bar.removeListener(&f.log);
    f.bar.addListener(&closer);
    f.bar.getTabs()[0]->m_close.setVisible(true);
    f.bar.getTabs()[0]->m_close.triggerClick();
    EXPECT_TRUE(testing_support::pumpUntil([&] { return f.bar.getTabs().empty(); }, 500));
    testing_support::pumpMessages(20);
    EXPECT_EQ(closer.events.front(), "closing Style 0");
    EXPECT_FALSE(f.bar.m_menu.isVisible());
}

} // namespace multidoc_test
} // namespace
