#pragma once

#include "kormi/audio/ProcessorDefaults.h"
#include "kormi/audio/Timer.h"
#include "kormi/midi/EventsState.h"
#include "vantelo/arranger/Cursor.h"
#include "vantelo/style/Style.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <mutex>
#include <pthread.h>

namespace vantelo
{
/*  A built-in MIDI effect (format "VEMP", "Vantelo Enhanced Midi Play") that turns held
    keys into a pattern. The template is a one-track Standard MIDI File: its first bar
    ("Reference") holds reference notes, its second bar ("Template") the pattern built
    on them. While keys are held the Template bar plays in a loop, every note moved by
    the distance between the held key and the reference note sounding at the same
    place. The player's own notes are consumed; the pattern's notes go out instead.

    Threads: processBlock on the audio thread; setTemplate, createStyle and the state
    on the message thread. processBlock and setTemplate share a mutex that
    setTemplate holds only to swap the template (the old one is released after it).
    A template that stops applying (pedal up with "Apply On Sustain") or is replaced
    ends the notes it has sounding in the next block.
*/
class MidiTemplateProcessor : public kormi::audio::ProcessorDefaults<juce::AudioPluginInstance>
{
public:
    static constexpr char const* FORMAT_NAME = "VEMP";
    static constexpr char const* DESCRIPTIVE_NAME = "Vantelo Enhanced Midi Play";
    static constexpr uint32_t STATE_VERSION = 1;

    /** Key slot payload: the velocity of the last note-on of the key. */
    struct Event
    {
        int velocity = 0;
    };
    using KeysState = kormi::midi::EventsState::Host<Event>;

    MidiTemplateProcessor();
    ~MidiTemplateProcessor() override;

    /*  Registers the processor as the kind FORMAT_NAME with the plug-ins' factories (the
        default one and the plug-in manager), which sit below the arranger. Called where
        the engine is set up, before a stored plug-in is made; again is harmless.
    */
    static void registerKind();

    /*  Reads a template file: one track in ticks, at most one time signature (default
        4/4), a tempo (default 120). The style gets the notes and pedals (CC 64, 66, 67),
        the PPQ, tempo and signature, and the sections "Reference" (bar 1) and
        "Template" (bar 2). On success the file's bytes become the template data and,
        with a file, its name the template's name. Null (nothing changed) otherwise.
    */
    std::shared_ptr<Style> createStyle(juce::InputStream& stream, juce::File const* file);

    /** Installs a template (two sections at least; null removes it). Message thread. */
    void setTemplate(std::shared_ptr<Style> style);

    /** "t01.Arpeggio.mid" gives "Arpeggio": the part after the first "." of a name
        without extension of at least three characters beginning with "t"; else "". */
    static juce::String extractName(juce::File const& file);

    juce::String const& getTemplateName() const noexcept { return m_name; }
    std::shared_ptr<Style> getTemplate() const;
    juce::AudioParameterBool& syncToHost() noexcept { return *m_pSyncToHost; }
    juce::AudioParameterBool& applyOnSustain() noexcept { return *m_pApplyOnSustain; }
    /** The cursor that walks the Template section while the host does not drive it. */
    Cursor const& cursor() const noexcept { return m_cursor; }

    // ---- juce::AudioPluginInstance -------------------------------------------------------

    const juce::String getName() const override { return FORMAT_NAME; }
    void fillInPluginDescription(juce::PluginDescription& description) const override;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    void releaseResources() override {}
    void prepareToPlay(double sampleRate, int blockSize) override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioPluginInstance::processBlock;

    /*  version u32 (1), name length u64 (UTF-8 bytes + 1), the name and a 0 byte, the two
        switches u32 each, data size u64, the template file; little-endian.
    */
    void getStateInformation(juce::MemoryBlock& destData) override;
    /*  Reads that layout. A block of another version, or whose lengths run past its end,
        is refused with an error and changes nothing.
    */
    void setStateInformation(const void* data, int sizeInBytes) override;

private:
    /** Block size and rate for the cursor's steps, from prepareToPlay. */
    class BlockClock : public kormi::audio::Timer::Interrupt
    {
    public:
        BlockClock() { pthread_mutex_init(&m_mutex, nullptr); }
        ~BlockClock() override { pthread_mutex_destroy(&m_mutex); }
        pthread_mutex_t& csTimerInterrupt() override { return m_mutex; }
        double interruptSampleRate() const override { return m_rate; }
        int interruptSamplesPerBlock() const override { return m_block; }

        double m_rate = 0.0;
        int m_block = 0;

    private:
        pthread_mutex_t m_mutex;
    };

    /** Puts the cursor at the start of the Template section at the template's tempo. */
    void resetCursor();
    /** Note-offs at sample 0 for every note sounding on the output; clears its state. */
    void releaseOutput(juce::MidiBuffer& out);
    /** The wanted velocity per pitch (0: silent) at a tick of the Template section. */
    void computeWanted(Style const& style, double tick);

    std::shared_ptr<Style> m_spStyle;
    juce::MemoryBlock m_data;
    juce::String m_name;
    KeysState m_input { 1 };
    KeysState m_output { 1 };
    BlockClock m_clock;
    Cursor m_cursor;
    mutable std::mutex m_lock;
    juce::AudioParameterBool* m_pSyncToHost = nullptr;
    juce::AudioParameterBool* m_pApplyOnSustain = nullptr;

    bool m_releasePending = false; // a replaced template's notes end in the next block
    std::array<int, 128> m_wanted {};
    juce::MidiBuffer m_scratch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MidiTemplateProcessor)
};
} // namespace vantelo
