/*
 * Renders short songs to audio files through a running arranger, then checks the files and the
 * state left behind. The fixture builds a one-bar style and a sine SoundFont in a temporary home,
 * sets the arranger on that style and turns chord strings into songs, which a test hands to
 * renderSong or to its own AudioRenderer. Since the font plays sines, the spectrum helpers can
 * tell which pitch classes sound in a stretch of the decoded left channel. At 120 bpm a four-beat
 * chord lasts two seconds, and the expected times and lengths follow from that.
 */
#include "vantelo/arranger/AudioRenderer.h"

#include "kormi/Deleter.h"
#include "kormi/IProgress.h"
#include "vantelo/arranger/Song.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/arranger/MidiRecorder.h"
#include "vantelo/plugins/SFInstrument.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"
#include "vantelo/style/SectionNames.h"
#include "vantelo/style/Track.h"

#include "support/LogCapture.h"
#include "support/MessageLoop.h"
#include "support/RecordingProgress.h"
#include "support/TempHome.h"
#include "support/Watchdog.h"
#include "support/arranger/StyleBuilder.h"
#include "support/audio/SineSoundfont.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantelo;
using testing_support::LogCapture;
using testing_support::RecordingProgress;
using testing_support::StyleBuilder;

namespace
{
constexpr double kPi = 3.14159265358979323846;

/*  Power of one frequency over [start, start + count) of a signal: the mean Goertzel
    power of Hann-windowed 250 ms segments (4 Hz bins: a semitone apart from C3 up lies
    outside the window's main lobe, and the test font's slightly sharp tuning inside).
*/
double powerAt(std::vector<float> const& signal, double rate, double frequency, int start, int count)
{
    // At 48000 Hz a segment is 12000 samples. The result is not normalised by this length, so
    // powers are comparable only between calls made at the same rate.
    int const segment = (int) (0.25 * rate);
    // Kept between calls because chordMargin alone asks for 61 notes per stretch; it is rebuilt
    // when the rate changes the segment length.
    static std::vector<double> window;
    if ((int) window.size() != segment)
    {
        window.resize((size_t) segment);
        for (int i = 0; i < segment; ++i)
            window[(size_t) i] = 0.5 - 0.5 * std::cos(2.0 * kPi * i / (segment - 1));
    }
    double const coefficient = 2.0 * std::cos(2.0 * kPi * frequency / rate);
    double total = 0.0;
    int segments = 0;
    // Segments do not overlap, and a tail shorter than one is ignored: 86400 samples give seven
    // segments of 12000 and leave 2400 unread. The signal is read through a raw pointer with no
    // bounds check, so the caller must make sure that start + count lies inside it.
    for (int from = start; from + segment <= start + count; from += segment, ++segments)
    {
        double s1 = 0.0, s2 = 0.0;
        float const* x = signal.data() + from;
        for (int i = 0; i < segment; ++i)
        {
            double const s = x[i] * window[(size_t) i] + coefficient * s1 - s2;
            s2 = s1;
            s1 = s;
        }
        // The last two filter states are enough for the squared magnitude at this frequency; no
        // phase or complex output is needed.
        total += s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    }
    // A stretch shorter than one segment has no power to report and gives 0, which decibels()
    // turns into its floor of -300 dB.
    return segments > 0 ? total / segments : 0.0;
}

double frequencyOf(int note)
{
    // Equal temperament around A4: note 69 gives 440 Hz, note 81 gives 880 Hz and note 60 about
    // 261.6 Hz.
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

double decibels(double power)
{
    // The tiny offset keeps the logarithm finite for silence, so differences between two levels
    // stay usable numbers.
    return 10.0 * std::log10(power + 1e-30);
}

/*  The chord tones' weakest pitch class against the strongest other semitone from C2 to
    C7, in dB; a pitch class counts at its strongest octave.
*/
double chordMargin(std::vector<float> const& signal, double rate, std::vector<int> const& pitchClasses, int start,
                   int count)
{
    // Indexed by pitch class, 0 for C up to 11 for B. A chord tone that never sounds keeps a value
    // near 0 here and drags the margin down, however loud the other tones are.
    std::array<double, 12> best {};
    double other = 0.0;
    for (int note = 36; note <= 96; ++note)
    {
        auto const power = powerAt(signal, rate, frequencyOf(note), start, count);
        if (std::find(pitchClasses.begin(), pitchClasses.end(), note % 12) != pitchClasses.end())
            best[(size_t) (note % 12)] = std::max(best[(size_t) (note % 12)], power);
        else
            other = std::max(other, power);
    }
    // Starts at the largest double so that the first pitch class replaces it; the list must
    // therefore hold at least one entry.
    double weakest = std::numeric_limits<double>::max();
    for (int pc : pitchClasses)
        weakest = std::min(weakest, best[(size_t) pc]);
    return decibels(weakest) - decibels(other);
}

/** Notes whether the render flag was up while the arranger played. */
class PlayWatcher : public Arranger::Listener
{
public:
    bool onPreparePlay() override
    {
        // Overwritten on each call and false until the first one, so false can mean either that
        // nobody asked or that the flag was down when asked.
        m_renderingSeen = AudioRenderer::m_currentlyRendering;
        // Returning false refuses the start of playing, which is how a test provokes a render that
        // cannot begin.
        return !m_veto;
    }
    bool m_veto = false;
    bool m_renderingSeen = false;
};

/*  The fixture of a song render: a style with one section "Main A" whose one track
    plays a sustained C-E-G bar through a SoundFont instrument on a tiny sine font,
    PPQ 768 at 120 bpm, written under the styles folder so that songs share it with
    the arranger, which runs it; the audio engine starts with no device.
*/
class AudioRendererTest : public ::testing::Test
{
protected:
    AudioRendererTest()
    {
        // ASSERT macros return from the function and cannot be used in a constructor, so a failed
        // step here is recorded and the setup carries on. The font has to be on disk before the
        // instrument below is pointed at it.
        EXPECT_TRUE(testing_support::writeSineSoundfont(m_font));
        m_arranger->initialise();

        m_builder.section("Main A", SectionNames::KIND_MAIN, 1);
        auto& track = m_builder.track("Piano");
        // The notes stop 48 ticks before the bar line, 1/16 of a beat or about 31 ms at 120 bpm.
        // This lets one chord end before the next begins, which the probes just before a chord
        // change depend on.
        for (int key : { 60, 64, 67 })
            m_builder.note(track, 0, m_builder.barTicks() - 48, key, 100);
        m_style = m_builder.build();
        // The song text names the style as "/Test" with section "Main A", so this file name and
        // the section name above must change together with song().
        auto const file = m_styles.getChildFile("Test.mid");
        EXPECT_TRUE(m_styles.createDirectory().wasOk());
        EXPECT_TRUE(m_style->write(file));
        m_style->m_file = file;

        m_instrument = mtd::make_shared<SFInstrument>();
        m_instrument->set(&m_font, 0, 0);
        // Attached after the file was written, so Test.mid does not carry this instrument. It is
        // the style object given to the arranger that sounds through the sine font.
        track.setInstrument(m_instrument, true);
        EXPECT_TRUE(m_arranger->setStyle(m_style, m_style->m_sections.front()));
    }

    ~AudioRendererTest() override
    {
        if (m_arranger->isPlaying())
            m_arranger->stop();
        // The arranger goes before the engine releases its resources, and pending messages are
        // pumped while the temporary home and the settings overrides still exist.
        m_arranger.reset();
        m_engine.releaseResources();
        testing_support::pumpMessages(1);
    }

    std::shared_ptr<Song> song(std::string const& chords)
    {
        // The chord list is pasted into a one-segment song, so "C(4), F(4)" means eight beats, or
        // four seconds at 120 bpm. The song is returned even when parsing fails; the failure then
        // shows up with the critical log texts attached.
        auto result = std::make_shared<Song>();
        auto const text =
            "song:\n  tempo: 120\n  style: [/Test, Main A]\n  segments: [a]\na:\n  chords: [" + chords + "]\n";
        EXPECT_TRUE(result->parse(text.c_str())) << ::testing::PrintToString(m_log.texts(spdlog::level::critical));
        return result;
    }

    static std::shared_ptr<juce::AudioFormat> wav() { return std::make_shared<juce::WavAudioFormat>(); }

    /** The left channel and the frame count of a rendered file. */
    static std::vector<float> readLeft(juce::File const& file, double& rate, juce::int64& frames)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
        // Without a reader the result is empty and rate and frames keep the caller's values, which
        // is why the callers start them at 0.
        if (reader == nullptr)
            return {};
        rate = reader->sampleRate;
        frames = reader->lengthInSamples;
        juce::AudioBuffer<float> buffer((int) reader->numChannels, (int) frames);
        reader->read(&buffer, 0, (int) frames, 0, true, true);
        return std::vector<float>(buffer.getReadPointer(0), buffer.getReadPointer(0) + frames);
    }

    static juce::MemoryBlock samplesOf(juce::File const& file)
    {
        // These are the raw bytes of the whole file, header included, so comparing two results is
        // stricter than comparing decoded audio. An unreadable file gives an empty block, so
        // assert that both renders succeeded before comparing.
        juce::MemoryBlock data;
        file.loadFileAsData(data);
        return data;
    }

    // The declaration order matters. The paths need the temporary home, and both settings must be
    // in force before the engine and the arranger are constructed. Destruction runs in reverse, so
    // the settings come back after those two are gone.
    LogCapture m_log;
    testing_support::TempHome m_home;
    juce::File m_styles = m_home.folder().getChildFile("styles");
    juce::File m_font = m_home.folder().getChildFile("fonts/sine.sf2");
    juce::File m_out = m_home.folder().getChildFile("audio/song.wav");
    Settings::AutoReinstate m_stylesDirectory { Settings::Id::styles_directory, m_styles.getFullPathName() };
    Settings::AutoReinstate m_noDevice { AudioEngine::kOptionState, "null" };
    AudioEngine m_engine;
    std::unique_ptr<Arranger> m_arranger = std::make_unique<Arranger>();
    StyleBuilder m_builder;
    std::shared_ptr<Style> m_style;
    std::shared_ptr<SFInstrument> m_instrument;
    // A member initialiser used for its side effect: it creates the "audio" folder that the output
    // files go into.
    bool m_made = m_out.getParentDirectory().createDirectory().wasOk();
};

TEST_F(AudioRendererTest, TheSongIsHeardWithItsChordsAtTheirTimes)
{
    testing_support::Watchdog watchdog("song render", 10000);
    ASSERT_TRUE(renderSong(song("C(4), F(4), G(4), C(4)"), wav(), 48000.0, m_out, nullptr));
    EXPECT_TRUE(m_log.contains("Audio recording file has been created at " + m_out.getFullPathName().toStdString(),
                               spdlog::level::warn));

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(m_out));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->numChannels, 2u);
    EXPECT_EQ(reader->bitsPerSample, 16u);
    EXPECT_EQ(reader->sampleRate, 48000.0);
    auto const expectedFrames = (8.0 * 48000 + 127) / 128 * 128;
    EXPECT_NEAR((double) reader->lengthInSamples, expectedFrames, 128.0);
    reader.reset();

    double rate = 0.0;
    juce::int64 frames = 0;
    auto const left = readLeft(m_out, rate, frames);
    // Guards the unchecked reads below: the last window starts at 6.1 s and runs for 1.8 s, so it
    // ends exactly at 7.9 s.
    ASSERT_GE(frames, (juce::int64)(7.9 * rate));

    // Each two-second window (100 ms off each edge) holds its chord's tones and little else.
    std::vector<std::vector<int>> const chords { { 0, 4, 7 }, { 5, 9, 0 }, { 7, 11, 2 }, { 0, 4, 7 } };
    // At 48000 Hz the edge is 4800 samples, so window 1 starts at sample 100800 and holds 86400. A
    // margin of 20 dB means that the weakest chord tone has a hundred times the power of the
    // strongest foreign semitone.
    int const edge = (int) (0.1 * rate);
    for (size_t w = 0; w < chords.size(); ++w)
    {
        int const start = (int) (2.0 * rate * (double) w) + edge;
        int const count = (int) (2.0 * rate) - 2 * edge;
        EXPECT_GE(chordMargin(left, rate, chords[w], start, count), 20.0) << "window " << w;
    }

    // The change at 2, 4 and 6 s: 20 ms before it only the old chord sounds, 20 ms after it the new one.
    struct Change
    {
        double time;
        std::vector<int> newOnly; // pitch classes of the new chord only
        std::vector<int> oldOnly;
    };
    // Tones shared by both chords are left out, as they sound on either side of the change. From C
    // (0, 4, 7) to F (5, 9, 0) the C drops out, leaving 5 and 9 against 4 and 7; F to G share
    // nothing.
    std::vector<Change> const changes { { 2.0, { 5, 9 }, { 4, 7 } },
                                        { 4.0, { 7, 11, 2 }, { 5, 9, 0 } },
                                        { 6.0, { 0, 4 }, { 11, 2 } } };
    // Just long enough for one 250 ms segment. At 48000 Hz it is 12480 samples, so before the
    // change at 2 s the segment covers samples 82560 to 94560 and ends 30 ms ahead of sample
    // 96000.
    int const probe = (int) (0.26 * rate);
    int const guard = (int) (0.02 * rate);
    // Takes the loudest of the given classes, unlike chordMargin, which judges by the weakest
    // tone: here a single stray tone from the wrong chord is enough to fail.
    auto const strongest = [&](std::vector<int> const& classes, int start) {
        double best = 0.0;
        for (int note = 48; note <= 84; ++note)
            if (std::find(classes.begin(), classes.end(), note % 12) != classes.end())
                best = std::max(best, powerAt(left, rate, frequencyOf(note), start, probe));
        return decibels(best);
    };
    for (auto const& change : changes)
    {
        int const at = (int) (change.time * rate);
        EXPECT_GE(strongest(change.oldOnly, at - guard - probe) - strongest(change.newOnly, at - guard - probe), 20.0)
            << "before " << change.time;
        EXPECT_GE(strongest(change.newOnly, at + guard) - strongest(change.oldOnly, at + guard), 20.0)
            << "after " << change.time;
    }
}

TEST_F(AudioRendererTest, RendersTwiceAlikeAndPutsTheArrangerBack)
{
    testing_support::Watchdog watchdog("two renders", 10000);
    auto const* section = m_arranger->preset()->m_pSection;
    // The baseline for the last check of this test: the value has to flip from false to true,
    // which shows that the renders did touch the device state.
    EXPECT_FALSE(m_engine.hasNoDevice());
    auto const other = m_home.folder().getChildFile("audio/again.wav");
    ASSERT_TRUE(renderSong(song("C(4), G(4)"), wav(), 48000.0, m_out, nullptr));
    // A newly parsed song and a second file, so anything the first render left in the arranger or
    // the engine would show as a difference in the bytes.
    ASSERT_TRUE(renderSong(song("C(4), G(4)"), wav(), 48000.0, other, nullptr));
    EXPECT_EQ(samplesOf(m_out), samplesOf(other));

    EXPECT_FALSE(AudioRenderer::m_currentlyRendering);
    EXPECT_FALSE(m_arranger->isPlaying());
    EXPECT_EQ(m_arranger->m_spInstructions, nullptr) << "no song stays set";
    EXPECT_EQ(m_arranger->preset()->m_pStyle, m_style);
    EXPECT_EQ(m_arranger->preset()->m_pSection, section);
    EXPECT_TRUE(m_engine.hasNoDevice()) << "the device was opened again (from the settings: none)";
}

// A song that leaves another key note, tempo and chord behind: the next render starts
// where the first did, and the arranger gets its own values back.
TEST_F(AudioRendererTest, ASongThatChangesKeyAndTempoRendersAlikeTwice)
{
    testing_support::Watchdog watchdog("two renders of a changing song", 10000);
    // The song head gives no tempo, and only segment b sets a key and a tempo. If 100 bpm leaked
    // into the next render, the four beats of segment a would last 2.4 s instead of 2 s at 120.
    auto const text = "song:\n  style: [/Test, Main A]\n  segments: [a, b]\na:\n  chords: [C(4)]\n"
                      "b:\n  key: F\n  tempo: 100\n  chords: [G7(4)]\n";
    // Each render gets its own freshly parsed Song, which rules out state kept in the song object
    // as a reason for a difference.
    auto const parsed = [&] {
        auto result = std::make_shared<Song>();
        EXPECT_TRUE(result->parse(text));
        return result;
    };
    // A reference, so the checks after the render read the live preset, while the three values
    // saved below are copies taken beforehand.
    auto& preset = *m_arranger->preset();
    // D occurs nowhere in the song, so a chord left over from the render cannot pass for the
    // restored one.
    m_arranger->setChord(testing_support::chord("D"));
    auto const keyNote = preset.m_keyNote;
    auto const tempo = preset.m_tempo;
    auto const chord = preset.m_chord;

    auto const other = m_home.folder().getChildFile("audio/again.wav");
    ASSERT_TRUE(renderSong(parsed(), wav(), 48000.0, m_out, nullptr));
    EXPECT_TRUE(preset.m_keyNote == keyNote);
    EXPECT_EQ(preset.m_tempo, tempo);
    EXPECT_EQ(preset.m_chord.m_root.m_number, chord.m_root.m_number);
    EXPECT_EQ(preset.m_chord.m_pScale, chord.m_pScale);
    ASSERT_TRUE(renderSong(parsed(), wav(), 48000.0, other, nullptr));
    EXPECT_EQ(samplesOf(m_out), samplesOf(other));
}

// An armed MIDI recorder records the render; the render loop empties its queue, so a
// queue far smaller than the song loses nothing. A queue too small even for one block
// loses messages, and the render says so (the audio file stays whole).
TEST_F(AudioRendererTest, AMidiRecordingOfTheRenderKeepsEveryNote)
{
    testing_support::Watchdog watchdog("render with a MIDI recording", 10000);
    struct Case
    {
        int queue;
        bool rendered;
    };
    // Three notes start together in each bar, more than a queue of 2 can take at once. The whole
    // song has 12 note-ons plus their note-offs, more than 16, so the larger queue suffices only
    // if it is emptied along the way.
    for (auto const& c : { Case { 16, true }, Case { 2, false } })
    {
        SCOPED_TRACE(c.queue);
        MidiRecorder recorder(c.queue);
        ASSERT_TRUE(recorder.enable(true));
        auto const midiFile = m_home.folder().getChildFile("audio/song.mid");
        recorder.setOutputFile(midiFile);
        m_log.clear();
        // The result covers the MIDI recording as well as the audio: with lost messages it is
        // false although the audio file exists.
        EXPECT_EQ(renderSong(song("C(4), F(4), G(4), C(4)"), wav(), 48000.0, m_out, nullptr), c.rendered);
        EXPECT_TRUE(m_out.existsAsFile());
        EXPECT_FALSE(recorder.isRecording());
        if (c.rendered)
        {
            EXPECT_EQ(recorder.lostMessages(), 0);
            juce::FileInputStream stream(midiFile);
            juce::MidiFile midi;
            ASSERT_TRUE(midi.readFrom(stream));
            int notes = 0;
            for (int t = 0; t < midi.getNumTracks(); ++t)
                for (auto const* e : *midi.getTrack(t))
                    notes += e->message.isNoteOn() ? 1 : 0;
            EXPECT_EQ(notes, 12) << "three notes in each of four bars";
        }
        else
        {
            EXPECT_GT(recorder.lostMessages(), 0);
            EXPECT_TRUE(m_log.contains("Failed to render the song: the MIDI recording lost "
                                           + std::to_string(recorder.lostMessages()) + " messages",
                                       spdlog::level::err));
        }
        // Removed so that the next case starts without the previous recording; the stream that
        // read it has already gone out of scope.
        midiFile.deleteFile();
    }
}

TEST_F(AudioRendererTest, FormatsAndRates)
{
    testing_support::Watchdog watchdog("format table", 15000);
    std::vector<std::shared_ptr<juce::AudioFormat>> const kinds { std::make_shared<juce::WavAudioFormat>(),
                                                                  std::make_shared<juce::AiffAudioFormat>(),
                                                                  std::make_shared<juce::FlacAudioFormat>(),
                                                                  std::make_shared<juce::OggVorbisAudioFormat>() };
    for (auto const& format : kinds)
        for (double const rate : { 44100.0, 48000.0 })
        {
            auto const what = format->getFormatName() + " " + juce::String(rate);
            // Both rates of a format use the same file name. The second render must replace the
            // first file, or the reader would still report 44100.
            auto const file = m_home.folder().getChildFile("audio/out" + format->getFileExtensions()[0]);
            ASSERT_TRUE(renderSong(song("C(2)"), format, rate, file, nullptr)) << what;
            juce::AudioFormatManager formats;
            formats.registerBasicFormats();
            std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
            ASSERT_NE(reader, nullptr) << what;
            EXPECT_EQ(reader->sampleRate, rate) << what;
            EXPECT_EQ(reader->numChannels, 2u) << what;
            // Lengths are rounded up to whole blocks of 128 frames: 44100 / 128 is 344.5, so 345
            // blocks or 44160 frames, while 48000 is exactly 375 blocks. Ogg Vorbis gets twice the
            // tolerance.
            auto const expected = std::ceil(1.0 * rate / 128.0) * 128.0;
            EXPECT_NEAR((double) reader->lengthInSamples, expected,
                        format->getFormatName() == "Ogg-Vorbis file" ? 256.0 : 128.0)
                << what;
            if (format->getFormatName() != "Ogg-Vorbis file")
            {
                EXPECT_EQ(reader->bitsPerSample, 16u) << what;
            }
        }
}

TEST_F(AudioRendererTest, CancelLeavesNothingBehind)
{
    testing_support::Watchdog watchdog("cancel", 10000);
    auto const* section = m_arranger->preset()->m_pSection;
    RecordingProgress progress;
    progress.m_cancelAfter = 10;
    // The renderer is used directly here because the test also reads its m_isRendering afterwards.
    AudioRenderer renderer;
    renderer.m_spFormat = wav();
    renderer.m_file = m_out;
    EXPECT_FALSE(renderer.render(song("C(4), F(4), G(4), C(4)"), &progress));

    EXPECT_FALSE(m_out.exists());
    EXPECT_FALSE(m_log.contains("Audio recording file has been created at " + m_out.getFullPathName().toStdString(),
                                spdlog::level::warn));
    // Exactly as many reports as were allowed: the render stops at the tenth and does not report
    // again while it cleans up.
    EXPECT_EQ(progress.m_values.size(), 10u);
    EXPECT_FALSE(AudioRenderer::m_currentlyRendering);
    EXPECT_FALSE(renderer.m_isRendering.load());
    EXPECT_FALSE(m_arranger->isPlaying());
    EXPECT_EQ(m_arranger->m_spInstructions, nullptr);
    EXPECT_EQ(m_arranger->preset()->m_pStyle, m_style);
    EXPECT_EQ(m_arranger->preset()->m_pSection, section);
    EXPECT_TRUE(m_engine.hasNoDevice()) << "initialise ran again";
}

TEST_F(AudioRendererTest, ProgressEndsAtOne)
{
    testing_support::Watchdog watchdog("progress", 10000);
    RecordingProgress progress;
    AudioRenderer renderer;
    renderer.m_spFormat = wav();
    renderer.m_file = m_out;
    ASSERT_TRUE(renderer.render(song("C(2), F(2)"), &progress));
    // Must be fatal, since back() on an empty vector is undefined.
    ASSERT_FALSE(progress.m_values.empty());
    // Equal neighbours are accepted, so progress may stand still but not go backwards.
    EXPECT_TRUE(std::is_sorted(progress.m_values.begin(), progress.m_values.end()));
    EXPECT_EQ(progress.m_values.back(), 1.0);
}

TEST_F(AudioRendererTest, ClockModesAndRefusals)
{
    testing_support::Watchdog watchdog("clock and refusals", 10000);

    // Slave mode: the run follows the audio clock, and the mode comes back afterwards.
    m_arranger->m_midiClock.m_mode.store(MidiClock::SLAVE);
    ASSERT_TRUE(renderSong(song("C(2)"), wav(), 48000.0, m_out, nullptr));
    double rate = 0.0;
    juce::int64 frames = 0;
    readLeft(m_out, rate, frames);
    // Two beats at 120 bpm are one second, so the length shows that the song ran at its own tempo
    // in this mode too.
    EXPECT_NEAR((double) frames, 48000.0, 128.0);
    EXPECT_EQ(m_arranger->m_midiClock.mode(), (uint32_t) MidiClock::SLAVE);
    m_arranger->m_midiClock.m_mode.store(MidiClock::AUDIO_CLOCK);

    // A veto: false at once, nothing kept; the render flag was up while asked.
    PlayWatcher watcher;
    watcher.m_veto = true;
    m_arranger->addListener(&watcher);
    auto const vetoed = m_home.folder().getChildFile("audio/vetoed.wav");
    EXPECT_FALSE(renderSong(song("C(2)"), wav(), 48000.0, vetoed, nullptr));
    EXPECT_TRUE(watcher.m_renderingSeen);
    EXPECT_FALSE(vetoed.exists());
    // The watcher lives on the stack and the arranger outlives the test body, so it has to be
    // unregistered; left in place it would also veto the next render.
    m_arranger->removeListener(&watcher);

    // A target no writer can be made for: false before anything plays, and why.
    PlayWatcher counter;
    m_arranger->addListener(&counter);
    m_log.clear();
    auto const missing = m_home.folder().getChildFile("no such folder/song.wav");
    EXPECT_FALSE(renderSong(song("C(2)"), wav(), 48000.0, missing, nullptr));
    // The vetoed case showed that the flag is up whenever a render asks to play, so false here
    // means that the question never came.
    EXPECT_FALSE(counter.m_renderingSeen) << "the arranger was never asked to play";
    EXPECT_FALSE(m_log.texts(spdlog::level::err).empty());
    EXPECT_FALSE(missing.exists());
    m_arranger->removeListener(&counter);
}
} // namespace
