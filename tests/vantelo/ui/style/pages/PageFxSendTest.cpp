/*
 * Checks that a send page keeps its listeners in step with the returns group its track currently
 * uses. A header is built over a track that falls back on the shared group, then rebound to a
 * track whose style has its own group, and a probe counts how often the page's watcher hears each
 * bus before and after. The shared group is installed through a static pointer, so the previous
 * value is saved first and put back last.
 */
#include "vantelo/ui/style/pages/PageFxSend.h"
#include "vantelo/ui/style/pages/PageFxInsert.h"

#include "PagesKit.h"

#include "support/XServer.h"
#include "support/arranger/StyleBuilder.h"
#include "vantelo/audio/Returns.h"
#include "vantelo/style/Style.h"

#include <gtest/gtest.h>

namespace
{
namespace page_fx_send_test
{
using namespace testing_support::track_pages;

/** Counts a watcher's entries in a source's listeners by the notifications it forwards. */
struct BusProbe
{
    // Renames the bus and counts the notifications that reach the page's watcher with that bus as
    // source: 0 means not watched, 1 watched once, 2 would mean a doubled registration. The name
    // stays one apostrophe longer after each call, so the next call is a real change again.
    static int registrations(AudioSource& bus, TrackComponent::PageFxSend& page)
    {
        int heard = 0;
        // The page's own handler is set aside during the rename and put back before returning,
        // because the replacement refers to locals of this call. Only notifications delivered
        // inside setName are counted.
        auto const previous = page.m_watcher.m_onProperty;
        page.m_watcher.m_onProperty = [&heard, &bus](AudioSource* source, void*) {
            if (source == &bus)
                ++heard;
        };
        bus.setName(bus.getName() + "'");
        page.m_watcher.m_onProperty = previous;
        return heard;
    }
};

// The send page watches its parent's returns and each bus once; after a source change it follows the new parent's.
TEST(TrackFxPages, SendPageFollowsTheReturns)
{
    testing_support::withDesktopWindows([] {
        auto shared = AudioSource::Returns::createDefault("Returns");
        auto* previousShared = AudioSource::m_pReturns;
        AudioSource::m_pReturns = shared.get();
        {
            // The inner block destroys the header, the owner and both styles while the shared
            // group still exists and is still installed.
            testing_support::StyleBuilder first;
            testing_support::StyleBuilder second;
            auto& bass = first.track("Bass");
            auto& piano = second.track("Piano");
            second.style().m_pOwnReturns = AudioSource::Returns::createDefault(vantelo::Style::RETURNS_NAME);
            second.style().m_structureFlags |= vantelo::Style::STRUCTURE_OWN_RETURNS;
            PageOwner owner;
            owner.m_mask = TrackComponent::PAGE_FX_SEND | TrackComponent::PAGE_FX_INSERT;
            TrackComponent header(&owner, &bass, -1);
            // The mask is a set of bits, so the order in which the two pages are named above has
            // no effect; the casts below expect the insert page first.
            auto const all = header.pages();
            ASSERT_EQ(all.size(), 2u);
            auto* inserts = dynamic_cast<TrackComponent::PageFxInsert*>(all[0]);
            auto* page = dynamic_cast<TrackComponent::PageFxSend*>(all[1]);
            ASSERT_NE(inserts, nullptr);
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->m_pReturns, shared.get());
            for (auto* bus : shared->getChildren())
                EXPECT_EQ(BusProbe::registrations(*bus, *page), 1);
            page->listenParentSinks(true);
            EXPECT_EQ(BusProbe::registrations(*shared->getChildren()[2], *page), 1) << "joining twice registers once";

            // The insert list's changes come after the owner's snapshot.
            ASSERT_TRUE(inserts->m_pInserts->onBeforeChange);
            // The hook is called by hand with no insert changed, so the one snapshot counted comes
            // from the hook alone.
            inserts->m_pInserts->onBeforeChange();
            EXPECT_EQ(owner.m_snapshots, 1);

            header.rebind(&piano, true);
            auto* own = second.style().m_pOwnReturns.get();
            EXPECT_EQ(page->m_pReturns, own);
            EXPECT_EQ(page->m_sends.source(), &piano);
            EXPECT_EQ(inserts->m_pInserts->source(), &piano);
            for (auto* bus : shared->getChildren())
                EXPECT_EQ(BusProbe::registrations(*bus, *page), 0) << "the old buses are no longer watched";
            for (auto* bus : own->getChildren())
                EXPECT_EQ(BusProbe::registrations(*bus, *page), 1);

            // The group goes away first: the page forgets it and keeps working.
            second.style().m_pOwnReturns.reset();
            // The local pointer own refers to a destroyed group from here on, so the remaining
            // checks go through the page only.
            EXPECT_EQ(page->m_pReturns, nullptr);
            // Both calls start with a null returns pointer while the piano track is still bound,
            // and the header must still be able to move back to bass afterwards.
            page->onSourceChanged();
            page->updateUI();
            header.rebind(&bass, true);
        }
        AudioSource::m_pReturns = previousShared;
    });
}
} // namespace page_fx_send_test
} // namespace
