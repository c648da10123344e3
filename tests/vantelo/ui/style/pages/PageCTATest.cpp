/*
 * Checks how the CTA page of a track header shows and changes the rule its track holds. Choices go
 * in through onSelectCTA() and onSelectChord(), which change the rule on the track and refresh the
 * button, for one header or for the whole selection. Where a test sets a rule straight on the
 * track, it calls updateUI() itself before looking at an existing page. The owner counts
 * snapshots, which also shows the calls that changed nothing.
 */
#include "vantelo/ui/style/pages/PageCTA.h"

#include "PagesKit.h"

#include "kormi/ui/uidef.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/XServer.h"
#include "support/arranger/StyleBuilder.h"
#include "vantelo/cta/CTAShift.h"
#include "vantelo/style/Style.h"
#include "vantelo/style/Track.h"
#include "vantelo/ui/style/CTAComponent.h"

#include <gtest/gtest.h>

namespace
{
namespace page_cta_test
{
using namespace testing_support::track_pages;

/** A U-Shift rule with target Melody, a root chord, RTR soft and TJP stop. */
std::unique_ptr<vantelo::CTA> melodyShift()
{
    auto rule = std::make_unique<vantelo::CTAUShift>();
    rule->m_kind = vantelo::CTA::KIND_MELODY;
    rule->m_spRoot = std::make_shared<vantelo::Chord>(vantelo::Note(26), nullptr);
    rule->m_rtr = vantelo::CTA::RTR_SOFT_RETRIGGER;
    rule->m_tjp = vantelo::CTA::TJP_STOP;
    // With both ends set, the chain of choices can show that neither is lost when the rule's class
    // changes.
    rule->m_ctaRange = { 10, 90 };
    return rule;
}

// Puts the class and the settings of a rule into one string, so a failed comparison shows them all
// together. A rule without a root chord prints "none" instead of being dereferenced, and the flag
// prints as its masked value, 1 or 0 in the expected texts.
juce::String describe(vantelo::CTA const& rule)
{
    return TrackComponent::PageCTA::ruleText(rule) + " kind " + juce::String(rule.m_kind) + " root "
           + (rule.m_spRoot != nullptr ? juce::String(rule.m_spRoot->m_root.m_number) : juce::String("none")) + " rtr "
           + juce::String(rule.m_rtr) + " tjp " + juce::String(rule.m_tjp) + " expects "
           + juce::String((int) (rule.m_flags & vantelo::CTA::FLAG_EXPECTS_CHORD)) + " range "
           + juce::String(rule.m_ctaRange.m_start) + "-" + juce::String(rule.m_ctaRange.m_end);
}

// Rule classes carried over in a chain of choices, the ticks of the menu, and the root chord.
TEST(TrackCTAPage, RuleChoicesCarryTheSettings)
{
    testing_support::withDesktopWindows([] {
        testing_support::StyleBuilder builder;
        auto& track = builder.track("Bass");
        auto shift = std::make_unique<vantelo::CTANShift>();
        shift->m_kind = vantelo::CTA::KIND_BASS;
        // setCTA() takes a raw pointer, and release() gives up the test's ownership to the track.
        // A null second argument means the rule is not tied to one section.
        track.setCTA(shift.release(), nullptr);
        PageOwner owner;
        owner.m_mask = TrackComponent::PAGE_CTA;
        TrackComponent header(&owner, &track, -1);
        auto* page = pageOf<TrackComponent::PageCTA>(header);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->m_rule.m_textButton.getButtonText(), "CTA: N-Shift [Bass]");
        juce::StringArray ticked;
        auto const menu = page->getCTAMenu();
        // The true makes the iterator enter submenus as well. Exactly one tick is expected: id 9,
        // the Bass kind of the N-Shift rule on the track.
        for (juce::PopupMenu::MenuItemIterator it(*menu, true); it.next();)
            if (it.getItem().isTicked)
                ticked.add(juce::String(it.getItem().itemID) + " " + it.getItem().text);
        EXPECT_EQ(ticked, juce::StringArray({ "9 Bass" }));

        track.setCTA(melodyShift().release(), nullptr);
        page->updateUI();
        struct Case
        {
            int id;
            char const* after;
        };
        // Each case starts from the rule the one before left, so their order matters. Id 0 leaves
        // the melody rule alone, Fixed takes kind from 8 to 0, Bypass clears the chord flag, and
        // Free moves tjp from 0 to 1. D-Shift keeps that 1, sets kind 1 and has the flag again.
        // Root 26, rtr 3 and the range survive the whole chain.
        for (auto const& c : { Case { 0, "CTA: U-Shift [Melody] kind 8 root 26 rtr 3 tjp 0 expects 1 range 10-90" },
                               Case { 16, "CTA: Fixed kind 0 root 26 rtr 3 tjp 0 expects 1 range 10-90" },
                               Case { 1, "CTA: Bypass kind 0 root 26 rtr 3 tjp 0 expects 0 range 10-90" },
                               Case { 2, "CTA: Free kind 0 root 26 rtr 3 tjp 1 expects 0 range 10-90" },
                               Case { 13, "CTA: D-Shift [Bass] kind 1 root 26 rtr 3 tjp 1 expects 1 range 10-90" } })
        {
            SCOPED_TRACE(c.id);
            page->onSelectCTA(c.id);
            // The rule is fetched again after each choice, because an object cannot change its
            // class: a new class means a new rule on the track.
            EXPECT_EQ(describe(*track.getCTA(nullptr)), c.after);
            EXPECT_EQ(page->m_rule.m_textButton.getButtonText(),
                      TrackComponent::PageCTA::ruleText(*track.getCTA(nullptr)));
        }
        // Five choices but four snapshots, as id 0 changed nothing and must not take one.
        EXPECT_EQ(owner.m_snapshots, 4);

        // "Inherit Style" empties the root; again with no root it does nothing, not even a snapshot.
        page->onSelectChord(nullptr, nullptr);
        EXPECT_EQ(track.getCTA(nullptr)->m_spRoot, nullptr);
        EXPECT_EQ(owner.m_snapshots, 5);
        page->onSelectChord(nullptr, nullptr);
        EXPECT_EQ(owner.m_snapshots, 5);
        vantelo::Chord const chord(vantelo::Note(29), nullptr);
        // Starting from an empty root, the chord must bring one back. Its note 29 differs from the
        // earlier 26, so a leftover root could not pass.
        page->onSelectChord(nullptr, &chord);
        ASSERT_NE(track.getCTA(nullptr)->m_spRoot, nullptr);
        EXPECT_EQ(track.getCTA(nullptr)->m_spRoot->m_root.m_number, 29);
    });
}

// Three selected headers: one snapshot, three rules, three refreshed pages; an unselected header changes alone.
TEST(TrackCTAPage, SelectedTracksTogether)
{
    testing_support::withDesktopWindows([] {
        testing_support::StyleBuilder builder;
        PageOwner owner;
        owner.m_mask = TrackComponent::PAGE_CTA;
        owner.m_withSelection = true;
        std::vector<std::unique_ptr<TrackComponent>> headers;
        for (auto const* name : { "Bass", "Piano", "Strings", "Drums" })
        {
            auto& track = builder.track(name);
            // A fresh N-Shift rule reads "N-Shift [Chord]" on the button, the text an untouched
            // track keeps in the checks below.
            track.setCTA(new vantelo::CTANShift(), nullptr);
            headers.push_back(std::make_unique<TrackComponent>(&owner, &track, -1));
        }
        // Bass, Piano and Strings are selected; Drums stays outside to show what a choice must not
        // reach.
        for (int i = 0; i < 3; ++i)
            owner.m_selection.addToSelection(headers[(size_t) i].get());
        // Reads the buttons and not the tracks' rules, so a page that missed its refresh would
        // show its old text.
        auto texts = [&] {
            juce::StringArray seen;
            for (auto& h : headers)
                seen.add(pageOf<TrackComponent::PageCTA>(*h)->m_rule.m_textButton.getButtonText());
            return seen;
        };
        // The choice is made on Piano and must reach Bass and Strings too, with one snapshot for
        // the group and not one per track.
        pageOf<TrackComponent::PageCTA>(*headers[1])->onSelectCTA(1);
        EXPECT_EQ(owner.m_snapshots, 1);
        EXPECT_EQ(texts(), juce::StringArray({ "CTA: Bypass", "CTA: Bypass", "CTA: Bypass", "CTA: N-Shift [Chord]" }));
        // The other three are still selected here. Drums is not among them, so it changes alone
        // and the count goes from 1 to 2.
        pageOf<TrackComponent::PageCTA>(*headers[3])->onSelectCTA(17);
        EXPECT_EQ(owner.m_snapshots, 2);
        EXPECT_EQ(texts(), juce::StringArray({ "CTA: Bypass", "CTA: Bypass", "CTA: Bypass", "CTA: Guitar" }));
        // The headers are declared after the owner and so are destroyed before it; emptying the
        // selection first keeps it from holding pointers to deleted headers.
        owner.m_selection.deselectAll();
    });
}

// Section rules hide the menu behind the notice; "Advanced" opens on the track of its style only.
TEST(TrackCTAPage, NoticesAndAdvanced)
{
    testing_support::withDesktopWindows([] {
        testing_support::StyleBuilder builder;
        auto& main = builder.section("Main A", 100, 1);
        auto& track = builder.track("Bass");
        track.setCTA(new vantelo::CTANShift(), nullptr);
        PageOwner owner;
        owner.m_mask = TrackComponent::PAGE_CTA;
        int opened = 0;
        std::function<void()> written;
        testing_support::RecordingServices services; // the rule dialog, kept unshown
        // Runs in place of showing the dialog. A failed ASSERT leaves only this lambda, so opened
        // would stay 0 and the wait for it below would fail too. The callback is copied out so
        // that it can still be called once the page is gone.
        services.onDialog = [&](testing_support::RecordingServices::Dialog& shown) {
            auto* dialog = testing_support::RecordingServices::content<vantelo::ui::CTAComponent>(shown);
            ASSERT_NE(dialog, nullptr);
            // Compared by address: the dialog must work on this very track and style, not on
            // copies.
            EXPECT_EQ(&dialog->m_track, &track);
            EXPECT_EQ(&dialog->m_style, &builder.style());
            EXPECT_TRUE(shown.resizable);
            ++opened;
            written = dialog->m_onWritten;
        };
        {
            TrackComponent header(&owner, &track, -1);
            services.hold(header);
            // Without a size the header would have no area to draw in the snapshots.
            header.setSize(TrackComponent::WIDTH, TrackComponent::HEIGHT);
            auto* page = pageOf<TrackComponent::PageCTA>(header);
            ASSERT_NE(page, nullptr);
            EXPECT_TRUE(page->m_rule.isVisible());
            testing_support::snapshotOn(header, kormi::ui::Constants::Color::TRACK_BACKGROUND,
                                        "style-editor/track-cta-page.png");

            // Passing &main adds a rule for that section beside the one set for the track.
            // "Advanced" must stay visible, as it opens the dialog that can change such rules.
            track.setCTA(new vantelo::CTANShift(), &main);
            page->updateUI();
            EXPECT_FALSE(page->m_rule.isVisible());
            EXPECT_FALSE(page->m_chord.isVisible());
            EXPECT_TRUE(page->m_advanced.isVisible());
            testing_support::snapshotOn(header, kormi::ui::Constants::Color::TRACK_BACKGROUND,
                                        "style-editor/track-cta-multiple.png");

            // The click arrives through the message loop, so the test pumps until the hook has
            // counted it. Until then written is empty, and calling it would throw.
            page->m_advanced.triggerClick();
            ASSERT_TRUE(testing_support::pumpUntil([&] { return opened == 1; }, 1000));
            // The dialog writes the rules back without the section rule: the menu returns.
            track.setCTAs(std::make_unique<vantelo::CTANShift>(), {});
            // There is no updateUI() call here: the callback alone has to bring the page up to
            // date.
            written();
            EXPECT_TRUE(page->m_rule.isVisible());
        }
        written(); // the page has gone: nothing happens

        // A track no longer in its style: no dialog.
        vantelo::Track loose;
        TrackComponent header(&owner, &loose, -1);
        services.hold(header);
        // Called directly and not through the button, so no posted click is still waiting when the
        // count is read; it must remain at the 1 from the earlier dialog.
        pageOf<TrackComponent::PageCTA>(header)->openAdvanced();
        EXPECT_EQ(opened, 1);
    });
}
} // namespace page_cta_test
} // namespace
