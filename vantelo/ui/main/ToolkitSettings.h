#pragma once

namespace vantelo::ui
{
/*  Points the toolkit's settings hooks at the application's options: the paged tree
    view's page size reads option 116 (ui::sole_view_max_page_items) afresh on every use.
    Message thread, once the settings exist.
*/
void connectToolkitSettings();
} // namespace vantelo::ui
