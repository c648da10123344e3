/*
 * Drives the choosers that a mixer strip can carry, once for an audio input and once for an
 * instrument, from single functions up to a whole mixer view. The first tests build a chooser
 * directly on a source and check its texts, colours, menu results, font size and layout. The later
 * ones go through a rig with a master and two parts, click on the chooser of one part and check
 * that the other part stays as it was. Fake services record the menus that would be shown, so a
 * test plays the user by calling a recorded menu's callback with an item id. Work posted to the
 * message thread shows up only after a test pumps messages.
 */
#include "vantelo/ui/mixer/MixerComponent.h"

#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"
#include "support/XServer.h"
#include "support/audio/FakeAudioDeviceType.h"
#include "support/audio/TestInstrument.h"
#include "support/ui/RecordingServices.h"
#include "support/ui/TrackPopUp.h"
#include "vantelo/audio/Absent.h"
#include "vantelo/plugins/MemoryPool.h"
#include "kormi/Deleter.h"
#include "vantelo/ui/browsers/InstrumentTreeComponent.h"

#include "kormi/ui/TabsComponent.h"

#include "kormi/ui/ModalWindow.h"
#include "kormi/ui/uidef.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
namespace mixer_choosers_test
{
using vantelo::AudioSource;
using vantelo::ui::MixerComponent;
using Chooser = MixerComponent::AltController;
using Physical = Chooser::Physical;

juce::ModifierKeys const LEFT { juce::ModifierKeys::leftButtonModifier };
juce::ModifierKeys const RIGHT { juce::ModifierKeys::rightButtonModifier };

// Makes the placeholder of a plug-in that could not be loaded. The format and id let a test pose
// as a given plug-in, such as the sampler, without having it installed.
std::shared_ptr<vantelo::VInstrument> absent(juce::String format, juce::int32 uniqueId, juce::String name)
{
    return std::make_shared<vantelo::Absent<vantelo::VInstrument>>(std::move(format), PluginId(1, uniqueId),
                                                                   std::move(name));
}

/** A fake device with four inputs "In 1".."In 4", of which those of active are open: the
    device of the views its services hold. */
struct FakeDevice
{
    // The channels of active count from 0 while the names count from 1, so { 0, 1, 3 } opens "In
    // 1", "In 2" and "In 4" and leaves "In 3" closed.
    explicit FakeDevice(std::initializer_list<int> active)
    {
        device.reset(type.createDevice("Card", "Card"));
        juce::BigInteger in;
        for (int c : active)
            in.setBit(c);
        // The empty second set opens no outputs, as the choosers under test deal with inputs.
        device->open(in, {}, 44100.0, 512);
        // The services get a plain pointer and the fixture keeps the ownership. A test sets this
        // pointer to null to play a machine without a device.
        services.m_pDevice = device.get();
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // services go before the device they point to, and the device before the type that created it.
    testing_support::FakeAudioDeviceType type { "Fake", { "Card" }, false, 4, 2 };
    std::unique_ptr<juce::AudioIODevice> device;
    testing_support::RecordingServices services;
};

/** The items of a menu and its submenus, "id text", disabled ones marked. */
std::vector<juce::String> itemsOf(juce::PopupMenu const& menu)
{
    std::vector<juce::String> items;
    // The second argument makes the iterator descend into submenus, so nested items come out in
    // one flat list.
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
    {
        auto const& item = it.getItem();
        // An entry that opens a submenu is left out, since its children are listed in its place. A
        // disabled entry with id -2 comes out as "-2 (No Audio Device) (off)".
        if (!item.isSeparator && item.subMenu == nullptr)
            items.push_back(juce::String(item.itemID) + " " + item.text + (item.isEnabled ? "" : " (off)"));
    }
    return items;
}

TEST(MixerInstrumentChooser, TextsAndColours)
{
    testing_support::TempHome home;
    // createTempFile picks an unused name and creates nothing, so both programs below are mere
    // paths and their texts can come from the path alone.
    auto const folder = juce::File::createTempFile("programs");
    auto const piano = folder.getChildFile("(0) Piano").getChildFile("(0) Acoustic Grand Piano.json");
    auto const pad = folder.getChildFile("Pad.json");
    auto const sampler = absent("VST3", (juce::int32) Chooser::Instrument::SAMPLER_ID, "Ombrix");
    auto const named = testing_support::makeTestInstrument().instrument;
    juce::PluginDescription description;
    named->fillInPluginDescription(description);
    // With an empty descriptive name the "descriptive name" row would compare against an empty
    // text and prove little, so the test stops here in that case.
    ASSERT_TRUE(description.descriptiveName.isNotEmpty());
    // A pool instrument whose shared instance is a missing plug-in.
    vantelo::MemoryPool::Shared pool;
    juce::PluginDescription ghost;
    ghost.pluginFormatName = "VST3";
    ghost.descriptiveName = "Ghost";
    pool.add(ghost);
    auto const prototype = pool.getPrototypes().back();
    vantelo::MemoryPool::Base::Route route;
    route.m_name = "Lead";
    // Both pool instruments share pool, prototype and route and differ in the instance underneath,
    // so a difference in colour between their two rows can come from that instance alone.
    auto const overAbsent =
        mtd::make_shared<vantelo::MemoryPool::Base::Instrument>(pool, prototype, route, absent("VST3", 78, "Ghost"));
    auto const overPresent = mtd::make_shared<vantelo::MemoryPool::Base::Instrument>(
        pool, prototype, route, testing_support::makeTestInstrument().instrument);

    struct Case
    {
        char const* what;
        std::shared_ptr<vantelo::VInstrument> instrument;
        juce::File program;
        juce::String text;
        bool red;
    };
    // Text and colour are decided apart. A program's file name wins over the instrument's name,
    // without its extension and a leading "(0) ", and the colour tells whether the plug-in is
    // missing. So the sampler with Pad.json reads "Pad" and is still red. The sampler's id gives
    // "N.Sampler" in the VST3 format; the same id under "RUVI" falls back to the plug-in's own
    // name.
    for (auto const& c : std::vector<Case> {
             { "none", nullptr, {}, "Select\nInstrument", false },
             { "absent", absent("VST3", 77, "Lost Synth"), {}, "Lost Synth", true },
             { "GM program", named, piano, "Acoustic Grand Piano", false },
             { "plain program", named, pad, "Pad", false },
             { "sampler", sampler, {}, "N.Sampler", true },
             { "sampler with a program", sampler, pad, "Pad", true },
             { "sampler id in another format",
               absent("RUVI", (juce::int32) Chooser::Instrument::SAMPLER_ID, "Other"),
               {},
               "Other",
               true },
             { "descriptive name", named, {}, description.descriptiveName, false },
             { "pool instrument over a missing plug-in", overAbsent, pad, "Pad", true },
             { "pool instrument over a loaded one", overPresent, pad, "Pad", false },
         })
    {
        SCOPED_TRACE(c.what);
        AudioSource source;
        if (c.instrument != nullptr)
            source.setInstrument(c.instrument, false);
        if (c.program != juce::File())
            source.setProgram(c.program);
        Chooser::Instrument chooser(&source);
        // The colour goes in as the caller's default and getText may replace it, so it starts from
        // a known value that the last check can compare with.
        auto colour = kormi::ui::Constants::Color::STD_OUTLINE;
        EXPECT_EQ(chooser.getText(colour), c.text);
        EXPECT_EQ(colour == kormi::ui::Constants::Color::MIXER_INSTRUMENT_MISSING, c.red);
        if (!c.red)
        {
            EXPECT_EQ(colour, kormi::ui::Constants::Color::STD_OUTLINE) << "the colour is left alone";
        }
    }
}

TEST(MixerInputChooser, TextsWithAndWithoutADevice)
{
    struct Case
    {
        int left, right;
        bool device;
        juce::String text;
    };
    // The channels count from 0 and -1 means none. Without a chosen input the prompt wins over the
    // missing device, as the second row shows. The device below has channels 0, 1 and 3 open, so
    // the pair 2, 3 reads "3" for the closed channel and the name "In 4" for the open one.
    for (auto const& c : std::vector<Case> {
             { -1, -1, true, "Select\nInput" },
             { -1, -1, false, "Select\nInput" },
             { 0, -1, false, "No Audio\nDevice" },
             { 0, -1, true, "In 1" },
             { 0, 1, true, "In 1\nIn 2" },
             { 2, 3, true, "3\nIn 4" }, // channel 2 is not open: its number from 1
         })
    {
        SCOPED_TRACE(c.text);
        FakeDevice device { 0, 1, 3 };
        if (!c.device)
            device.services.m_pDevice = nullptr;
        AudioSource source;
        source.setInputChannels(c.left, c.right);
        Physical chooser(&source);
        device.services.hold(chooser);
        auto colour = juce::Colours::green;
        EXPECT_EQ(chooser.getText(colour), c.text);
        EXPECT_EQ(colour, juce::Colours::green);
    }
}

TEST(MixerInputChooser, MenuResultsSetTheInputPair)
{
    struct Case
    {
        int result, left, right;
    };
    // The pair starts as 1, 2 so that the first row can show that 0, the result of a dismissed
    // menu, changes nothing. -1 clears both channels. 5 is the mono input with index 5 - 1 = 4,
    // which leaves the right side at -1. From 2048 on the result stands for a stereo pair: 2050 -
    // 2048 = 2 gives channels 2 and 3.
    for (auto const& c :
         std::vector<Case> { { 0, 1, 2 }, { -1, -1, -1 }, { 5, 4, -1 }, { 2050, 2, 3 }, { 2048, 0, 1 } })
    {
        SCOPED_TRACE(c.result);
        AudioSource source;
        source.setInputChannels(1, 2);
        Physical::apply(&source, c.result);
        EXPECT_EQ(source.getInputChannel(0), c.left);
        EXPECT_EQ(source.getInputChannel(1), c.right);
    }
}

// The strip offers the track page's menu over the services' device; its choice sets the pair.
TEST(MixerInputChooser, MenuListsTheOpenInputs)
{
    FakeDevice device { 0, 1, 3 };
    AudioSource source;
    source.setInputChannels(0, 1);
    Physical chooser(&source);
    device.services.hold(chooser);
    chooser.showMenu();
    ASSERT_EQ(device.services.menus.size(), 1u);
    // The ids keep the channel's own number, so the closed third input leaves a gap between 2 and
    // 4. The pair of channels 2 and 3 would have id 2050 and is missing because channel 2 is
    // closed.
    EXPECT_EQ(itemsOf(device.services.menus[0].menu),
              (std::vector<juce::String> { "1 In 1", "2 In 2", "4 In 4", "2048 In 1 | In 2", "-1 Clear" }));
    // Plays the user's choice of "In 4". It is a mono input, so the right channel that held 1 is
    // cleared too.
    device.services.menus[0].done(4);
    EXPECT_EQ(source.getInputChannel(0), 3);
    EXPECT_EQ(source.getInputChannel(1), -1);

    // Without a device the menu still offers Clear, so that a stale input can be removed.
    device.services.m_pDevice = nullptr;
    chooser.showMenu();
    ASSERT_EQ(device.services.menus.size(), 2u);
    EXPECT_EQ(itemsOf(device.services.menus[1].menu),
              (std::vector<juce::String> { "-2 (No Audio Device) (off)", "-1 Clear" }));
    device.services.menus[1].done(-1);
    EXPECT_EQ(source.getInputChannel(0), -1);
}

TEST(MixerChooser, FontFollowsTheWidthOnly)
{
    // Rounds the text's width up to whole pixels before comparing, so a text of 50.2 pixels does
    // not fit into 50.
    auto const fits = [](float h, int w) {
        return std::ceil(juce::Font(h).getStringWidthFloat("Instrument")) <= (float) w;
    };
    for (int w = 1; w < 120; ++w)
    {
        SCOPED_TRACE(w);
        // The height lies between 10 and 14. A result above 10 must fit; a result of 10 is the
        // floor, taken even where the text is too wide, so there the check is that 11 would not
        // have fitted.
        auto const h = Chooser::ClickableText::fontHeightFor(w);
        if (h > 10.0f)
            EXPECT_TRUE(fits(h, w));
        else
            EXPECT_FALSE(fits(11.0f, w));
        // 14 is the cap and 10 the floor, so only for the sizes in between does the next larger
        // one have to fail.
        if (h < 14.0f && h > 10.0f)
        {
            EXPECT_FALSE(fits(h + 1.0f, w)) << "the largest size that fits";
        }
    }
    EXPECT_EQ(Chooser::ClickableText::fontHeightFor(200), 14.0f);
}

TEST(MixerChooser, Layout)
{
    AudioSource source;
    // At 80 x 100 the text is 74 x 75 and ends at y 78, where the menu button starts, at x 3 + 58
    // / 2 = 32. The odd width 61 covers the integer division: 39 / 2 gives 19, so the button sits
    // at x 22.
    for (auto const& size : { juce::Point<int> { 80, 100 }, juce::Point<int> { 61, 64 } })
    {
        Physical chooser(&source);
        chooser.setSize(size.x, size.y);
        auto const w = size.x, h = size.y;
        EXPECT_EQ(chooser.m_pText->getBounds(), juce::Rectangle<int>(3, 3, w - 6, h - 25));
        EXPECT_EQ(chooser.m_pMenu->getBounds(), juce::Rectangle<int>(3 + (w - 22) / 2, h - 22, 16, 19));
        EXPECT_EQ(chooser.m_pMenu->getName(), "More");
        EXPECT_TRUE(chooser.m_pMenu->getTooltip().isEmpty());
    }
}

/** A master with two parts in a mixer view, the parts' strips carrying choosers of a kind. */
struct ChooserRig
{
    // The parents are set before addMasterSource, which makes the strips from the master's
    // children. The choosers come after that, since they are put on the group's existing strips.
    explicit ChooserRig(MixerComponent::Chooser kind, bool selectable = true)
    {
        master.setName("Melody");
        for (auto* p : { &right, &left })
            p->setAudioParent(&master, -1);
        right.setName("Right");
        left.setName("Left");
        group = dynamic_cast<MixerComponent::Group*>(view.addMasterSource(&master, nullptr, {}));
        group->setSelectable(selectable);
        group->setChoosers(kind, true);
        view.setSize(300, 400);
    }
    // Both results are dereferenced without a check, so s must be one of the two parts;
    // setChoosers has given their strips a chooser.
    Chooser& chooser(AudioSource& s) { return *view.stripOf(&s)->altController(); }

    testing_support::TempHome home;
    // The sources stand before the view so that the view and its strips are destroyed first.
    AudioSource master, right, left;
    MixerComponent view;
    MixerComponent::Group* group = nullptr;
};

TEST(MixerChooser, ClicksOnAnInputChooser)
{
    testing_support::withDesktopWindows([] {
        ChooserRig rig(MixerComponent::Chooser::input);
        FakeDevice device { 0, 1, 2, 3 };
        device.services.hold(rig.view);
        auto& menus = device.services.menus;
        auto& chooser = rig.chooser(rig.left);
        ASSERT_NE(dynamic_cast<Physical*>(&chooser), nullptr);
        chooser.m_pText->clicked(LEFT);
        chooser.m_pText->clicked(RIGHT);
        chooser.m_pMenu->clicked(RIGHT);
        // Both buttons on the text and the right button on the menu button open the input menu. A
        // left click on the menu button is the odd one out and comes last.
        ASSERT_EQ(menus.size(), 3u);
        for (int i = 0; i < 3; ++i)
        {
            menus[(size_t) i].done(i + 1); // mono input i: the clicked strip's source takes it
            EXPECT_EQ(rig.left.getInputChannel(0), i);
            EXPECT_EQ(rig.right.getInputChannel(0), -1);
        }

        chooser.m_pMenu->clicked(LEFT);
        testing_support::pumpUntil([] { return testing_support::openTrackPopUp() != nullptr; }, 1000);
        EXPECT_EQ(testing_support::trackPopUpSource(), &rig.left) << "the strip's \"More\" pop-up";
        EXPECT_EQ(menus.size(), 3u);
        // The pop-up refers to a source of the rig, so it is deleted while the rig still exists.
        delete kormi::ui::PopUpWindow::instance();
    });
}

TEST(MixerChooser, LeftClickOnTheInstrumentTextShowsTheBrowserAndSelectsTheStrip)
{
    ChooserRig rig(MixerComponent::Chooser::instrument);
    rig.left.setInstrument(testing_support::makeTestInstrument().instrument, false);
    auto& chooser = rig.chooser(rig.left);
    ASSERT_NE(dynamic_cast<Chooser::Instrument*>(&chooser), nullptr);
    chooser.m_pText->clicked(LEFT);
    EXPECT_EQ(rig.view.selected(), nullptr) << "no instrument browser: nothing happens";

    kormi::ui::TabsComponent tabs;
    juce::Component first, second;
    vantelo::ui::InstrumentTreeComponent browser;
    tabs.addTab(new kormi::ui::TabsComponent::Tab("One", &first, false));
    tabs.addTab(new kormi::ui::TabsComponent::Tab("Two", &second, false));
    auto* third = tabs.addTab(new kormi::ui::TabsComponent::Tab("Instruments", &browser, false));
    // Starts on another tab, so that the selection of the third one can come from the click alone.
    tabs.setSelected(tabs.getTabs()[0]);
    tabs.setSize(400, 300);
    chooser.m_pText->clicked(LEFT);
    EXPECT_EQ(tabs.getSelected(), third);
    EXPECT_EQ(rig.view.selected(), &rig.left);
    EXPECT_TRUE(rig.view.stripOf(&rig.left)->m_selected);
    EXPECT_FALSE(rig.view.stripOf(&rig.right)->m_selected);
    // Locals are destroyed in reverse order, so the browser goes before the tabs. By then it is no
    // longer the selected page.
    tabs.setSelected(tabs.getTabs()[0]);
}

/** An instrument that counts the requests for its window. */
struct WindowCounting : vantelo::VInstrument
{
    WindowCounting()
        : VInstrument(std::make_unique<testing_support::TestProcessor>(testing_support::TestProcessor::Options {}))
    {
    }
    // Counts instead of opening a window, and does not call the base method.
    void showWindow() override { ++m_windows; }
    int m_windows = 0;
};

// A right click on the instrument text opens the instrument's window, or without an
// instrument the instrument menu.
TEST(MixerChooser, RightClickOnTheInstrumentText)
{
    testing_support::withDesktopWindows([] {
        ChooserRig rig(MixerComponent::Chooser::instrument);
        auto instrument = std::make_shared<WindowCounting>();
        rig.left.setInstrument(instrument, false);
        rig.chooser(rig.left).m_pText->clicked(RIGHT);
        EXPECT_EQ(instrument->m_windows, 1);
        // dismissAllActiveMenus returns whether a menu was open. It serves here as a probe, and
        // below as probe and cleanup in one.
        EXPECT_FALSE(juce::PopupMenu::dismissAllActiveMenus()) << "no menu with an instrument";

        juce::Component window;
        window.setSize(300, 400);
        window.addAndMakeVisible(rig.view);
        window.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        window.setVisible(true);
        rig.chooser(rig.right).m_pText->clicked(RIGHT);
        EXPECT_TRUE(testing_support::pumpUntil([] { return juce::PopupMenu::dismissAllActiveMenus(); }, 1000))
            << "the instrument menu without an instrument";
        EXPECT_EQ(instrument->m_windows, 1);
        // The view belongs to the rig. It is taken out of the window, which is destroyed first,
        // and stays owned by the rig.
        window.removeChildComponent(&rig.view);
        window.removeFromDesktop();
    });
}

TEST(MixerChooser, NotificationsFromAnotherThreadReachTheStripOnTheMessageThread)
{
    ChooserRig rig(MixerComponent::Chooser::instrument);
    rig.left.setInstrument(testing_support::makeTestInstrument().instrument, false);
    auto& strip = *rig.view.stripOf(&rig.left);
    strip.m_leds.m_mode = kormi::ui::Leds::NOTE_GRID; // a mode no instrument gives
    auto* instrument = rig.left.getInstrument().get();
    // The thread passes the instrument's address as the property, which marks the change as one of
    // the instrument. After join no messages have been pumped yet, so an update that was posted
    // correctly cannot have run by the next line.
    std::thread([&rig, instrument] { rig.chooser(rig.left).sourcePropertyChanged(&rig.left, instrument); }).join();
    EXPECT_EQ(strip.m_leds.m_mode, kormi::ui::Leds::NOTE_GRID) << "nothing is set on the notifying thread";
    EXPECT_TRUE(testing_support::pumpUntil([&strip] { return strip.m_leds.m_mode == kormi::ui::Leds::LEVELS; }, 1000));

    strip.m_leds.m_mode = kormi::ui::Leds::NOTE_GRID;
    std::thread([&rig] {
        rig.chooser(rig.left).sourcePropertyChanged(&rig.left, (void*) rig.left.addressOf(AudioSource::Property::gain));
    }).join();
    // There is no event to wait for when nothing should happen, so the queue gets a fixed time to
    // deliver an unwanted update.
    testing_support::pumpMessages(20);
    EXPECT_EQ(strip.m_leds.m_mode, kormi::ui::Leds::NOTE_GRID) << "a gain change is not the instrument";
}

TEST(MixerChooser, Snapshot)
{
    FakeDevice device { 0, 1 };
    ChooserRig rig(MixerComponent::Chooser::instrument);
    rig.left.setInstrument(absent("VST3", 77, "Lost Synth"), false);
    rig.right.setInstrument(testing_support::makeTestInstrument().instrument, false);
    // This file need not exist: the path is enough for the chooser's text.
    rig.right.setProgram(juce::File("/tmp/programs/(0) Piano/(0) Acoustic Grand Piano.json"));
    AudioSource inputs, mic;
    inputs.setName("Physical");
    mic.setName("Mic");
    mic.setAudioParent(&inputs, -1);
    mic.setInputChannels(0, 1);
    rig.view.addMasterSource(&inputs, nullptr, {})->setChoosers(MixerComponent::Chooser::input, true);
    rig.view.setSize(300, 400);
    device.services.hold(rig.view);
    auto const image = testing_support::snapshotOf(rig.view, "mixer/choosers.png");
    auto* red = rig.view.stripOf(&rig.left)->altController();
    ASSERT_NE(red, nullptr);
    // Limits the count to the text of the left part's chooser, in the view's coordinates, so red
    // elsewhere in the picture does not count.
    auto const area = rig.view.getLocalArea(red->m_pText.get(), red->m_pText->getLocalBounds());
    // The missing instrument's red, lightened to read on the strip's band.
    EXPECT_GT(testing_support::countWhere(image, area,
                                          [](juce::Colour c) {
                                              // The lightened red must stay clearly red: (230,
                                              // 150, 150) counts, while (230, 200, 200) does not,
                                              // as 230 is less than 200 + 40.
                                              return c.getRed() > 200 && c.getRed() >= c.getGreen() + 40
                                                     && c.getRed() >= c.getBlue() + 40;
                                          }),
              10)
        << "the missing plug-in in red";
}
} // namespace mixer_choosers_test
} // namespace
