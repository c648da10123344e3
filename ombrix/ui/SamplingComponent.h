#pragma once

#include "ombrix/Sound.h"
#include "ombrix/Sounds.h"
#include "ombrix/ui/skin.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <bitset>
#include <memory>
#include <vector>

namespace ombrix
{
class PluginProcessor;
}

namespace ombrix::ui
{
/*  The sampling view as the editor window meets it: the selected note number, the
    selected notes and sounds, the samples map it shows and the keyboard under it.
    The region editor itself is not here yet; the view paints its background.

    The keyboard is owned here but placed by the editor window as its own child; its
    keys are played through the processor's keyboard MIDI. Message thread only.
*/
class SamplingComponent : public juce::Component, public skin::Listener, private juce::MidiKeyboardState::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void onSelectedNoteNumberChanged(int note) = 0;
    };

    class SamplesMapComponent
    {
    public:
        /** The keyboard with a settable key width. */
        class VirtualKeyboard : public juce::MidiKeyboardComponent
        {
        public:
            explicit VirtualKeyboard(juce::MidiKeyboardState& state);
        };
    };

    explicit SamplingComponent(PluginProcessor& processor);
    ~SamplingComponent() override;

    /** Registers l once. */
    void addListener(Listener* l);
    void removeListener(Listener* l);

    /** Selects note (0 to 127) and tells the listeners when it changed. */
    void setSelectedNoteNumber(int note);
    int selectedNoteNumber() const noexcept { return m_selectedNoteNumber; }

    /** The keyboard's height before the zoom. */
    static constexpr int KEYBOARD_HEIGHT = 48;
    int keyboardHeight() const;

    void paint(juce::Graphics& g) override;

    PluginProcessor& m_processor;
    juce::MidiKeyboardState m_keyboardState;
    SamplesMapComponent::VirtualKeyboard m_keyboard { m_keyboardState };
    std::bitset<128> m_selectedNotes;
    std::vector<std::weak_ptr<Sound>> m_selectedSounds;
    std::weak_ptr<Sounds::Map> m_samplesMap;

private:
    void handleNoteOn(juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void handleNoteOff(juce::MidiKeyboardState*, int channel, int note, float velocity) override;

    int m_selectedNoteNumber = 60;
    std::vector<Listener*> m_listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SamplingComponent)
};
} // namespace ombrix::ui
