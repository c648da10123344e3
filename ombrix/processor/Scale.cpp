/*
 * Turns a note into one of twelve tuning offsets and applies it to the voice's pitch ratios.
 * noteOn stores the pitch class in the voice's context, and processPitchRatios uses it on later
 * blocks to look up the offset. setPreset fills the twelve offsets, with zeros or from a file.
 */
#include "ombrix/processor/Scale.h"
#include "kormi/Strings.h"

#include "ombrix/Chain.h"
#include "ombrix/Layer.h"
#include "ombrix/Scala.h"

#include <cmath>

namespace ombrix
{
Processor::Scale::Scale()
{
    m_name = "Scale";
    addParameter<int>(0, "Base", 1, 0, 0, 11, 1, Parameter<int>::Choice);
    static char const* const names[] = { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#", "A", "Bb", "B" };
    for (unsigned i = 0; i < 12; ++i)
        addParameter<float>(i, juce::String("Cents") + names[i], Parameter<float>::FineSemitones, 0.0f, -1.0f, 1.0f,
                            0.01f, 1);
}

juce::String Processor::Scale::intParameterToString(int, int parameterIndex, int value) const
{
    static char const* const keys[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    if (parameterIndex == 0 && value >= 0 && value < 12)
        return juce::String("Key: ") + keys[value];
    return "?";
}

void Processor::Scale::write(juce::OutputStream& s) const
{
    Entity::write(s);
    s.writeString(presetName);
}

void Processor::Scale::read(juce::InputStream& s, int version)
{
    // Reads in the order write() uses: the entity's state first, then the preset name.
    Entity::read(s, version);
    presetName = kormi::readZeroTerminated(s);
}

int Processor::Scale::note0To12(int note) const
{
    int t = hostTransposition();
    if (auto* c = chain(); c != nullptr && c->synth != nullptr)
        t += c->synth->transposition();
    // The second modulo keeps the result in 0..11 when the transposition exceeds the note: note 0
    // with t = 2 gives -2, then 10.
    return ((note - t) % 12 + 12) % 12;
}

void Processor::Scale::noteOn(Contexter* c, juce::MidiMessage const& m)
{
    if (auto* x = contextOf<Cxt>(c, index))
        x->pitchClass = note0To12(m.getRawData()[1]);
}

void Processor::Scale::processPitchRatios(Contexter* c, FlexArray& ratios, int)
{
    // Multiplying here as well would apply the tuning twice.
    if (portamento != nullptr && !portamento->isBypassed())
        return;
    auto* x = contextOf<Cxt>(c, index);
    if (x == nullptr)
        return;
    // Semitones become a frequency factor: an offset of 0.5 gives 2^(0.5/12), about 1.029.
    // Multiplying keeps the factors already in the ratios.
    float const r = std::pow(2.0f, floatValue(static_cast<unsigned>(x->pitchClass)) / 12.0f);
    juce::FloatVectorOperations::multiply(ratios.data(), r, static_cast<int>(ratios.size()));
}

juce::Result Processor::Scale::setPreset(juce::File const* file)
{
    if (file == nullptr)
    {
        presetName = equalTemperament;
        for (unsigned i = 0; i < 12; ++i)
            setValueOf(i, 0.0f, juce::sendNotificationSync);
        return juce::Result::ok();
    }
    auto const extension = file->getFileExtension().toLowerCase();
    if (extension == ".scl")
    {
        Scala scala;
        auto const result = scala.parse(kormi::loadText(*file));
        // Returns before any offset or the name is touched.
        if (result.failed())
            return result;
        presetName = file->getFileName();
        setValueOf(0, 0.0f, juce::sendNotificationSync);
        for (unsigned k = 1; k < 12; ++k)
        {
            // cents[k - 1] belongs to pitch class k, since class 0 is the fixed reference. A fifth
            // of 702 cents at k = 7 gives (702 - 700) / 100 = 0.02 semitones.
            double const offset = (scala.cents[k - 1] - 100.0 * k) / 100.0;
            setValueOf(k, static_cast<float>(juce::jlimit(-1.0, 1.0, offset)), juce::sendNotificationSync);
        }
        return juce::Result::ok();
    }
    if (extension != ".oscl")
        return juce::Result::ok();

    juce::FileInputStream in(*file);
    if (!in.openedOk())
        return juce::Result::fail(in.getStatus().getErrorMessage());
    // The version number precedes the state that read() takes.
    auto const version = in.readInt();
    if (version >= 11)
        return juce::Result::fail("Preset version is higher than this supported. Please update the Sampler");
    read(in, version);
    for (auto& p : floatParameters())
        announce(&p);
    for (auto& p : intParameters())
        announce(&p);
    return juce::Result::ok();
}
} // namespace ombrix
