#pragma once

#include "ombrix/ipc/ipc.h"
#include "support/ombrix/ChunkBytes.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace testing_support
{
/*  A sampler library of one sine, written as the plug-in's own files with no help from
    the sampler's code, so that a test hosting the built plug-in (its own copy of
    everything) can play it. The files go where the plug-in says its folders are (over
    the link): "sine.ospl" in the samples folder (a sample container of one 32-bit float
    WAV entry), "Sine.osamp" in the maps folder (one region over every key, root key 60,
    the whole sample) and "Sine.oinst" in the library (one plain layer playing that map:
    no envelope, no amplifier). The files are deleted again with the object. */
class SineLibrary
{
public:
    static constexpr double kSampleRate = 48000.0;
    static constexpr int kFrames = 48000;
    static constexpr int kRootKey = 60;

    /** Writes the three files for a sine of that frequency, frames long. layerChunks go
        into the layer before its map (a "CHIN" holding the layer's chain, for one). */
    SineLibrary(ombrix::ipc::client& client, double frequency, ombrix_testing::Bytes const& layerChunks)
        : SineLibrary(client, frequency, kFrames, layerChunks)
    {
    }

    SineLibrary(ombrix::ipc::client& client, double frequency, int frames = kFrames,
                ombrix_testing::Bytes const& layerChunks = {})
    {
        using ombrix_testing::Bytes;
        auto folder = [&client](int code) {
            char path[2048];
            client.get_directory_of(code, path, sizeof path);
            return juce::File(juce::String::fromUTF8(path));
        };
        auto const library = folder(0), samples = folder(1), maps = folder(2);
        for (auto const& f : { samples, maps, library })
        {
            // A library made for an earlier test may still name that test's home: what is
            // made here goes again with the object.
            auto top = f;
            while (!top.getParentDirectory().exists() && top.getParentDirectory() != top)
                top = top.getParentDirectory();
            if (!top.exists())
                m_madeFolders.add(top);
            f.createDirectory();
        }

        Bytes container;
        container.i32(0x000134A5); // the container's magic, little-endian
        container.chunk("HDER", Bytes().i32(2).i32(1).i32(0).str("sine"));
        container.chunk("CHNK", Bytes().raw(wav(frequency, frames)));
        write(samples.getChildFile("sine.ospl"), container);

        Bytes map;
        map.chunk("HDER", Bytes().i32(10).str("/sine.ospl").i32(0).i32(-1));
        map.chunk(
            "RGIN",
            Bytes().i32(0).i32(kRootKey).i32(0).i32(127).i32(0).i32(127).i64(0).i64(frames).i32(0).i64(0).i64(0).i32(
                0));
        write(maps.getChildFile("Sine.osamp"), map);

        Bytes layer;
        layer
            .entity(0, { { 1, -1 }, { 0, -1 }, { 0, -1 }, { 0, -1 }, { 0, -1 } },
                    {}) // pitch tracking, no transposition
            .i32(8)
            .f32(-2.0f)
            .f32(2.0f)
            .i32(0)
            .i32(0)
            .raw(layerChunks.data());
        layer.chunk("SMMP", Bytes().i32(0).str("Sine.osamp"));
        Bytes instrument;
        instrument.chunk("HDER", Bytes().i32(10)).chunk("INST", Bytes().str("/Sine.oinst").i32(0)).chunk("LYER", layer);
        write(library.getChildFile("Sine.oinst"), instrument);
        m_instrument = juce::MemoryBlock(instrument.ptr(), static_cast<size_t>(instrument.size()));
    }

    ~SineLibrary()
    {
        for (auto const& file : m_files)
            file.deleteFile();
        for (auto const& folder : m_madeFolders)
            folder.deleteRecursively();
    }

    /** The instrument file's bytes: the plug-in's state that plays the sine. */
    juce::MemoryBlock const& instrument() const noexcept { return m_instrument; }

    /** The frequency of a rendered channel from its rising zero crossings (interpolated). */
    static double frequencyOf(float const* samples, int count, double sampleRate)
    {
        double first = -1.0, last = -1.0;
        int crossings = 0;
        for (int i = 1; i < count; ++i)
        {
            if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
            {
                auto const at = (float) (i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]);
                if (first < 0.0)
                    first = at;
                else
                    ++crossings;
                last = at;
            }
        }
        return crossings == 0 ? 0.0 : crossings * sampleRate / (last - first);
    }

private:
    static std::string wav(double frequency, int frames)
    {
        juce::MemoryBlock block;
        {
            juce::WavAudioFormat format;
            std::unique_ptr<juce::AudioFormatWriter> writer(
                format.createWriterFor(new juce::MemoryOutputStream(block, false), kSampleRate, 1, 32, {}, 0));
            juce::AudioBuffer<float> buffer(1, frames);
            for (int i = 0; i < frames; ++i)
                buffer.setSample(0, i,
                                 0.5f
                                     * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * frequency * i
                                                                   / kSampleRate)));
            writer->writeFromAudioSampleBuffer(buffer, 0, frames);
        }
        return std::string(static_cast<char const*>(block.getData()), block.getSize());
    }

    void write(juce::File const& file, ombrix_testing::Bytes const& bytes)
    {
        file.replaceWithData(bytes.ptr(), static_cast<size_t>(bytes.size()));
        m_files.add(file);
    }

    juce::MemoryBlock m_instrument;
    juce::Array<juce::File> m_files;
    juce::Array<juce::File> m_madeFolders;
};
} // namespace testing_support
