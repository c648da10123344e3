#include "support/arranger/ArrangerRig.h"
#include "support/arranger/StyleBuilder.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"

#include <gtest/gtest.h>

using namespace vantelo;
using testing_support::ArrangerRig;
using testing_support::StyleBuilder;

// A style chosen while the arranger is stopped brings its own tempo, unless the tempo
// lock holds while stopped; the tempo lock while playing leaves a stopped arranger free.
TEST(ArrangerStyleTempo, AStyleChosenWhileStoppedBringsItsTempo)
{
    struct Case
    {
        char const* what;
        int lock; // "lib::tempo_lock"
        int expected;
    };
    Case const cases[] = {
        { "no lock", 0, 80 },
        { "locked while playing only", 5, 80 },
        { "locked while stopped", 3, 120 },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        Settings::AutoReinstate lock(Settings::Id::tempo_lock, c.lock);
        StyleBuilder first;
        first.section("Main A", 100, 1);
        first.note(first.track("Bass"), 0, 384, 36);
        ArrangerRig rig(first);
        auto& arranger = rig.arranger();
        ASSERT_EQ(arranger.preset()->m_tempo, 120);

        StyleBuilder slow(768, 4, 4, 80);
        slow.section("Main A", 100, 1);
        slow.section("Main B", 100, 1);
        slow.note(slow.track("Bass"), 0, 384, 36);
        auto const style = slow.build();
        ASSERT_TRUE(arranger.setStyle(style, nullptr));
        EXPECT_EQ(arranger.preset()->m_tempo, c.expected);
    }
}
