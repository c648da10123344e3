#include "ombrix/Settings.h"

namespace ombrix::Settings
{
// clang-format off
Option gSettingsOptions[total_elements + 1] = {
    { Text,    "lib::samples_directory",        juce::var(juce::String()),             true },
    { Integer, "lib::read_ahead_impl",          juce::var(2),                          true },
    { Integer, "ui::midi_input_note_selection", juce::var(0),                          true },
    { Integer, "ui::graph_real_yrange",         juce::var(0),                          true },
    { Real,    "ui::slider_sensitivity",        juce::var(3.0),                        true },
    { Real,    "ui::slider_offset",             juce::var(static_cast<double>(0.03f)), true },
    { Real,    "ui::slider_fine_sensitivity",   juce::var(1.0),                        true },
    { Real,    "ui::slider_fine_offset",        juce::var(0.001),                      true },
    { Integer, "ui::zsf",                       juce::var(100),                        true },
    { Integer, "total_elements",                juce::var(0),                          true },
};
// clang-format on
} // namespace ombrix::Settings
