/*
 * Checks the panel with a knob and a link for each return bus: a knob reads and writes the level
 * the source sends to its bus, and a link opens the bus's single effect or a pop-up for the bus.
 * The source or bus is changed directly or through the controls, and the other side is then
 * compared. Property changes are passed to the panel by calling its listener method. Work that is
 * posted, such as link clicks and a reset from another thread, becomes visible only after the
 * message loop has been pumped.
 */
#include "vantelo/ui/mixer/FxSendComponent.h"

#include "kormi/ui/ModalWindow.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"
#include "support/XServer.h"
#include "support/audio/TestInstrument.h"
#include "support/ui/TrackPopUp.h"
#include "vantelo/audio/Returns.h"
#include "vantelo/audio/AudioPlugin.h"
#include "vantelo/ui/mixer/MixerComponent.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
namespace fx_send_test
{
using vantelo::AudioPlugin;
using vantelo::AudioSource;
using vantelo::ui::FxSendComponent;
using vantelo::ui::MixerComponent;

/** An effect that counts the openings of its editor window. */
struct EditorSpy : AudioPlugin
{
    EditorSpy()
        : AudioPlugin(std::make_unique<testing_support::SpyProcessor>(testing_support::SpyProcessor::Options {}))
    {
    }
    void showWindow() override { ++windows; }
    int windows = 0;
};

/** The default four buses, a source sending to none, the panel over both. */
struct SendRig
{
    SendRig() { panel.setSize(260, 100); }
    // Runs before the members are destroyed, so a pop-up left open goes while the bus it shows
    // still exists. Without a pop-up the pointer is null and the delete does nothing.
    ~SendRig() { delete kormi::ui::PopUpWindow::instance(); }
    AudioSource::Return& bus(int i) { return *dynamic_cast<AudioSource::Return*>(returns->getChildren()[(size_t) i]); }
    // Gives 0 both for a send at level 0 and for no send at all; where the difference matters the
    // test checks the number of sends.
    float sendTo(AudioSource& s, int i)
    {
        for (auto const& send : s.getSends())
            if (send->m_pReturn == &bus(i))
                return send->m_level;
        return 0.0f;
    }

    testing_support::TempHome home;
    std::unique_ptr<AudioSource::Returns> returns = AudioSource::Returns::createDefault("Returns");
    AudioSource source, other;
    // Declared last, so it is destroyed before the source and the buses it points to.
    FxSendComponent panel { &source, returns.get() };
};

TEST(FxSendPanel, KnobsFollowAndSetTheSends)
{
    SendRig rig;
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(rig.panel.m_knobs[(size_t) i]->getValue(), 0.0) << "no sends: all at 0";
        EXPECT_EQ(rig.panel.m_links[(size_t) i].getButtonText(), rig.bus(i).getName());
    }
    EXPECT_EQ(rig.panel.m_links[2].getButtonText(), "Chorus");

    rig.panel.m_knobs[2]->setValue(0.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(rig.sendTo(rig.source, 2), 0.5f);
    for (auto const i : { 0, 1, 3 })
        EXPECT_EQ(rig.sendTo(rig.source, i), 0.0f) << "knob 2 sets Chorus only";
    // Setting one knob creates one send; the untouched knobs add no entries at level 0.
    ASSERT_EQ(rig.source.getSends().size(), 1u);

    rig.source.send(&rig.bus(0), 0.25f);
    // The listener method is called directly to make the panel read the sends again; the cast is
    // needed because it takes a non-const pointer.
    rig.panel.sourcePropertyChanged(&rig.source, const_cast<void*>(rig.source.addressOf(AudioSource::Property::sends)));
    EXPECT_FLOAT_EQ((float) rig.panel.m_knobs[0]->getValue(), 0.25f);

    rig.bus(1).setName("Hall");
    rig.panel.sourcePropertyChanged(&rig.bus(1), const_cast<void*>(rig.bus(1).addressOf(AudioSource::Property::name)));
    // Only the renamed bus's link changes; its neighbours keep their names.
    EXPECT_EQ(rig.panel.m_links[1].getButtonText(), "Hall");
    EXPECT_EQ(rig.panel.m_links[0].getButtonText(), "Reverb 1");
    EXPECT_EQ(rig.panel.m_links[2].getButtonText(), "Chorus");
    EXPECT_EQ(rig.panel.m_knobs[1]->getX(), 54);
    EXPECT_EQ(rig.panel.m_knobs[1]->getBounds(), juce::Rectangle<int>(54, 20, 64, 64));
}

TEST(FxSendPanel, LinksOpenTheEditorOrTheBusPopUp)
{
    testing_support::withDesktopWindows([] {
        SendRig rig;
        auto one = std::make_shared<EditorSpy>();
        // The default effects are cleared first, so that the bus holds exactly one effect and its
        // link opens that editor.
        rig.bus(0).removeEffects(AudioSource::chainPost);
        rig.bus(0).pushEffect(AudioSource::chainPost, one);
        rig.bus(1).pushEffect(AudioSource::chainPost, std::make_shared<EditorSpy>()); // two effects
        rig.bus(2).removeEffects(AudioSource::chainPost); // none

        rig.panel.m_links[0].triggerClick();
        // triggerClick posts the click instead of running it at once, so the loop is pumped until
        // the effect appears, for at most 1000 ms.
        testing_support::pumpUntil([&one] { return one->windows > 0; }, 1000);
        EXPECT_EQ(one->windows, 1);
        EXPECT_EQ(kormi::ui::PopUpWindow::instance(), nullptr) << "an editor, no pop-up";

        rig.panel.m_links[1].triggerClick();
        ASSERT_TRUE(testing_support::pumpUntil([] { return testing_support::openTrackPopUp() != nullptr; }, 1000));
        EXPECT_EQ(testing_support::trackPopUpSource(), &rig.bus(1));
        auto* first = kormi::ui::PopUpWindow::instance();
        // Turns null when the component is deleted, so it can be checked after the next click,
        // when the plain pointer may no longer be valid.
        juce::Component::SafePointer<juce::Component> firstAlive(first);
        rig.panel.m_links[2].triggerClick();
        ASSERT_TRUE(
            testing_support::pumpUntil([&rig] { return testing_support::trackPopUpSource() == &rig.bus(2); }, 1000));
        EXPECT_EQ(firstAlive.getComponent(), nullptr) << "the previous pop-up closed";
    });
}

TEST(FxSendPanel, ResetFromAWorkerAppliesOnTheMessageThread)
{
    SendRig rig;
    rig.other.send(&rig.bus(3), 0.75f);
    std::thread([&rig] { rig.panel.reset(&rig.other, rig.returns.get()); }).join();
    // The worker has finished but no message has been pumped, so the panel must still show the old
    // source.
    EXPECT_EQ(rig.panel.source(), &rig.source) << "not applied on the worker";
    ASSERT_TRUE(testing_support::pumpUntil([&rig] { return rig.panel.source() == &rig.other; }, 1000));
    EXPECT_FLOAT_EQ((float) rig.panel.m_knobs[3]->getValue(), 0.75f);
    testing_support::pumpMessages(20);
    // Moving the knobs to the new source's levels must not write those levels into the old source.
    EXPECT_TRUE(rig.source.getSends().empty()) << "the old source is left alone";

    {
        // Destroyed at the end of the block with its reset still queued; the pump after it
        // delivers the message without the panel.
        auto gone = std::make_unique<FxSendComponent>(&rig.source, rig.returns.get());
        auto* raw = gone.get();
        std::thread([raw, &rig] { raw->reset(&rig.other, rig.returns.get()); }).join();
    }
    testing_support::pumpMessages(20);

    auto const image = testing_support::snapshotOn(rig.panel, juce::Colour(0xFF2F4454), "mixer/send-panel.png");
    // The background's strongest channel is 0x54, a brightness of about 0.33, so pixels above 0.6
    // in the top 18 rows come from the link texts.
    EXPECT_FALSE(
        testing_support::boundsWhere(image, { 0, 0, 260, 18 }, [](juce::Colour c) { return c.getBrightness() > 0.6f; })
            .isEmpty())
        << "the links are written";
}

TEST(FxSendPanel, FewerBusesShowFewerColumns)
{
    SendRig rig;
    auto small = std::make_unique<AudioSource::Returns>();
    AudioSource::Return a, b;
    a.setName("A");
    b.setName("B");
    a.setAudioParent(small.get(), -1);
    b.setAudioParent(small.get(), -1);
    // Called on the message thread, so it takes effect at once and the checks follow without
    // pumping. With two buses, columns 0 and 1 stay and columns 2 and 3 are hidden.
    rig.panel.reset(&rig.source, small.get());
    EXPECT_TRUE(rig.panel.m_knobs[1]->isVisible());
    EXPECT_FALSE(rig.panel.m_knobs[2]->isVisible());
    EXPECT_FALSE(rig.panel.m_links[3].isVisible());
    rig.panel.m_knobs[1]->setValue(0.3, juce::sendNotificationSync);
    EXPECT_EQ(rig.source.getSends().size(), 1u);
    // a and b are destroyed before small, so they are detached from it first.
    a.setAudioParent(nullptr, -1);
    b.setAudioParent(nullptr, -1);
    // The panel outlives small, so it is pointed back at the rig's buses before small goes.
    rig.panel.reset(&rig.source, rig.returns.get());
}
} // namespace fx_send_test
} // namespace
