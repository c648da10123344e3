/*
 * Checks how one shared area, the Child, moves between modules, and how its lower part remembers
 * tabs. A tab change in the main strip reaches every module, first as a question that can be
 * refused, then as news; each module forwards it to its page, and the selected module takes the
 * Child and shows its page in the upper host. The Child lives as long as any module does, counted
 * in m_instances, and stores its split in the settings when the last one goes. The exact counts
 * expected here therefore need every test to leave no module behind. The last test uses a Lower on
 * its own.
 */
#include "vantelo/ui/main/ModuleBaseComponent.h"

#include "kormi/XmlHelpers.h"
#include "vantelo/settings/Manager.h"

#include <gtest/gtest.h>

namespace
{
namespace module_layout_test
{
using vantelo::ui::ModuleBaseComponent;
using Lower = ModuleBaseComponent::Lower;
using Panel = Lower::Panel;

/*  The live settings manager, whose free keys hold the height split; the split's key is
    cleared, as a manager made before in the run may have loaded it.
*/
struct Store
{
    // m_manager is created by its initialiser before this body runs, so properties() already has a
    // manager to ask.
    Store() { properties().removeValue(SPLIT_KEY); }
    juce::PropertySet& properties() { return m_manager->getProperties(); }
    static constexpr char const* SPLIT_KEY = "ui::stretchable_module_base_child";
    std::unique_ptr<vantelo::Settings::Manager> m_manager = vantelo::Settings::Manager::create();
};

/** An editor page that records what its module forwards and may refuse a change. */
struct Page : ModuleBaseComponent::Upper
{
    // The pages of a test share one log by reference, so it keeps the order of calls across pages,
    // and it must outlive them.
    explicit Page(juce::String const& name, std::vector<juce::String>& log) : m_log(log) { setName(name); }
    bool onTabChanging(juce::Component* from, juce::Component* to) override
    {
        // A change from B to Plain heard by page A reads "A: B>Plain"; a null component reads "-".
        m_log.push_back(getName() + ": " + (from != nullptr ? from->getName() : "-") + ">"
                        + (to != nullptr ? to->getName() : "-"));
        // A false here vetoes the change for the whole strip, not just for this page.
        return m_allow;
    }
    void onTabSelected(juce::Component* selected) override
    {
        // Comparing with this works because the module passes on the selected module's page in
        // place of the module itself.
        m_active = selected == this;
        m_log.push_back(getName() + " sees " + (selected != nullptr ? selected->getName() : "-"));
    }
    std::vector<juce::String>& m_log;
    bool m_allow = true;
};

/** Two modules in a main tab strip, under the live settings manager. */
struct Modules
{
    Modules()
    {
        a = new Page("A", log);
        b = new Page("B", log);
        tabs.addTab(new kormi::ui::TabsComponent::Tab("A", moduleA = new ModuleBaseComponent(a), true));
        tabs.addTab(new kormi::ui::TabsComponent::Tab("B", moduleB = new ModuleBaseComponent(b), true));
        tabs.addTab(new kormi::ui::TabsComponent::Tab("Plain", plain = new juce::Component("Plain"), true));
        // The modules get names different from their pages, so an entry such as "A: A>B" proves
        // that the pages were passed on; otherwise it would read "module A>module B".
        moduleA->setName("module A");
        moduleB->setName("module B");
        tabs.setSize(800, 600);
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // tabs go while the log the pages write to and the manager that receives the split still
    // exist.
    Store store;
    std::vector<juce::String> log;
    Page* a;
    Page* b;
    ModuleBaseComponent* moduleA;
    ModuleBaseComponent* moduleB;
    juce::Component* plain;
    kormi::ui::TabsComponent tabs;
};

// Lists a panel's tab texts in order and marks the selected one with a star, as in "STYLES*",
// "PADS". A panel without a tab strip gives an empty list.
juce::StringArray captions(Panel const& panel)
{
    juce::StringArray names;
    if (panel.m_pTabs != nullptr)
        for (auto* tab : panel.m_pTabs->getTabs())
            names.add(tab->getButtonText() + (panel.m_pTabs->getSelected() == tab ? "*" : ""));
    return names;
}

// The shared area moves into the selected module with its upper part on top.
TEST(ModuleLayout, SelectionMovesTheSharedArea)
{
    Modules m;
    auto* child = ModuleBaseComponent::Child::instance();
    ASSERT_NE(child, nullptr);
    // Exactly two: the plain third tab is not a module and does not count.
    EXPECT_EQ(ModuleBaseComponent::m_instances, 2);
    EXPECT_EQ(ModuleBaseComponent::Lower::instance(), &child->m_lower);

    m.tabs.setSelected(m.tabs.getTabs()[0]);
    EXPECT_EQ(child->getParentComponent(), m.moduleA);
    EXPECT_EQ(child->m_upperHost.m_pHosted, m.a);
    EXPECT_TRUE(m.moduleA->m_selected);
    EXPECT_TRUE(m.a->m_active);
    EXPECT_EQ(child->getBounds(), m.moduleA->getLocalBounds());
    // Upper part and lower area share the height evenly around the 4-pixel bar.
    auto const upper = child->m_upperHost.getBounds();
    auto const lower = child->m_lower.getBounds();
    EXPECT_EQ(upper.getY(), 0);
    EXPECT_NEAR(upper.getHeight(), lower.getHeight(), 1);
    EXPECT_EQ(lower.getY(), upper.getBottom() + 4);
    EXPECT_EQ(lower.getBottom(), child->getHeight());

    // The first selection has written entries too; clearing them leaves just those of the next
    // change.
    m.log.clear();
    m.tabs.setSelected(m.tabs.getTabs()[1]);
    EXPECT_EQ(child->getParentComponent(), m.moduleB);
    EXPECT_EQ(child->m_upperHost.m_pHosted, m.b);
    EXPECT_EQ(m.moduleA->m_pHosted, nullptr) << "A let go of the area";
    EXPECT_EQ(m.a->getParentComponent(), nullptr);
    EXPECT_FALSE(m.a->m_active);
    // Both pages are asked before either is told, so a refusal can still stop the change with no
    // page having been told of it.
    EXPECT_EQ(m.log, (std::vector<juce::String> { "A: A>B", "B: A>B", "A sees B", "B sees B" }))
        << "every module hears every change, modules replaced by their upper parts";

    // A page that is not a module leaves the area in the module that had it.
    m.log.clear();
    m.tabs.setSelected(m.tabs.getTabs()[2]);
    EXPECT_EQ(child->getParentComponent(), m.moduleB);
    // Holding the area and being selected are separate states: module B keeps the area although
    // the plain page is in front.
    EXPECT_FALSE(m.moduleB->m_selected);
    EXPECT_EQ(m.log, (std::vector<juce::String> { "A: B>Plain", "B: B>Plain", "A sees Plain", "B sees Plain" }));

    // A refused change keeps the tab; re-selecting the selected module does not reach it.
    m.tabs.setSelected(m.tabs.getTabs()[1]);
    m.b->m_allow = false;
    m.log.clear();
    m.tabs.setSelected(m.tabs.getTabs()[0]);
    EXPECT_EQ(m.tabs.getSelected(), m.tabs.getTabs()[1]);
    EXPECT_EQ(child->m_upperHost.m_pHosted, m.b);
    // Page A is asked as well, but no "sees" entry follows, since a refused change is not
    // announced.
    EXPECT_EQ(m.log, (std::vector<juce::String> { "A: B>A", "B: B>A" }));
    m.log.clear();
    m.tabs.setSelected(m.tabs.getTabs()[1]);
    EXPECT_TRUE(m.log.empty());
}

// The shared area survives the first module and goes with the second, storing the split's
// sizes, which the next shared area reads back.
TEST(ModuleLayout, SharedAreaLivesFromTheFirstModuleToTheLast)
{
    // Declared first and so destroyed last: the split is written to this manager when the last
    // module goes.
    Store settings;
    auto& store = settings.properties();
    std::vector<juce::String> log;
    auto* pageA = new Page("A", log);
    auto a = std::make_unique<ModuleBaseComponent>(pageA);
    auto b = std::make_unique<ModuleBaseComponent>(new Page("B", log));
    // A SafePointer turns null when its component is deleted, so the Child's end can be checked
    // without touching a dangling pointer.
    juce::Component::SafePointer<ModuleBaseComponent::Child> child = ModuleBaseComponent::Child::instance();
    a->setSize(400, 404);
    // There is no tab strip here; passing the module itself tells it that it is the selected one.
    a->onTabSelected(a.get());
    ASSERT_EQ(child->m_upperHost.m_pHosted, pageA);

    a.reset();
    ASSERT_NE(child.getComponent(), nullptr);
    EXPECT_EQ(ModuleBaseComponent::m_instances, 1);
    EXPECT_EQ(child->m_upperHost.m_pHosted, nullptr) << "the deleted page is not shown";
    EXPECT_EQ(child->getParentComponent(), nullptr);
    // Deleting the first module stores nothing, because the shared area lives on in wait of the
    // second.
    EXPECT_FALSE(store.containsKey("ui::stretchable_module_base_child"));
    b->onTabSelected(b.get());
    EXPECT_EQ(child->getParentComponent(), b.get());

    b.reset();
    EXPECT_EQ(child.getComponent(), nullptr);
    EXPECT_EQ(ModuleBaseComponent::m_instances, 0);
    auto const stored = kormi::parseXml(store.getValue("ui::stretchable_module_base_child"));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->getTagName(), "ui::stretchable_module_base_child");
    EXPECT_EQ(stored->getNumAttributes(), 3);
    // A negative size is a share of the whole and a positive one is in pixels. Both parts ask for
    // the same 95 %, so they end up equal, with the 4-pixel bar between them.
    EXPECT_EQ(stored->getDoubleAttribute("size_pref0"), -0.95) << "proportions stay proportions";
    EXPECT_EQ(stored->getDoubleAttribute("size_pref1"), 4.0);
    EXPECT_EQ(stored->getDoubleAttribute("size_pref2"), -0.95);

    // Has to be written before the next module exists, since that module brings the new shared
    // area that reads it.
    store.setValue(
        "ui::stretchable_module_base_child",
        juce::String(
            "<ui::stretchable_module_base_child size_pref0=\"-0.25\" size_pref1=\"4.0\" size_pref2=\"-0.75\"/>"));
    {
        ModuleBaseComponent module(new Page("Only", log));
        module.setSize(400, 404);
        module.onTabSelected(&module);
        auto* shared = ModuleBaseComponent::Child::instance();
        ASSERT_NE(shared, nullptr);
        // The height of 404 less the bar of 4 leaves 400, a quarter of which is 100. The tolerance
        // also admits a quarter of the full 404, which is 101.
        EXPECT_NEAR(shared->m_upperHost.getHeight(), 100, 3) << "a quarter";
    }
}

// The array owns the view and the returned pointer is borrowed: the panels show these views but do
// not delete them.
juce::Component* named(juce::OwnedArray<juce::Component>& views, char const* name)
{
    return views.add(new juce::Component(name));
}

// Each owner gets back the tabs it had selected; one panel takes the whole area.
TEST(ModuleLayout, LowerPanelsRememberEachOwnersTabs)
{
    // Declared ahead of the host and the Lower, so the views outlive both of the places that show
    // them.
    juce::OwnedArray<juce::Component> views;
    auto* styles = named(views, "styles");
    auto* pads = named(views, "pads");
    auto* instruments = named(views, "instruments");
    auto* songs = named(views, "songs");
    juce::Component elsewhere;
    kormi::ui::HostComponent arrangerHost;
    arrangerHost.attach(styles); // a view shown elsewhere moves into the panel

    Lower lower;
    lower.setSize(1000, 300);
    // An owner is known by its address alone. Both values are 0, yet the two are kept apart.
    int ownerA = 0, ownerB = 0;
    // Kept as a named function because a return to owner A must build the same tabs again for the
    // remembered index to mean the same tab.
    auto const buildA = [&](Panel* first, Panel* second) {
        first->push("STYLES", styles);
        first->push("PADS", pads);
        second->push("INSTRUMENTS", instruments);
    };
    lower.reset(&ownerA, buildA);
    EXPECT_EQ(arrangerHost.m_pHosted, nullptr);
    EXPECT_EQ(captions(*lower.m_pFirst), juce::StringArray({ "STYLES*", "PADS" }));
    EXPECT_EQ(captions(*lower.m_pSecond), juce::StringArray({ "INSTRUMENTS*" }));
    ASSERT_NE(lower.m_pSplit, nullptr);
    auto const left = lower.m_pFirst->getBounds();
    auto const right = lower.m_pSecond->getBounds();
    EXPECT_EQ(left.getPosition(), juce::Point<int>(0, 0));
    EXPECT_EQ(right.getX(), left.getRight() + 4) << "the bar between";
    EXPECT_EQ(right.getRight(), 1000);
    EXPECT_EQ(right.getHeight(), 300);
    // Of 1000 pixels the bar takes 4; the remaining 996 split into about 598 and 398, and 1.5
    // times 398 is 597.
    EXPECT_NEAR(left.getWidth(), 1.5 * right.getWidth(), 3) << "60 % and 40 %";
    auto const strip = lower.m_pFirst->m_pTabs.get();
    EXPECT_EQ(strip->m_tabWidth, 100);
    EXPECT_EQ(strip->m_tabHeight, 36);
    EXPECT_EQ(strip->m_headerColour, kormi::ui::Constants::Color::TAB_HEADER);
    // The panel hides the component it put around the view, not the view itself, so the parent is
    // what has to be checked.
    EXPECT_FALSE(pads->getParentComponent()->isVisible()) << "only the selected tab shows";

    // Leaves owner A with index 1 selected, which the return to A further down has to bring back.
    lower.m_pFirst->m_pTabs->setSelected(lower.m_pFirst->m_pTabs->getTabs()[1]); // PADS

    lower.reset(&ownerB, [&](Panel* first, Panel*) { first->push("SONGS", songs); });
    // With tabs in just one panel there is nothing to divide, so the split is gone.
    EXPECT_EQ(lower.m_pSplit, nullptr);
    EXPECT_EQ(lower.m_pFirst->getBounds(), lower.getLocalBounds()) << "one panel: the whole area";
    EXPECT_EQ(lower.m_pSecond->getParentComponent(), nullptr);
    EXPECT_EQ(styles->getParentComponent(), nullptr) << "the old panels let go, nothing is deleted";
    EXPECT_EQ(views.size(), 4);

    lower.reset(&ownerA, buildA);
    EXPECT_EQ(captions(*lower.m_pFirst), juce::StringArray({ "STYLES", "PADS*" })) << "A's tab is back";
    EXPECT_TRUE(pads->getParentComponent()->isVisible());

    // A remembered index past the end selects the first tab; a build with no tab leaves
    // the area empty.
    lower.reset(&ownerA, [&](Panel* first, Panel*) { first->push("STYLES", styles); });
    // Owner A had index 1 selected, but this build has a single tab with index 0.
    EXPECT_EQ(captions(*lower.m_pFirst), juce::StringArray({ "STYLES*" }));
    lower.reset(&ownerB, [](Panel*, Panel*) {});
    EXPECT_EQ(lower.getNumChildComponents(), 0);
    // A layout pass with neither panel present must get by without a split or a child to place.
    lower.resized();
    lower.reset(&ownerA, [&](Panel*, Panel* second) { second->push("SONGS", songs); });
    EXPECT_EQ(lower.m_pSecond->getBounds(), lower.getLocalBounds()) << "the second panel alone";
    juce::ignoreUnused(elsewhere);
}
} // namespace module_layout_test
} // namespace
