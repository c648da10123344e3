#include "vantelo/arranger/AudioRenderer.h"

#include "kormi/IProgress.h"
#include "vantelo/arranger/ArrangerGuards.h"
#include "vantelo/arranger/ArrangerInstructions.h"
#include "vantelo/arranger/Song.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/audio/AudioRecorder.h"
#include "vantelo/audio/PlaybackAudioSource.h"
#include "vantelo/arranger/MidiRecorder.h"

#include <spdlog/spdlog.h>

#include <cmath>

namespace vantelo
{
namespace
{
/*  What a render switches off or over for its run, put back when it ends: the cursor
    follows the audio clock (a run has no MIDI clock to follow), the metronome, the
    count-in and the audio-file playback source are off, plug-ins render as offline.
*/
class RunSetUp
{
public:
    RunSetUp(Arranger& arranger, AudioEngine& engine) : m_arranger(arranger), m_engine(engine)
    {
        // The engine is the clock even when the device is switched off in the settings.
        m_clockMode = arranger.m_midiClock.mode();
        m_audioClock = arranger.m_pEngine->audioClock();
        arranger.m_midiClock.m_mode.store(MidiClock::AUDIO_CLOCK);
        arranger.m_pEngine->setAudioClock(&engine);
        arranger.m_pEngine->resetCursorType();
        m_metronome = arranger.preset() != nullptr && arranger.preset()->m_metronome;
        if (m_metronome)
            arranger.setMetronome(false);
        m_countIn = arranger.m_pEngine->m_countInAllowed.exchange(false);
        if (auto* playback = Highlander<PlaybackAudioSource>::instance())
        {
            m_playbackBypass = playback->isByPassFlag();
            playback->setByPass(true);
        }
    }

    ~RunSetUp()
    {
        m_engine.setNonRealtime(false);
        if (auto* playback = Highlander<PlaybackAudioSource>::instance())
            playback->setByPass(m_playbackBypass);
        m_arranger.m_pEngine->m_countInAllowed.store(m_countIn);
        if (m_metronome)
            m_arranger.setMetronome(true);
        m_arranger.m_midiClock.m_mode.store(m_clockMode);
        m_arranger.m_pEngine->setAudioClock(m_audioClock);
        m_arranger.m_pEngine->resetCursorType();
    }

    RunSetUp(RunSetUp const&) = delete;
    RunSetUp& operator=(RunSetUp const&) = delete;

private:
    Arranger& m_arranger;
    AudioEngine& m_engine;
    uint32_t m_clockMode = MidiClock::AUDIO_CLOCK;
    kormi::audio::Timer::Interrupt const* m_audioClock = nullptr;
    bool m_metronome = false;
    bool m_countIn = true;
    bool m_playbackBypass = false;
};

/*  What a song changes in the running preset besides its style and section: the key
    note, tempo, transposition and chord it leaves behind are put back after the run,
    so the next render of a song starts where the first did.
*/
class PlayingStateReinstate
{
public:
    explicit PlayingStateReinstate(Arranger& arranger) : m_arranger(arranger)
    {
        auto const& preset = *arranger.preset();
        m_keyNote = preset.m_keyNote;
        m_tempo = preset.m_tempo;
        m_tempoRatio = arranger.m_tempoRatio;
        m_transposition = preset.m_transposition;
        m_chord = preset.m_chord;
    }

    ~PlayingStateReinstate()
    {
        m_arranger.setKeyNote(m_keyNote);
        m_arranger.setTempo(m_tempo, false);
        m_arranger.setTransposition(m_transposition);
        m_arranger.setChord(m_chord); // tells the listeners of another chord
        {
            // The chord as it was, octave included (setChord compares pitch classes only).
            AudioSource::AudioBlock::Lock lock(true);
            m_arranger.preset()->setChord(m_chord);
            m_arranger.m_tempoRatio = m_tempoRatio;
        }
    }

    PlayingStateReinstate(PlayingStateReinstate const&) = delete;
    PlayingStateReinstate& operator=(PlayingStateReinstate const&) = delete;

private:
    Arranger& m_arranger;
    CTA::KeyNote m_keyNote { Note(24), CTA::KeyNote::Near };
    int32_t m_tempo = 120;
    float m_tempoRatio = 1.0f;
    int32_t m_transposition = 0;
    Chord m_chord { Note(24), nullptr };
};

/** Progress through the song's list: the index of the next instruction over their number; 1 at the end. */
float progressOf(Song const& song)
{
    auto const count = song.m_items.size();
    if (count == 0 || song.m_next >= count)
        return 1.0f;
    return (float) song.m_next / (float) count;
}

/** Ends a recording that is not to be kept: the writer first, then the file. */
void discard(AudioRecorder& recorder, juce::File const& file)
{
    recorder.stop(false);
    file.deleteFile();
}
} // namespace

bool AudioRenderer::render(std::shared_ptr<Song> song, IProgress* progress)
{
    auto* arranger = Highlander<Arranger>::instance();
    auto* engine = Highlander<AudioEngine>::instance();
    if (arranger == nullptr || engine == nullptr || song == nullptr || m_spFormat == nullptr)
    {
        spdlog::error("Cannot render the song: no arranger, audio engine, song or audio format");
        return false;
    }

    // Declared first, so they go back at the very end: the style and section, then
    // what the song changed in the preset.
    PlayingStateReinstate playingState(*arranger);
    Arranger::AutoStyleReinstate reinstate;
    auto const wasRendering = m_currentlyRendering;
    m_currentlyRendering = true;

    bool written = false;
    {
        RunSetUp setUp(*arranger, *engine);
        engine->midiPanic();
        engine->dispose();
        engine->prepareToPlay(m_blockSize, m_sampleRate);
        engine->setNonRealtime(true);
        if (m_settleSeconds > 0.0)
            juce::Thread::sleep((int) std::lround(m_settleSeconds * 1000.0));

        auto& recorder = engine->recorder();
        if (!recorder.start(*m_spFormat, m_file))
        {
            // The recorder logged why; nothing plays.
            spdlog::error("Failed to render the song into {0}", m_file.getFullPathName().toStdString());
        }
        else
        {
            arranger->addListener(this);
            m_isRendering.store(true);
            // An armed MIDI recorder records the run; its queue is emptied here, since
            // the message thread that normally does it is held by the loop.
            auto* midi = Highlander<MidiRecorder>::instance();
            auto const recordingMidi = midi != nullptr && midi->isArmed();
            arranger->setInstructions(song);
            if (!arranger->play())
            {
                m_isRendering.store(false);
                spdlog::error("Failed to render the song: the arranger did not start");
                discard(recorder, m_file);
            }
            else
            {
                written = true;
                auto const& output = engine->getOutputBuffer();
                auto const limit = (long long) std::ceil(kMaxSecondsPastTheEnd * m_sampleRate);
                long long pastTheEnd = 0;
                while (m_isRendering.load())
                {
                    engine->createNextAudioBlock(nullptr);
                    if (recordingMidi && midi->isRecording())
                        midi->collect();
                    if (output.getNumChannels() >= 2)
                    {
                        float const* channels[2] = { output.getReadPointer(0), output.getReadPointer(1) };
                        recorder.write(channels, m_blockSize);
                    }
                    if (progress != nullptr)
                    {
                        if (progress->cancel())
                        {
                            arranger->stop();
                            discard(recorder, m_file);
                            written = false;
                            break;
                        }
                        progress->value(progressOf(*song));
                    }
                    if (song->m_next >= song->m_items.size() && (pastTheEnd += m_blockSize) > limit)
                    {
                        spdlog::error("Failed to render the song: it still plays {0} s after its last instruction",
                                      kMaxSecondsPastTheEnd);
                        arranger->stop();
                        discard(recorder, m_file);
                        written = false;
                        break;
                    }
                }
            }
            arranger->removeListener(this);
            if (written && recordingMidi && midi->lostMessages() > 0)
            {
                // The audio file is whole and stays; the MIDI recording of the run is not.
                spdlog::error("Failed to render the song: the MIDI recording lost {0} messages", midi->lostMessages());
                recorder.stop();
                written = false;
            }
            if (written)
            {
                recorder.stop();
                if (progress != nullptr)
                    progress->value(1.0);
            }
        }
        m_isRendering.store(false);
        arranger->setInstructions(nullptr);
        engine->releaseResources();
        engine->initialise();
    }

    m_currentlyRendering = wasRendering;
    return written;
}

bool renderSong(std::shared_ptr<Song> song, std::shared_ptr<juce::AudioFormat> format, double sampleRate,
                juce::File const& file, IProgress* progress)
{
    auto renderer = std::make_shared<AudioRenderer>();
    renderer->m_spFormat = std::move(format);
    renderer->m_sampleRate = sampleRate;
    renderer->m_file = file;
    return renderer->render(std::move(song), progress);
}
} // namespace vantelo
