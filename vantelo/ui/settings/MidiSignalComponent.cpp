/*
 * Carries the newest message of the watched port from the MIDI thread to the screen in one packed
 * atomic word. onInputMidiMessage packs and publishes it, poll unpacks it when the sequence number
 * has moved, and paint draws the copy poll made. Messages that arrive between two polls overwrite
 * each other, so the last of them is the one shown.
 */
#include "vantelo/ui/settings/MidiSignalComponent.h"
#include "vantelo/ui/main/ViewServices.h"

namespace vantelo::ui
{
namespace
{
constexpr int kLightInset = 3;
constexpr float kFontHeight = 11.0f;
} // namespace

MidiSignalComponent::MidiSignalComponent()
{
    m_pDevices = Highlander<MidiInputDevices>::instance();
    if (m_pDevices != nullptr)
        m_pDevices->addListener(this);
    startTimer(kPollMs);
}

MidiSignalComponent::~MidiSignalComponent()
{
    // The devices object may be gone or replaced by now, so the listener is removed only if the
    // instance is still the one it was added to.
    if (m_pDevices != nullptr && Highlander<MidiInputDevices>::instance() == m_pDevices)
        m_pDevices->removeListener(this);
}

void MidiSignalComponent::setInput(MidiInputPort* input)
{
    m_input.store(input);
}

bool MidiSignalComponent::onInputMidiMessage(MidiInputPort* source, juce::MidiMessage const& message)
{
    // With no input watched, a null source would equal the stored null, hence the separate test.
    if (source == nullptr || source != m_input.load())
        return true;
    uint8_t const* data = message.getRawData();
    int const size = message.getRawDataSize();
    uint64_t bytes = 0;
    if (message.isSysEx())
        bytes = 0xF0 | (0xF7 << 8); // described as SysEx; the rest is not kept
    else
        for (int i = 0; i < std::min(size, 3); ++i)
            bytes |= (uint64_t) data[i] << (8 * i);
    uint64_t const shownSize = message.isSysEx() ? 2u : (uint64_t) std::min(size, 3);
    // The first message gets number 1, which differs from the initial m_taken of 0.
    uint64_t const sequence = (m_slot.load(std::memory_order_relaxed) >> 32) + 1;
    // A note-on 90 3C 64 (hex) gives 03643C90 in the low half.
    m_slot.store((sequence << 32) | (shownSize << 24) | bytes, std::memory_order_release);
    return true;
}

void MidiSignalComponent::poll()
{
    uint64_t const slot = m_slot.load(std::memory_order_acquire);
    auto const sequence = (uint32_t) (slot >> 32);
    double const now = ViewServices::of(this).nowMs(); // the hold's clock
    if (sequence != m_taken)
    {
        m_taken = sequence;
        uint8_t bytes[3] = { (uint8_t) (slot & 0xFF), (uint8_t) ((slot >> 8) & 0xFF), (uint8_t) ((slot >> 16) & 0xFF) };
        int const size = juce::jlimit(1, 3, (int) ((slot >> 24) & 0xFF));
        m_lastMessage = juce::MidiMessage(bytes, size);
        m_active = true;
        m_litAt = now;
        repaint();
    }
    else if (m_active && now - m_litAt >= kHoldMs)
    {
        m_active = false;
        repaint();
    }
}

int MidiSignalComponent::level(juce::MidiMessage const& message)
{
    // Passing true makes a note-on with velocity 0 count as a note-off.
    if (message.isNoteOff(true))
        return 0;
    if (message.isController())
        return message.getControllerValue();
    return 100;
}

void MidiSignalComponent::paint(juce::Graphics& g)
{
    if (!m_active)
        return;
    int const innerW = std::max(0, getWidth() - 2 * kLightInset);
    int const innerH = std::max(0, getHeight() - 2 * kLightInset);
    g.setColour(juce::Colours::green);
    g.fillRect(kLightInset, kLightInset, std::max(0, level(m_lastMessage) * innerW / 100), innerH);
    g.setColour(juce::Colours::white);
    g.setFont(kFontHeight);
    g.drawText(m_lastMessage.getDescription(), kLightInset, kLightInset, innerW, innerH,
               juce::Justification::centredLeft, true);
}
} // namespace vantelo::ui
