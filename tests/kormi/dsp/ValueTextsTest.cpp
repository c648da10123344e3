/*
 * Checks how parameter values turn into the text shown to the user and how typed text turns back
 * into values, using the parameters of five effect processors. Both helpers pass through the
 * parameter's 0 to 1 scale, as JUCE's text functions work on normalised values, so small rounding
 * errors are part of what is tested. The boundary test also calls texts::frequency directly, where
 * that scale can't shift a value across a limit.
 */
#include "EffectTestKit.h"

#include "kormi/dsp/ValueTexts.h"

#include <gtest/gtest.h>

using namespace dsp_testing;

namespace
{
class ValueTextsTest : public ::testing::Test
{
protected:
    // Must stay the first member: members are built in order and destroyed in reverse, so the
    // folders are there before the first processor and go after the last.
    ScopedPresetFolders m_folders;
    kormi::dsp::ReverbProcessor m_reverb;
    kormi::dsp::ChorusProcessor m_chorus;
    kormi::dsp::DelayProcessor m_delay;
    kormi::dsp::CompressorProcessor m_compressor;
    kormi::dsp::EqProcessor m_eq;
};

// Takes the value in the parameter's own unit, such as -12 for a threshold, and normalises it
// before asking for the text. The 0 is JUCE's maximum length argument; the expected texts come
// back uncut with it.
juce::String textOf(juce::RangedAudioParameter* parameter, float value)
{
    return parameter->getText(parameter->convertTo0to1(value), 0);
}

// The reverse way: the text gives a normalised value, which is then scaled back to the parameter's
// unit.
float valueOf(juce::RangedAudioParameter* parameter, juce::String const& text)
{
    return parameter->convertFrom0to1(parameter->getValueForText(text));
}
} // namespace

TEST_F(ValueTextsTest, ValueToText)
{
    struct Case
    {
        kormi::dsp::EffectProcessor* effect;
        char const* id;
        float value;
        char const* text;
    };
    // Fractions are shown as percentages with one decimal, so 0.33 reads 33.0%, and the sign is
    // kept. The release rows sit around the changes of format: 100 ms has two decimals, 100.1 ms
    // has one, and from 1000 ms the text is in seconds, so 1500 reads 1.50 s.
    for (auto const& c : {
             Case { &m_reverb, "room_size", 0.5f, "50.0%" },
             Case { &m_reverb, "wet_lvl", 0.33f, "33.0%" },
             Case { &m_reverb, "width", 1.0f, "100.0%" },
             Case { &m_reverb, "freeze", -1.0f, "-100.0%" },
             Case { &m_reverb, "freeze", 0.0f, "0.0%" },
             Case { &m_chorus, "rate_l", 1.5f, "1.5Hz" },
             Case { &m_chorus, "depth_r", 0.25f, "25.0%" },
             Case { &m_chorus, "cetre_delay_l", 7.0f, "7ms" },
             Case { &m_chorus, "feedback_l", -0.5f, "-50.0%" },
             Case { &m_chorus, "mix", 1.0f, "100.0%" },
             Case { &m_delay, "time_l", 300.0f, "300ms" },
             Case { &m_delay, "feedback_r", 0.5f, "50.0%" },
             Case { &m_delay, "feedback_l", -0.99f, "-99.0%" },
             Case { &m_delay, "mix", 0.25f, "25.0%" },
             Case { &m_compressor, "threshold", -12.0f, "-12.00dB" },
             Case { &m_compressor, "ratio", 2.0f, "2.0:1" },
             Case { &m_compressor, "attack", 2.0f, "2.0ms" },
             Case { &m_compressor, "release", 100.0f, "100.00 ms" },
             Case { &m_compressor, "release", 100.1f, "100.1 ms" },
             Case { &m_compressor, "release", 250.0f, "250.0 ms" },
             Case { &m_compressor, "release", 999.9f, "999.9 ms" },
             Case { &m_compressor, "release", 1000.0f, "1.00 s" },
             Case { &m_compressor, "release", 1500.0f, "1.50 s" },
             Case { &m_compressor, "makeup", 0.0f, "0.00dB" },
             Case { &m_eq, "low_frequency", 99.94f, "99.9 Hz" },
             Case { &m_eq, "low_frequency", 999.9f, "999.9 Hz" },
             Case { &m_eq, "low_frequency", 9999.0f, "10.00 kHz" },
             Case { &m_eq, "low_decibels", -3.5f, "-3.50dB" },
             Case { &m_eq, "low_quality", 0.7f, "0.70" },
             Case { &m_eq, "low_filter", 8.0f, "High Shelf" },
         })
    {
        auto* p = parameter(*c.effect, c.id);
        ASSERT_NE(p, nullptr) << c.id;
        EXPECT_EQ(textOf(p, c.value), c.text) << c.id << " " << c.value;
        // A host that prints the label after the text would otherwise show the unit twice.
        EXPECT_EQ(p->getLabel(), "") << "the unit is part of the text";
    }
}

// At the unit boundaries the text follows the value exactly; a frequency set through the
// logarithmic scale may land a hair below (1000 Hz comes back as 999.9999 Hz).
TEST_F(ValueTextsTest, FrequencyBoundaries)
{
    struct Case
    {
        float hz;
        char const* text;
    };
    // The format follows the value before rounding. 9999 Hz still takes the two-decimal form, and
    // 9.999 rounds to 10.00 kHz, while 10000 Hz reads 10.0 kHz. In the same way 19999 Hz gives
    // 20.0 kHz and only the full 20000 Hz drops the decimals.
    for (auto const& c : { Case { 999.9f, "999.9 Hz" }, Case { 1000.0f, "1.00 kHz" }, Case { 9999.0f, "10.00 kHz" },
                           Case { 10000.0f, "10.0 kHz" }, Case { 16000.0f, "16.0 kHz" }, Case { 19999.0f, "20.0 kHz" },
                           Case { 20000.0f, "20 kHz" } })
        EXPECT_EQ(kormi::dsp::texts::frequency(c.hz), c.text) << c.hz;
    // Normalised 1.0 is the top of the range; a result even slightly below 20000 Hz would read
    // 20.0 kHz.
    EXPECT_EQ(parameter(m_eq, "highest_frequency")->getText(1.0f, 0), "20 kHz");
}

TEST_F(ValueTextsTest, TextToValue)
{
    struct Case
    {
        kormi::dsp::EffectProcessor* effect;
        char const* id;
        char const* text;
        float value;
    };
    // The percent sign is optional, and spaces before the number and words after it are ignored:
    // "25" and "25%" both give 0.25. Text without a number gives 0, as does "nan", and 150% is
    // held at the upper limit of 1.
    for (auto const& c : {
             Case { &m_reverb, "room_size", "25%", 0.25f },
             Case { &m_reverb, "room_size", "25", 0.25f },
             Case { &m_reverb, "room_size", "  25 % more", 0.25f },
             Case { &m_reverb, "room_size", "abc", 0.0f },
             Case { &m_reverb, "room_size", "150%", 1.0f },
             Case { &m_reverb, "freeze", "-50%", -0.5f },
             Case { &m_reverb, "damping", "nan", 0.0f },
             Case { &m_chorus, "depth_l", "50%", 0.5f },
             Case { &m_chorus, "mix", "xyz", 0.0f },
             Case { &m_chorus, "cetre_delay_r", "12ms", 12.0f },
             Case { &m_delay, "feedback_l", "50%", 0.5f },
             Case { &m_delay, "mix", "12.5", 0.125f },
         })
    {
        // Compared with a tolerance because the value has crossed the 0 to 1 scale. Near 12,
        // neighbouring floats are about 0.00000095 apart, so the largest row has room for one
        // step.
        EXPECT_NEAR(valueOf(parameter(*c.effect, c.id), c.text), c.value, 1e-6f) << c.id << " '" << c.text << "'";
    }
}
