#include "vantelo/ui/arranger/ArrangerSections.h"

#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/audio/AllocationHook.h"
#include "vantelo/arranger/ArrangerEngine.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/main/CommandTestKit.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
namespace arranger_sections_test
{
using Sections = vantelo::ui::ArrangerComponent::Sections;
using Section = vantelo::Style::Section;

struct Kind
{
    char const* name;
    int kind;
};

/*  The row's section switch: notes each request as "name flags" and hands it no further, so
    the arranger's current section stays what a case set; the rest is the real arranger's.
*/
struct SectionSwitch : vantelo::IArranger
{
    Preset* preset() override { return m_arranger->preset(); }
    bool play() override { return m_arranger->play(); }
    void stop() override { m_arranger->stop(); }
    bool setSection(Section const* section, unsigned flags) override
    {
        m_pRequests->push_back(section->m_name + " " + juce::String(flags));
        return true;
    }
    void updateManualBass(Preset* p) override { m_arranger->updateManualBass(p); }
    bool prepareTimerCallback() override { return m_arranger->prepareTimerCallback(); }
    bool trySwitchSuccessor() override { return m_arranger->trySwitchSuccessor(); }

    vantelo::Arranger* m_arranger = nullptr;
    std::vector<juce::String>* m_pRequests = nullptr;
};

/** The settings of a fresh home and the real arranger, offline, over a style of the given sections. */
struct SectionsRig
{
    /** With a console (made first, as the page makes it), the row follows its counter's ticks (tick()). */
    explicit SectionsRig(std::vector<Kind> const& kinds, bool withConsole = false)
    {
        for (auto const& k : kinds)
            m_builder.section(k.name, k.kind, 1);
        m_builder.note(m_builder.track("Bass"), 0, 100, 40);
        m_rig = std::make_unique<testing_support::ArrangerRig>(m_builder);
        if (withConsole)
            m_console = std::make_unique<vantelo::ui::ArrangerComponent::Console>();
        m_sections = std::make_unique<Sections>();
        m_sections->update(m_rig->m_style);
        m_switch.m_arranger = &arranger();
        m_switch.m_pRequests = &m_requests;
        m_sections->setSectionSwitch(&m_switch);
    }
    ~SectionsRig()
    {
        if (auto* engine = arranger().m_pEngine.get())
            std::atomic_store(&engine->m_pPlaying, std::shared_ptr<vantelo::IArranger::Preset>());
        m_sections.reset();
        m_console.reset();
        m_rig.reset();
        m_manager.reset();
        vantelo::Settings::resetToDefaults();
    }

    vantelo::Arranger& arranger() { return m_rig->arranger(); }
    Section const* section(juce::String const& name) const { return m_rig->section(name); }
    Sections::Button& button(juce::String const& name) { return *m_sections->buttonOf(section(name)); }
    std::vector<juce::String> take() { return std::exchange(m_requests, {}); }
    /** The console counter's tick (every 16 ms on the page). */
    void tick()
    {
        if (m_console != nullptr)
            m_console->counter().timerCallback();
    }

    testing_support::TempHome m_home;
    std::unique_ptr<vantelo::Settings::Manager> m_manager = vantelo::Settings::Manager::create();
    testing_support::StyleBuilder m_builder;
    std::unique_ptr<testing_support::ArrangerRig> m_rig;
    std::unique_ptr<vantelo::ui::ArrangerComponent::Console> m_console;
    std::unique_ptr<Sections> m_sections;
    std::vector<juce::String> m_requests;
    SectionSwitch m_switch;
};

std::vector<Kind> const FULL_STYLE { { "Intro A", 0 },  { "Main A", 100 }, { "Fill A", 200 },   { "Intro B", 0 },
                                     { "Main B", 100 }, { "Fill B", 200 }, { "Main C", 100 },   { "Fill C", 200 },
                                     { "Main D", 100 }, { "Fill D", 200 }, { "Ending A", 300 }, { "Ending B", 300 },
                                     { "Init", 99999 } };

juce::StringArray captionsOf(Sections::Group const& group)
{
    juce::StringArray texts;
    for (auto const& b : group.m_buttons)
        texts.add(b->getText());
    return texts;
}

// Groups by kind in kind order, captions in upper case, the init section without a button.
TEST(ArrangerSectionsTest, GroupsByKind)
{
    SectionsRig rig(FULL_STYLE);
    auto const& panels = rig.m_sections->panels();
    ASSERT_EQ(panels.size(), 4u);
    struct Expected
    {
        char const* title;
        char const* captions;
    };
    Expected const expected[] = { { "Intro", "INTRO A,INTRO B" },
                                  { "Main", "MAIN A,MAIN B,MAIN C,MAIN D" },
                                  { "Fill In", "FILL A,FILL B,FILL C,FILL D" },
                                  { "Ending", "ENDING A,ENDING B" } };
    for (size_t g = 0; g < 4; ++g)
    {
        EXPECT_EQ(panels[g]->m_title.m_title, expected[g].title);
        EXPECT_TRUE(panels[g]->m_title.isVisible());
        EXPECT_EQ(captionsOf(rig.m_sections->group(g)).joinIntoString(","), expected[g].captions);
    }
    EXPECT_EQ(rig.m_sections->buttonOf(rig.section("Init")), nullptr);
    EXPECT_EQ(rig.m_sections->sectionCount(), 13);

    // Sizes 2 : 4 : 4 : 2 in a wide-enough row: every button about as wide.
    rig.m_sections->setSize(13 * 240 - 400, 80);
    auto const w0 = panels[0]->getWidth();
    EXPECT_NEAR(panels[1]->getWidth(), 2 * w0, 1);
    EXPECT_NEAR(panels[2]->getWidth(), 2 * w0, 1);
    EXPECT_NEAR(panels[3]->getWidth(), w0, 1);
    EXPECT_NEAR(rig.button("Main B").getWidth(), rig.button("Intro A").getWidth(), 3);

    // Function ids: 126 + position by kind, then the kind's own.
    EXPECT_EQ(rig.button("Intro A").funcs(), (std::vector<int> { 126, 255 }));
    EXPECT_EQ(rig.button("Intro B").funcs(), (std::vector<int> { 127, 256 }));
    EXPECT_EQ(rig.button("Main C").funcs(), (std::vector<int> { 130, 266 }));
    EXPECT_EQ(rig.button("Fill D").funcs(), (std::vector<int> { 135, 284 }));
    EXPECT_EQ(rig.button("Ending B").funcs(), (std::vector<int> { 137, 291 }));

    // A null style empties the panel and keeps the count.
    rig.m_sections->update(nullptr);
    EXPECT_TRUE(rig.m_sections->panels().empty());
    EXPECT_EQ(rig.m_sections->getNumChildComponents(), 0);
    EXPECT_EQ(rig.m_sections->sectionCount(), 13);
}

TEST(ArrangerSectionsTest, OneKindAndOtherKinds)
{
    {
        SectionsRig rig({ { "Main A", 100 }, { "Main B", 100 } });
        ASSERT_EQ(rig.m_sections->panels().size(), 1u);
        EXPECT_EQ(rig.m_sections->panels()[0]->m_title.m_title, "Sections");
        EXPECT_TRUE(rig.m_sections->panels()[0]->m_title.isVisible());
    }
    {
        // Unknown kinds share one untitled group; a second group keeps it headerless.
        SectionsRig rig({ { "Main A", 100 }, { "Odd", 500 }, { "Odder", 400 } });
        ASSERT_EQ(rig.m_sections->panels().size(), 2u);
        EXPECT_EQ(rig.m_sections->panels()[1]->m_title.m_title, "");
        EXPECT_FALSE(rig.m_sections->panels()[1]->m_title.isVisible());
        EXPECT_EQ(captionsOf(rig.m_sections->group(1)).joinIntoString(","), "ODDER,ODD");
        EXPECT_EQ(rig.button("Odd").funcs(), (std::vector<int> { 128 }));
    }
}

// Lamp ids never leave their named ranges: a 9th intro and a 129th section get none of their own.
TEST(ArrangerSectionsTest, LampIdsStayInTheirRanges)
{
    std::vector<juce::String> names;
    std::vector<Kind> kinds;
    for (int i = 0; i < 10; ++i)
        names.push_back("Intro " + juce::String(i + 1));
    for (int i = 0; i < 125; ++i)
        names.push_back("Main " + juce::String(i + 1));
    for (size_t i = 0; i < names.size(); ++i)
        kinds.push_back({ names[i].toRawUTF8(), i < 10 ? 0 : 100 });
    SectionsRig rig(kinds);
    EXPECT_EQ(rig.button("Intro 8").funcs(), (std::vector<int> { 133, 262 }));
    EXPECT_EQ(rig.button("Intro 9").funcs(), (std::vector<int> { 134 }));
    EXPECT_EQ(rig.button("Intro 10").funcs(), (std::vector<int> { 135 }));
    EXPECT_EQ(rig.button("Main 16").funcs(), (std::vector<int> { 151, 279 }));
    EXPECT_EQ(rig.button("Main 17").funcs(), (std::vector<int> { 152 }));
    EXPECT_EQ(rig.button("Main 118").funcs(), (std::vector<int> { 253 }));
    EXPECT_TRUE(rig.button("Main 119").funcs().empty());
    for (auto const& name : names)
        for (auto const id : rig.button(name).funcs())
            EXPECT_TRUE(id >= 126 && id <= 297) << name;
}

// The rebuild resets every section lamp, then switches each new button's lamps off.
TEST(ArrangerSectionsTest, RebuildResetsTheLamps)
{
    SectionsRig rig({ { "Main A", 100 }, { "Fill A", 200 } });
    struct Recorder : vantelo::ui::ArrangerComponent::Button::Feedback
    {
        void on(int f) override { calls.push_back("on " + std::to_string(f)); }
        void off(int f) override { calls.push_back("off " + std::to_string(f)); }
        void neutral(int f) override { calls.push_back("neutral " + std::to_string(f)); }
        std::vector<std::string> calls;
    } recorder;
    rig.m_sections->setFeedback(&recorder);
    rig.m_sections->update(rig.m_rig->m_style);
    ASSERT_EQ(recorder.calls.size(), 172u + 4u);
    EXPECT_EQ(recorder.calls.front(), "neutral 126");
    EXPECT_EQ(recorder.calls[171], "neutral 297");
    std::vector<std::string> const tail(recorder.calls.begin() + 172, recorder.calls.end());
    EXPECT_EQ(tail, (std::vector<std::string> { "off 126", "off 264", "off 127", "off 281" }));
}

// Clicks and double clicks, with lib::section_auto_fill, against a fake clock.
TEST(ArrangerSectionsTest, ClicksAsk)
{
    SectionsRig rig(FULL_STYLE);
    rig.arranger().preset()->m_pSection = const_cast<Section*>(rig.section("Main A"));
    double now = 1000.0;
    auto const clocked = [&now](Sections::Button& b) -> Sections::Button& {
        b.setClock([&now] { return now; });
        return b;
    };

    struct Case
    {
        char const* name;
        int autoFill;
        char const* button;
        std::vector<double> pressesAt; // clock of each press
        std::vector<juce::String> at_once;
    };
    std::vector<Case> const cases {
        { "value 1, double on a main", 1, "Main B", { 0, 50 }, { "Main B 1", "Main B 2" } },
        { "value 1, two slow presses", 1, "Main B", { 0, 500 }, { "Main B 1", "Main B 1" } },
        { "value 2, double on a fill", 2, "Fill A", { 0, 50 }, { "Fill A 1", "Fill A 2" } },
        { "value 2, double on a main", 2, "Main C", { 0, 50 }, { "Main C 2" } },
        { "value 2, the current section", 2, "Main A", { 0, 50 }, { "Main A 1", "Main A 1" } },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        vantelo::Settings::AutoReinstate autoFill(vantelo::Settings::Id::section_auto_fill, c.autoFill);
        auto& b = clocked(rig.button(c.button));
        for (auto const at : c.pressesAt)
        {
            now = 1000.0 + at;
            b.inner()->onClick(); // what a click on the inner button runs
        }
        EXPECT_EQ(rig.take(), c.at_once);
        now += 1000.0;
    }
}

// With value 2 a lone press on a main asks once, after the double-click window.
TEST(ArrangerSectionsTest, DeferredSinglePress)
{
    SectionsRig rig(FULL_STYLE);
    vantelo::Settings::AutoReinstate autoFill(vantelo::Settings::Id::section_auto_fill, 2);
    auto const saved = kormi::IDoubleClick::TIME_FRAME.load();
    kormi::IDoubleClick::TIME_FRAME = 30;
    auto& b = rig.button("Main D");
    b.inner()->triggerClick();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !rig.m_requests.empty(); }, 1000));
    EXPECT_EQ(rig.take(), (std::vector<juce::String> { "Main D 1" }));
    EXPECT_TRUE(b.isDeferred());
    // A changed value is taken at the next click: value 0 asks at once.
    vantelo::Settings::AutoReinstate off(vantelo::Settings::Id::section_auto_fill, 0);
    b.inner()->triggerClick();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !rig.m_requests.empty(); }, 1000));
    EXPECT_EQ(rig.take(), (std::vector<juce::String> { "Main D 1" }));
    EXPECT_FALSE(b.isDeferred());
    kormi::IDoubleClick::TIME_FRAME = saved;
}

// Without a recorder the click reaches the real arranger.
TEST(ArrangerSectionsTest, ClickSelectsTheSectionOnTheArranger)
{
    SectionsRig rig(FULL_STYLE);
    rig.m_sections->setSectionSwitch(nullptr);
    vantelo::Settings::AutoReinstate autoFill(vantelo::Settings::Id::section_auto_fill, 0);
    rig.button("Main C").inner()->triggerClick();
    ASSERT_TRUE(
        testing_support::pumpUntil([&] { return rig.arranger().preset()->m_pSection == rig.section("Main C"); }, 1000));
}

// Lit and blinking states over the current (C), playing (P) and next (N) sections and the repeat mode (R).
TEST(ArrangerSectionsTest, BlinkTable)
{
    SectionsRig rig(FULL_STYLE);
    auto& a = rig.arranger();
    auto& preset = *a.preset();
    auto* engine = a.m_pEngine.get();
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(a.m_pSuccessors, nullptr);

    struct Case
    {
        char const* name;
        char const* c;
        char const* p; // null: the engine holds no playing copy
        char const* n;
        uint32_t r;
        // Names of the lit buttons after the first and the second call (blinking ones flip).
        char const* first;
        char const* second;
        bool pauses;
    };
    std::vector<Case> const cases {
        { "alone", "Main B", nullptr, nullptr, 0, "MAIN B", "MAIN B", true },
        { "next blinks", "Main B", "Main B", "Fill B", 0, "MAIN B,FILL B", "MAIN B", false },
        { "repeat blinks the playing", "Main B", "Main B", nullptr, 1, "MAIN B", "", false },
        { "requested blinks", "Main C", "Main B", "Fill B", 0, "MAIN B,MAIN C", "MAIN B", false },
        { "requested, repeat", "Main C", "Main B", nullptr, 2, "MAIN B,MAIN C", "", false },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        rig.m_sections->update(rig.m_rig->m_style);
        preset.m_pSection = const_cast<Section*>(rig.section(c.c));
        std::shared_ptr<vantelo::IArranger::Preset> copy;
        if (c.p != nullptr)
        {
            copy = std::make_shared<vantelo::IArranger::Preset>();
            copy->m_pSection = const_cast<Section*>(rig.section(c.p));
        }
        std::atomic_store(&engine->m_pPlaying, copy);
        a.m_pSuccessors->next = c.n != nullptr ? rig.section(c.n) : nullptr;
        a.m_pSuccessors->hold = c.r;

        auto const lit = [&] {
            juce::StringArray names;
            for (size_t g = 0; g < rig.m_sections->panels().size(); ++g)
                for (auto const& b : rig.m_sections->group(g).m_buttons)
                    if (b->getToggleState())
                        names.add(b->getText());
            names.sort(false);
            return names.joinIntoString(",");
        };
        auto const sorted = [](char const* list) {
            auto names = juce::StringArray::fromTokens(list, ",", "");
            names.removeEmptyStrings();
            names.sort(false);
            return names.joinIntoString(",");
        };
        rig.m_sections->m_phase = 1;
        rig.m_sections->tick();
        EXPECT_EQ(lit(), sorted(c.first));
        EXPECT_EQ(rig.m_sections->m_phase == 0, c.pauses);
        if (!c.pauses)
        {
            // Every 12th page tick (192 ms): the next call comes on the 13th tick.
            auto const calls = rig.m_sections->m_calls;
            for (unsigned t = 0; t < rig.m_sections->timerMultiplier(); ++t)
                rig.m_sections->tick();
            EXPECT_EQ(rig.m_sections->m_calls, calls + 1);
            EXPECT_EQ(lit(), sorted(c.second));
        }
    }
    std::atomic_store(&engine->m_pPlaying, std::shared_ptr<vantelo::IArranger::Preset>());
    a.m_pSuccessors->next = nullptr;
    a.m_pSuccessors->hold = 0;
}

// A style report from another thread rebuilds on the message thread. A section report
// there (the clock thread's at a successor, possibly the audio thread) allocates and frees
// nothing and posts nothing: the console's next tick starts the timer. On the message
// thread it starts it at once.
TEST(ArrangerSectionsTest, ReportsFromAnotherThread)
{
    SectionsRig rig(FULL_STYLE, true);
    auto& sections = *rig.m_sections;
    sections.update(nullptr);
    auto const style = rig.m_rig->m_style;
    std::thread([&] { sections.onStyleChanged(style); }).join();
    EXPECT_TRUE(sections.panels().empty());
    ASSERT_TRUE(testing_support::pumpUntil([&] { return sections.panels().size() == 4u; }, 1000));

    sections.m_phase = 0;
    size_t allocations = 1, frees = 1;
    std::thread([&] {
        testing_support::ScopedAllocationCheck check;
        sections.onSectionChanged(nullptr);
        allocations = check.count();
        frees = check.frees();
    }).join();
    EXPECT_EQ(allocations, 0u) << "the reporting thread may be the audio thread";
    EXPECT_EQ(frees, 0u);
    testing_support::pumpMessages(20);
    EXPECT_EQ(sections.m_phase, 0u) << "nothing posted";
    rig.tick();
    EXPECT_EQ(sections.m_phase, 1u) << "started on the console's tick";

    sections.m_phase = 0;
    rig.tick();
    EXPECT_EQ(sections.m_phase, 0u) << "a report starts it once";
    sections.onSectionChanged(nullptr);
    EXPECT_EQ(sections.m_phase, 1u) << "at once on the message thread";
}

// The row width: 240 px a section, centred, or the whole width less a pixel a side.
TEST(ArrangerSectionsTest, RowWidthAndSnapshot)
{
    SectionsRig rig({ { "Intro A", 0 }, { "Main A", 100 }, { "Main B", 100 }, { "Ending A", 300 } });
    auto& sections = *rig.m_sections;
    struct Case
    {
        int width;
        int x;
        int right;
    };
    for (auto const c : { Case { 2000, 520, 1480 }, Case { 900, 1, 899 } })
    {
        sections.setSize(c.width, 90);
        EXPECT_EQ(sections.panels().front()->getX(), c.x) << c.width;
        EXPECT_EQ(sections.panels().back()->getRight(), c.right) << c.width;
    }
    sections.setSize(960, 90);
    rig.button("Main A").setToggleState(true, false);
    auto const image = testing_support::snapshotOf(sections, "vantelo/ui/arranger/sections.png");
    // Only the lit button shows its lamp's colour.
    auto const lamp = rig.button("Main A").m_lampColour;
    auto const lampAt = [&](Sections::Button& b) {
        auto const r = b.getBoundsInParent() + b.getParentComponent()->getBoundsInParent().getPosition()
                       + b.getParentComponent()->getParentComponent()->getBoundsInParent().getPosition();
        return testing_support::countWhere(image, r,
                                           [lamp](juce::Colour c) { return !testing_support::isInk(c, lamp, 40); });
    };
    EXPECT_GT(lampAt(rig.button("Main A")), 50);
    EXPECT_EQ(lampAt(rig.button("Main B")), 0);
    EXPECT_EQ(lampAt(rig.button("Intro A")), 0);
}
} // namespace arranger_sections_test
} // namespace
