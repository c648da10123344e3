#include "ombrix/ui/SamplingComponent.h"

#include "ombrix/PluginProcessor.h"
#include "ombrix/ui/EditorFactory.h"

#include "kormi/ui/zsf.h"

namespace ombrix::ui
{
SamplingComponent::SamplesMapComponent::VirtualKeyboard::VirtualKeyboard(juce::MidiKeyboardState& state)
    : juce::MidiKeyboardComponent(state, juce::KeyboardComponentBase::horizontalKeyboard)
{
    setAvailableRange(0, 127);
    setScrollButtonsVisible(false);
    setWantsKeyboardFocus(false);
}

SamplingComponent::SamplingComponent(PluginProcessor& processor) : skin::Listener(this), m_processor(processor)
{
    m_keyboardState.addListener(this);
}

SamplingComponent::~SamplingComponent() { m_keyboardState.removeListener(this); }

void SamplingComponent::addListener(Listener* l)
{
    if (l != nullptr && std::find(m_listeners.begin(), m_listeners.end(), l) == m_listeners.end())
        m_listeners.push_back(l);
}

void SamplingComponent::removeListener(Listener* l) { std::erase(m_listeners, l); }

void SamplingComponent::setSelectedNoteNumber(int note)
{
    note = juce::jlimit(0, 127, note);
    if (note == m_selectedNoteNumber)
        return;
    m_selectedNoteNumber = note;
    for (auto* l : m_listeners)
        l->onSelectedNoteNumberChanged(note);
}

int SamplingComponent::keyboardHeight() const { return kormi::ui::zsf::scaled(KEYBOARD_HEIGHT); }

void SamplingComponent::paint(juce::Graphics& g) { g.fillAll(editorSkin().sampling_grid_background); }

void SamplingComponent::handleNoteOn(juce::MidiKeyboardState*, int channel, int note, float velocity)
{
    m_processor.addKeyboardMidi(juce::MidiMessage::noteOn(channel, note, velocity));
}

void SamplingComponent::handleNoteOff(juce::MidiKeyboardState*, int channel, int note, float velocity)
{
    m_processor.addKeyboardMidi(juce::MidiMessage::noteOff(channel, note, velocity));
}
} // namespace ombrix::ui
