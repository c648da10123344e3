// The audio-loop player's stored state (one int 1, then the loop model record of
// version 1 to 7) as Processor::setStateInformation reads it, without the player
// around it. The records name loop files in a scratch loop folder (one bar, two
// bars, shorter than a bar; a missing one). What is read is prepared and rendered as
// the stretch worker renders it (looping, so the reader wraps at the loop's length),
// written back, and must read again into the same record.
#include "FuzzSupport.h"

#include "aloop/Model.h"
#include "vantelo/music/Scale.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"

#include <climits>
#include <cstring>

namespace
{
constexpr double RATE = 44100.0;
constexpr int BLOCK = 256;

void writeLoopFile(juce::File const& file, int frames)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(file.createOutputStream().release(), RATE, 1, 16, {}, 0));
    juce::AudioBuffer<float> block(1, frames);
    for (int i = 0; i < frames; ++i)
        block.setSample(0, i, (float) ((i % 100) + 1) / 200.0f);
    writer->writeFromAudioSampleBuffer(block, 0, frames);
}

// Made once per process; the setting points the loops' relative paths at it.
void prepareLoopFolder()
{
    static std::unique_ptr<vantelo::Settings::AutoReinstate> directory;
    if (directory != nullptr)
        return;
    vantelo::Scale::createScales();
    auto const folder = fuzz::scratchFile("loops");
    writeLoopFile(folder.getChildFile("Bar_T120.wav"), 88200);
    writeLoopFile(folder.getChildFile("Funk/Two_T120_CC.wav"), 176400);
    writeLoopFile(folder.getChildFile("Hit_T120.wav"), 3000);
    directory = std::make_unique<vantelo::Settings::AutoReinstate>(vantelo::Settings::Id::audio_loops_directory,
                                                                   folder.getFullPathName());
}

juce::MemoryBlock stateOf(aloop::Model& model)
{
    juce::MemoryOutputStream out;
    out.writeInt(1);
    model.write(out);
    return out.getMemoryBlock();
}

bool readState(aloop::Model& model, void const* data, size_t size)
{
    if (size < 4)
        return false;
    juce::MemoryInputStream in(static_cast<char const*>(data) + 4, size - 4, false);
    return model.read(in);
}

juce::File loopFile(char const* name)
{
    return fuzz::scratchFile("loops").getChildFile(name);
}

void render(aloop::Model& model)
{
    juce::AudioBuffer<float> buffer(2, BLOCK);
    for (auto const& loop : model.getLoops())
    {
        loop->setLooping(true);
        loop->setNextReadPPQPosition(3.5);
        for (int i = 0; i < 4; ++i)
        {
            juce::AudioSourceChannelInfo info(&buffer, 0, BLOCK);
            loop->getNextAudioBlock(info);
        }
        loop->readBridge(0.25, buffer, BLOCK);
    }
    model.mixOneShots(buffer);
}
} // namespace

void fuzz::writeSeeds(Seeds& seeds)
{
    prepareLoopFolder();
    aloop::Model model;
    model.m_mode = aloop::Model::ByNoteAndChord;
    model.m_options = aloop::Model::OPTION_BASS_NOTE_S;
    auto const bar = model.add(loopFile("Bar_T120.wav"));
    bar->setTempoFactor(150);
    bar->m_notes.set(2);
    bar->m_symbols.set(3);
    auto const two = model.add(loopFile("Funk/Two_T120_CC.wav"));
    two->setTempoFactor(60);
    two->m_flags = aloop::Model::BasicEdition | aloop::Model::RetriggerRestarts;
    two->m_gain = 0.5f;
    auto const hit = model.add(loopFile("Hit_T120.wav"));
    hit->setOneShot(true);
    model.add(loopFile("Gone.wav"));
    seeds.add("loops", stateOf(model));

    aloop::Model empty;
    seeds.add("empty", stateOf(empty));

    // Version 2: root and chord-type id instead of the sets, nothing after the flags.
    juce::MemoryOutputStream v2;
    v2.writeInt(1);
    v2.writeInt(2);
    v2.writeInt((int) aloop::Model::ByChord);
    v2.writeInt(1);
    v2.writeString("/Bar_T120.wav");
    v2.writeInt(30);
    v2.writeInt(4);
    v2.writeInt(3);
    v2.writeInt(0);
    seeds.add("version-2", v2.getMemoryBlock());
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    if (size > (size_t) INT_MAX)
        return;
    prepareLoopFolder();
    aloop::Model first;
    first.prepareToPlay(BLOCK, RATE);
    if (!readState(first, data, size))
        return;
    render(first);

    auto const written = stateOf(first);
    aloop::Model second;
    check(readState(second, written.getData(), written.getSize()), "a written loop state does not read");
    auto const again = stateOf(second);
    check(again == written, "the loop state changed through the writer and the reader");
    first.releaseResources();
}
