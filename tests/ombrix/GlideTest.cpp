/*
 * Plays keys through a layer with one portamento and checks the glide state of the voices as well
 * as the pitch that is heard. Time moves only when a block is rendered, so a test sends its key
 * events with one block, reads the contexts, then renders on until the glide is over. Measuring
 * the pitch renders blocks too, which makes the order of checks matter. Voices, contexts and the
 * processor belong to the latest build() and must not be used after the next one.
 */
#include "ombrix/Synth.h"
#include "ombrix/processor/Portamento.h"
#include "support/ombrix/LayerKit.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
namespace glide_test
{
using ombrix::Voice;
using Portamento = ombrix::Processor::Portamento;
using testing_support::LayerRig;
using testing_support::off;
using testing_support::on;

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// Equal temperament around note 69 at 440 Hz: note 60 gives 440 * 2^(-9/12), about 261.6 Hz.
double frequencyOf(int note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

/*  A layer whose first voice chain has a portamento (0.1 s glides), over one sound
    on keys 0..100: a sine at middle C (root 60), 5 s long. */
class GlideFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // One file serves the whole suite and is only read by the tests. Deleting the
        // TemporaryFile object at the end also removes the file from disk.
        s_file = new juce::TemporaryFile(".wav");
        testing_support::writeFloatWav(s_file->getFile(), kRate,
                                       { testing_support::sineWave(frequencyOf(60), kRate, 5 * 48000) });
    }
    static void TearDownTestSuite() { delete s_file; }

    // Mode 0 is mono and 1 legato; trigger 0 is re-trigger and 1 re-pitch. For poly, 1 means Off
    // and 0 means On, and velocity 0 is the static mode. With the default limit of 0 the
    // 4-semitone steps in these tests still glide.
    void build(int mode, int trigger, float stLimit = 0.0f, int poly = 1, int velocity = 1)
    {
        rig = std::make_unique<LayerRig>(8);
        // The fixture keeps only a plain pointer for looking at the key table and does not delete
        // it. Each build() replaces the rig and this pointer together.
        p = new Portamento();
        p->setValueOf(Portamento::PortamentoMode, mode, juce::dontSendNotification);
        p->setValueOf(Portamento::TriggerMode, trigger, juce::dontSendNotification);
        p->setValueOf(Portamento::Poly, poly, juce::dontSendNotification);
        p->setValueOf(Portamento::VelocityMode, velocity, juce::dontSendNotification);
        p->setValueOf(Portamento::StLimit, stLimit, juce::dontSendNotification);
        p->setValueOf(Portamento::Time, 0.1f, juce::dontSendNotification);
        rig->layer.chains[0]->addProcessor(p);
        rig->prepare(kRate, kBlock);
        // Keys end at 100, which the last case of CasesOnTheContexts relies on: key 110 finds no
        // sound.
        rig->addMap({ rig->makeSound(s_file->getFile(), 0, 100, 60) });
    }

    Portamento::Cxt* context(Voice* v) const
    {
        return v != nullptr ? ombrix::contextOf<Portamento::Cxt>(v->subscriber, p->index) : nullptr;
    }

    /** Voices that still play on (not released, not fading), by note. */
    std::vector<int> playing() const
    {
        std::vector<int> notes;
        for (auto* v : rig->sounding())
            if (v->state == 0)
                notes.push_back(v->note);
        return notes;
    }

    /** The strongest frequency of the output over the next few blocks (FFT of 2048). */
    double pitch()
    {
        // At 48 kHz a bin is 48000 / 2048 = 23.4 Hz wide. Four blocks of 512 fill the window
        // exactly, so a call moves the rig on by about 43 ms. The array is twice the window
        // because the JUCE transform uses the second half as work space.
        constexpr int order = 11, size = 1 << order;
        std::vector<float> data(2 * size, 0.0f);
        for (int filled = 0; filled < size; filled += kBlock)
        {
            rig->block();
            std::copy_n(rig->out.getReadPointer(0), kBlock, data.begin() + filled);
        }
        juce::dsp::WindowingFunction<float> window(size, juce::dsp::WindowingFunction<float>::hann);
        window.multiplyWithWindowingTable(data.data(), size);
        juce::dsp::FFT fft(order);
        fft.performFrequencyOnlyForwardTransform(data.data());
        // The search leaves out bin 0 and stops at bin 1022, so both neighbours of the peak exist
        // when they are read below.
        int peak = 1;
        for (int i = 2; i < size / 2 - 1; ++i)
            if (data[static_cast<size_t>(i)] > data[static_cast<size_t>(peak)])
                peak = i;
        const double a = data[static_cast<size_t>(peak - 1)], b = data[static_cast<size_t>(peak)],
                     c = data[static_cast<size_t>(peak + 1)];
        // The top of a parabola through the three bins gives the fraction of a bin. With a = 1, b
        // = 4, c = 2 the shift is -0.5 / -5 = 0.1, towards the stronger neighbour. Near middle C
        // one bin spans about 1.5 semitones, so the bare bin number could not meet the 0.3
        // semitone tolerance of the tests.
        const double shift = 0.5 * (a - c) / (a - 2.0 * b + c);
        return (peak + shift) * kRate / size;
    }

    static double semitonesBetween(double f, int note) { return 12.0 * std::log2(f / frequencyOf(note)); }

    static inline juce::TemporaryFile* s_file = nullptr;
    std::unique_ptr<LayerRig> rig;
    Portamento* p = nullptr;
};

TEST_F(GlideFixture, LegatoReTriggerGlidesUpBackAndReleases)
{
    build(1, 0);
    rig->block({ { 0, on(60) } });
    EXPECT_LT(std::abs(semitonesBetween(pitch(), 60)), 0.3);

    rig->block({ { 0, on(64) } });
    auto* glider = rig->voiceOf(64);
    ASSERT_NE(nullptr, glider);
    auto* c = context(glider);
    EXPECT_TRUE(c->active);
    EXPECT_EQ(60, c->fromNote);
    EXPECT_EQ(64, c->toNote);
    EXPECT_FALSE(c->onNewVoice) << "re-trigger: the new voice plays the from-note's sound at full level";
    // The start of the glide relative to its target, in octaves: (60 - 64) / 12. One block has
    // already been rendered here, so the field keeps the starting interval and does not follow the
    // glide.
    EXPECT_DOUBLE_EQ(-4.0 / 12.0, c->offsetOctaves);
    EXPECT_TRUE(context(rig->voiceOf(60))->frozen);
    EXPECT_EQ(Voice::Fade, rig->voiceOf(60)->state);
    EXPECT_EQ((std::vector<int> { 64 }), playing());
    // 12 blocks are 6144 frames or 128 ms, while the glide takes 4800 frames.
    for (int i = 0; i < 12; ++i) // past the 0.1 s glide
        rig->block();
    EXPECT_LT(std::abs(semitonesBetween(pitch(), 64)), 0.3);

    rig->block({ { 0, off(64) } });
    ASSERT_NE(nullptr, rig->voiceOf(60)) << "released E glides back to the held C";
    EXPECT_EQ(64, context(rig->voiceOf(60))->fromNote);
    for (int i = 0; i < 12; ++i)
        rig->block();
    EXPECT_LT(std::abs(semitonesBetween(pitch(), 60)), 0.3);

    rig->block({ { 0, off(60) } });
    EXPECT_TRUE(playing().empty()) << "releasing C releases everything";
    EXPECT_EQ(0, p->heldCount);
}

TEST_F(GlideFixture, LegatoRePitchBendsTheSoundingVoiceAndFadesInTheNewOne)
{
    build(1, 1);
    rig->block({ { 0, on(60) } });
    auto* first = rig->voiceOf(60);
    rig->block({ { 0, on(64) } });
    auto* a = context(first);
    EXPECT_TRUE(a->active);
    EXPECT_FALSE(a->onNewVoice);
    EXPECT_EQ(0.0f, a->targetLevel) << "the re-pitched voice fades out over the glide";
    // The voice state stays 0 because the fade is done by the level in its glide context; unlike
    // in re-trigger mode, the old voice is not put into Fade.
    EXPECT_EQ(0, first->state);
    auto* fresh = rig->voiceOf(64);
    ASSERT_NE(nullptr, fresh);
    auto* b = context(fresh);
    EXPECT_TRUE(b->onNewVoice);
    EXPECT_EQ(1.0f, b->targetLevel);
    for (int i = 0; i < 12; ++i)
        rig->block();
    EXPECT_LT(std::abs(semitonesBetween(pitch(), 64)), 0.3);
    EXPECT_EQ(nullptr, rig->voiceOf(60)) << "faded out and freed";

    rig->block({ { 0, off(64) } });
    // The first voice on C is gone by now, so releasing E needs a new one there, and that voice is
    // the one marked as new in its context.
    auto* back = rig->voiceOf(60);
    ASSERT_NE(nullptr, back) << "a new voice on the held C glides back";
    EXPECT_TRUE(context(back)->onNewVoice);
}

TEST_F(GlideFixture, CasesOnTheContexts)
{
    // Legato after every key was released: a plain start.
    build(1, 0);
    rig->block({ { 0, on(60) } });
    rig->block({ { 0, off(60) } });
    rig->block({ { 0, on(64) } });
    EXPECT_FALSE(context(rig->voiceOf(64))->active) << "legato: no glide once every key is up";

    // Mono glides from the last key even after its release; re-striking it is plain.
    build(0, 0);
    rig->block({ { 0, on(60) } });
    rig->block({ { 0, off(60) } });
    rig->block({ { 0, on(64) } });
    EXPECT_TRUE(context(rig->voiceOf(64))->active) << "mono glides after a release";
    rig->block({ { 0, off(64) } });
    rig->block({ { 0, on(64) } });
    // The released voice on 64 may still be sounding next to the struck one, and voiceOf could
    // return either. The loop settles on the one in state 0.
    auto* again = rig->voiceOf(64);
    for (auto* v : rig->sounding())
        if (v->note == 64 && v->state == 0)
            again = v;
    EXPECT_FALSE(context(again)->active) << "re-striking the last key";

    // St Limit 12 with Poly Off: a 14-semitone step does not glide and releases C.
    build(1, 0, 12.0f, 1);
    rig->block({ { 0, on(60) } });
    rig->block({ { 0, on(74) } });
    EXPECT_FALSE(context(rig->voiceOf(74))->active);
    EXPECT_EQ((std::vector<int> { 74 }), playing());

    // Poly On: C keeps sounding, excluded, until its own key-up.
    build(1, 0, 12.0f, 0);
    // The same two keys as before, so only the Poly setting explains why C goes on here. It is
    // marked as skipped.
    rig->block({ { 0, on(60) } });
    rig->block({ { 0, on(74) } });
    EXPECT_EQ((std::vector<int> { 60, 74 }), playing());
    EXPECT_TRUE(context(rig->voiceOf(60))->skipped);
    rig->block({ { 0, off(60) } });
    EXPECT_EQ((std::vector<int> { 74 }), playing());

    // Vel Static: the second key takes the first key's velocity.
    build(1, 0, 0.0f, 1, 0);
    rig->block({ { 0, on(60, 90) } });
    rig->block({ { 0, on(64, 30) } });
    EXPECT_EQ(90, p->notes[64].velocity);
    EXPECT_EQ(30, p->notes[64].secondVelocity);
    // Slot 128 lies behind the 128 keys and records the last key struck. The final case shows that
    // it is written even when no sound answers, and that such a key still counts as held.
    EXPECT_EQ(64, p->notes[128].note);

    // No sound answers the target: nothing starts or stops, the key is recorded.
    build(1, 0);
    rig->block({ { 0, on(60) } });
    rig->block({ { 0, on(110) } });
    EXPECT_EQ((std::vector<int> { 60 }), playing());
    EXPECT_EQ(110, p->notes[128].note);
    EXPECT_EQ(2, p->heldCount);
}

TEST_F(GlideFixture, AllNotesOffClearsTheKeyTable)
{
    build(1, 0);
    rig->block({ { 0, on(60) }, { 0, on(64) } });
    rig->layer.allNotesOff(0, Voice::Kill);
    EXPECT_TRUE(rig->sounding().empty());
    // The last key is checked as well as key 60, since in mono mode it outlives its own key-up and
    // would otherwise remain a note to glide from.
    EXPECT_EQ(0, p->notes[128].velocity);
    EXPECT_EQ(0, p->notes[60].velocity);
}
} // namespace glide_test
} // namespace
