#pragma once

/*  Keys of the settings file that are not options: they live in the manager's free-key
    store (Settings::Manager::getProperties()). Spelled as stored in users' files. The
    default each reader applies is given beside it.
*/
namespace vantelo::Settings::FreeKey
{
inline constexpr char const* toast_delay = "ui::toast_delay"; // int ms, 4000
inline constexpr char const* check_missing_content = "ui::check_missing_content"; // bool, true
inline constexpr char const* message_box_version_update = "ui::message_box_version_update"; // bool, true
inline constexpr char const* monitor_audio_block_lock = "lib::monitor_audio_block_lock"; // bool, false
inline constexpr char const* chord_seek_mode_tashrin = "lib::chord_seek_mode_tashrin"; // bool, false
inline constexpr char const* exclusive_memory_pool_max_instances = "ui::exclusive_memory_pool_max_instances"; // int, 32
inline constexpr char const* lyrics_view_text = "ui::lyrics_view_text"; // XML
inline constexpr char const* virtual_keyboard_allow_key_mapping =
    "ul::virtual_keyboard_allow_key_mapping"; // bool, false
inline constexpr char const* stretchable_arranger = "ui::stretchable_arranger"; // XML
inline constexpr char const* stretchable_arranger_upper = "ui::stretchable_arranger_upper"; // XML
inline constexpr char const* stretchable_style_editor = "ui::stretchable_style_editor"; // XML
inline constexpr char const* stretchable_module_base_child = "ui::stretchable_module_base_child"; // XML
/** Absolute path of the content-key file (ContentKeys); default "content.keys" in the
    application-support folder. */
inline constexpr char const* content_keys_file = "lib::content_keys_file";
/** Base address of the online documentation (getHelpUrl); default kDefaultHelpUrl. */
inline constexpr char const* help_url = "ui::help_url";
/** Scheme and host of the download catalogue, e.g. "https://host"; default empty, and an
    empty endpoint makes the catalogue query fail at once. */
inline constexpr char const* download_endpoint = "lib::download_endpoint";
/** "user:password" sent with basic authentication to the download catalogue; default
    kDefaultDownloadCredential (DownloadManager.h). Never logged. */
inline constexpr char const* download_credential = "lib::download_credential";
/** Largest download catalogue read, in bytes; default 1 MiB. */
inline constexpr char const* download_max_catalogue_bytes = "lib::download_max_catalogue_bytes";
/** Largest single download, in bytes; default 8 GiB. */
inline constexpr char const* download_max_file_bytes = "lib::download_max_file_bytes";
/** Largest entry unpacked from a downloaded archive, in bytes; default 1 GiB. */
inline constexpr char const* download_max_entry_bytes = "lib::download_max_entry_bytes";
/** Origin header values a remote-control client may send at its handshake, separated by
    spaces or commas; default empty, so no web page can open a connection. */
inline constexpr char const* vapi_allowed_origins = "vapi::allowed_origins";
} // namespace vantelo::Settings::FreeKey
