/*
 * Runs a per-voice envelope and hands its levels to the owner block by block. noteOn samples the
 * parameters and stores three Segments and the delay and hold counts in the voice's Cxt; noteOff
 * starts the release from the level reached. nextValues fills a block with one value where the
 * level stands still, with runs from decayLevels and releaseLevels, and otherwise with nextLevel
 * sample by sample. The run paths repeat the arithmetic of nextLevel and advance, so a change to
 * one side must be made on the other. m_parameterValues and m_output are scratch space shared by
 * the voices, so their calls must not overlap.
 */
#include "ombrix/modulator/AHDSR.h"

#include "ombrix/StoredTime.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ombrix
{
namespace
{
/** How many of the first levels stay short of limit: below it rising, above it falling. */
int levelsShortOf(float const* levels, int count, bool rising, float limit) noexcept
{
    // Counting stops at the first level that reaches limit, and an equal level does not count:
    // rising 0.2, 0.5, 0.6 against 0.5 gives 1. A NaN also ends the run, as both comparisons are
    // false for it.
    int k = 0;
    if (rising)
        while (k < count && levels[k] < limit)
            ++k;
    else
        while (k < count && levels[k] > limit)
            ++k;
    return k;
}
} // namespace

Modulator::AHDSR::AHDSR(Entity* ownerEntity, Parameter<float> const* targetParameter)
    : Modulator(ownerEntity, targetParameter)
{
    m_name = "AHDSR";
    using F = Parameter<float>;
    // The ids are the FloatParameter values, which noteOn also uses as indices into
    // m_parameterValues, so the numbering has to stay dense from 0.
    addParameter<float>(Delay, "Delay", F::Time, 0.0f, 0.0f, 20.0f, 1e-38f, 1)
        .addParameter<float>(Attack, "Attack", F::Time, 0.0f, 0.0f, 20.0f, 1e-38f, 1)
        .addParameter<float>(Hold, "Hold", F::Time, 0.0f, 0.0f, 20.0f, 1e-38f, 1)
        .addParameter<float>(Decay, "Decay", F::Time, 0.0f, 0.0f, 20.0f, 1e-38f, 1)
        .addParameter<float>(Sustain, "Sustain", F::Linear, 1.0f, 0.0f, 1.0f, 1e-38f, 1)
        .addParameter<float>(Release, "Release", F::Time, 0.0f, 0.1f, 20.0f, 1e-38f, 1)
        .addParameter<float>(AttackCurve, "A. Curve", F::Curve, 0.0f, -20.0f, 20.0f, 0.01f, 1)
        .addParameter<float>(DecayCurve, "D. Curve", F::Curve, -5.0f, -20.0f, 20.0f, 0.01f, 1)
        .addParameter<float>(ReleaseCurve, "R. Curve", F::Curve, -5.0f, -20.0f, 20.0f, 0.01f, 1)
        .addParameter<float>(Intensity, "Intensity", F::Intensity, 1.0f, -1.0f, 1.0f, 0.01f, 1);
}

bool Modulator::AHDSR::isGhost() const
{
    if (std::abs(floatValue(Intensity)) < 0.0001f)
        return true;
    // The envelope's own modulators must be ghosts too, because they could move one of these
    // parameters away from its neutral value at note-on.
    return modulatorsAreGhosts() && std::abs(floatValue(Attack)) < 0.0001f && std::abs(floatValue(Decay)) < 0.0001f
           && std::abs(floatValue(Sustain) - 1.0f) < 0.0001f && std::abs(floatValue(Release)) < 0.0001f;
}

void Modulator::AHDSR::prepareToPlay(double rate, int size)
{
    Modulator::prepareToPlay(rate, size);
    // 48 kHz gives 128 samples and 44.1 kHz gives 117 (117.6 truncated). The lower bound of 1
    // matters below 375 Hz, since advance divides by this step.
    controlStep = std::max(1, static_cast<int>(rate / 375.0));
    m_output.prepare(size);
    // One value each is enough, as noteOn evaluates every parameter once per note; only m_output
    // has to hold a block.
    for (auto& a : m_parameterValues)
        a.prepare(1);
}

// Sustain is shown in the units of the modulated parameter: the value is folded into the target's
// own value as a level would be, and the owner formats the result. Other parameters, or an
// envelope without owner or target, use the plain formatting.
juce::String Modulator::AHDSR::floatParameterToString(int type, int parameterIndex, float value, bool scaleUnits) const
{
    if (parameterIndex != Sustain || owner == nullptr || target == nullptr)
        return Entity::floatParameterToString(type, parameterIndex, value, scaleUnits);
    FlexArray in, out;
    in.resize(4, value);
    out.resize(4, target->value);
    target->refreshModulationCache();
    owner->adaptToMultipliers(AHDSRClass, target, floatValue(Intensity), in, out);
    return owner->floatParameterToString(target->type, static_cast<int>(target->id), out[0], scaleUnits);
}

// The way back for Sustain: the owner parses the text as a value of the target, and the ratio to
// the target's own value becomes the sustain. With a target at 0.8, a text parsed as 0.4 gives
// 0.5.
std::optional<float> Modulator::AHDSR::floatParameterFromString(int type, int parameterIndex,
                                                                juce::String const& text) const
{
    if (parameterIndex != Sustain || owner == nullptr || target == nullptr)
        return Entity::floatParameterFromString(type, parameterIndex, text);
    auto const v = owner->floatParameterFromString(target->type, static_cast<int>(target->id), text);
    // A target at 0 has no ratio to divide by, so the text is refused like one the owner cannot
    // parse.
    if (!v || target->value == 0.0f)
        return std::nullopt;
    return *v / target->value;
}

bool Modulator::AHDSR::canModulateParameter(int cls, int parameterId) const
{
    if (parameterId == AttackCurve || parameterId == DecayCurve || parameterId == ReleaseCurve)
        return false;
    // Classes 5 to 7 are refused, which includes this envelope's own class 7; 4 and 8 are the
    // nearest ones accepted.
    return cls < 5 || cls > 7;
}

void Modulator::AHDSR::noteOn(Contexter* contexter, juce::MidiMessage const&)
{
    auto* c = contextOf<Cxt>(contexter, index);
    if (c == nullptr)
        return;
    c->level = 0.0f;
    c->stage = DelayStage;
    if (target != nullptr)
        target->refreshModulationCache();
    // The bound is the size of m_parameterValues and the count of FloatParameter; all three must
    // grow together when a parameter is added.
    for (unsigned i = 0; i < 10; ++i)
    {
        float v = floatValue(i);
        // The 1 ms floor is applied before modulate, so the modulated time is not bound by it;
        // hence the tests for t > 0 further down.
        if (i == Attack || i == Release)
            v = std::max(v, 0.001f);
        m_parameterValues[i].setSingle(v);
        modulate(contexter, i, m_parameterValues[i], 1);
    }
    auto value = [this](unsigned i) { return m_parameterValues[i].at(0); };
    c->intensity = value(Intensity);
    // s goes into ADSRRanges as the sustain parameter and comes back as the level to decay to.
    // Without an owner the defaults stand: 0 up to 1, down to s, then to 0.
    float s = value(Sustain);
    float start = 0.0f, peak = 1.0f, releaseFrom = 0.0f, releaseTo = 0.0f;
    if (owner != nullptr)
        owner->ADSRRanges(target, c->intensity, &start, &peak, &s, &releaseFrom, &releaseTo);
    c->startLevel = start;
    c->peakLevel = peak;

    double const rate = sampleRate;
    auto setUp = [rate](Segment& seg, float from, float to, float t, float k) {
        seg = Segment {};
        seg.from = from;
        seg.to = to;
        seg.rising = to >= from;
        // A curve near 0 must take the straight path, because exp(k) - 1 is the divisor of the
        // curved one and vanishes there.
        seg.linear = (k > -0.01f && k < 0.01f) || static_cast<double>(t) < 0.0001;
        if (seg.linear)
        {
            // The step is per sample: 0 to 1 in 0.1 s at 48 kHz is 1 / 4800. A time of 0 gives a
            // step of 1, which crosses a range of up to 1 on the first sample and so ends the
            // stage at once.
            seg.step = t > 0.0f ? static_cast<float>(std::abs(from - to) / (t * rate)) : 1.0f;
            if (!seg.rising)
                seg.step = -seg.step;
        }
        else
        {
            seg.k = k;
            // The divisor that scales the curve to run from 0 at x = 0 to 1 at x = 1. With k = -5
            // it is about -0.993, and halfway the curve already stands at about 0.924.
            seg.expKMinusOne = std::exp(k) - 1.0f;
            seg.counter = 0;
            auto const samples = t > 0.0f ? std::trunc(rate * t) : 0.0;
            seg.dx = samples > 0.0 ? static_cast<float>(1.0 / samples) : std::numeric_limits<float>::infinity();
        }
    };
    setUp(c->attack, start, peak, value(Attack), value(AttackCurve));
    setUp(c->decay, peak, s, value(Decay), value(DecayCurve));
    setUp(c->release, releaseFrom, releaseTo, value(Release), value(ReleaseCurve));

    // The stored times may hold anything (a damaged file): counted in what the fields hold.
    constexpr auto longest = std::int64_t { std::numeric_limits<int>::max() };
    c->delaySamples = static_cast<unsigned>(samplesOfTime(value(Delay), rate, longest));
    c->holdSamples = static_cast<int>(samplesOfTime(value(Hold), rate, longest));
    c->releaseTime = value(Release);
    // The margin lies on the side the release heads for: with a sustain of 0.5 the threshold is
    // 0.499 for a falling release and 0.501 for a rising one.
    c->decayThreshold = c->release.rising ? s + 0.001f : s - 0.001f;
}

void Modulator::AHDSR::noteOff(Contexter* contexter)
{
    auto* c = contextOf<Cxt>(contexter, index);
    if (c == nullptr)
        return;
    c->stage = ReleaseStage;
    auto& r = c->release;
    // The release may start from any stage, so its start and direction are taken from the level
    // reached; its end, curve and counter stay as noteOn set them.
    r.from = c->level;
    r.rising = r.to >= c->level;
    if (c->releaseTime > 0.0f)
    {
        // Used by a straight release only. The step covers the current level in the release time:
        // 0.6 over 0.1 s at 48 kHz is 0.000125 per sample.
        float const step = static_cast<float>(c->level / (c->releaseTime * sampleRate));
        r.step = r.to < c->level ? -step : step;
    }
    else
    {
        // With no release time the stage is skipped, and the next sample is already the release's
        // end level.
        c->stage = Idle;
    }
}

// Moves a segment by one sample without checking for its end: the callers compare the new level
// with their target and change the stage. A straight segment adds to level, so level must hold the
// previous sample; a curved one computes it afresh from its counter.
void Modulator::AHDSR::advance(Segment& s, float& level) const
{
    if (s.linear)
    {
        level += s.step;
        return;
    }
    int const n = controlStep;
    auto f = [&s](double x) { return static_cast<float>((std::exp(s.k * x) - 1.0) / s.expKMinusOne); };
    if (s.phaseOf != n)
    {
        // The first sample, or a control step changed by a new sample rate.
        s.phaseOf = n;
        s.phase = s.counter % n;
        s.slope = (s.next - s.previous) / static_cast<float>(n);
    }
    float y;
    if (s.counter == 0)
    {
        s.previous = 0.0f;
        // The exact value one control step ahead, towards which the next samples are interpolated.
        // x is not capped at 1, so the curve runs on past its end and the callers see the target
        // passed.
        s.next = f(static_cast<double>(n) * s.dx);
        s.slope = (s.next - s.previous) / static_cast<float>(n);
        y = 0.0f;
    }
    else if (s.phase != 0)
    {
        y = s.previous + s.slope * static_cast<float>(s.phase);
    }
    else
    {
        // The value computed a control step ago is now due. With a step of 128, counter 128
        // outputs it and computes the one for 256; counter 130 then gives previous + 2 * slope.
        y = s.next;
        s.previous = s.next;
        s.next = f(static_cast<double>(n + s.counter) * s.dx);
        s.slope = (s.next - s.previous) / static_cast<float>(n);
    }
    float const distance = std::abs(s.from - s.to);
    level = s.rising ? s.from + y * distance : s.from - y * distance;
    ++s.counter;
    if (++s.phase == n)
        s.phase = 0;
}

// Gives one sample and moves the stage on as needed. A stage that ends without a sample of its own
// continues the loop, so the next stage supplies the sample in the same call. Each such move goes
// to a later stage or to Idle, which returns, so the loop ends.
float Modulator::AHDSR::nextLevel(Cxt& c) const
{
    float const sustain = c.decay.to;
    float const releaseTo = c.release.to;
    for (;;)
    {
        switch (c.stage)
        {
            case DelayStage:
                if (c.delaySamples > 0)
                {
                    --c.delaySamples;
                    c.level = 0.0f;
                    return 0.0f;
                }
                // The delay outputs 0, not the start level. The sample after it is the start
                // level, given here even with a delay of 0 samples.
                c.level = c.startLevel;
                c.stage = AttackStage;
                return c.startLevel;
            case AttackStage:
                advance(c.attack, c.level);
                if (c.attack.rising ? c.level < c.peakLevel : c.level > c.peakLevel)
                    return c.level;
                c.level = c.peakLevel;
                c.stage = HoldStage;
                continue;
            case HoldStage:
            {
                int const h = c.holdSamples;
                c.holdSamples = h - 1;
                // A count of 3 gives two samples here, at 3 and 2, and at 1 the decay takes over.
                // A curved decay then opens with the peak itself, which makes the third.
                if (h >= 2)
                    return c.level;
                c.stage = DecayStage;
                continue;
            }
            case DecayStage:
            {
                // With no distance to cover, the decay is skipped whatever its time.
                if (c.peakLevel - sustain == 0.0f)
                {
                    c.level = sustain;
                    c.stage = SustainStage;
                    continue;
                }
                advance(c.decay, c.level);
                float value;
                if (c.decay.rising)
                {
                    // -1 marks the sustain as reached. A level short of it is still returned when
                    // the threshold has ended the stage, and the sustain follows on the next
                    // sample.
                    value = c.level < sustain ? c.level : -1.0f;
                    if (c.level >= c.decayThreshold)
                        c.level = sustain, c.stage = SustainStage;
                }
                else
                {
                    value = c.level > sustain ? c.level : -1.0f;
                    if (c.level <= c.decayThreshold)
                        c.level = sustain, c.stage = SustainStage;
                }
                if (value >= 0.0f)
                    return value;
                c.level = sustain;
                c.stage = SustainStage;
                continue;
            }
            case SustainStage:
                // With this flag bit set the sustain is not held. The release then runs with the
                // start and step noteOn gave it, as only noteOff takes them from the current
                // level.
                if ((flags & 2u) != 0)
                {
                    c.stage = ReleaseStage;
                    continue;
                }
                // A sustain of 0 ends the envelope without waiting for noteOff.
                if (c.level != 0.0f)
                    return c.level;
                c.stage = Idle;
                continue;
            case ReleaseStage:
            {
                float const previous = c.level;
                advance(c.release, c.level);
                bool const passed = c.release.rising ? !(c.level < releaseTo) : !(c.level > releaseTo);
                if (!passed)
                    return c.level;
                c.stage = Idle;
                // The overshoot is dropped: level keeps the last value short of the end, while
                // Idle outputs the end level itself.
                c.level = previous;
                continue;
            }
            case Idle:
            default: return releaseTo;
        }
    }
}

int Modulator::AHDSR::levelsOnTheLine(Segment const& s, float* out, int count) const
{
    int const n = controlStep;
    if (s.linear || s.counter == 0 || s.phase == 0 || s.phaseOf != n)
        return 0;
    // Stops before the next exact point: at phase 125 of 128 at most 3 levels are given, and
    // advance must take the sample after them.
    int const run = std::min(count, n - s.phase);
    // advance's figures, sample for sample.
    float const distance = std::abs(s.from - s.to);
    float const from = s.from, previous = s.previous, slope = s.slope;
    int const phase = s.phase;
    bool const rising = s.rising;
    int k = 0;
#if defined(__SSE2__)
    // Four at a time in every build type (an -O2 build leaves the loop below scalar).
    __m128 const fromQuad = _mm_set1_ps(from), previousQuad = _mm_set1_ps(previous);
    __m128 const slopeQuad = _mm_set1_ps(slope), distanceQuad = _mm_set1_ps(distance);
    __m128i phases = _mm_add_epi32(_mm_set1_epi32(phase), _mm_setr_epi32(0, 1, 2, 3));
    // The bound keeps the four-wide stores within run, and the loop after it takes the up to three
    // levels left.
    for (; k + 4 <= run; k += 4)
    {
        __m128 const moved =
            _mm_mul_ps(_mm_add_ps(previousQuad, _mm_mul_ps(slopeQuad, _mm_cvtepi32_ps(phases))), distanceQuad);
        _mm_storeu_ps(out + k, rising ? _mm_add_ps(fromQuad, moved) : _mm_sub_ps(fromQuad, moved));
        phases = _mm_add_epi32(phases, _mm_set1_epi32(4));
    }
#endif
    for (; k < run; ++k)
    {
        float const moved = (previous + slope * static_cast<float>(phase + k)) * distance;
        out[k] = rising ? from + moved : from - moved;
    }
    return run;
}

void Modulator::AHDSR::passOver(Segment& s, int samples) const
{
    s.counter += samples;
    s.phase += samples;
    // Testing for equality is enough because levelsOnTheLine gives no more than controlStep -
    // phase levels; a larger count would carry phase past the wrap.
    if (s.phase == controlStep)
        s.phase = 0;
}

int Modulator::AHDSR::decayLevels(Cxt& c, float* out, int count) const
{
    float const sustain = c.decay.to;
    if (c.peakLevel - sustain == 0.0f)
        return 0;
    Segment& s = c.decay;
    int const run = levelsOnTheLine(s, out, count);
    float const threshold = c.decayThreshold;
    // The levels nextLevel returns as they are, leaving the decay stage as it is: short
    // of both the sustain and the threshold.
    float const limit = s.rising ? std::min(sustain, threshold) : std::max(sustain, threshold);
    // Entries of out from k on may hold levels past the limit. They are not counted, and
    // nextValues overwrites them, beginning with nextLevel, which handles the end of the stage.
    int const k = levelsShortOf(out, run, s.rising, limit);
    if (k > 0)
    {
        c.level = out[k - 1];
        passOver(s, k);
    }
    return k;
}

int Modulator::AHDSR::releaseLevels(Cxt& c, float* out, int count) const
{
    // nextLevel's release stage, sample by sample, on a local copy of the segment: the
    // stores into out cannot reach it, so its figures stay in registers. Between two
    // exact points of a curved segment, the levels short of the end level come in runs.
    Segment s = c.release;
    float level = c.level;
    float const releaseTo = s.to;
    int i = 0;
    while (i < count)
    {
        int const run = levelsOnTheLine(s, out + i, count - i);
        int const k = levelsShortOf(out + i, run, s.rising, releaseTo);
        if (k > 0)
        {
            level = out[i + k - 1];
            passOver(s, k);
            i += k;
            continue;
        }
        float const previous = level;
        advance(s, level);
        bool const passed = s.rising ? !(level < releaseTo) : !(level > releaseTo);
        if (passed)
        {
            // As nextLevel: the stage ends, the level stays where it was, the sample is the end level.
            level = previous;
            c.stage = Idle;
            out[i++] = releaseTo;
            break;
        }
        out[i++] = level;
    }
    // Everything above worked on copies, so without this the next block would repeat the same
    // stretch of release.
    c.release = s;
    c.level = level;
    return i;
}

void Modulator::AHDSR::nextValues(Contexter* contexter, FlexArray& out, int n)
{
    if (leader != nullptr)
        return;
    auto* c = contextOf<Cxt>(contexter, index);
    if (c == nullptr)
        return;
    // Sustaining (or done), or delaying or holding past the block's end, the level stands
    // for the whole block: one value, which every owner folds as it would the same value
    // repeated. The delay and the hold count the block's samples off as nextLevel would.
    auto const samples = static_cast<unsigned>(std::max(n, 0));
    bool const steady = (c->stage == SustainStage && (flags & 2u) == 0 && c->level != 0.0f) || c->stage == Idle;
    if (steady && n > 0)
    {
        // What nextLevel returns there, without its walk through the stages.
        m_output.setSingle(c->stage == Idle ? c->release.to : c->level);
    }
    else if (c->stage == DelayStage && n > 0 && c->delaySamples >= samples)
    {
        c->delaySamples -= samples;
        c->level = 0.0f;
        m_output.setSingle(0.0f);
    }
    else if (c->stage == HoldStage && n > 0 && c->holdSamples > n)
    {
        c->holdSamples -= n;
        m_output.setSingle(c->level);
    }
    else
    {
        out.widen(n);
        // The length is rounded up to a multiple of four and the surplus is zeroed below, so no
        // stale level from an earlier block stays in the last group.
        m_output.resize(static_cast<size_t>(FlexArray::roundUpToFour(n)));
        auto* levels = m_output.data();
        for (int i = 0; i < n;)
        {
            // The stage is looked at again for each run, since it can change within a block. Both
            // helpers may stop short of the block's end; nextLevel then takes single samples,
            // which also ensures progress when decayLevels gives none.
            if (c->stage == ReleaseStage)
                i += releaseLevels(*c, levels + i, n - i);
            else if (int const plain = c->stage == DecayStage ? decayLevels(*c, levels + i, n - i) : 0; plain > 0)
                i += plain;
            else
                levels[i++] = nextLevel(*c);
        }
        for (size_t i = static_cast<size_t>(n); i < m_output.size(); ++i)
            levels[i] = 0.0f;
    }
    if (owner != nullptr)
        owner->adaptToMultipliers(AHDSRClass, target, c->intensity, m_output, out);
}
} // namespace ombrix
