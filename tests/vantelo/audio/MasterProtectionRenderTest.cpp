// The master protection on a real mix: a factory style through its General MIDI
// SoundFont instruments, rendered offline through the audio engine's own device callback.
#include "support/BuildPaths.h"
#include "support/MessageLoop.h"
#include "support/TempHome.h"
#include "support/arranger/PlaybackRig.h"
#include "support/audio/SineSoundfont.h"

#include "vantelo/audio/AudioEngine.h"
#include "vantelo/music/Scale.h"
#include "vantelo/plugins/SoundfontList.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/style/Style.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
namespace master_protection_render_test
{
using namespace vantelo;
using testing_support::PlaybackRig;

/** The element a first start stores as the master protection (the settings' defaults). */
constexpr char const* kStoredDefaults =
    R"(<lib::audio_engine_limiter enabled="1" threshold="-0.1" ratio="24" attack="0.1" release="300" make_up="-0.1"/>)";

struct HotSet
{
    char const* name;
    char const* style;
    char const* section;
    int tempo;
    int transposition;
};

void PrintTo(HotSet const& c, std::ostream* os)
{
    *os << c.name;
}

class MasterProtectionRender : public ::testing::TestWithParam<HotSet>
{
protected:
    void SetUp() override
    {
        if (Scale::m_pScales == nullptr)
        {
            Scale::createScales();
            m_ownsScales = true;
        }
        // The user's General MIDI set, as a first start links it: here the tests' TimGM6mb.
        auto const font = testing_support::timGM6mbFile();
        ASSERT_TRUE(font.existsAsFile()) << "fluid-soundfont / TimGM6mb is missing";
        auto const link = SoundfontList::fallbackFile();
        ASSERT_TRUE(link.getParentDirectory().createDirectory());
        ASSERT_TRUE(font.createSymbolicLink(link, true));
        m_list.readSoundfontsFile();
    }

    void TearDown() override
    {
        testing_support::pumpMessages(1);
        if (m_ownsScales)
            Scale::deleteScales();
    }

    /*  The set played for two bars with the master's gain at +12 dB, every track on (the
        style's pad part too) and the limiter element given: the master's peak sample. */
    float hotPeak(juce::String const& limiter)
    {
        auto const& set = GetParam();
        Settings::AutoReinstate protection { AudioEngine::kOptionLimiter, limiter };
        auto const file =
            juce::File(testing_support::build::factoryStylesFolder()).getChildFile(juce::String(set.style) + ".sty");
        PlaybackRig rig(
            [&file] {
                auto style = std::make_shared<Style>();
                EXPECT_TRUE(style->read(file, nullptr)) << file.getFullPathName();
                return style;
            },
            true, kBlock);
        EXPECT_EQ(rig.m_audio.protection().isEnabled(), limiter.isNotEmpty());
        rig.m_audio.setGain(kHot, false);
        auto& preset = rig.m_arranger.m_preset;
        preset.m_tempo = set.tempo;
        preset.m_transposition = set.transposition;
        preset.setChord(testing_support::chord("C"));
        auto const* section = rig.m_style->section(set.section);
        EXPECT_NE(section, nullptr) << set.section;
        rig.play(section);
        // Two bars of 4/4, with the chord changing at the second.
        int const blocksPerBar = (int) std::ceil(4.0 * 60.0 / set.tempo * 48000.0 / kBlock);
        rig.render(blocksPerBar);
        preset.setChord(testing_support::chord("F"));
        rig.render(blocksPerBar);
        float peak = 0.0f;
        for (float p : rig.m_blockPeaks)
            peak = std::max(peak, p);
        return peak;
    }

    static constexpr int kBlock = 512;
    /** +12 dB. */
    static constexpr float kHot = 3.98107f;

    testing_support::TempHome m_home;
    SoundfontList m_list;
    bool m_ownsScales = false;
};

/*  Driven 12 dB hot, the mix goes over full scale without the protection; with the
    protection as a first start stores it, no sample of the master comes out above its
    threshold (-0.1 dBFS), and the mix is still loud (limited, not muted).
*/
TEST_P(MasterProtectionRender, NoSampleAboveTheThresholdWhenDrivenTwelveDecibelsHot)
{
    float const unprotected = hotPeak({});
    std::printf("%s unprotected +12 dB: peak %.3f (%+.1f dBFS)\n", GetParam().name, unprotected,
                juce::Decibels::gainToDecibels(unprotected));
    ASSERT_GT(unprotected, 1.0f) << "the drive puts the mix over full scale";

    float const threshold = juce::Decibels::decibelsToGain(-0.1f);
    float const protectedPeak = hotPeak(kStoredDefaults);
    std::printf("%s protected +12 dB: peak %.6f (%+.3f dBFS)\n", GetParam().name, protectedPeak,
                juce::Decibels::gainToDecibels(protectedPeak));
    EXPECT_LE(protectedPeak, threshold);
    EXPECT_GT(protectedPeak, 0.9f * threshold);
}

/*  The set a musician heard go over full scale at the default protection, then every
    factory style's Main D (its fullest main) at 120 BPM: the loudest factory style is
    among them whichever it is.
*/
std::vector<HotSet> hotSets()
{
    static constexpr char const* styles[][2] = {
        { "Pop8Beat", "Pop 8 Beat" },      { "Pop16Beat", "Pop 16 Beat" },         { "RockDrive", "Rock Drive" },
        { "SoftBallad", "Soft Ballad" },   { "BluesShuffle", "Blues Shuffle" },    { "SwingBand", "Swing Band" },
        { "JazzWaltz", "Jazz Waltz" },     { "BossaNova", "Bossa Nova" },          { "LatinPop", "Latin Pop" },
        { "CountryRoad", "Country Road" }, { "ReggaeOneDrop", "Reggae One Drop" }, { "DiscoNight", "Disco Night" },
        { "FunkStreet", "Funk Street" },   { "VienneseWaltz", "Viennese Waltz" },  { "Ballad68", "Ballad 6-8" }
    };
    std::vector<HotSet> sets { HotSet { "SwingBandMainDAt148Up2", "Swing Band", "Main D", 148, 2 } };
    for (auto const& style : styles)
        sets.push_back(HotSet { style[0], style[1], "Main D", 120, 0 });
    return sets;
}

INSTANTIATE_TEST_SUITE_P(Sets, MasterProtectionRender, ::testing::ValuesIn(hotSets()),
                         [](auto const& caseInfo) { return std::string(caseInfo.param.name); });
} // namespace master_protection_render_test
} // namespace
