// The stored state of every built-in effect (reverb, chorus, delay, equaliser,
// compressor, Vexa compressor) and of the MIDI template instrument, as a style,
// preset or program holds it inside a plug-in object. The first byte picks the kind,
// the rest is the state. What the plug-in reads it writes back as one plug-in object,
// which reads again into a fresh instance and writes the same; an effect that read
// the state then plays a block of noise without an infinity or a NaN.
#include "FuzzSupport.h"

#include "kormi/JSON.h"

#include "vantelo/arranger/MidiTemplateProcessor.h"
#include "vantelo/audio/AudioPlugin.h"
#include "vantelo/audio/InstanceFactory.h"
#include "vantelo/audio/NativePluginInstance.h"

#include <cmath>
#include <memory>

namespace
{
// Native plug-in ids of the built-in effects; 0 stands for the MIDI template.
constexpr int kinds[] = { 1, 2, 3, 4, 5, 8, 0 };
constexpr int numKinds = (int) (sizeof(kinds) / sizeof(kinds[0]));

std::shared_ptr<vantelo::AudioPlugin> make(int kind)
{
    // As the engine's set-up does, so that the factory reads a template processor back.
    static bool const registered = (vantelo::MidiTemplateProcessor::registerKind(), true);
    (void) registered;
    if (kind == 0)
        return std::make_shared<vantelo::AudioPlugin>(std::make_unique<vantelo::MidiTemplateProcessor>());
    return vantelo::InstanceFactory::get().createNativeEffect(kind);
}

juce::MemoryBlock stateOf(vantelo::AudioPlugin& plugin)
{
    juce::MemoryBlock block;
    plugin.getStateInformation(block);
    return block;
}

juce::String objectText(vantelo::AudioPlugin& plugin)
{
    return juce::JSON::toString(juce::var(vantelo::InstanceFactory::get().toObject(plugin).get()), true);
}

juce::MemoryBlock seed(int index, juce::MemoryBlock const& state)
{
    juce::MemoryBlock block;
    auto const selector = (uint8_t) index;
    block.append(&selector, 1);
    block.append(state.getData(), state.getSize());
    return block;
}

/** Moves every parameter of the plug-in's processor to one normalised value. */
void moveParameters(vantelo::AudioPlugin& plugin, float where)
{
    juce::AudioProcessor* processor = plugin.getInstance();
    if (auto* native = dynamic_cast<vantelo::NativePluginInstance*>(processor))
        processor = native->getProcessor();
    if (processor != nullptr)
        for (auto* parameter : processor->getParameters())
            parameter->setValueNotifyingHost(where);
}
} // namespace

void fuzz::writeSeeds(Seeds& seeds)
{
    for (int i = 0; i < numKinds; ++i)
    {
        auto plugin = make(kinds[i]);
        auto const name = "kind-" + juce::String(kinds[i]);
        seeds.add(name + "-fresh", seed(i, stateOf(*plugin)));
        moveParameters(*plugin, 0.75f);
        seeds.add(name + "-moved", seed(i, stateOf(*plugin)));
        moveParameters(*plugin, 1.0f);
        seeds.add(name + "-top", seed(i, stateOf(*plugin)));
    }
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    if (size < 1)
        return;
    auto const kind = kinds[data[0] % numKinds];
    auto plugin = make(kind);
    plugin->setStateInformation(data + 1, (int) (size - 1));

    // Read as the style reader reads a plug-in object: a fresh instance from the
    // written object, which must write the same object again.
    auto const written = objectText(*plugin);
    juce::var object;
    check(kormi::parseJSON(written, object).wasOk() && object.getDynamicObject() != nullptr,
          "a plug-in object that is no JSON object");
    auto again = vantelo::InstanceFactory::get().createEffect(*object.getDynamicObject(), nullptr);
    check(objectText(*again) == written, "a written plug-in object reads back different");

    if (kind == 0)
        return;
    plugin->prepareToPlay(48000.0, 64);
    juce::AudioBuffer<float> buffer(2, 64);
    juce::Random random(1);
    for (int block = 0; block < 2; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
                buffer.setSample(c, i, random.nextFloat() - 0.5f);
        plugin->processBlock(buffer);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
                check(std::isfinite(buffer.getSample(c, i)),
                      "an effect played a stored state into a non-finite sample");
    }
    plugin->releaseResources();
}
