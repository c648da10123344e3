#pragma once

#include "kormi/ui/MidiKeyboard.h"
#include "kormi/ui/MenuBox.h"
#include "kormi/ui/ModalWindow.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>
#include <memory>
#include <vector>

namespace vantelo
{
class Track;
} // namespace vantelo

namespace vantelo::ui
{
/*  Sets one or more MIDI key ranges (end excluded; 0 to 128 is every key) by dragging
    triangle markers above a keyboard picture, one row of markers per range, the last
    row nearest the keyboard. A held marker lights the key it points at.

    The keyboard shows the window's own state. Given a track, that state mirrors the
    keyboard state of the MIDI controller playing the track, so played keys light up;
    the keys a marker lights stay in the window's state and never reach the controller,
    so dragging a marker during a performance changes neither the recognised chord nor
    the melody parts. Message thread, apart from the mirroring (any thread).
*/
class MidiRangeComponent : public kormi::ui::ModalWindow, private juce::MidiKeyboardState::Listener
{
public:
    /** What an owner embedding the picker hears and decides. */
    class Extension
    {
    public:
        /** After every drag step of a marker of range rangeIndex. */
        virtual void midiRangeComponent_onMouseDrag(int rangeIndex) = 0;
        /** The colour of the band behind the row of range rangeIndex, or null for none. */
        virtual juce::Colour const* midiRangeComponent_getFillColor(int rangeIndex) = 0;
        virtual ~Extension() = default;
    };

    /** Shows a range as "low - high" (the high key included) and edits it in the picker. */
    class MenuBox : public kormi::ui::MenuBox
    {
    public:
        explicit MenuBox(juce::Range<int> const& range = { 0, 127 });
        void updateText();
        void open();

        juce::Range<int> m_range;
        std::function<void(juce::Range<int> const&)> m_onChange;
    };

    MidiRangeComponent(Track* track, juce::Range<int> const& range);
    ~MidiRangeComponent() override;

    /** Appends range; one with a negative start (a zone of the split) as 0 to 128. */
    void pushRange(juce::Range<int> const& range);
    /** The marker triangle of key (0 to 128) in the row of range rangeIndex. */
    juce::Path getPath(int rangeIndex, int key) const;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(juce::MouseEvent const& e) override;
    void mouseDrag(juce::MouseEvent const& e) override;
    void mouseUp(juce::MouseEvent const& e) override;

    /** The state the keyboard shows (the window's own). */
    juce::MidiKeyboardState& shownState() noexcept { return m_keyboardState; }
    /** The controller state the window mirrors, or null. */
    juce::MidiKeyboardState* mirroredState() const noexcept { return m_pSource; }
    juce::MidiKeyboardComponent& keyboard() noexcept { return *m_keyboard; }

    std::vector<juce::Range<int>> m_ranges;
    int m_dragMode = 0; // 0 none, 1 a low marker, 2 a high marker
    int m_dragIndex = 0;
    juce::MidiKeyboardState m_keyboardState;
    int m_litNote = -1;
    Extension* m_extension = nullptr;
    std::unique_ptr<kormi::ui::MidiKeyboard> m_keyboard;

private:
    void handleNoteOn(juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void handleNoteOff(juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    /** The x of key's left edge (128: the keyboard's right end) in window coordinates. */
    float keyX(int key) const;
    void light(int key);
    void unlight();

    juce::MidiKeyboardState* m_pSource = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MidiRangeComponent)
};
} // namespace vantelo::ui
