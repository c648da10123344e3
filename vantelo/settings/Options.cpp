#include "vantelo/settings/Options.h"

#include "kormi/Strings.h"
#include "kormi/XmlHelpers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantelo::Settings
{
// Reserved ids: their key is empty and their value unused.
#define VANTELO_RESERVED_OPTION \
    {                           \
        Number, "", 0           \
    }

// Defaults marked "chosen" are not fixed elsewhere in the system; the comment says why.
Option gSettingsOptions[kOptionsCount + 1] = {
    /*   0 */ { Number, "lib::debug_log", 0 },
    /*   1 */ { Text, "lib::styles_directory", "" },
    /*   2 */ { Text, "lib::pads_directory", "" },
    /*   3 */ { Text, "lib::songs_directory", "" },
    /*   4 */ { Text, "lib::banks_directory", "" },
    /*   5 */ { Text, "lib::presets_directory", "" },
    /*   6 */ { Text, "lib::programs_directory", "" },
    /*   7 */ VANTELO_RESERVED_OPTION,
    /*   8 */ VANTELO_RESERVED_OPTION,
    /*   9 */ { Text, "lib::audio_directory", "" },
    /*  10 */ { Text, "lib::lyrics_directory", "" },
    /*  11 */ { Text, "lib::bundles_directory", "" },
    /*  12 */ { Text, "lib::bundles_library", "" },
    /*  13 */ VANTELO_RESERVED_OPTION,
    /*  14 */ { Text, "lib::recordings_audio_format", ".wav" },
    /*  15 */ { Number, "lib::recordings_type", 0 },
    /*  16 */ VANTELO_RESERVED_OPTION,
    /*  17 */ { Text, "lib::patterns_directory", "" },
    /*  18 */ { Text, "lib::audio_loops_directory", "" },
    /*  19 */ { Text, "lib::bank_active_file", "" },
    /*  20 */ { XmlText, "lib::midi_input_devices", "" },
    /*  21 */ VANTELO_RESERVED_OPTION,
    /*  22 */ VANTELO_RESERVED_OPTION,
    /*  23 */ VANTELO_RESERVED_OPTION,
    /*  24 */ VANTELO_RESERVED_OPTION,
    // Key chosen after its siblings 26 and 27: the VST (2.x) folder list.
    /*  25 */ { XmlText, "lib::vst_directories", "" },
    /*  26 */ { XmlText, "lib::vst3_directories", "" },
    /*  27 */ { XmlText, "lib::audio_unit_directories", "" },
    /*  28 */ { XmlText, "lib::soundfont_directories", "" },
    /*  29 */ { XmlText, "lib::style_events_filter", "" },
    /*  30 */ { Text, "lib::gm_map_directory", "" },
    /*  31 */ { Text, "lib::generic_map_directory", "" },
    /*  32 */ VANTELO_RESERVED_OPTION,
    // Chosen 0: a plug-in is matched by its identity only until the user allows names.
    /*  33 */ { Number, "lib::plugins_name_reinstate", 0 },
    // Chosen 0: an insert with latency is refused unless the user accepts the delay.
    /*  34 */ { Number, "lib::plugins_latency_neglect", 0 },
    /*  35 */ { XmlText, "lib::audio_engine_state", "" },
    /*  36 */ { XmlText, "lib::midi_engine_state", "" },
    /*  37 */ { Number, "lib::midi_engine_pg_opt", 0 },
    /*  38 */ { XmlText, "lib::midi_clock", "" },
    /*  39 */ { Number, "lib::audio_engine_threads_count", 4 },
    /*  40 */ { Number, "lib::audio_engine_layers", 0 }, // create() starts it at 7
    /*  41 */ { XmlText, "lib::audio_engine_limiter", "" }, // finalise() writes the default element
    /*  42 */ { XmlText, "lib::midi_controls_map", "" },
    /*  43 */ VANTELO_RESERVED_OPTION,
    /*  44 */ VANTELO_RESERVED_OPTION,
    /*  45 */ VANTELO_RESERVED_OPTION,
    // Chosen 0: plug-in windows show the plug-in's own editor only.
    /*  46 */ { Number, "lib::plugins_preset_window", 0 },
    /*  47 */ { Number, "lib::preset_melody_midi_inputs", 0 },
    /*  48 */ { Number, "lib::preset_recall", 0 },
    // Chosen 0: plug-ins are scanned on the first run and on request, not at every start.
    /*  49 */ { Number, "lib::plugins_startup_scan", 0 },
    // Chosen 0: syncro play stays as the performer set it.
    /*  50 */ { Number, "lib::syncro_play_auto_reset", 0 },
    /*  51 */ { Number, "lib::chord_seek_mode", 1 },
    /*  52 */ { Text, "lib::chord_seek_mode_alts", "" },
    /*  53 */ { Number, "lib::chord_seek_note_on_delay", 0 },
    /*  54 */ { Number, "lib::chord_seek_note_off_delay", -1 },
    /*  55 */ { Number, "lib::chord_seek_note_off_suppress", 1 },
    /*  56 */ { Number, "lib::chord_seek_notes_threshold", 0 }, // read by nothing
    // Chosen 1: the accompaniment keeps the last valid chord, as performers expect.
    /*  57 */ { Number, "lib::chord_seek_preserve_valid_v2", 1 },
    /*  58 */ { Number, "lib::chord_seek_midi_channel", 0 },
    /*  59 */ { Number, "lib::chord_seek_tsh", 0 },
    /*  60 */ { Number, "lib::tempo_lock", 5 },
    /*  61 */ { Number, "lib::style_switch", 1 },
    /*  62 */ { Text, "lib::section_name_match", "" },
    /*  63 */ { Number, "lib::section_auto_fill", 0 },
    /*  64 */ { Number, "lib::arranger_chord_precision", 4 },
    /*  65 */ { Number, "lib::arranger_style_section_precision", 1 },
    // Chosen "0": a clean arranger at start-up.
    /*  66 */ { Text, "lib::arranger_recall_state", "0" },
    /*  67 */ { Number, "lib::arranger_mbass_octave", 0 },
    /*  68 */ { Number, "lib::transposition_to_output", 0 },
    /*  69 */ { Number, "lib::octave_to_melody_only", 0 },
    // Chosen 200 ms: the double-click detector's own start value.
    /*  70 */ { Number, "lib::double_click_time_frame", 200 },
    /*  71 */ VANTELO_RESERVED_OPTION,
    // Chosen 1.0: unity gain for the metronome clicks.
    /*  72 */ { Decimal, "lib::metronome_gain", 1.0 },
    // Chosen 4000 / 4000 / 1000 ms: within the settings sliders' ranges (1000..20000, 0..20000).
    /*  73 */ { Number, "lib::arragner_fade_in_duration", 4000 },
    /*  74 */ { Number, "lib::arragner_fade_out_duration", 4000 },
    /*  75 */ { Number, "lib::arragner_fade_out_reset_duration", 1000 },
    // Chosen 0: stored plug-in states are recalled as stored.
    /*  76 */ { Number, "lib::plugins_serialization", 0 },
    // Chosen 0: loading a preset or style without pads keeps the current pads.
    /*  77 */ { Number, "lib::pads_serialization", 0 },
    // Chosen 1: stopping the arranger stops syncro pads too.
    /*  78 */ { Number, "lib::pads_syncro_stop", 1 },
    /*  79 */ { Number, "lib::pads_double_click", 0 },
    // Chosen 1: plug-in editors stay above the main window instead of hiding behind it.
    /*  80 */ { Number, "lib::plugins_window_float", 1 },
    // Chosen 0: the remote API listens only once the user switches it on.
    /*  81 */ { Number, "lib::vapi_enabled", 0 },
    // Chosen loopback, never "0.0.0.0": switching the API on exposes nothing to the network.
    /*  82 */ { Text, "lib::vapi_ip", "127.0.0.1" },
    /*  83 */ { Number, "lib::audio_loops_audio_load", 0 },
    /*  84 */ { Number, "lib::bungee_process_ahead", 1 },
    /*  85 */ { Number, "lib::bungee_tempo_delay_reset", 1000 },
    /*  86 */ { Decimal, "lib::bungee_xfade_duration", 3.0 },
    /*  87 */ { Decimal, "lib::bungee_outfade_duration", 3.0 },
    /*  88 */ { Decimal, "lib::bungee_infade_duration", 1.33 }, // held as the single-precision 1.33
    /*  89 */ { Number, "lib::bungee_enable_pro", 1 },
    // Chosen 0: nothing is converted unless the user asks.
    /*  90 */ { Number, "lib::plx_to_ombrix", 0 },
    /*  91 */ { Number, "lib::arranger_off_consider_left", 0 },
    // User groups of chord types, written by the chord-type table; text, so any number of ids fits.
    /*  92 */ { Text, "lib::scales_user_1", "" },
    /*  93 */ { Text, "lib::scales_user_2", "" },
    /*  94 */ { Text, "lib::scales_user_3", "" },
    /*  95 */ { XmlText, "ui::main_window", "" },
    /*  96 */ { Number, "ui::disable_screensaver", 1 },
    /*  97 */ { Number, "ui::reinstate_windows_pos", 1 },
    // Chosen 54 (F#3): the usual arranger split point.
    /*  98 */ { Number, "ui::arranger_keyboard_split_note", 54 },
    /*  99 */ VANTELO_RESERVED_OPTION,
    // Chosen: line numbers shown, 14 point text (the page offers 8..24).
    /* 100 */ { Number, "ui::song_editor_show_lines", 1 },
    /* 101 */ { Number, "ui::song_editor_font_size", 14 },
    /* 102 */ { Number, "ui::mixer_groups_visibility", 35 },
    // Chosen 0: program names are shown without the plug-in suffix.
    /* 103 */ { Number, "ui::program_plugin_suffix", 0 },
    /* 104 */ VANTELO_RESERVED_OPTION,
    // Chosen 0: the computer keyboard does not play the virtual keyboard until asked.
    /* 105 */ { Number, "ui::keyboard_pseudo_hook", 0 },
    // Chosen 0: the count-in follows the time signature.
    /* 106 */ { Number, "ui::style_editor_recording_intro", 0 },
    // Chosen 1: live recording snaps to the grid.
    /* 107 */ { Number, "ui::style_editor_recording_snap", 1 },
    /* 108 */ { Number, "ui::output_command_visible", 0 },
    /* 109 */ { Number, "ui::max_midi_map_style_sections", 32 },
    /* 110 */ { XmlText, "ui::midi_events_filter_custom_view", "" },
    /* 111 */ VANTELO_RESERVED_OPTION,
    /* 112 */ { Number, "ui::midi_events_instructions_length", 4 },
    /* 113 */ { XmlText, "ui::keyboard_map", "" },
    /* 114 */ VANTELO_RESERVED_OPTION,
    /* 115 */ { Number, "ui::files_view_mode_5", 2 },
    /* 116 */ { Number, "ui::sole_view_max_page_items", 10 },
    // Chosen 4 lines per lyrics scroll step.
    /* 117 */ { Number, "ui::lyrics_scroll_lines", 4 },
    /* 118 */ { Number, "ui::arranger_keyboard_visible", 1 }, // the controller panel
    /* 119 */ { Number, "ui::arranger_controller_visible", 1 }, // the virtual keyboard
    /* 120 */ { Number, "ui::arranger_mixer_visible", 1 },
    /* 121 */ { Number, "ui::arranger_controller_mixer_swap", 0 },
    /* 122 */ { Number, "ui::arranger_buttons_text_inside", 0 },
    // Chosen 1: choosing an instrument brings the melody tab forward.
    /* 123 */ { Number, "ui::arranger_auto_toggle_melody", 1 },
    // Chosen 1: the pre-instrument chain is offered.
    /* 124 */ { Number, "ui::pre_instruments_enabled", 1 },
    /* 125 */ { Number, "ui::style_backup_interval", 60000 },
    /* 126 */ { Number, "ui::midi_editor_draw_notes_text", 0 },
    /* 127 */ { Number, "ui::aloop_adv_visible", 0 },
    // The sampler's own slider table: 3.0, 0.03, 1.0, 0.001 (every decimal is held at single precision).
    /* 128 */ { Decimal, "ui::slider_sensitivity", 3.0 },
    /* 129 */ { Decimal, "ui::slider_offset", 0.03 },
    /* 130 */ { Decimal, "ui::slider_fine_sensitivity", 1.0 },
    /* 131 */ { Decimal, "ui::slider_fine_offset", 0.001 },
    /* 132 */ { Number, "ui::search_resources_filter", 351 },
    /* 133 */ { Number, "ui::style_memories_default", 0 },
    /* 134 */ VANTELO_RESERVED_OPTION,
    // Chosen 0: the console shows the chord as played.
    /* 135 */ { Number, "ui::display_transposed_chord", 0 },
    /* 136 */ { Number, "total_elements", 0 },
};

#undef VANTELO_RESERVED_OPTION

namespace
{
/** The double JUCE's var gives, but text is read without JUCE's exponent overflow
    (values come from the settings file). */
double doubleOf(juce::var const& value)
{
    return value.isString() ? kormi::toDouble(value.toString()) : static_cast<double>(value);
}

/** The int JUCE's var gives, but a double beyond the int range is clamped to it and one
    that is not finite gives 0: JUCE casts it as it stands (undefined behaviour). */
int intOf(juce::var const& value)
{
    if (!value.isDouble())
        return static_cast<int>(value);
    auto const d = static_cast<double>(value);
    if (!std::isfinite(d))
        return 0;
    return static_cast<int>(std::clamp(d, static_cast<double>(std::numeric_limits<int>::min()),
                                       static_cast<double>(std::numeric_limits<int>::max())));
}

juce::var coerceTo(Kind kind, juce::var const& value)
{
    switch (kind)
    {
        case Number: return intOf(value);
        case Decimal: return toSinglePrecision(doubleOf(value));
        case Text:
        case XmlText: break;
    }
    return value.isVoid() ? juce::String() : value.toString();
}

Option const* row(unsigned id) noexcept
{
    return id < kOptionsCount ? &gSettingsOptions[id] : nullptr;
}
} // namespace

Option::Option(Kind kind_, char const* key_, juce::var defaultValue_)
    : kind(kind_), key(key_), defaultValue(coerceTo(kind_, defaultValue_))
{
    store(defaultValue);
}

juce::var Option::coerce(juce::var const& value) const
{
    return coerceTo(kind, value);
}

juce::var Option::getValue() const
{
    juce::SpinLock::ScopedLockType lock(m_lock);
    return m_value;
}

juce::var Option::store(juce::var const& value)
{
    juce::var coerced = coerce(value);
    int const asInt = intOf(coerced);
    bool const asBool = static_cast<bool>(coerced);
    double const asDouble = doubleOf(coerced);
    juce::var previous = coerced;
    {
        // Swap, so the old value is released after the lock, not while readers spin.
        juce::SpinLock::ScopedLockType lock(m_lock);
        m_value.swapWith(previous);
        m_int.store(asInt, std::memory_order_relaxed);
        m_bool.store(asBool, std::memory_order_relaxed);
        m_double.store(asDouble, std::memory_order_relaxed);
    }
    return coerced;
}

int findId(juce::StringRef key)
{
    if (key.isEmpty())
        return -1;
    for (unsigned id = 0; id < kOptionsCount; ++id)
        if (!gSettingsOptions[id].isReserved() && juce::StringRef(gSettingsOptions[id].key) == key)
            return static_cast<int>(id);
    return -1;
}

int getInt(unsigned id) noexcept
{
    auto const* option = row(id);
    return option != nullptr ? option->getInt() : 0;
}

bool getBool(unsigned id) noexcept
{
    auto const* option = row(id);
    return option != nullptr && option->getBool();
}

double getDouble(unsigned id) noexcept
{
    auto const* option = row(id);
    return option != nullptr ? option->getDouble() : 0.0;
}

juce::String getString(unsigned id)
{
    auto const* option = row(id);
    return option != nullptr ? option->getString() : juce::String();
}

juce::var getValue(unsigned id)
{
    auto const* option = row(id);
    return option != nullptr ? option->getValue() : juce::var();
}

std::unique_ptr<juce::XmlElement> parseXmlDocument(juce::String const& given)
{
    auto const text = kormi::wellFormed(given);
    // JUCE returns what it could read of a truncated document ("<a" reads as <a/>) and
    // reports no error when the text simply ends: a whole document ends with '>'.
    if (!text.trimEnd().endsWithChar('>') || !kormi::isXmlSafeToParse(text))
        return nullptr;
    juce::XmlDocument document(text);
    auto element = document.getDocumentElement();
    if (document.getLastParseError().isNotEmpty())
        return nullptr;
    return element;
}

std::unique_ptr<juce::XmlElement> getXml(unsigned id)
{
    return parseXmlDocument(getString(id));
}

void resetToDefaults()
{
    for (unsigned id = 0; id < kOptionsCount; ++id)
        gSettingsOptions[id].store(gSettingsOptions[id].defaultValue);
}
} // namespace vantelo::Settings
