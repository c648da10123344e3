#pragma once

#include "kormi/ui/MidiKeyboard.h"
#include "vantelo/audio/AudioSource.h"
#include "vantelo/ui/arranger/ArrangerComponent.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>
#include <vector>

namespace vantelo::ui
{
/*  The page's on-screen keyboard: all 128 keys on the first MIDI controller's keyboard
    state (clicked keys play as that controller's input does), under a 16-pixel strip that
    marks the effective split note, labels "Chords" and "Melody", marks where the split
    falls after the transposition, and moves the split note on a click or a drag.
    Message thread only.
*/
class ArrangerComponent::VirtualKeyboard : public juce::Component
{
public:
    class Splitter;

    static constexpr int SPLITTER_HEIGHT = 16;
    static constexpr int KEYS_TOP = 21;
    static constexpr float KEY_WIDTH_DIVISOR = 81.0f;

    /** state: the keyboard state the keys show and play. */
    explicit VirtualKeyboard(juce::MidiKeyboardState& state);
    ~VirtualKeyboard() override;

    void resized() override;

    juce::MidiKeyboardComponent& keyboard() noexcept { return m_keyboard; }
    Splitter& splitter() noexcept { return *m_splitter; }

private:
    /*  The keys: all 128 always show, so the mouse wheel has nothing to scroll here and
        goes on to the page (the lower pane scrolls under the pointer).
    */
    class Keys : public kormi::ui::MidiKeyboard
    {
    public:
        using kormi::ui::MidiKeyboard::MidiKeyboard;
        void mouseWheelMove(juce::MouseEvent const& e, juce::MouseWheelDetails const& wheel) override
        {
            juce::Component::mouseWheelMove(e, wheel);
        }
    };

    Keys m_keyboard;
    std::unique_ptr<Splitter> m_splitter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VirtualKeyboard)
};

/*  The split strip. It reads the running preset on every paint and keeps no state; it
    listens to the melody sources for instrument changes (which decide the effective split
    of a percussion-only preset). Its destructor writes the split note into option 98.
*/
class ArrangerComponent::VirtualKeyboard::Splitter : public juce::Component, public AudioSource::Listener
{
public:
    explicit Splitter(juce::MidiKeyboardComponent* keyboard);
    ~Splitter() override;

    void paint(juce::Graphics& g) override;
    void mouseDown(juce::MouseEvent const& e) override;
    void mouseDrag(juce::MouseEvent const& e) override;

    void sourcePropertyChanged(AudioSource* source, void* property) override;
    void sourceDestructed(AudioSource*) override {}

    /** The split note a press at x asks for: the first key whose left edge lies right of x (128: none). */
    int splitNoteAt(float x) const;
    /** Where the marker stands, and the transposed one (nothing when it is not drawn). */
    float markerX() const;
    std::optional<float> transposedMarkerX() const;

private:
    void moveSplit(juce::MouseEvent const& e);
    static std::vector<AudioSource*> melodySources();

    juce::MidiKeyboardComponent* m_pKeyboard; // not owned
    std::vector<AudioSource*> m_sources; // listened to

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Splitter)
};
} // namespace vantelo::ui
