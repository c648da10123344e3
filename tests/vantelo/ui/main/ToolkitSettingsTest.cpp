#include "vantelo/ui/main/ToolkitSettings.h"

#include "kormi/ui/TreeSoleView.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"

#include <gtest/gtest.h>

namespace
{
namespace toolkit_settings_test
{
// The paged views take their page size from the settings at each use.
TEST(ToolkitSettingsTest, PageSizeFollowsTheOption)
{
    using namespace vantelo;
    EXPECT_EQ(kormi::ui::TreeSoleView::maxPageItems(), 10);
    ui::connectToolkitSettings();
    EXPECT_EQ(kormi::ui::TreeSoleView::maxPageItems(), 10); // the option's default
    {
        Settings::AutoReinstate size(Settings::Id::sole_view_max_page_items, 4);
        EXPECT_EQ(kormi::ui::TreeSoleView::maxPageItems(), 4);
        Settings::AutoReinstate none(Settings::Id::sole_view_max_page_items, 0);
        EXPECT_EQ(kormi::ui::TreeSoleView::maxPageItems(), 0);
    }
    EXPECT_EQ(kormi::ui::TreeSoleView::maxPageItems(), 10);
    kormi::ui::TreeSoleView::m_maxPageItemsSource_S = nullptr;
}
} // namespace toolkit_settings_test
} // namespace
