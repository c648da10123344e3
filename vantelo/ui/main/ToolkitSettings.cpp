/*
 * Installs a callback rather than a value, so a changed page size counts without connecting again.
 */
#include "vantelo/ui/main/ToolkitSettings.h"

#include "kormi/ui/TreeSoleView.h"
#include "vantelo/settings/Options.h"

namespace vantelo::ui
{
void connectToolkitSettings()
{
    kormi::ui::TreeSoleView::m_maxPageItemsSource_S = [] {
        return Settings::getInt(Settings::Id::sole_view_max_page_items);
    };
}
} // namespace vantelo::ui
