#pragma once

#include "ombrix/Chain.h"
#include "ombrix/Instrument.h"
#include "ombrix/Sound.h"
#include "ombrix/Sounds.h"

#include "kormi/ui/FrameAlignment.h"
#include "kormi/ui/MidiKeyboard.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <atomic>
#include <bitset>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ombrix::ui
{
/*  The samples map of the selected layer as a key x velocity grid: every region is a
    rectangle over its key range (aligned with the keys of the on-screen keyboard) and
    its velocity range. A click or a lasso selects regions, the arrow keys move them,
    Delete and Backspace remove them. For a percussion instrument it also keeps the
    note numbers whose chains are edited, chosen on the keyboard or from MIDI input.

    It is the instrument's MIDI listener: onIncomingMidiMessages runs on the audio
    thread (the instrument mutex held) and only writes relaxed atomics, which the
    timer reads on the message thread at the display's rate (kept in step with the
    window's refreshes). A tick repaints only what the notes changed: the velocity
    marks that moved and the keys that went down or up. Everything else is message
    thread.
*/
class SamplesMapComponent : public juce::Component,
                            public juce::MidiKeyboardState::Listener,
                            public Instrument::MidiListener,
                            private juce::Timer
{
public:
    /** The keyboard under the grid: selected percussion notes and notes sounding from
        MIDI are drawn pressed. It looks for changed keys only when its state changes
        (JUCE's own keyboard looks twenty times a second). */
    class VirtualKeyboard : public kormi::ui::MidiKeyboard
    {
    public:
        VirtualKeyboard(juce::MidiKeyboardState& keyboardState, SamplesMapComponent& owner);

        void drawWhiteNote(int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                           juce::Colour lineColour, juce::Colour textColour) override;
        void drawBlackNote(int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                           juce::Colour noteFillColour) override;

    private:
        /** Whether note is drawn as a selected percussion note. */
        bool selected(int note) const;
        template <typename Draw>
        void drawKey(int note, bool isDown, bool isOver, Draw&& draw);

        SamplesMapComponent& m_owner;
    };

    struct Rgn
    {
        std::weak_ptr<Sound> sound;
        juce::Rectangle<float> rect;
        bool selected = false;
    };

    SamplesMapComponent();
    ~SamplesMapComponent() override;

    /** Points the editor at an instrument (it becomes the instrument's MIDI listener,
        the previous instrument's listener is cleared), a layer and a map. A new
        instrument resets the note selection and, for a percussion instrument, makes
        the two note multi-selections on the layer's chain 0 and insert chain 0. */
    void setInstrument(std::shared_ptr<Instrument> const& instrument, Synth* layer);
    void setSamplesMap(std::shared_ptr<Sounds::Map> const& map) { m_samplesMap = map; }

    /** Recomputes the region rectangles from the map (sounds of the group filter). */
    void computeRegionRects();

    /** The note selection: toggle with Command (or while a chord is held), a range
        with Shift, else a new current note; the modifiers are those held now. */
    void selectNoteNumber(int note);

    /** The x position of note n in the grid: the keyboard's octaves, evenly divided. */
    float noteX(int n) const;

    bool isPercussion() const;

    void mouseDown(juce::MouseEvent const& e) override;
    void mouseDrag(juce::MouseEvent const& e) override;
    void mouseUp(juce::MouseEvent const& e) override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(juce::KeyPress const& key) override;
    void resized() override;

    void handleNoteOn(juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void handleNoteOff(juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void onIncomingMidiMessages(juce::MidiBuffer const& midi) override;

    /** One tick of the timer (tests call it in place of waiting). */
    void tick() { timerCallback(); }

    /** What the last tick repainted of the grid (velocity marks) and of the keyboard
        (keys), in each one's own coordinates; empty when no note changed. */
    juce::RectangleList<int> const& lastGridRepaint() const noexcept { return m_gridRepaint; }
    juce::RectangleList<int> const& lastKeysRepaint() const noexcept { return m_keysRepaint; }

    juce::MidiKeyboardState m_keyboardState;
    std::unique_ptr<VirtualKeyboard> m_pKeyboard;
    int m_keyboardHeight = 32;
    std::weak_ptr<Instrument> m_instrument;
    Synth* m_layer = nullptr;
    std::weak_ptr<Sounds::Map> m_samplesMap;
    std::vector<Rgn> m_regions;
    juce::Point<float> m_mouseDown;
    std::optional<juce::Rectangle<float>> m_lasso;
    std::vector<std::weak_ptr<Sound>> m_selectedSounds;
    int m_currentNote = 0;
    std::bitset<128> m_selectedNotes { 1 };
    std::atomic<bool> m_changed { true };
    std::array<std::atomic<int>, 128> m_lastVelocity {};
    std::atomic<int> m_heldCount { 0 };
    std::atomic<bool> m_newGroup { false };
    std::array<std::atomic<int>, 128> m_held {};
    std::unique_ptr<Chain::MultiSelection> m_chainsSelection;
    std::unique_ptr<Chain::MultiSelection> m_insertsSelection;
    std::function<void()> onSelectionChanged;
    std::function<void(int)> onNoteSelected;
    std::function<void()> onTick;
    /** Where played keys go (the processor's keyboard MIDI); set by the sampling view. */
    std::function<void(juce::MidiMessage const&)> m_sendMidi;

    /** The display's refresh period at 60 Hz. */
    static constexpr int TIMER_MS = 16;

private:
    void timerCallback() override;
    /** The grid's velocity mark of note n at velocity v (nothing when v is 0). */
    juce::Rectangle<int> markArea(int n, int v) const;

    /** The velocities the grid and the keys show: m_lastVelocity as the last tick took it. */
    std::array<int, 128> m_drawnVelocity {};
    juce::RectangleList<int> m_gridRepaint, m_keysRepaint;
    kormi::ui::FrameAlignment m_frames { *this };
    /** The chains of note k in the layer (chain 0 and insert chain 0 when it has fewer). */
    std::pair<Chain*, Chain*> chainsOf(int k) const;
    void addNoteChains(int k);
    void removeNoteChains(int k);
    void notifySelection();
    void stopNoteSelections(Instrument& instrument);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SamplesMapComponent)
};
} // namespace ombrix::ui
