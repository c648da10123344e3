/*
 * Drives the start-up chain with recording callbacks and compares the recorded steps with the
 * expected list. The marker file decides whether the question comes up at all; answer 1 removes
 * the library folder, and both answers are followed by a save. Missing content then brings the
 * download step, and finish comes last, told whether downloads were shown. The last two tests
 * clear the ask callback so that the real message box and its stored setting take over.
 */
#include "vantelo/app/StartupChain.h"

#include "../settings/SettingsFixture.h"
#include "kormi/ui/MsgBox.h"
#include "support/MessageLoop.h"
#include "support/XServer.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace vantelo::testing
{
namespace
{
using startup::Chain;

/*  The chain over fakes: the question answers as told (or is not shown), the download
    manager calls back at once, and every step is recorded in order.
*/
class StartupChainTest : public SettingsFixture
{
protected:
    // An empty answer means the box was not shown; 1 is Yes and 2 is No. The fakes finish their
    // callbacks before returning, so m_steps is complete once Chain::run returns.
    std::shared_ptr<Chain> chain(std::optional<int> answer, bool missing)
    {
        auto c = std::make_shared<Chain>();
        c->marker = m_marker;
        c->settings = &manager().getProperties();
        c->ask = [this, answer](kormi::PropertySetEx& settings, juce::ModalComponentManager::Callback* cb) {
            m_steps.add("ask");
            // The default is true, so a key never stored counts as a question still to ask. The
            // step is recorded before this check and appears even when nothing is shown.
            if (!settings.getBoolValue(kormi::ui::MsgBox::settingsKey(Chain::kQuestionId), true) || !answer)
            {
                // The callback belongs to whoever receives it, so it is freed here too, but
                // without modalStateFinished: returning false is what lets the chain go on
                // unanswered.
                delete cb;
                return false;
            }
            cb->modalStateFinished(*answer);
            delete cb;
            return true;
        };
        c->missingContent = [missing] { return missing; };
        c->showDownloads = [this](juce::ModalComponentManager::Callback* cb) {
            m_steps.add("downloads");
            cb->modalStateFinished(0);
            delete cb;
        };
        c->saveSettings = [this] { m_steps.add("save"); };
        c->finish = [this](bool shown) { m_steps.add(shown ? "init after downloads" : "init"); };
        return c;
    }

    juce::File m_polvane = m_home.folder().getChildFile("data/Application Support/Polvane Audio");
    // Initialised from m_polvane, so it has to stay declared after it.
    juce::File m_marker = m_polvane.getChildFile("PLXSampler/404. Re. Dav. Ovidud.uz1");
    juce::StringArray m_steps;
};

TEST_F(StartupChainTest, StepsInOrder)
{
    struct Case
    {
        bool marker;
        std::optional<int> answer;
        bool missing;
        juce::StringArray steps;
    };
    // Third row traced: the marker is there but ask returns false, so nothing is saved; content is
    // missing, so downloads follow and finish(true) records the last step.
    Case const cases[] = {
        { false, 1, false, { "init" } }, // no marker: no question whatever the settings say
        { true, 2, false, { "ask", "save", "init" } },
        { true, std::nullopt, true, { "ask", "downloads", "init after downloads" } },
        { false, std::nullopt, true, { "downloads", "init after downloads" } },
    };
    for (auto const& c : cases)
    {
        m_steps.clear();
        m_polvane.deleteRecursively();
        if (c.marker)
        {
            ASSERT_TRUE(m_marker.create());
        }
        Chain::run(chain(c.answer, c.missing), 0);
        EXPECT_EQ(m_steps, c.steps) << c.marker << " " << c.missing;
        EXPECT_EQ(m_marker.exists(), c.marker); // only "Yes" deletes
    }
}

TEST_F(StartupChainTest, YesDeletesTheLibraryFolderWithoutFollowingLinks)
{
    ASSERT_TRUE(m_marker.create());
    auto const outside = m_home.folder().getChildFile("elsewhere");
    ASSERT_TRUE(outside.getChildFile("keep.wav").create());
    // The link goes inside PLXSampler, a folder that exists only because creating the marker made
    // its parents. A deletion that followed the link would take keep.wav along.
    ASSERT_EQ(::symlink(outside.getFullPathName().toRawUTF8(),
                        m_polvane.getChildFile("PLXSampler/linked").getFullPathName().toRawUTF8()),
              0);
    Chain::run(chain(1, false), 0);
    EXPECT_FALSE(m_polvane.exists());
    EXPECT_TRUE(outside.getChildFile("keep.wav").existsAsFile());
    EXPECT_EQ(m_steps, juce::StringArray({ "ask", "save", "init" }));
}

TEST_F(StartupChainTest, ATurnedOffQuestionIsNotAskedAgain)
{
    ASSERT_TRUE(m_marker.create());
    // The real show-once check: the answer stored by the box's toggle keeps it closed.
    manager().getProperties().setValue(kormi::ui::MsgBox::settingsKey(Chain::kQuestionId), false);
    auto c = chain(1, false);
    c->ask = nullptr; // MsgBox::showOnce
    Chain::run(c, 0);
    EXPECT_EQ(m_steps, juce::StringArray({ "init" }));
    EXPECT_TRUE(m_marker.exists());
}
// The performer ticks the box's "do not show again" toggle and answers No: the old library
// stays, the answer is saved, and the next start asks nothing.
TEST_F(StartupChainTest, NoWithTheToggleTickedIsAskedOnceOnly)
{
    testing_support::withDesktopWindows([this] {
        ASSERT_TRUE(m_marker.create());
        auto c = chain(1, false);
        c->ask = nullptr; // MsgBox::showOnce, the real box
        Chain::run(c, 0);
        auto* box = dynamic_cast<kormi::ui::MsgBox*>(juce::Component::getCurrentlyModalComponent());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->m_child->m_title.getText(), Chain::kQuestionTitle);
        EXPECT_TRUE(m_steps.isEmpty()) << "the chain waits for the answer";
        box->m_child->m_toggle.setToggleState(true, juce::sendNotification);
        box->m_child->m_button2.triggerClick();
        // triggerClick only posts the click, so messages have to run before the box closes.
        // Waiting for init, the last step, covers the save too.
        ASSERT_TRUE(testing_support::pumpUntil([this] { return m_steps.contains("init"); }, 1500));
        EXPECT_EQ(m_steps, juce::StringArray({ "save", "init" }));
        // With the marker still in place, the stored setting alone has to keep the second start
        // quiet.
        EXPECT_TRUE(m_marker.exists());
        EXPECT_FALSE(manager().getProperties().getBoolValue(kormi::ui::MsgBox::settingsKey(Chain::kQuestionId), true));

        // The next start.
        m_steps.clear();
        auto again = chain(1, false);
        again->ask = nullptr;
        Chain::run(again, 0);
        EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr);
        EXPECT_EQ(m_steps, juce::StringArray({ "init" }));
    });
}
} // namespace
} // namespace vantelo::testing
