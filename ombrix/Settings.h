#pragma once

#include "kormi/Highlander.h"
#include "kormi/PropertySetEx.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <memory>

namespace ombrix::Settings
{
/*  The sampler's own options: a static table read by number wherever an option is
    needed. Nobody is told of changes; the table is written to the settings file only
    on an explicit Manager::save(). All of it runs on the message thread, except
    reading option 1 (never written after loading) from instrument loaders.
*/
enum Type : uint32_t
{
    Integer = 0,
    Text = 1,
    Real = 3,
};

enum Id : int
{
    lib_samples_directory = 0,
    lib_read_ahead_impl,
    ui_midi_input_note_selection,
    ui_graph_real_yrange,
    ui_slider_sensitivity,
    ui_slider_offset,
    ui_slider_fine_sensitivity,
    ui_slider_fine_offset,
    ui_zsf,
    total_elements, // end row; its index is the number of options
};

struct Option
{
    uint32_t type;
    char const* key;
    juce::var value; // the default, then the current value; reals held at single precision
    bool isDefault; // true while the value is still the table default
};

/** The table, option number = row index, with the end row last. Built at load time
    (SettingsGenerator.cpp); it outlives every manager. */
extern Option gSettingsOptions[total_elements + 1];

/** The current value of option n (converted by the caller as juce::var converts). */
juce::var const& getValue(int n);

/** Where the settings file lives: "ombrix.settings" under the user's folder
    (~/.ombrix on Linux), never saved automatically, XML. */
juce::PropertiesFile::Options getOptions();

/** The velocity-mode drag speed of sliders and knobs: distance is the drag in pixels
    since the previous event (at most size), size the larger of 200 and the slider's
    size in pixels. fine picks options 6 and 7 (command key held) over 4 and 5. */
double velocityModeSpeed(double distance, double size, bool fine);

/*  Puts the table back to its defaults and loads the settings file over them when
    created (nothing an earlier manager was given stays), and writes it on save().
    Keys of the file that name no option are kept in the dynamic properties, in
    their order, and written back after the options. One live instance
    (Highlander), owned by the library singleton; destruction does not save.
*/
class Manager : public Highlander<Manager>
{
public:
    class DynamicProperties : public kormi::PropertySetEx
    {
    public:
        DynamicProperties() : kormi::PropertySetEx(false) {}
        ~DynamicProperties() override = default;

        /** Saves the live manager; false without one. */
        bool save() override;
    };

    Manager();
    ~Manager() override;

    /** Sets option n to v (a real rounded to single precision) and clears its default flag. */
    static void setValue(int n, juce::var const& v);

    /** Writes the options that are no longer defaults, then the dynamic properties, to
        the settings file; the old file stays in place when the write fails. */
    bool save();

    DynamicProperties& getDynamicProperties() noexcept { return *m_pDynamicProperties; }

private:
    void load();

    std::unique_ptr<DynamicProperties> m_pDynamicProperties;

    JUCE_DECLARE_NON_COPYABLE(Manager)
};
} // namespace ombrix::Settings
