// Tuning presets as the tuning processor applies them: the input as a Scala file
// (".scl") and as the sampler's own preset (".oscl"). A Scala file that applies leaves
// every offset within a semitone either way.
#include "SamplerSupport.h"

#include "ombrix/processor/Scale.h"

void fuzz::writeSeeds(Seeds& seeds)
{
    seeds.add("scala", juce::String("! test.scl\n!\nA just scale\n 12\n!\n16/15\n9/8\n6/5\n5/4\n4/3\n45/32\n3/2\n8/5\n"
                                    "5/3\n9/5\n15/8\n2/1\n"));
    seeds.add("scala-cents", juce::String("Cents\n12 notes\n100.0\n200.0\n300.0\n400.0\n500.0\n600.0\n701.955 fifth\n"
                                          "800.0\n900.0\n1000.0\n1100.0\n1200.0\n"));
    ombrix::Processor::Scale scale;
    scale.setValueOf(4u, -0.14f, juce::dontSendNotification);
    scale.presetName = "Seed.oscl";
    juce::MemoryOutputStream preset;
    preset.writeInt(10);
    scale.write(preset);
    seeds.add("own-preset", preset.getMemoryBlock());
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    (void) sampler::library();
    for (auto const* name : { "input.scl", "input.oscl" })
    {
        auto const file = writeScratch(name, data, size);
        ombrix::Processor::Scale scale;
        auto const result = scale.setPreset(&file);
        if (result.failed() || juce::String(name) != "input.scl")
            continue;
        for (unsigned k = 0; k < 12; ++k)
        {
            auto const offset = scale.floatValue(k);
            check(offset >= -1.0f && offset <= 1.0f, "a Scala degree leaves its semitone");
        }
    }
}
