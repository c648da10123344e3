#pragma once

#include "aloop/Reader.h"
#include "kormi/FilePool.h"
#include "kormi/audio/BungeeInputSource.h"
#include "kormi/audio/MultiPositionableAudioSource.h"
#include "kormi/audio/ReleasePool.h"
#include "kormi/midi/EventsState.h"
#include "kormi/midi/TimeSignature.h"
#include "vantelo/music/Chord.h"
#include "vantelo/music/MultiChord.h"
#include "vantelo/music/Scale.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <bitset>
#include <memory>
#include <vector>

namespace aloop
{
/*  The loop list of one audio-loop player: audio files with the musical facts needed
    to play them in time and in key (tempo, time signature, own chord, read from the
    file's metadata or from keywords in its name), the chords and key that select
    each, and their playing options.

    Threads: the player's block (audio thread) holds m_mutex for the whole block and
    calls get() and mixOneShots(); add(), read() and setOneShot() run on the message
    thread and take the mutex only to change the lists, never while a file is opened or
    decoded. Listeners are called on the thread that made the change.

    Every loop the model makes is also held by m_releasePool, so the player and the
    time-stretching source, which drop loops on the audio thread, never drop the last
    reference: loops are destroyed on the message thread.
*/
class Model : public juce::AudioFormatManager
{
public:
    class Loop;

    enum Status : unsigned int
    {
        Playable = 0,
        FileNotFound = 1,
        CannotOpen = 2,
        NoTempo = 4,
        TooShort = 5,
    };

    enum Mode : unsigned int
    {
        Constantly = 1,
        ByNote = 2,
        ByChord = 4,
        ByNoteAndChord = 6,
    };

    enum LoopFlags : unsigned int
    {
        RetriggerRestarts = 1,
        OneShot = 2,
        BasicEdition = 4,
    };

    static constexpr unsigned int OPTION_BASS_NOTE_S = 8;
    static constexpr int VERSION_S = 7;
    static constexpr int FIRST_TRIGGER_KEY_S = 24;

    class Listener
    {
    public:
        virtual void propertyChanged(Model* model, void* what) = 0;
        virtual void propertyChanged(Loop* loop, void* what) = 0;
        /** Audio thread, inside the model's mutex: note the change, defer the work. */
        virtual void onLoopPointsChanged(Loop* loop, juce::AudioPlayHead::LoopPoints const& points)
        {
            juce::ignoreUnused(loop, points);
        }
        virtual ~Listener() = default;
    };

    using Keys = kormi::midi::EventsState::Host<kormi::midi::EventsState::EventBaseDefault>;

    Model();
    ~Model();

    /** Finds the file (also with the other audio extensions), creates the loop and appends it. */
    std::shared_ptr<Loop> add(juce::File const& file);

    /*  True when the file exists; otherwise tries ".wav", ".aiff", ".flac" on the file
        itself (folder null) or on a file of the same name in folder, and replaces the
        file with the one found.
    */
    static bool findFileIgnoreExtension(juce::File& file, juce::File* folder);

    /*  Opens and reads the file into a new loop (not appended). Never holds the mutex.
        The file is opened through kormi::GuardedWavOpener: a file it refuses gives a
        loop of status CannotOpen whose m_message says why (also logged).
    */
    std::shared_ptr<Loop> createLoop(juce::File const& file, bool unused = false);

    static bool parseKeyword(juce::String const& name, juce::String const& keyword, juce::String& value);
    static bool parseTempo(juce::String const& value, int& tempo);
    static bool parseTimesignature(juce::String const& value, kormi::midi::TimeSignature& signature);
    static bool parseChord(juce::String const& value, vantelo::Chord& chord);
    /** The chord-type id loops are filed under: the major chord written without a suffix counts as "maj". */
    static int chordTypeId(vantelo::Chord const& chord);

    /*  The loop that fits the held keys (read on every MIDI channel) and the chord, with
        the transposition to apply; null when none fits. Takes the mutex.
    */
    std::shared_ptr<Loop> get(Keys& keys, vantelo::Chord const* chord, int* transposition);

    /** Adds every playing one-shot into out (the player's block, under the mutex). */
    void mixOneShots(juce::AudioBuffer<float>& out);

    /** Writes the version 7 record of the whole list. */
    void write(juce::OutputStream& out);

    /*  Reads a record of version 1 to 7. A newer version, a truncated record, a count
        beyond the remaining bytes or a tempo factor that is not positive or leaves a
        playable loop without a whole bar is refused with a logged message and leaves
        the model unchanged; false then.
    */
    bool read(juce::InputStream& in);

    /** Prepares every loop and the one-shot scratch buffer (player's prepare). */
    void prepareToPlay(int blockSize, double sampleRate);
    void releaseResources();

    void addListener(Listener* listener);
    void removeListener(Listener* listener);

    /*  Removes every occurrence of the loops from the one-shot list and the loop list
        under the mutex (the others keep their order), then tells the listeners of the
        loop list once the mutex is released.
    */
    void remove(std::vector<Loop*> const& loops);

    /*  Moves the loop at from so that it ends at index to (both below the count) under the
        mutex, then tells the listeners of the loop list; false (nothing moved) otherwise.
    */
    bool move(int from, int to);

    /*  Puts replacement in the place of old in the loop list and the one-shot list under
        the mutex, then tells the listeners of the loop list; false when old is not listed.
    */
    bool replace(Loop* old, std::shared_ptr<Loop> const& replacement);

    /** Copies of the lists, taken under the mutex. */
    std::vector<std::shared_ptr<Loop>> getLoops() const;

    void notify(void* what);
    void notify(Loop* loop, void* what);

    std::vector<std::shared_ptr<Loop>> m_loops;
    std::vector<Loop*> m_oneShots;
    juce::CriticalSection m_mutex; // recursive
    unsigned int m_mode = Constantly;
    unsigned int m_options = 0;
    unsigned int m_startMode = 1;
    double m_sampleRate = 0.0;
    int m_blockSize = 0;
    bool m_updateExisting = false;
    juce::AudioThumbnailCache m_thumbnailCache { 32 };
    juce::AudioBuffer<float> m_scratch;
    std::vector<Listener*> m_listeners;
    bool m_notificationsSuspended = false;
    /** Holds every loop made here until nothing else does (see the class comment). */
    kormi::ReleasePool m_releasePool;

private:
    bool readRecord(juce::InputStream& in, int version);
    std::shared_ptr<Loop> openLoop(juce::File const& file);
    /** The loop of the file, also with another audio extension, or one of status FileNotFound. */
    std::shared_ptr<Loop> findAndCreateLoop(juce::File const& file);
    /** Appends the loop; every loop after the first takes the next trigger key. */
    void append(std::shared_ptr<Loop> const& loop);
    std::shared_ptr<Loop> keep(std::shared_ptr<Loop> loop);

    JUCE_DECLARE_NON_COPYABLE(Model)
};

/*  One loop of the list: an audio file with its musical facts and selection settings,
    and the source that renders it at the file's speed converted to the device rate.
*/
class Model::Loop : public kormi::BungeeInputSource, public juce::ChangeListener
{
public:
    Loop(Model* model, juce::File const& file, unsigned int status);
    ~Loop() override;

    /*  Rendering (the stretch worker; prepare and release on the preparing thread).
        The position source is read and moved under the file's lock only: the read
        position by the worker (getNextReadPosition, setNextReadPosition), looping as
        asked by the player's block (setLooping only asks; a render takes it).
    */
    void prepareToPlay(int blockSize, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock(juce::AudioSourceChannelInfo const& info) override;

    int getTempo() const override;
    juce::int64 getLengthInSamples() const override;
    int getNumChannels() const override;
    double getSampleRateRatio() const override;
    juce::int64 getNextReadPosition() const override;
    void setNextReadPosition(juce::int64 position) override;
    void setNextReadPPQPosition(double beats) override;
    void setLooping(bool looping) override;
    juce::AudioPlayHead::LoopPoints getLoopPoints() const override;
    juce::int64 getLoopLengthInSamples() const override;
    bool triggerResetsPosition() const override;
    int readBridge(double beats, juce::AudioBuffer<float>& dest, int frames) override;

    /** Switches the loop to one-shot and back (message thread). */
    void setOneShot(bool on);
    bool isOneShot() const noexcept { return (m_flags & OneShot) != 0; }

    /*  Starts a one-shot from its beginning at sample offset in the current block
        (the player's block, under the model's mutex). A later trigger in the same
        block replaces the earlier one.
    */
    void trigger(int offset);

    /*  Stops a playing one-shot at once. juce::AudioTransportSource::stop() waits up to a
        second for a render to confirm; this re-attaches the source instead, which stops
        it under the transport's own lock. Message thread.
    */
    void stopOneShot();

    /*  Sets the tempo factor in percent and recomputes bars and length. A factor that is
        not positive, or that leaves a playable loop without a whole bar, is refused with
        a logged message and changes nothing: false then.
    */
    bool setTempoFactor(int percent);

    /*  Empty when the factor may be set; otherwise why not, for the user: the factor is
        not positive, or the loop is playable and would hold no whole bar at it.
    */
    juce::String checkTempoFactor(int percent) const;

    /** Counts a waveform request; the first one gives the thumbnail its source. */
    void prepareWaveform();
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    juce::File const& getFile() const noexcept { return m_file; }
    Reader* getReader() const noexcept { return m_pReader; }
    juce::AudioTransportSource* getTransport() const noexcept { return m_spTransport.get(); }
    juce::ResamplingAudioSource* getResampler() const noexcept { return m_spResampler.get(); }
    kormi::MultiPositionableAudioSource* getPositionSource() const noexcept { return m_spPositionSource.get(); }
    bool isInMemory() const noexcept { return m_pMemorySource != nullptr; }

    /** The loop's own chord from its pitch class and type (for choosing). */
    void setChord(int pitchClass, int type);

    Model* m_pModel;
    std::shared_ptr<kormi::FilePool> m_spFilePool;
    kormi::FilePool::Entry* m_pFileEntry = nullptr;
    juce::File m_file;
    unsigned int m_status;
    unsigned int m_savedStatus = 0;
    juce::String m_message;
    int m_key = FIRST_TRIGGER_KEY_S;
    vantelo::MultiChord::Notes m_notes;
    vantelo::Scale::Ids m_symbols;
    int m_root = -1;
    int m_chordType = -1;
    float m_gain = 1.0f;
    int m_transpositionMin = -12;
    int m_transpositionMax = 12;
    unsigned int m_flags = 0;
    std::atomic<int> m_tempoFactor { 100 }; // set on the message thread, read by the player's block
    int m_oneShotStart = 0;
    std::unique_ptr<juce::AudioThumbnail> m_thumbnail;
    int m_waveformRequests = 0;

private:
    friend class Model;

    void attachReader(std::unique_ptr<Reader> reader);
    void prepareOutput(int blockSize, double sampleRate);
    /*  Decodes the reader's length into m_memory in slices, each under the file's lock,
        so the stretch worker reading the same reader waits at most one slice.
    */
    void decodeIntoMemory();

    Reader* m_pReader = nullptr; // owned by the reader source inside the position source
    juce::AudioFormatReaderSource* m_pReaderSource = nullptr;
    juce::MemoryAudioSource* m_pMemorySource = nullptr;
    std::shared_ptr<kormi::MultiPositionableAudioSource> m_spPositionSource;
    std::shared_ptr<juce::ResamplingAudioSource> m_spResampler;
    std::shared_ptr<juce::AudioTransportSource> m_spTransport;
    juce::AudioSource* m_pOutput = nullptr;
    juce::AudioBuffer<float> m_memory;
    bool m_prepared = false;
    /*  Whether the source loops, as last asked (setLooping, the player's block): the
        position source takes it under the file's lock where the loop renders.
    */
    std::atomic<bool> m_looping { false };

    JUCE_DECLARE_NON_COPYABLE(Loop)
};
} // namespace aloop
