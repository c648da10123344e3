#pragma once

namespace vantelo::ui::settings_layout
{
/** The geometry every settings page shares: inset, group headers, control rows. */
inline constexpr int kInset = 7;
inline constexpr int kHeaderHeight = 20;
inline constexpr int kRowHeight = 26;
} // namespace vantelo::ui::settings_layout
