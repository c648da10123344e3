#include "kormi/ui/zsf.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
namespace zoom_test
{
using kormi::ui::zsf;

/** Every case starts with no factor set, as a fresh process does. */
class PluginZoom : public ::testing::Test
{
protected:
    PluginZoom() { reset(); }
    ~PluginZoom() override { reset(); }

    static void reset()
    {
        zsf::m_user.reset();
        zsf::m_forced.reset();
        zsf::m_multiplier.reset();
    }

    /** The editor's base size zoomed, as its construction sizes itself. */
    static std::pair<int, int> editorSize() { return { zsf::scaled(1400), zsf::scaled(940) }; }
};

struct ZoomCase
{
    char const* what;
    int displayWidth, displayHeight;
    std::optional<int> percentBefore; // the user's earlier choice, from the zoom menu
    int percent; // the setting at start-up / the menu's choice
    std::optional<float> multiplier;
    int width, height;
};

TEST_F(PluginZoom, DisplayAndUserFactorsTable)
{
    ZoomCase const cases[] = {
        { "large display, 100 %", 1920, 1080, {}, 100, std::nullopt, 1400, 940 },
        { "small display forces a factor", 1440, 900, {}, 100, 0.86170214f, 1206, 810 },
        { "user 125 on the small display", 1440, 900, {}, 125, 1.0771277f, 1507, 1012 },
        { "back to 100 after 150 keeps the forced factor", 1440, 900, 150, 100, 0.86170214f, 1206, 810 },
        { "back to 100 on a large display clears all", 1920, 1080, 150, 100, std::nullopt, 1400, 940 },
        { "user 150 on a large display", 1920, 1080, {}, 150, 1.5f, 2100, 1410 },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        reset();
        if (c.percentBefore)
            zsf::applyUserPercent(*c.percentBefore);
        zsf::setForced(zsf::forcedFor(c.displayWidth, c.displayHeight));
        zsf::applyUserPercent(c.percent);
        EXPECT_EQ(zsf::m_multiplier, c.multiplier);
        EXPECT_EQ(editorSize(), std::make_pair(c.width, c.height));
    }
}

TEST_F(PluginZoom, ForcedFactorRules)
{
    EXPECT_EQ(zsf::forcedFor(1920, 1080), 1.0f);
    EXPECT_EQ(zsf::forcedFor(1440, 900), 810.0f / 940.0f); // fh (0.8617) below fw (0.9257)
    EXPECT_EQ(zsf::forcedFor(1400, 2000), 1260.0f / 1400.0f);

    zsf::setForced(1.0f); // exactly 1 clears
    EXPECT_FALSE(zsf::m_forced.has_value());
    zsf::setForced(0.5f);
    EXPECT_EQ(zsf::m_multiplier, std::optional<float>(0.5f));
    zsf::setForced(-0.5f); // negative clears
    EXPECT_FALSE(zsf::m_forced.has_value());
    EXPECT_FALSE(zsf::m_multiplier.has_value());
}

TEST_F(PluginZoom, ZoomedAndHalfZoomedSizes)
{
    EXPECT_EQ(zsf::scaled(26), 26); // no multiplier: as it is
    EXPECT_EQ(zsf::halfScaled(26), 26);
    EXPECT_EQ(zsf::halfScaled(26.0f), 26.0f);

    zsf::setUser(1.5f);
    EXPECT_EQ(zsf::halfScaled(26), 32); // 26 x 1.25 = 32.5, truncated
    EXPECT_EQ(zsf::scaled(26), 39);
    EXPECT_EQ(zsf::halfScaled(13.0f), 16.25f); // font heights stay fractional

    zsf::setUser(0.05f);
    for (int size : { 1, 7, 19 })
    {
        EXPECT_GE(zsf::scaled(size), 1) << size;
        EXPECT_GE(zsf::halfScaled(size), 1) << size;
    }
    EXPECT_EQ(zsf::scaled(0.5f), 1.0f);
    EXPECT_EQ(zsf::halfScaled(2), 1); // 2 x 0.525 = 1.05
}
} // namespace zoom_test
} // namespace
