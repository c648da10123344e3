#pragma once

#include "kormi/ui/Knob.h"
#include "kormi/ui/MenuBox.h"
#include "kormi/ui/TreeSoleView.h"
#include "vantelo/plugins/FluidSynth.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

namespace vantelo
{
class SFInstrument;
} // namespace vantelo

namespace vantelo::ui
{
/*  The editor of one SoundFont instrument: the SoundFont's path, its banks and presets
    as a tree (a click on a preset selects that program), and the reverb and chorus of
    the instrument's channel (on/off, four knobs each, the chorus wave form).

    It keeps nothing of its own but the chorus type its title shows: controls send a
    copy of the instrument's structure with one field changed to the synthesiser, and
    show what the synthesiser notifies (set without notification, so nothing comes
    back). Notifications of other channels are ignored; those from another thread are
    posted to the message thread with copies of what they carry.
*/
class SFEditor : public juce::AudioProcessorEditor,
                 public juce::Button::Listener,
                 public juce::Slider::Listener,
                 public kormi::ui::TreeSoleView::Item::Listener,
                 public FluidSynth::Listener
{
public:
    class Item;
    class ButtonOnOff;

    static constexpr int WIDTH = 640;
    static constexpr int HEIGHT = 480;
    static constexpr int INSET = 7;
    static constexpr int HEADER = 66;
    static constexpr int ROW = 26;
    static constexpr int BUTTON_WIDTH = 48;
    static constexpr int BUTTON_HEIGHT = 22;
    static constexpr int TYPE_BOX_X = 134;
    static constexpr int TYPE_BOX_Y = 4;
    static constexpr int TYPE_BOX_SIZE = 26;
    static constexpr float CORNER = 10.0f;

    /** Knob order: reverb room, damping, width, level; chorus voices, level, speed, depth. */
    enum Knobs
    {
        ROOM,
        DAMPING,
        WIDTH_KNOB,
        REVERB_LEVEL,
        VOICES,
        CHORUS_LEVEL,
        SPEED,
        DEPTH,
        KNOBS
    };

    /** Makes the SoundFont instrument's createEditor() give this editor (idempotent). */
    static void install();

    explicit SFEditor(SFInstrument* instrument);
    ~SFEditor() override;

    void enableUI(bool enabled);
    /** The instrument's synthesiser exists, its file is an existing file and its SoundFont is loaded. */
    bool isLoaded() const;
    /** What the editor shows while the SoundFont is not loaded: that no audio device is
        open (the engine unprepared, so nothing loads), else that the file could not be read. */
    juce::String failureText() const;
    static constexpr char const* NO_DEVICE_TEXT =
        "No audio device is open: SoundFonts load once one is (Settings, Audio)";

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;
    void sliderValueChanged(juce::Slider* slider) override;

    void itemClicked(kormi::ui::TreeSoleView::Item const* item) override;
    void itemDoubleClicked(kormi::ui::TreeSoleView::Item const*) override {}
    bool isItemSelected(kormi::ui::TreeSoleView::Item const*) const override { return false; }

    void onSountfontChanged(juce::File const& file, int channel, int bank, int program) override;
    void onEffectChanged(int channel, sf::Reverb const& reverb, void const* changedField) override;
    void onEffectChanged(int channel, sf::Chorus const& chorus, void const* changedField) override;
    void onPrepared(FluidSynth*) override {}

    SFInstrument* m_pInstrument;
    juce::TextEditor m_path;
    std::array<std::unique_ptr<kormi::ui::Knob>, KNOBS> m_knobs;
    std::unique_ptr<ButtonOnOff> m_pReverbOn;
    std::unique_ptr<ButtonOnOff> m_pChorusOn;
    kormi::ui::MenuBox m_chorusType;
    int m_chorusTypeShown = 0;
    juce::TreeView m_tree;
    std::unique_ptr<Item> m_pRoot;
    std::weak_ptr<FluidSynth> m_wpObserved;

private:
    /** The knob's field of the structure, as the knob shows it. */
    static double reverbField(sf::Reverb const& reverb, int knob);
    static double chorusField(sf::Chorus const& chorus, int knob);
    void showReverb(sf::Reverb const& reverb, int field);
    void showChorus(sf::Chorus const& chorus, int field);
    /** The refresh of the tree and the path on the message thread. */
    void refresh(juce::File const& file, int bank, int program);
    void observe(std::shared_ptr<FluidSynth> const& synth);
    /** An effect notification of the instrument's channel: show now on the message thread, else posted with a copy. */
    template <class Record>
    void showOnMessageThread(int channel, Record const& record, void const* changedField,
                             void (SFEditor::*show)(Record const&, int));

    /** Cleared by the destructor: posted work finds the editor gone. */
    std::shared_ptr<SFEditor*> m_spAlive;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SFEditor)
};

/** The green "ON" / red "OFF" switch; clicking it does not toggle it (the editor shows what the synthesiser says). */
class SFEditor::ButtonOnOff : public juce::Button
{
public:
    ButtonOnOff() : juce::Button({}) {}
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
};

/*  One row of a SoundFont's preset tree: the root (the file), a bank, a General MIDI
    family of bank 0 (for a General MIDI set), or a preset. Rows are built when opened
    from the synthesiser's bank list and share one synthesiser. In the instrument
    browser the root is made from the file alone and gets the browser's synthesiser for
    that file when first opened; rows drag as {"id": "instrument", "sf", "bank", "preset"}.
*/
class SFEditor::Item : public kormi::ui::TreeSoleView::Item
{
public:
    /** A child row sharing synth. */
    Item(kormi::ui::TreeSoleView::Item::Listener* listener, std::shared_ptr<FluidSynth> synth, int bank, int family,
         int preset);
    /** The root of a synthesiser's SoundFont (the editor's form). */
    Item(kormi::ui::TreeSoleView::Item::Listener* listener, std::shared_ptr<FluidSynth> synth);
    /** The root of a SoundFont file (the instrument browser's form): no synthesiser until opened. */
    Item(kormi::ui::TreeSoleView::Item::Listener* listener, juce::File const& file);
    ~Item() override;

    bool mightContainSubItems() override { return m_preset == -1; }
    /** File, bank, family and preset: stable, so openness and selection come back after a rebuild. */
    juce::String getUniqueName() const override;
    void itemOpennessChanged(bool isNowOpen) override;
    void paintItem(juce::Graphics& g, int width, int height) override;
    void itemClicked(juce::MouseEvent const& event) override;
    void itemDoubleClicked(juce::MouseEvent const& event) override;
    juce::var getDragSourceDescription() override;
    void paintButton(juce::Rectangle<int> const& area, juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

    void getAttributesToPaint(juce::String& name, juce::String& subtitle, juce::Drawable const*& drawable) const;
    /** The preset's name; "" for a row without preset, "Soundfont Error" when the SoundFont is not loaded. */
    juce::String presetName() const;

    juce::File m_file;
    std::shared_ptr<FluidSynth> m_spSynth;
    int m_bank = -1;
    int m_family = -1;
    int m_preset = -1;
    kormi::ui::TreeSoleView::Item::Listener* m_pListener;

    static inline int m_instances = 0;
    static inline juce::Image* m_pDirectoryIcon = nullptr;

private:
    void addRows();
};
} // namespace vantelo::ui
