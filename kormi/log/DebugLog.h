#pragma once

#include <array>
#include <cstdint>

namespace kormi
{
/*  The diagnostic categories of the engine, as bits of the setting "lib::debug_log".
    Code that writes a category's debug messages tests its bit in the setting's
    current value, which the caller reads (kormi does not read settings):

        if (kormi::DebugLog::enabled(debugLogValue, kormi::DebugLog::StyleRead))
            spdlog::debug(...);
*/
struct DebugLog
{
    enum Category : std::uint32_t
    {
        ArrangerInstructions = 1,
        ArrangerEngine = 2,
        StyleRead = 4,
        MidiControllerEvents = 8,
        MidiControllerNotes = 16,
        MidiClock = 32,
    };

    struct Descr
    {
        Category bit;
        const char* name;
    };

    /** The categories in the order the settings page lists them, with their names. */
    static constexpr std::array<Descr, 6> categories { {
        { ArrangerInstructions, "Arranger Instructions" },
        { ArrangerEngine, "Arranger Engine" },
        { StyleRead, "Style Read" },
        { MidiControllerEvents, "Midi Controller Events" },
        { MidiControllerNotes, "Midi Controller Notes" },
        { MidiClock, "Midi Clock" },
    } };

    /** Every category bit together; other bits of the setting mean nothing. */
    static constexpr std::uint32_t ALL = 63;

    /** True when the setting's value has the category's bit set. */
    static constexpr bool enabled(std::int64_t settingValue, Category category) noexcept
    {
        return (static_cast<std::uint64_t>(settingValue) & category) != 0;
    }
};
} // namespace kormi
