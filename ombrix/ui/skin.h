/*
 * Keeps the palette in one key list that is expanded twice: here into colour and shade members,
 * and in the constructor into a table from each name to those same members. read() looks up names
 * from a file and writes through the table, so painting code that uses the members sees the new
 * colours without a lookup of its own. Listeners are then told, and by default they repaint their
 * component. Code that writes a colour directly has to call notifyListeners() itself. A listener
 * has to be built after the skin, because it looks for the live instance just once.
 */
#pragma once

#include "kormi/Highlander.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace ombrix::ui
{
// Every key of the palette in member order: name, default ARGB, default shade.
#define OMBRIX_SKIN_KEYS(X)                                         \
    X(window_background, 0xFF191A1C, std::nullopt)                  \
    X(window_toolbar_background, 0xFF1E1F21, std::nullopt)          \
    X(window_toolbar_font, 0xFFCFD7E8, std::nullopt)                \
    X(foreground_background, 0xFF2B2D30, std::nullopt)              \
    X(foreground_font, 0xFFFFFFFF, std::nullopt)                    \
    X(layers_panel_background, 0xFF151617, std::nullopt)            \
    X(layers_panel_font, 0xFFADADAD, std::nullopt)                  \
    X(layer_button_back_background, 0xFF484B4F, std::nullopt)       \
    X(layer_button_front_background, 0xFF212326, std::nullopt)      \
    X(layer_button_selected_background, 0xFFFB9039, std::nullopt)   \
    X(layer_button_primary_font, 0xFFDEDEDE, std::nullopt)          \
    X(layer_button_secondary_font, 0xFF969696, std::nullopt)        \
    X(layer_button_selected_font, 0xFF161616, std::nullopt)         \
    X(layer_properties_panel_background, 0xFF33363B, std::nullopt)  \
    X(generic_text_editor_background, 0xFF1F2224, std::nullopt)     \
    X(generic_text_editor_font, 0xFFD4D4D4, std::nullopt)           \
    X(generic_text_editor_outline, 0xFF788182, std::nullopt)        \
    X(generic_hyperlink_font, 0xFFDEDEDE, std::nullopt)             \
    X(generic_menu_background, 0xFF191A1C, std::nullopt)            \
    X(generic_menu_selection_background, 0xFFFB9039, std::nullopt)  \
    X(generic_menu_font, 0xFFDEDEDE, std::nullopt)                  \
    X(generic_tooltip_background, 0xFF191A1C, std::nullopt)         \
    X(generic_tooltip_font, 0xFFADADAD, std::nullopt)               \
    X(generic_tooltip_border, 0xFFADADAD, std::nullopt)             \
    X(generic_slider_background, 0xFF191A1C, std::nullopt)          \
    X(generic_slider_track, 0xFF785742, std::nullopt)               \
    X(generic_slider_thump, 0xFFFB9039, std::nullopt)               \
    X(generic_scrollbar_thummp, 0xFF404040, std::nullopt)           \
    X(amp_panel_back_background, 0xFF26282B, std::nullopt)          \
    X(amp_panel_back_font, 0xFFADADAD, std::nullopt)                \
    X(amp_panel_front_background, 0xFF33363B, std::nullopt)         \
    X(amp_panel_front_font, 0xFF33363B, std::nullopt)               \
    X(amp_param_background, 0xFF191A1C, std::nullopt)               \
    X(amp_param_track, 0xFF822325, std::nullopt)                    \
    X(amp_param_thump, 0xFF6E1E1F, std::nullopt)                    \
    X(amp_param_font, 0xFFDEDEDE, std::nullopt)                     \
    X(filtersv_panel_back_background, 0xFF26282B, std::nullopt)     \
    X(filtersv_panel_back_font, 0xFFADADAD, std::nullopt)           \
    X(filtersv_panel_front_background, 0xFF33363B, std::nullopt)    \
    X(filtersv_panel_front_font, 0xFF33363B, std::nullopt)          \
    X(filtersv_param_background, 0xFF191A1C, std::nullopt)          \
    X(filtersv_param_track, 0xFF298068, std::nullopt)               \
    X(filtersv_param_thump, 0xFF226E4E, std::nullopt)               \
    X(filtersv_param_font, 0xFFDEDEDE, std::nullopt)                \
    X(pitch_panel_back_background, 0xFF26282B, std::nullopt)        \
    X(pitch_panel_back_font, 0xFFADADAD, std::nullopt)              \
    X(pitch_panel_front_background, 0xFF33363B, std::nullopt)       \
    X(pitch_panel_front_font, 0xFF33363B, std::nullopt)             \
    X(pitch_param_background, 0xFF191A1C, std::nullopt)             \
    X(pitch_param_track, 0xFF82762B, std::nullopt)                  \
    X(pitch_param_thump, 0xFF6E6424, std::nullopt)                  \
    X(pitch_param_font, 0xFFDEDEDE, std::nullopt)                   \
    X(portamento_panel_back_background, 0xFF26282B, std::nullopt)   \
    X(portamento_panel_back_font, 0xFFADADAD, std::nullopt)         \
    X(portamento_panel_front_background, 0xFF33363B, std::nullopt)  \
    X(portamento_panel_front_font, 0xFF191A1C, std::nullopt)        \
    X(portamento_param_background, 0xFF191A1C, std::nullopt)        \
    X(portamento_param_track, 0xFF8C4E19, std::nullopt)             \
    X(portamento_param_thump, 0xFF784315, std::nullopt)             \
    X(portamento_param_font, 0xFFDEDEDE, std::nullopt)              \
    X(scale_panel_back_background, 0xFF26282B, std::nullopt)        \
    X(scale_panel_back_font, 0xFFADADAD, std::nullopt)              \
    X(scale_panel_front_background, 0xFF33363B, std::nullopt)       \
    X(scale_panel_front_font, 0xFF191A1C, std::nullopt)             \
    X(scale_param_background, 0xFF191A1C, std::nullopt)             \
    X(scale_param_track, 0xFFD67876, std::nullopt)                  \
    X(scale_param_thump, 0xFFBA6966, std::nullopt)                  \
    X(scale_param_font, 0xFFDEDEDE, std::nullopt)                   \
    X(scale_keyboard_key_white, 0xFF33363B, std::nullopt)           \
    X(scale_keyboard_key_black, 0xFF242222, std::nullopt)           \
    X(eq_panel_back_background, 0xFF191A1C, std::nullopt)           \
    X(eq_panel_back_font, 0xFFADADAD, std::nullopt)                 \
    X(eq_panel_front_background, 0xFF222426, std::nullopt)          \
    X(eq_panel_front_font, 0xFF191A1C, std::nullopt)                \
    X(eq_param_background, 0xFF212326, std::nullopt)                \
    X(eq_param_track, 0xFF17567D, std::nullopt)                     \
    X(eq_param_thump, 0xFF17567D, std::nullopt)                     \
    X(eq_param_font, 0xFFADADAD, std::nullopt)                      \
    X(eq_graph_background, 0xFF212326, std::nullopt)                \
    X(eq_graph_background_disabled, 0xFF212326, std::nullopt)       \
    X(eq_graph_curve, 0xFF17567D, std::nullopt)                     \
    X(eq_graph_curve_disabled, 0xFF33363B, std::nullopt)            \
    X(eq_graph_pad_enabled, 0xFF17567D, std::nullopt)               \
    X(eq_graph_pad_disabled, 0xFF253945, std::nullopt)              \
    X(eq_graph_pad_highlighted, 0xFF17567D, std::nullopt)           \
    X(compressor_panel_back_background, 0xFF191A1C, std::nullopt)   \
    X(compressor_panel_back_font, 0xFFADADAD, std::nullopt)         \
    X(compressor_panel_front_background, 0xFF222426, std::nullopt)  \
    X(compressor_panel_front_font, 0xFF191A1C, std::nullopt)        \
    X(compressor_param_background, 0xFF212326, std::nullopt)        \
    X(compressor_param_track, 0xFFDEDEDE, std::nullopt)             \
    X(compressor_param_thump, 0xFF17567D, std::nullopt)             \
    X(compressor_param_font, 0xFFADADAD, std::nullopt)              \
    X(compressor_meter_background, 0xFF8C7F5B, std::nullopt)        \
    X(compressor_meter_indicators, 0xFF191A1C, std::nullopt)        \
    X(compressor_meter_needle, 0xFFC22424, std::nullopt)            \
    X(sends_panel_back_background, 0xFF191A1C, std::nullopt)        \
    X(sends_panel_back_font, 0xFFADADAD, std::nullopt)              \
    X(sends_panel_front_background, 0xFF222426, std::nullopt)       \
    X(sends_panel_front_font, 0xFF191A1C, std::nullopt)             \
    X(sends_param_background, 0xFF212326, std::nullopt)             \
    X(sends_param_track, 0xFFDEDEDE, std::nullopt)                  \
    X(sends_param_thump, 0xFF528028, std::nullopt)                  \
    X(sends_param_font, 0xFFADADAD, std::nullopt)                   \
    X(velocity_panel_back_background, 0xFF33363B, std::nullopt)     \
    X(velocity_panel_back_font, 0xFFADADAD, std::nullopt)           \
    X(velocity_panel_front_background, 0xFF212326, std::nullopt)    \
    X(velocity_panel_front_font, 0xFFADADAD, std::nullopt)          \
    X(velocity_param_background, 0xFF191A1C, std::nullopt)          \
    X(velocity_param_track, 0xFF454545, -0.15f)                     \
    X(velocity_param_thump, 0xFF42A2C8, -0.15f)                     \
    X(velocity_param_font, 0xFFADADAD, std::nullopt)                \
    X(aftertouch_panel_back_background, 0xFF33363B, std::nullopt)   \
    X(aftertouch_panel_back_font, 0xFFADADAD, std::nullopt)         \
    X(aftertouch_panel_front_background, 0xFF212326, std::nullopt)  \
    X(aftertouch_panel_front_font, 0xFFADADAD, std::nullopt)        \
    X(aftertouch_param_background, 0xFF191A1C, std::nullopt)        \
    X(aftertouch_param_track, 0xFF454545, -0.15f)                   \
    X(aftertouch_param_thump, 0xFF42A2C8, -0.15f)                   \
    X(aftertouch_param_font, 0xFFADADAD, std::nullopt)              \
    X(note_number_panel_back_background, 0xFF33363B, std::nullopt)  \
    X(note_number_panel_back_font, 0xFFADADAD, std::nullopt)        \
    X(note_number_panel_front_background, 0xFF212326, std::nullopt) \
    X(note_number_panel_front_font, 0xFFADADAD, std::nullopt)       \
    X(note_number_param_background, 0xFF191A1C, std::nullopt)       \
    X(note_number_param_track, 0xFF454545, -0.15f)                  \
    X(note_number_param_thump, 0xFF42A2C8, -0.15f)                  \
    X(note_number_param_font, 0xFFADADAD, std::nullopt)             \
    X(cc_panel_back_background, 0xFF33363B, std::nullopt)           \
    X(cc_panel_back_font, 0xFFADADAD, std::nullopt)                 \
    X(cc_panel_front_background, 0xFF212326, std::nullopt)          \
    X(cc_panel_front_font, 0xFFADADAD, std::nullopt)                \
    X(cc_param_background, 0xFF191A1C, std::nullopt)                \
    X(cc_param_track, 0xFF454545, -0.15f)                           \
    X(cc_param_thump, 0xFF42A2C8, -0.15f)                           \
    X(cc_param_font, 0xFFADADAD, std::nullopt)                      \
    X(attenuation_panel_back_background, 0xFF33363B, std::nullopt)  \
    X(attenuation_panel_back_font, 0xFFADADAD, std::nullopt)        \
    X(attenuation_panel_front_background, 0xFF212326, std::nullopt) \
    X(attenuation_panel_front_font, 0xFFADADAD, std::nullopt)       \
    X(attenuation_param_background, 0xFF191A1C, std::nullopt)       \
    X(attenuation_param_track, 0xFF454545, -0.15f)                  \
    X(attenuation_param_thump, 0xFF42A2C8, -0.15f)                  \
    X(attenuation_param_font, 0xFFADADAD, std::nullopt)             \
    X(adsr_panel_back_background, 0xFF33363B, std::nullopt)         \
    X(adsr_panel_back_font, 0xFFADADAD, std::nullopt)               \
    X(adsr_panel_front_background, 0xFF212326, std::nullopt)        \
    X(adsr_panel_front_font, 0xFFADADAD, std::nullopt)              \
    X(adsr_param_background, 0xFF191A1C, std::nullopt)              \
    X(adsr_param_track, 0xFF454545, -0.15f)                         \
    X(adsr_param_thump, 0xFF42A2C8, -0.15f)                         \
    X(adsr_param_font, 0xFFADADAD, std::nullopt)                    \
    X(oscillator_panel_back_background, 0xFF33363B, std::nullopt)   \
    X(oscillator_panel_back_font, 0xFFADADAD, std::nullopt)         \
    X(oscillator_panel_front_background, 0xFF212326, std::nullopt)  \
    X(oscillator_panel_front_font, 0xFFADADAD, std::nullopt)        \
    X(oscillator_param_background, 0xFF191A1C, std::nullopt)        \
    X(oscillator_param_track, 0xFF454545, -0.15f)                   \
    X(oscillator_param_thump, 0xFF42A2C8, -0.15f)                   \
    X(oscillator_param_font, 0xFFADADAD, std::nullopt)              \
    X(fm_panel_back_background, 0xFF33363B, std::nullopt)           \
    X(fm_panel_back_font, 0xFFADADAD, std::nullopt)                 \
    X(fm_panel_front_background, 0xFF212326, std::nullopt)          \
    X(fm_panel_front_font, 0xFFADADAD, std::nullopt)                \
    X(fm_param_background, 0xFF191A1C, std::nullopt)                \
    X(fm_param_track, 0xFF454545, -0.15f)                           \
    X(fm_param_thump, 0xFF42A2C8, -0.15f)                           \
    X(fm_param_font, 0xFFADADAD, std::nullopt)                      \
    X(fx_global_panel_back_background, 0xFF33363B, std::nullopt)    \
    X(fx_global_panel_back_font, 0xFFADADAD, std::nullopt)          \
    X(fx_layer_panel_back_background, 0xFF26282B, std::nullopt)     \
    X(fx_layer_panel_back_font, 0xFFADADAD, std::nullopt)           \
    X(sampling_grid_background, 0xFF1E1F21, std::nullopt)           \
    X(sampling_grid_lines, 0xFF26282B, std::nullopt)                \
    X(sampling_grid_selection, 0xFFFB9039, std::nullopt)            \
    X(sampling_grid_region, 0xFF796082, std::nullopt)               \
    X(sampling_waveform_background, 0xFF1E1F21, std::nullopt)       \
    X(sampling_waveform_font, 0xFFADADAD, std::nullopt)             \
    X(sampling_waveform, 0xFF796082, std::nullopt)                  \
    X(sampling_controls_background, 0xFF26282B, std::nullopt)       \
    X(entity_arrow_icon, 0xFFADADAD, std::nullopt)                  \
    X(entity_bypass_true_icon, 0xFF575757, std::nullopt)            \
    X(entity_bypass_false_icon, 0xFFADADAD, std::nullopt)           \
    X(entity_param_bypassed, 0xFF454545, std::nullopt)

/*  The named palette of the sampler's views: one colour per key with its default, and
    an optional shade per key (a step the entity editors' own skins apply to a base
    colour: >= 0 darker by that amount, < 0 brighter by its magnitude; never applied
    here). A hand-written skin file may override any key (read()).

    One live instance (Highlander), created by the first editor of the process and
    destroyed at process end. Views read the public colour members while painting.
    Message thread only.
*/
class skin : public Highlander<skin>
{
public:
    /** Notified after a skin file has been read. Registers with the live skin on
        construction (once) and unregisters on destruction while a skin lives. */
    class Listener
    {
    public:
        // Appends this object to the live skin's list, so listeners built later are told later. If
        // no skin exists at that moment nothing is registered, and creating one afterwards does
        // not catch up. A null component is allowed: the default onSkinChanged() then does
        // nothing. The constructor does not call onSkinChanged(), so a view has to take its first
        // colours by itself. Registration happens in this constructor alone, so a copied listener
        // would not be in the list.
        explicit Listener(juce::Component* component);
        // Virtual, so a derived listener can be deleted through this type. It may run in the
        // middle of a notification: with A, B and C registered, if A's callback deletes B, then B
        // leaves the list, is skipped by the running walk, and C is still told. The derived part
        // is already gone when the entry is removed, which is harmless to the walk as long as
        // everything stays on the message thread.
        virtual ~Listener();

        /** By default repaints the component given at construction. */
        virtual void onSkinChanged();

    protected:
        // Not owned, and not cleared when the component is deleted. The component therefore has to
        // live at least as long as this listener can be notified, or an override has to avoid
        // using it. It may be null, so an override that uses it needs the same check as the
        // default one.
        juce::Component* m_pComponent;
    };

    // Builds the name table and reads no file, so the palette holds its defaults until read() is
    // called. The member initialisers have run by the time the body takes their addresses, so
    // every table entry points at a colour that already has its default.
    skin();
    // Frees the table and the list but not the listeners, which belong to others. They are not
    // told that the skin is going. One that is destroyed later asks for the live instance again
    // instead of keeping a pointer to this object, so the order of destruction does not matter to
    // it.
    ~skin() override;

    /** Reads a skin file (any root, children with "id" and "value") and tells the
        listeners in registration order. A missing file changes nothing; a file that
        is not XML, not a regular file or over MAX_FILE_BYTES is remembered but changes
        no colour. Nothing is logged. */
    void read(juce::File const& file);

    // 1,048,576 bytes. The limit is inclusive: a file of exactly this size is read, and one byte
    // more is refused. The size comes from the file's status before any content is loaded, so an
    // oversized file costs no memory.
    static constexpr juce::int64 MAX_FILE_BYTES = 1 << 20;

    /** Tells every listener, in registration order, that the skin changed. */
    void notifyListeners();

    /** The colour text of a skin file as ARGB: the first character dropped, "ff" put
        before exactly six remaining characters, then the hexadecimal digits read
        (others skipped) into 32 bits. */
    static juce::uint32 parseColour(juce::String const& text);

    /** The path of the last file read; empty before any. */
    juce::String const& lastPath() const { return m_path; }

    /** Names each key to its colour and shade in this instance (case-sensitive). */
    using Entry = std::pair<juce::Colour*, std::optional<float>*>;
    // The reference is const, but that protects the table and not what it points to: a caller can
    // still change a colour or shade through an entry, and should then call notifyListeners().
    // Iteration follows the order of the names and not that of the key list, so
    // adsr_panel_back_background comes first although window_background heads the list. Shades
    // have no names of their own here; they are reached through the entry of their colour.
    std::map<juce::String, Entry> const& keys() const { return map; }

private:
    // Listener adds and removes itself in m_listeners directly. There is no public call to
    // register, which ties an entry's lifetime to that of its listener object.
    friend class Listener;
    // Set by read() as soon as the file is known to exist, before it is parsed, so a listener that
    // asks for lastPath() during the notification gets the new file. A missing file or a directory
    // leaves the former path in place.
    juce::String m_path;
    // Plain pointers in registration order, without duplicates and without ownership. Removing one
    // keeps the order of the others. A callback may change this list, so it must not be iterated
    // directly while listeners are being called; notifyListeners() walks a copy for that reason.
    std::vector<Listener*> m_listeners;
    // Filled once by the constructor; read() searches it but adds nothing, so an unknown id cannot
    // become a key. The entries are addresses inside this very object: a copied skin would carry a
    // table that still writes into the original, so the object has to stay where it was built.
    std::map<juce::String, Entry> map;

public:
// Makes two members from one line of the list. velocity_param_track becomes a Colour of that name
// holding 0xFF454545 and an optional velocity_param_track_shade holding -0.15. The cast selects
// the Colour constructor that takes 32-bit ARGB. An empty optional means that no shade was given,
// which is distinct from a shade of 0. The same token is turned into the text that skin files use
// as an id, so renaming a key also changes the files that are accepted.
#define OMBRIX_SKIN_MEMBER(name, argb, shade)  \
    juce::Colour name { (juce::uint32) argb }; \
    std::optional<float> name##_shade { shade };
    // A key added to the list gets its member, its default and its table entry together, and a
    // repeated name fails to compile. The defaults are applied here and nowhere else: read() does
    // not restore them first. If one file changes window_background and the next mentions just
    // window_toolbar_font, the background keeps the first file's colour. A shade likewise stays
    // until another shade value replaces it.
    OMBRIX_SKIN_KEYS(OMBRIX_SKIN_MEMBER)
#undef OMBRIX_SKIN_MEMBER
};
} // namespace ombrix::ui
