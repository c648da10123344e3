/*
 * Draws one sound's waveform from a thumbnail that fills in the background. show() picks the
 * audio, either an entry of the map's container or the sound's own file, opens a reader, hands it
 * to the thumbnail under a cache key and starts a timer. The timer repaints until the thumbnail is
 * complete, then stops itself. paint() works from the reader's figures, the sound's region and the
 * thumbnail, and leaves just the background when the sound has gone or no reader could be opened.
 */
#include "ombrix/ui/SamplingWaveform.h"

#include "ombrix/Instrument.h"
#include "ombrix/Monolithic.h"
#include "ombrix/Ombrix.h"
#include "ombrix/SoundRenderer.h"
#include "ombrix/Voice.h"
#include "ombrix/ui/EditorFactory.h"

#include "kormi/audio/GuardedWavOpener.h"
#include "kormi/ui/uidef.h"

namespace ombrix::ui
{
namespace
{
/** The library's formats, or a set of the basic ones while no library lives. */
juce::AudioFormatManager& formats()
{
    if (auto* library = lib::instance())
        return library->m_formatManager;
    static juce::AudioFormatManager basic;
    // The set is static, so without this test each call would register the basic formats again.
    if (basic.getNumKnownFormats() == 0)
        basic.registerBasicFormats();
    return basic;
}

/** c towards white, each channel 255 - (255 - c) / f, alpha kept. */
juce::Colour lighterBy(juce::Colour c, float f)
{
    // With f of 1 or more the result stays within 0 to 255: for f = 1.5, 105 becomes 255 - 150 /
    // 1.5 = 155.
    auto channel = [f](juce::uint8 v) { return (juce::uint8)(255.0f - (255.0f - (float) v) / f); };
    return juce::Colour(channel(c.getRed()), channel(c.getGreen()), channel(c.getBlue()), c.getAlpha());
}

/** c towards black, each channel c / f, alpha kept. */
juce::Colour darkerBy(juce::Colour c, float f)
{
    auto channel = [f](juce::uint8 v) { return (juce::uint8)((float) v / f); };
    return juce::Colour(channel(c.getRed()), channel(c.getGreen()), channel(c.getBlue()), c.getAlpha());
}
} // namespace

// The cache is taken from the argument because m_owner is declared after m_thumbnail and is not
// yet bound when the thumbnail is built.
SamplingComponent::Waveform::Waveform(SamplingComponent& owner)
    : m_thumbnail(SOURCE_SAMPLES, formats(), owner.m_thumbnailCache), m_owner(owner)
{
}

SamplingComponent::Waveform::~Waveform()
{
    stopTimer();
    m_thumbnail.clear();
}

juce::int64 SamplingComponent::Waveform::thumbnailHash(juce::String const& path, int index, juce::int64 size)
{
    // The bars keep neighbouring numbers apart: index 1 with size 23 and index 12 with size 3
    // would otherwise give the same text.
    return (path + "|" + juce::String(index) + "|" + juce::String(size)).hashCode64();
}

juce::Rectangle<int> SamplingComponent::Waveform::band(int k, int n, int W, int H)
{
    n = std::max(n, 1);
    // Both edges come from the same formula, so bands meet without gaps and the rounding is
    // spread: H = 101 and n = 2 give heights 50 and 51.
    int const top = k * H / n, bottom = (k + 1) * H / n;
    return { INSET, INSET + top, W, bottom - top };
}

juce::String SamplingComponent::Waveform::infoText() const
{
    if (m_pReader == nullptr)
        return {};
    double const sr = m_pReader->sampleRate > 0.0 ? m_pReader->sampleRate : 1.0;
    juce::String text;
    text << "       " << m_pReader->getFormatName() << "\n"
         << "Sample Rate: " << juce::String(juce::roundToInt(m_pReader->sampleRate)) << " Hz\n"
         << "   Channels: " << juce::String((int) m_pReader->numChannels) << "\n"
         << "   Duration: " << juce::String((double) m_pReader->lengthInSamples / sr, 2) << " sec\n";
    return text;
}

void SamplingComponent::Waveform::show(std::shared_ptr<Sound> const& current)
{
    auto const shown = m_sound.lock();
    if (current != nullptr && shown == current)
        return;
    m_hierarchy = m_owner.m_hierarchy;
    // Clearing lets go of the reader m_pReader still points to. Each path below gives the pointer
    // a new value before paint can run on this thread.
    if (shown != nullptr || current == nullptr)
        m_thumbnail.clear();
    m_sound = current;
    auto const map = m_owner.m_samplesMapEditor.m_samplesMap.lock();
    if (current == nullptr || map == nullptr)
    {
        m_pReader = nullptr;
        repaint();
        return;
    }
    auto const* region = current->region();
    juce::AudioFormatReader* reader = nullptr;
    juce::int64 hash = 0;
    if (map->container != nullptr)
    {
        int format = -1;
        std::unique_ptr<juce::InputStream> stream(map->container->createInputStream(region->sampleIndex, format));
        juce::int64 const size = stream != nullptr ? stream->getTotalLength() : 0;
        hash = thumbnailHash(map->container->getFile().getFullPathName(), region->sampleIndex, size);
        // The stream is released only when a library is there to take it; otherwise the unique_ptr
        // deletes it and the reader stays null.
        if (stream != nullptr)
            if (auto* library = lib::instance())
                reader = library->createReaderFor(stream.release(), format);
    }
    else if (region->file.existsAsFile())
    {
        // A map of plain audio files (no container): the sound's own file.
        hash = thumbnailHash(region->file.getFullPathName(), 0, region->file.getSize());
        if (auto* library = lib::instance())
            reader = library->createReaderFor(region->file);
        else
        {
            juce::String error;
            reader = kormi::GuardedWavOpener::open(formats(), region->file, error).release();
        }
    }
    // The thumbnail takes ownership of the reader; m_pReader only borrows it for its length, rate
    // and format, and must not be deleted here.
    m_pReader = reader;
    m_thumbnail.setReader(reader, hash);
    startTimer(LOAD_POLL_MS);
}

void SamplingComponent::Waveform::timerCallback()
{
    // Repainting comes before the test, so the tick that finds the thumbnail complete still shows
    // its last part.
    repaint();
    if (m_thumbnail.isFullyLoaded())
        stopTimer();
}

void SamplingComponent::Waveform::paint(juce::Graphics& g)
{
    auto const& palette = editorSkin();
    int const w = getWidth(), h = getHeight();
    int const W = std::max(0, w - 2 * INSET), H = std::max(0, h - 2 * INSET);
    g.setColour(palette.sampling_waveform_background);
    g.fillRoundedRectangle(0.0f, 0.0f, (float) w, (float) h, 8.0f);
    auto const sound = m_sound.lock();
    if (sound == nullptr || m_pReader == nullptr)
        return;
    auto const L = std::max<std::int64_t>(sound->length(), 1);
    auto const* r = sound->region();
    double const sr = m_pReader->sampleRate > 0.0 ? m_pReader->sampleRate : 1.0;
    // Frames to pixels, cut to whole ones: with W = 800 and L = 48000, 12000 frames span 200
    // pixels. L is at least 1, so an empty sound does not divide by zero.
    auto const span = [&](std::int64_t frames) { return (int) ((float) W * (float) frames / (float) L); };

    g.setColour(palette.sampling_waveform_background.brighter(0.03f));
    g.fillRect(INSET + span(r->loop.start), INSET, span(r->loop.end - r->loop.start), H);

    int const n = m_thumbnail.getNumChannels();
    auto const drawPart = [&](juce::Colour colour, int x, int width, double from, double to) {
        g.setColour(colour);
        for (int k = 0; k < n; ++k)
            m_thumbnail.drawChannel(g, band(k, n, W, H).withX(x).withWidth(width), from, to, k, 1.0f);
    };
    // x0 is where the next part starts and R the width left from there. With W = 800, L = 48000,
    // start 12000 and end 36000, the front takes 200 pixels, x0 becomes 204 and R 600; the
    // sounding part takes 400 and the tail the last 200.
    int x0 = INSET, R = W;
    if (r->start != 0)
    {
        int const p = std::max(0, span(r->start));
        drawPart(darkerBy(palette.sampling_waveform, 1.75f), INSET, p, 0.0, (double) r->start / sr);
        x0 = INSET + std::min(W, p);
        R = W - std::min(W, p);
    }
    int const sounding = std::max(0, span(r->end - r->start));
    drawPart(palette.sampling_waveform, x0, sounding, (double) r->start / sr, (double) r->end / sr);
    if (r->end != m_pReader->lengthInSamples)
    {
        // Limiting q to R keeps the tail's width from going negative.
        int const q = std::min(R, sounding);
        drawPart(darkerBy(palette.sampling_waveform, 1.5f), x0 + q, R - q, (double) r->end / sr,
                 (double) m_pReader->lengthInSamples / sr);
    }

    // The system's monospaced face stands in for the "Courier New" of other systems.
    g.setColour(kormi::ui::Constants::Color::STD_OUTLINE);
    g.setFont(juce::Font(juce::Font::getDefaultMonospacedFontName(), 11.0f, juce::Font::plain));
    g.drawFittedText(infoText(), { INSET, INSET, W, H }, juce::Justification::topLeft, 1, 0.0f);

    if (auto* instrument = m_hierarchy.instrument.get())
    {
        auto* renderer = instrument->soundRenderer();
        // Loaded once, so the tests and the position below use the same voice. The length test
        // also guards the division.
        auto const voice = renderer->auditionVoice.load();
        if (voice != nullptr && voice->note >= 0 && renderer->auditionLength > 0)
        {
            g.setColour(lighterBy(palette.sampling_waveform, 1.5f));
            int const x = (int) (INSET + W * ((double) voice->position / (double) renderer->auditionLength));
            g.fillRect(x, INSET, 1, H);
        }
    }
}
} // namespace ombrix::ui
