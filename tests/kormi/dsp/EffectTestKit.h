/*
 * Shared helpers for the effect tests: a scope guard that redirects the static preset folders,
 * builders for preset files and JSON entries, a table of effect factories, and parameter and noise
 * helpers. Tests that use the guard declare it ahead of their effects, so the effects are built
 * while the temporary folders are in force and are destroyed before the old ones return.
 */
#pragma once

#include "kormi/dsp/ChorusProcessor.h"
#include "kormi/dsp/CompressorProcessor.h"
#include "kormi/dsp/DelayProcessor.h"
#include "kormi/dsp/EqProcessor.h"
#include "kormi/dsp/Presets.h"
#include "kormi/dsp/ReverbProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dsp_testing
{
/*  Points the preset folders at a fresh temporary factory folder and user folder for
    the length of a scope, then restores the previous folders.
*/
class ScopedPresetFolders
{
public:
    ScopedPresetFolders()
        : m_root(juce::File::createTempFile("dsp_presets")),
          m_previousFactory(kormi::dsp::Presets::m_workingDirectory_S[0]),
          m_previousUser(kormi::dsp::Presets::m_workingDirectory_S[1])
    {
        // createTempFile only picks an unused name. createDirectory also makes missing parents, so
        // this call creates m_root too.
        factory().createDirectory();
        user().createDirectory();
        kormi::dsp::Presets::m_workingDirectory_S[0] = factory();
        kormi::dsp::Presets::m_workingDirectory_S[1] = user();
    }

    ~ScopedPresetFolders()
    {
        // The statics are put back before the deletion, so they never name a folder that is
        // already gone.
        kormi::dsp::Presets::m_workingDirectory_S[0] = m_previousFactory;
        kormi::dsp::Presets::m_workingDirectory_S[1] = m_previousUser;
        m_root.deleteRecursively();
    }

    juce::File factory() const { return m_root.getChildFile("factory"); }
    juce::File user() const { return m_root.getChildFile("user"); }

private:
    juce::File m_root, m_previousFactory, m_previousUser;
};

/** A preset file holding exactly that text. */
inline void writeText(juce::File const& file, juce::String const& text)
{
    // A failed ASSERT returns from this helper only: the test is marked as failed but carries on
    // after the call.
    ASSERT_TRUE(file.replaceWithText(text));
}

/** A JSON preset entry. */
inline juce::var entry(juce::String const& name, juce::MemoryBlock const& state)
{
    auto* object = new juce::DynamicObject();
    object->setProperty("name", name);
    // Group size 0 leaves out the spaces between bytes: 0a ff 00 becomes "0aff00".
    object->setProperty("state", juce::String::toHexString(state.getData(), (int) state.getSize(), 0));
    return juce::var(object);
}

struct EffectKind
{
    std::string name; ///< the processor name
    juce::String treeType;
    // Builds a new instance on each call, so tests do not share parameter state.
    std::function<std::unique_ptr<kormi::dsp::EffectProcessor>()> make;
};

inline std::vector<EffectKind> const& allEffects()
{
    using namespace kormi::dsp;
    static std::vector<EffectKind> const kinds = {
        { "Reverb", "kormi_reverb_params", [] { return std::make_unique<ReverbProcessor>(); } },
        { "Chorus", "kormi_chorus_params", [] { return std::make_unique<ChorusProcessor>(); } },
        { "Delay", "kormi_delay_params", [] { return std::make_unique<DelayProcessor>(); } },
        { "EQ", "kormi_eq_params", [] { return std::make_unique<EqProcessor>(); } },
        { "Compressor", "kormi_compressor_params", [] { return std::make_unique<CompressorProcessor>(); } },
    };
    return kinds;
}

/** The first float parameter of an effect. */
inline juce::AudioParameterFloat* firstFloat(juce::AudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
        if (auto* p = dynamic_cast<juce::AudioParameterFloat*>(parameter))
            return p;
    // Callers get null when the effect has no float parameter.
    return nullptr;
}

inline void setValue(juce::RangedAudioParameter* parameter, float value)
{
    // The value is in the parameter's own units: Hz, dB, a choice index, or 0 and 1 for a switch.
    // convertTo0to1 limits it to the legal range first.
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

/** A parameter of the effect by id. */
inline juce::RangedAudioParameter* parameter(kormi::dsp::EffectProcessor& effect, juce::StringRef id)
{
    // Null for an unknown id.
    return effect.getValueTreeState().getParameter(id);
}

/** Reproducible noise in [−0.5, 0.5). */
inline void fillNoise(juce::AudioBuffer<float>& buffer, int seed)
{
    // One generator runs through the channels in turn, so each channel gets different noise, and
    // the same seed and buffer size repeat it exactly.
    juce::Random random(seed);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(c, i, random.nextFloat() - 0.5f);
}
} // namespace dsp_testing
