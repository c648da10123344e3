#pragma once

namespace vantelo
{
/** The application's version as it reports it to the framework, to the download
    catalogue (compared with the catalogue's entries) and in its user agent. */
inline constexpr char const* kApplicationVersionText = "5.1.7";
} // namespace vantelo
