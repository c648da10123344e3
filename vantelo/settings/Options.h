#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>

/*  The numbered settings options.

    HOW TO READ AN OPTION (any thread, by id):
        Settings::getInt(Settings::Id::tempo_lock)          lock-free, audio-thread safe
        Settings::getBool(Settings::Id::pads_double_click)   lock-free, audio-thread safe
        Settings::getDouble(Settings::Id::metronome_gain)    lock-free, audio-thread safe
        Settings::getString(Settings::Id::styles_directory)  copy under a short spin lock
                                                             (may free an old text: keep it
                                                             out of the audio thread)
        Settings::getXml(Settings::Id::midi_clock)           parses: never on the audio thread
    Every option holds one value; the numeric views (int, bool, double) are atomic
    copies made whenever the value is stored, converted the way juce::var converts
    (text "12" reads 12, a decimal reads truncated as int, a number reads as text).
    Writes go through Settings::Manager::setValue, on any thread but the audio thread;
    the listeners always run on the message thread.

    The row number is the option id; rows 0..135 are options and row 136 is the end
    row "total_elements", never loaded or saved. Ids that no part of the system names
    keep a reserved row with an empty key, so every id keeps its place and no stored
    key ever matches them. Some keys are misspelled on purpose: they are the keys
    stored in users' settings files.
*/
namespace vantelo::Settings
{
/** What an option holds. The numbers are stored nowhere but are part of the table. */
enum Kind : uint32_t
{
    Number = 0, // integer (also switches and bit sets)
    Text = 1, // text or folder path
    XmlText = 2, // XML document as text, "" when unset
    Decimal = 3, // double holding a single-precision value
};

/** One row of the options table. Values are coerced to the row's kind on every store. */
class Option
{
public:
    Option(Kind kind, char const* key, juce::var defaultValue);
    Option(Option const&) = delete;
    Option& operator=(Option const&) = delete;

    Kind const kind;
    /** The key in the settings file; "" for a reserved row. */
    char const* const key;
    /** The table default, already coerced to the kind. */
    juce::var const defaultValue;

    int getInt() const noexcept { return m_int.load(std::memory_order_relaxed); }
    bool getBool() const noexcept { return m_bool.load(std::memory_order_relaxed); }
    double getDouble() const noexcept { return m_double.load(std::memory_order_relaxed); }
    /** A copy of the current value, taken under the row's short lock. */
    juce::var getValue() const;
    juce::String getString() const { return getValue().toString(); }

    bool isReserved() const noexcept { return key[0] == 0; }

    /** The value coerced to this row's kind (decimals rounded to single precision). */
    juce::var coerce(juce::var const& value) const;

private:
    friend class Manager;
    friend class AutoReinstate;
    friend void resetToDefaults();

    /** Coerces and stores the value, then refreshes the numeric copies; returns the stored value. */
    juce::var store(juce::var const& value);

    mutable juce::SpinLock m_lock;
    juce::var m_value;
    std::atomic<int> m_int { 0 };
    std::atomic<bool> m_bool { false };
    std::atomic<double> m_double { 0.0 };
};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free
                  && std::atomic<double>::is_always_lock_free,
              "numeric option reads must be lock-free for the audio thread");

/** Number of option rows (ids 0..135); the end row follows them. */
constexpr unsigned kOptionsCount = 136;
/** Id of the end row "total_elements". */
constexpr unsigned kTotalElements = kOptionsCount;

/** The options table: kOptionsCount rows plus the end row. */
extern Option gSettingsOptions[kOptionsCount + 1];

/** Rounds a decimal value to single precision, held as a double. */
inline double toSinglePrecision(double value) noexcept
{
    return static_cast<double>(static_cast<float>(value));
}

/** Id of the option whose key equals the text exactly (case-sensitive), or -1.
    Reserved rows and "total_elements" never match. Any thread. */
int findId(juce::StringRef key);

/** Safe reads by id on any thread; an id out of range reads 0, false, 0.0 or "". */
int getInt(unsigned id) noexcept;
bool getBool(unsigned id) noexcept;
double getDouble(unsigned id) noexcept;
juce::String getString(unsigned id);
juce::var getValue(unsigned id);

/** The option's text parsed as an XML document: its root element, owned by the caller;
    null when the text is empty or does not parse. Logs nothing. Not on the audio thread. */
std::unique_ptr<juce::XmlElement> getXml(unsigned id);

/** Parses a whole XML document strictly: null for empty text, any parse error, or text
    that kormi::isXmlSafeToParse refuses (JUCE's parser would not return from it). */
std::unique_ptr<juce::XmlElement> parseXmlDocument(juce::String const& text);

/** Puts every row back to its table default (what Manager::create() starts from). */
void resetToDefaults();

/** Option ids by name. The names are the keys without their "lib::" or "ui::" prefix. */
namespace Id
{
enum : unsigned
{
    debug_log = 0,
    styles_directory = 1,
    pads_directory = 2,
    songs_directory = 3,
    banks_directory = 4,
    presets_directory = 5,
    programs_directory = 6,
    audio_directory = 9,
    lyrics_directory = 10,
    bundles_directory = 11,
    bundles_library = 12,
    recordings_audio_format = 14,
    recordings_type = 15,
    patterns_directory = 17,
    audio_loops_directory = 18,
    bank_active_file = 19,
    midi_input_devices = 20,
    vst_directories = 25,
    vst3_directories = 26,
    audio_unit_directories = 27,
    soundfont_directories = 28,
    style_events_filter = 29,
    gm_map_directory = 30,
    generic_map_directory = 31,
    plugins_name_reinstate = 33,
    plugins_latency_neglect = 34,
    audio_engine_state = 35,
    midi_engine_state = 36,
    midi_engine_pg_opt = 37,
    midi_clock = 38,
    audio_engine_threads_count = 39,
    audio_engine_layers = 40,
    audio_engine_limiter = 41,
    midi_controls_map = 42,
    plugins_preset_window = 46,
    preset_melody_midi_inputs = 47,
    preset_recall = 48,
    plugins_startup_scan = 49,
    syncro_play_auto_reset = 50,
    chord_seek_mode = 51,
    chord_seek_mode_alts = 52,
    chord_seek_note_on_delay = 53,
    chord_seek_note_off_delay = 54,
    chord_seek_note_off_suppress = 55,
    chord_seek_notes_threshold = 56,
    chord_seek_preserve_valid_v2 = 57,
    chord_seek_midi_channel = 58,
    chord_seek_tsh = 59,
    tempo_lock = 60,
    style_switch = 61,
    section_name_match = 62,
    section_auto_fill = 63,
    arranger_chord_precision = 64,
    arranger_style_section_precision = 65,
    arranger_recall_state = 66,
    arranger_mbass_octave = 67,
    transposition_to_output = 68,
    octave_to_melody_only = 69,
    double_click_time_frame = 70,
    metronome_gain = 72,
    arragner_fade_in_duration = 73,
    arragner_fade_out_duration = 74,
    arragner_fade_out_reset_duration = 75,
    plugins_serialization = 76,
    pads_serialization = 77,
    pads_syncro_stop = 78,
    pads_double_click = 79,
    plugins_window_float = 80,
    vapi_enabled = 81,
    vapi_ip = 82,
    audio_loops_audio_load = 83,
    bungee_process_ahead = 84,
    bungee_tempo_delay_reset = 85,
    bungee_xfade_duration = 86,
    bungee_outfade_duration = 87,
    bungee_infade_duration = 88,
    bungee_enable_pro = 89,
    plx_to_ombrix = 90,
    arranger_off_consider_left = 91,
    scales_user_1 = 92,
    scales_user_2 = 93,
    scales_user_3 = 94,
    main_window = 95,
    disable_screensaver = 96,
    reinstate_windows_pos = 97,
    arranger_keyboard_split_note = 98,
    song_editor_show_lines = 100,
    song_editor_font_size = 101,
    mixer_groups_visibility = 102,
    program_plugin_suffix = 103,
    keyboard_pseudo_hook = 105,
    style_editor_recording_intro = 106,
    style_editor_recording_snap = 107,
    output_command_visible = 108,
    max_midi_map_style_sections = 109,
    midi_events_filter_custom_view = 110,
    midi_events_instructions_length = 112,
    keyboard_map = 113,
    files_view_mode_5 = 115,
    sole_view_max_page_items = 116,
    lyrics_scroll_lines = 117,
    arranger_keyboard_visible = 118, // shows the controller panel (the name reads crossed)
    arranger_controller_visible = 119, // shows the virtual keyboard (the name reads crossed)
    arranger_mixer_visible = 120,
    arranger_controller_mixer_swap = 121,
    arranger_buttons_text_inside = 122,
    arranger_auto_toggle_melody = 123,
    pre_instruments_enabled = 124,
    style_backup_interval = 125,
    midi_editor_draw_notes_text = 126,
    aloop_adv_visible = 127,
    slider_sensitivity = 128,
    slider_offset = 129,
    slider_fine_sensitivity = 130,
    slider_fine_offset = 131,
    search_resources_filter = 132,
    style_memories_default = 133,
    display_transposed_chord = 135,
};
} // namespace Id
} // namespace vantelo::Settings
