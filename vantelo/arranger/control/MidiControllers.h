#pragma once

#include "kormi/Highlander.h"
#include "kormi/PIRecursiveMutex.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/RtTransposition.h"
#include "vantelo/arranger/control/MidiController.h"
#include "vantelo/midi/MidiInputDevices.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace vantelo
{
/*  The MIDI controllers: one per open input, controller 0 following the main input
    (and serving input-less callers such as the on-screen keyboard while none is
    open). It hands every input message to the controllers, keeps the live state of
    the four melody tracks, and the current style's sections sorted by kind for the
    section functions.

    Threads
    - onInputMidiMessage: the inputs' delivering threads. It walks a published copy of
      the controller list, so reset() on the message thread may swap the list during a
      delivery; the old controllers are destroyed, on the message thread, once no
      delivery (or other holder) keeps the old list.
    - onStyleChanged: whatever thread changes the style (the audio thread for a song's
      style change). The sections are sorted and the detectors rebuilt on the message
      thread (at once when called there, else posted).
    - The melody records are changed under melodyLock(), taken inside a controller's
      keyboard lock and never around a track delivery.
*/
class MidiControllers : public Highlander<MidiControllers>,
                        public MidiInputDevices::Listener,
                        public Arranger::Listener,
                        private juce::AsyncUpdater
{
public:
    using Controllers = std::vector<std::shared_ptr<MidiController>>;

    /** The current style's sections by ascending kind (stable within a kind). */
    struct Sections
    {
        std::shared_ptr<Style> style;
        std::vector<Style::Section const*> list;
    };

    static constexpr int MELODY_RECORDS = 4;

    /** Creates controller 0, registers with the input devices and the arranger, then reset(). */
    MidiControllers();
    ~MidiControllers() override;

    /*  Rebuilds the controllers from the open inputs and the stored map (option 42).
        Controller 0 survives. Message thread.
    */
    void reset();

    // MidiInputDevices::Listener
    bool onInputMidiMessage(MidiInputPort* input, juce::MidiMessage const& message) override;
    // Arranger::Listener
    void onStyleChanged(std::shared_ptr<Style> style) override;

    /** The published controller list (entry 0 first). Any thread. */
    std::shared_ptr<Controllers const> controllers() const { return m_spControllers.load(); }
    /** Controller 0. */
    MidiController& main() const noexcept { return *m_spMain; }
    /** The sorted sections of the current style (never null). Any thread. */
    std::shared_ptr<Sections const> sections() const { return m_spSections.load(); }

    /** The live-state record of melody track index 0..3 (one channel slot). */
    RtTransposition& melodyRecord(int index) noexcept { return *m_melody[(size_t) index]; }
    kormi::PIRecursiveMutex& melodyLock() noexcept { return m_melodyLock; }

    /** Runs the sorting posted by onStyleChanged now, if one waits (message thread; tests). */
    void flushStyleChange() { handleUpdateNowIfNeeded(); }

private:
    void handleAsyncUpdate() override;
    void configure(MidiController& controller, juce::XmlElement const* map, juce::String const& identifier) const;
    void publish(Controllers list);

    std::shared_ptr<MidiController> m_spMain;
    std::atomic<std::shared_ptr<Controllers const>> m_spControllers;
    std::array<std::unique_ptr<RtTransposition>, MELODY_RECORDS> m_melody;
    kormi::PIRecursiveMutex m_melodyLock;
    std::atomic<std::shared_ptr<Style>> m_spPendingStyle;
    std::atomic<std::shared_ptr<Sections const>> m_spSections;
};
} // namespace vantelo
