// The source object of an audio-graph node (AudioSource::fromObject), as style and
// song documents store a strip; the node it makes writes an object that makes the
// same node again.
#include "FuzzSupport.h"
#include "AudioGraphSeeds.h"

#include "vantelo/style/MidiFile.h"

void fuzz::writeSeeds(Seeds& seeds)
{
    Graph graph;
    auto node = graph.richNode();
    seeds.add("full", vantelo::MidiFile::jsonBytes(juce::var(node->toObject(true).get())));
    seeds.add("short", vantelo::MidiFile::jsonBytes(juce::var(node->toObject(false).get())));
    vantelo::AudioSource plain;
    seeds.add("plain", vantelo::MidiFile::jsonBytes(juce::var(plain.toObject(true).get())));
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    juce::var value;
    auto* object = documentObjectOf(data, size, value);
    if (object == nullptr)
        return;
    Graph graph;
    vantelo::AudioSource node;
    node.setAudioParent(&graph.root(), -1);
    node.fromObject(*object);
    auto const written = node.toObject(true);

    vantelo::AudioSource again;
    again.setAudioParent(&graph.root(), -1);
    again.fromObject(*written);
    check(vantelo::MidiFile::jsonBytes(juce::var(again.toObject(true).get()))
              == vantelo::MidiFile::jsonBytes(juce::var(written.get())),
          "a written source object reads back different");
}
