/*
 * Checks a scale's tuning offsets per pitch class, both as the ratio a played note gets and as the
 * values presets load. The ratio tests share a fixture that starts a note and runs the scale over
 * a buffer of ones. The preset tests write files into a fresh temporary directory, load them into
 * scales and delete the directory at the end. Offsets count in semitones, so 0.5 is 50 cents.
 */
#include "ombrix/processor/Portamento.h"
#include "ombrix/processor/Scale.h"

#include "support/ombrix/SamplerKit.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ombrix;

namespace
{
struct ScaleVoice
{
    ScaleVoice()
    {
        scale = new Processor::Scale();
        chain.addProcessor(scale);
        chain.prepareToPlay(48000.0, 64);
    }

    float ratioFor(int note)
    {
        auto* s = chain.noteOn(testing_support::noteOnMessage(note));
        FlexArray ratios;
        ratios.prepare(8);
        // Starting from ones makes the returned value the scale's own factor.
        ratios.setSingle(1.0f);
        scale->processPitchRatios(s, ratios, 8);
        s->busy = false;
        return ratios[0];
    }

    testing_support::FakeLayer layer;
    // Takes the address of layer, which is declared first and so is constructed before the chain
    // and destroyed after it.
    Chain chain { &layer, true, false };
    Processor::Scale* scale = nullptr;
};

juce::File writeText(juce::File const& dir, juce::String const& name, juce::String const& text)
{
    auto f = dir.getChildFile(name);
    f.replaceWithText(text);
    return f;
}

// Degree k lies at k * 100 cents, except the seventh (G above C), which is the given text: cents
// such as 700.0 or a ratio such as 3/2.
juce::String scalaText(juce::String const& seventh)
{
    juce::String t = "desc\n12\n";
    for (int k = 1; k <= 12; ++k)
        t << (k == 7 ? seventh : juce::String(k * 100) + ".0") << "\n";
    return t;
}
} // namespace

TEST(Scale, PitchClassesFollowTheTransposition)
{
    ScaleVoice v;
    v.layer.semitones = 2;
    EXPECT_EQ(v.scale->note0To12(62), 0);
    v.layer.semitones = 5;
    // 0 - 5 is negative and must wrap round to 7.
    EXPECT_EQ(v.scale->note0To12(0), 7);

    v.layer.semitones = 0;
    v.scale->setValueOf(9u, -0.5f, juce::dontSendNotification); // "CentsA"
    EXPECT_NEAR(v.ratioFor(69), std::pow(2.0f, -0.5f / 12.0f), 1e-6);
    // Note 70 is class 10, whose offset was not set, so the ratio is exactly 1.
    EXPECT_EQ(v.ratioFor(70), 1.0f);
    EXPECT_EQ(v.scale->intParameterToString(11, 0, 3), "Key: D#");
    EXPECT_EQ(v.scale->intParameterToString(11, 0, 12), "?");
}

TEST(Scale, ALinkedPortamentoTakesTheTuningOver)
{
    ScaleVoice v;
    v.scale->setValueOf(0u, 0.5f, juce::dontSendNotification);
    v.chain.addProcessor(new Processor::Portamento());
    v.chain.createSubscribers();
    // Class 0 is half a semitone sharp, yet the scale leaves the ratio alone until the portamento
    // is bypassed.
    EXPECT_EQ(v.ratioFor(60), 1.0f);
    v.scale->portamento->setBypass(true, juce::dontSendNotification);
    EXPECT_NEAR(v.ratioFor(60), std::pow(2.0f, 0.5f / 12.0f), 1e-6);
}

TEST(Scale, ScalaPresets)
{
    auto const dir =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("scala-" + juce::Uuid().toString());
    dir.createDirectory();

    struct Case
    {
        char const* name;
        juce::String text;
        bool ok;
        float centsG; // the offset of G afterwards
    };
    // 3/2 is 701.955 cents, 1.955 above the equal 700, hence 0.01955; 900.0 is two semitones off
    // and is held at 1.
    Case const cases[] = {
        { "equal.scl", scalaText("700.0"), true, 0.0f },
        { "fifth.SCL", scalaText("3/2"), true, 0.01955f },
        { "far.scl", scalaText("900.0"), true, 1.0f },
        { "eleven.scl", "d\n11\n", false, 0.5f },
        { "short.scl", "d\n12\n100.0\n", false, 0.5f },
        { "other.txt", scalaText("3/2"), true, 0.5f }, // not a preset: nothing changes
    };
    for (auto const& c : cases)
    {
        Processor::Scale scale;
        // G starts at an offset that no accepted preset here gives, so a refused or ignored file
        // shows as 0.5.
        scale.setValueOf(7u, 0.5f, juce::dontSendNotification);
        auto const file = writeText(dir, c.name, c.text);
        auto const result = scale.setPreset(&file);
        EXPECT_EQ(result.wasOk(), c.ok) << c.name;
        EXPECT_NEAR(scale.floatValue(7), c.centsG, 1e-5) << c.name;
        if (c.ok && juce::String(c.name).endsWithIgnoreCase(".scl"))
        {
            EXPECT_EQ(scale.presetName, c.name);
        }
    }

    Processor::Scale scale;
    scale.setValueOf(3u, 0.25f, juce::dontSendNotification);
    scale.presetName = "x";
    EXPECT_TRUE(scale.setPreset(nullptr).wasOk());
    EXPECT_EQ(scale.floatValue(3), 0.0f);
    EXPECT_EQ(scale.presetName, "Equal Temperament.oscl");
    dir.deleteRecursively();
}

TEST(Scale, OwnPresetsByVersion)
{
    auto const dir =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("oscl-" + juce::Uuid().toString());
    dir.createDirectory();
    auto writePreset = [&dir](int version, char const* name) {
        Processor::Scale source;
        source.setValueOf(4u, -0.25f, juce::dontSendNotification);
        // The int argument reaches integer parameter 0, apart from the float offset at the same
        // index.
        source.setValueOf(0u, 5, juce::dontSendNotification);
        source.presetName = "Mine.oscl";
        auto f = dir.getChildFile(name);
        // The stream closes as the lambda returns, so the file is complete before setPreset reads
        // it.
        juce::FileOutputStream out(f);
        out.writeInt(version);
        source.write(out);
        return f;
    };
    auto const ten = writePreset(10, "ten.oscl");
    auto const eleven = writePreset(11, "eleven.oscl");

    Processor::Scale scale;
    auto const refused = scale.setPreset(&eleven);
    EXPECT_TRUE(refused.failed());
    EXPECT_EQ(refused.getErrorMessage(), "Preset version is higher than this supported. Please update the Sampler");
    EXPECT_EQ(scale.floatValue(4), 0.0f);

    EXPECT_TRUE(scale.setPreset(&ten).wasOk());
    EXPECT_EQ(scale.floatValue(4), -0.25f);
    EXPECT_EQ(scale.intValue(0), 5);
    // The name comes from the preset's contents, not from the file name ten.oscl.
    EXPECT_EQ(scale.presetName, "Mine.oscl");

    auto const missing = dir.getChildFile("missing.oscl");
    EXPECT_TRUE(scale.setPreset(&missing).failed());
    dir.deleteRecursively();
}
