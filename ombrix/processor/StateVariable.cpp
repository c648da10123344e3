#include "ombrix/processor/StateVariable.h"

#include "ombrix/Modulator.h"
#include "ombrix/Simd.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif
#if OMBRIX_SIMD_AVX
#include <immintrin.h>
#endif

namespace ombrix
{
using SVF = Processor::Filter::StateVariable;

namespace
{
// The highest cutoff, as a fraction of the sample rate: just under half of it.
constexpr float kNyquistFraction = 0.49f;
// Modulation never takes the cutoff below the parameter's 20 Hz; this only keeps g positive.
constexpr float kLowestCutoff = 1.0f;

/** The section as a linear step: the output, the next s1 and the next s2 are each
    a x + b s1 + c s2. Written out from the recurrence
        hp = h (x - (R2 + g) s1 - s2),  bp = g hp + s1,  lp = g bp + s2,
        s1' = g hp + bp = 2 bp - s1,    s2' = g bp + lp = 2 lp - s2,
    so each sample waits on one multiply and two adds of the previous state instead of
    the recurrence's seven dependent operations. */
struct Row
{
    float a, b, c;
};
struct Matrix
{
    Row out, s1, s2;
};

Matrix matrixOf(SVF::Coefficients const& k) noexcept
{
    double const g = k.g, h = k.h;
    double const c1 = h * (static_cast<double>(k.R2) + g), c2 = h;
    auto row = [](double a, double b, double c) {
        return Row { static_cast<float>(a), static_cast<float>(b), static_cast<float>(c) };
    };
    Row const hp = row(h, -c1, -c2);
    Row const bp = row(g * h, 1.0 - g * c1, -g * c2);
    Row const lp = row(g * g * h, g * (1.0 - g * c1), 1.0 - g * g * c2);
    Matrix m {};
    m.out = k.type == 0 ? lp : (k.type == 1 ? bp : hp);
    m.s1 = row(2.0 * g * h, 1.0 - 2.0 * g * c1, -2.0 * g * c2);
    m.s2 = row(2.0 * g * g * h, 2.0 * g * (1.0 - g * c1), 1.0 - 2.0 * g * g * c2);
    return m;
}

/** The step of x's coefficients, worked out again only when they changed. */
[[maybe_unused]] Matrix matrixFor(SVF::Cxt& x) noexcept
{
    auto const& k = x.coefficients;
    auto& had = x.stepOf;
    Matrix m;
    static_assert(sizeof(Matrix) == sizeof(x.step));
    if (k.type != had.type || k.g != had.g || k.R2 != had.R2 || k.h != had.h)
    {
        m = matrixOf(k);
        std::memcpy(x.step, &m, sizeof(m));
        had = k;
    }
    else
        std::memcpy(&m, x.step, sizeof(m));
    return m;
}

/** One voice's part of a run: its state (with the section's coefficients) and its two
    channels (right null for a mono buffer: the second lane repeats the left). */
struct SectionRun
{
    SVF::Cxt* x;
    float* left;
    float* right;
};

#if defined(__SSE2__)
/** One stage of both channels, a channel per lane; every lane computes what
    Section::process computes, operation for operation. */
struct Lanes
{
    __m128 s1, s2;
};

/** The rows of a section in every lane: lanes 0 and 1 take lo's, lanes 2 and 3 hi's. */
struct Splat
{
    Splat() = default;
    Splat(Matrix const& lo, Matrix const& hi)
        : oa(pair(lo.out.a, hi.out.a)), ob(pair(lo.out.b, hi.out.b)), oc(pair(lo.out.c, hi.out.c)),
          pa(pair(lo.s1.a, hi.s1.a)), pb(pair(lo.s1.b, hi.s1.b)), pc(pair(lo.s1.c, hi.s1.c)),
          qa(pair(lo.s2.a, hi.s2.a)), qb(pair(lo.s2.b, hi.s2.b)), qc(pair(lo.s2.c, hi.s2.c))
    {
    }

    static __m128 pair(float lo, float hi) noexcept { return _mm_setr_ps(lo, lo, hi, hi); }

    static __m128 row(__m128 a, __m128 b, __m128 c, __m128 x, __m128 s1, __m128 s2) noexcept
    {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a, x), _mm_mul_ps(b, s1)), _mm_mul_ps(c, s2));
    }

    __m128 step(Lanes& z, __m128 x) const noexcept
    {
        __m128 const y = row(oa, ob, oc, x, z.s1, z.s2);
        __m128 const n1 = row(pa, pb, pc, x, z.s1, z.s2);
        z.s2 = row(qa, qb, qc, x, z.s1, z.s2);
        z.s1 = n1;
        return y;
    }

    __m128 oa, ob, oc, pa, pb, pc, qa, qb, qc;
};

/** The first stage of one voice's two channels (lanes 0 and 1), or of two voices' (the
    second voice in lanes 2 and 3), sample by sample. */
template <std::size_t V>
void runFirstSection(SectionRun const (&voices)[V], int n) noexcept
{
    static_assert(V == 1 || V == 2);
    auto channel = [&](std::size_t v, int c) -> SVF::Section& { return voices[v].x->channels[c].stage1; };
    auto lane = [&](std::size_t v, int c, float SVF::Section::*field) { return v < V ? channel(v, c).*field : 0.0f; };
    Lanes one { _mm_setr_ps(lane(0, 0, &SVF::Section::s1), lane(0, 1, &SVF::Section::s1), lane(1, 0, &SVF::Section::s1),
                            lane(1, 1, &SVF::Section::s1)),
                _mm_setr_ps(lane(0, 0, &SVF::Section::s2), lane(0, 1, &SVF::Section::s2), lane(1, 0, &SVF::Section::s2),
                            lane(1, 1, &SVF::Section::s2)) };
    Splat const m(matrixFor(*voices[0].x), matrixFor(*voices[V - 1].x));
    float* left[V];
    float* right[V];
    float* other[V];
    for (std::size_t v = 0; v < V; ++v)
    {
        left[v] = voices[v].left;
        right[v] = voices[v].right;
        other[v] = right[v] != nullptr ? right[v] : left[v];
    }
    auto input = [&](std::size_t v, int i) {
        return _mm_unpacklo_ps(_mm_load_ss(left[v] + i), _mm_load_ss(other[v] + i));
    };
    auto output = [&](std::size_t v, int i, __m128 y) {
        if (right[v] != nullptr)
            _mm_store_ss(right[v] + i, _mm_shuffle_ps(y, y, _MM_SHUFFLE(1, 1, 1, 1)));
        _mm_store_ss(left[v] + i, y);
    };
    for (int i = 0; i < n; ++i)
    {
        __m128 const in = V == 1 ? input(0, i) : _mm_movelh_ps(input(0, i), input(V - 1, i));
        __m128 const y = m.step(one, in);
        output(0, i, y);
        if (V == 2)
            output(V - 1, i, _mm_movehl_ps(y, y));
    }
    alignas(16) float s1[4], s2[4];
    _mm_store_ps(s1, one.s1);
    _mm_store_ps(s2, one.s2);
    for (std::size_t v = 0; v < V; ++v)
    {
        channel(v, 0) = { s1[2 * v], s2[2 * v] };
        if (right[v] != nullptr)
            channel(v, 1) = { s1[2 * v + 1], s2[2 * v + 1] };
    }
}

/** Both channels and both stages of one voice or of two voices. A voice's first
    stage has its channels in lanes 0 and 1 of the voice's vector and its second stage in
    lanes 2 and 3, one sample behind: a step takes sample i through the first stage and
    sample i - 1 through the second, so the two stages share each vector operation. The
    second voice's vector steps beside the first's: the two recurrences do not wait on
    each other. Every lane computes what Section::process computes, operation for
    operation. */
template <std::size_t V>
void runBothSections(SectionRun const (&voices)[V], int n) noexcept
{
    if (n <= 0)
        return;
    Lanes z[V];
    float* left[V];
    float* right[V];
    float* other[V];
    Splat m[V]; // local copies of the coefficients: the stores into the channels cannot reach them
    for (std::size_t v = 0; v < V; ++v)
    {
        Matrix const k = matrixFor(*voices[v].x);
        m[v] = Splat(k, k);
        auto& l = voices[v].x->channels[0];
        auto& r = voices[v].x->channels[1];
        z[v] = { _mm_setr_ps(l.stage1.s1, r.stage1.s1, l.stage2.s1, r.stage2.s1),
                 _mm_setr_ps(l.stage1.s2, r.stage1.s2, l.stage2.s2, r.stage2.s2) };
        left[v] = voices[v].left;
        right[v] = voices[v].right;
        other[v] = right[v] != nullptr ? right[v] : left[v];
    }
    auto input = [&](std::size_t v, int i) {
        return _mm_unpacklo_ps(_mm_load_ss(left[v] + i), _mm_load_ss(other[v] + i));
    };
    auto output = [&](std::size_t v, int i, __m128 done) {
        if (right[v] != nullptr)
            _mm_store_ss(right[v] + i, _mm_shuffle_ps(done, done, _MM_SHUFFLE(1, 1, 1, 1)));
        _mm_store_ss(left[v] + i, done);
    };

    // The first sample goes through the first stage only: the second's lanes keep their state.
    __m128 y[V];
    for (std::size_t v = 0; v < V; ++v)
    {
        Lanes const before = z[v];
        y[v] = m[v].step(z[v], input(v, 0));
        z[v].s1 = _mm_shuffle_ps(z[v].s1, before.s1, _MM_SHUFFLE(3, 2, 1, 0));
        z[v].s2 = _mm_shuffle_ps(z[v].s2, before.s2, _MM_SHUFFLE(3, 2, 1, 0));
    }
    for (int i = 1; i < n; ++i)
        for (std::size_t v = 0; v < V; ++v)
        {
            // lanes 0, 1: sample i into the first stage; lanes 2, 3: the first stage's sample i - 1.
            __m128 const in = _mm_shuffle_ps(input(v, i), y[v], _MM_SHUFFLE(1, 0, 1, 0));
            y[v] = m[v].step(z[v], in);
            output(v, i - 1, _mm_movehl_ps(y[v], y[v])); // the second stage's sample i - 1 in lanes 0 and 1
        }
    // The last sample goes through the second stage only: the first's lanes keep their state.
    for (std::size_t v = 0; v < V; ++v)
    {
        Lanes const after = z[v];
        y[v] = m[v].step(z[v], _mm_shuffle_ps(y[v], y[v], _MM_SHUFFLE(1, 0, 1, 0)));
        z[v].s1 = _mm_shuffle_ps(after.s1, z[v].s1, _MM_SHUFFLE(3, 2, 1, 0));
        z[v].s2 = _mm_shuffle_ps(after.s2, z[v].s2, _MM_SHUFFLE(3, 2, 1, 0));
        output(v, n - 1, _mm_movehl_ps(y[v], y[v]));

        alignas(16) float s1[4], s2[4];
        _mm_store_ps(s1, z[v].s1);
        _mm_store_ps(s2, z[v].s2);
        auto& l = voices[v].x->channels[0];
        auto& r = voices[v].x->channels[1];
        l.stage1 = { s1[0], s2[0] };
        l.stage2 = { s1[2], s2[2] };
        if (right[v] != nullptr)
        {
            r.stage1 = { s1[1], s2[1] };
            r.stage2 = { s1[3], s2[3] };
        }
    }
}

#if OMBRIX_SIMD_AVX
/** The same functions compiled for processors with AVX: the same 128-bit operations in
    their three-operand encoding, which needs no register copies, so the steps take fewer
    instructions; every result is the same float. */
template <bool Second, std::size_t V>
__attribute__((target("avx"), flatten)) void runSectionsAvx(SectionRun const (&voices)[V], int n) noexcept
{
    if (Second)
        runBothSections(voices, n);
    else
        runFirstSection(voices, n);
}

#define OMBRIX_SVF_AVX __attribute__((target("avx"), always_inline)) inline

/** A section's rows for four voices, each voice's in its lane and in the lane four
    higher (its two channels). */
struct WideSplat
{
    __m256 oa, ob, oc, pa, pb, pc, qa, qb, qc;
};

OMBRIX_SVF_AVX __m256 wideRow(__m256 a, __m256 b, __m256 c, __m256 x, __m256 s1, __m256 s2) noexcept
{
    return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(a, x), _mm256_mul_ps(b, s1)), _mm256_mul_ps(c, s2));
}

/** Splat::step in eight lanes. */
OMBRIX_SVF_AVX __m256 wideStep(WideSplat const& m, __m256& s1, __m256& s2, __m256 x) noexcept
{
    __m256 const y = wideRow(m.oa, m.ob, m.oc, x, s1, s2);
    __m256 const n1 = wideRow(m.pa, m.pb, m.pc, x, s1, s2);
    s2 = wideRow(m.qa, m.qb, m.qc, x, s1, s2);
    s1 = n1;
    return y;
}

/** Rows of eight floats become columns. */
OMBRIX_SVF_AVX void transpose8(__m256 (&r)[8]) noexcept
{
    __m256 t[8], u[8];
    for (int k = 0; k < 8; k += 2)
    {
        t[k] = _mm256_unpacklo_ps(r[k], r[k + 1]);
        t[k + 1] = _mm256_unpackhi_ps(r[k], r[k + 1]);
    }
    for (int k = 0; k < 8; k += 4)
    {
        u[k] = _mm256_shuffle_ps(t[k], t[k + 2], _MM_SHUFFLE(1, 0, 1, 0));
        u[k + 1] = _mm256_shuffle_ps(t[k], t[k + 2], _MM_SHUFFLE(3, 2, 3, 2));
        u[k + 2] = _mm256_shuffle_ps(t[k + 1], t[k + 3], _MM_SHUFFLE(1, 0, 1, 0));
        u[k + 3] = _mm256_shuffle_ps(t[k + 1], t[k + 3], _MM_SHUFFLE(3, 2, 3, 2));
    }
    for (int k = 0; k < 4; ++k)
    {
        r[k] = _mm256_permute2f128_ps(u[k], u[k + 4], 0x20);
        r[k + 4] = _mm256_permute2f128_ps(u[k], u[k + 4], 0x31);
    }
}

/** Eight samples (count of them, the rest of the rows ignored) of every lane through
    the first stage, and through the second after it. */
template <bool Second>
OMBRIX_SVF_AVX void wideSteps(WideSplat const& m, __m256 (&z)[4], __m256 (&r)[8], int count) noexcept
{
    transpose8(r); // r[j]: sample j of every lane
    if (count == 8)
    {
#pragma GCC unroll 8
        for (int j = 0; j < 8; ++j)
        {
            __m256 const y = wideStep(m, z[0], z[1], r[j]);
            r[j] = Second ? wideStep(m, z[2], z[3], y) : y;
        }
    }
    else
        for (int j = 0; j < count; ++j)
        {
            __m256 const y = wideStep(m, z[0], z[1], r[j]);
            r[j] = Second ? wideStep(m, z[2], z[3], y) : y;
        }
    transpose8(r); // r[k]: lane k's samples
}

/** Four voices' two channels, one stage or both: lane v holds voice v's left channel,
    lane 4 + v its right (its left again in a mono buffer, then not stored). The voices'
    samples are turned into per-sample vectors eight at a time; the first stage's and
    the second stage's recurrences, each over all eight lanes, are two chains in flight.
    Every lane computes what Section::process computes, operation for operation. */
template <bool Second>
__attribute__((target("avx"))) void runFourAvx(SectionRun const (&voices)[4], int n) noexcept
{
    float* in[8];
    float* out[8]; // null where a mono voice's second lane is not stored
    alignas(32) float rows[9][8];
    alignas(32) float state[4][8]; // the first stage's s1 and s2, then the second's
    for (int v = 0; v < 4; ++v)
    {
        auto const& run = voices[v];
        in[v] = out[v] = run.left;
        in[4 + v] = run.right != nullptr ? run.right : run.left;
        out[4 + v] = run.right;
        Matrix const k = matrixFor(*run.x);
        float const values[9] = { k.out.a, k.out.b, k.out.c, k.s1.a, k.s1.b, k.s1.c, k.s2.a, k.s2.b, k.s2.c };
        for (int e = 0; e < 9; ++e)
            rows[e][v] = rows[e][4 + v] = values[e];
        for (int ch = 0; ch < 2; ++ch)
        {
            auto const& channel = run.x->channels[ch];
            state[0][4 * ch + v] = channel.stage1.s1;
            state[1][4 * ch + v] = channel.stage1.s2;
            state[2][4 * ch + v] = channel.stage2.s1;
            state[3][4 * ch + v] = channel.stage2.s2;
        }
    }
    WideSplat const m { _mm256_load_ps(rows[0]), _mm256_load_ps(rows[1]), _mm256_load_ps(rows[2]),
                        _mm256_load_ps(rows[3]), _mm256_load_ps(rows[4]), _mm256_load_ps(rows[5]),
                        _mm256_load_ps(rows[6]), _mm256_load_ps(rows[7]), _mm256_load_ps(rows[8]) };
    __m256 z[4] = { _mm256_load_ps(state[0]), _mm256_load_ps(state[1]), _mm256_load_ps(state[2]),
                    _mm256_load_ps(state[3]) };
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        __m256 r[8];
        for (int k = 0; k < 8; ++k)
            r[k] = _mm256_loadu_ps(in[k] + i);
        wideSteps<Second>(m, z, r, 8);
        for (int k = 0; k < 8; ++k)
            if (out[k] != nullptr)
                _mm256_storeu_ps(out[k] + i, r[k]);
    }
    if (int const rest = n - i; rest > 0)
    {
        alignas(32) float staged[8][8] = {};
        __m256 r[8];
        for (int k = 0; k < 8; ++k)
        {
            std::copy(in[k] + i, in[k] + n, staged[k]);
            r[k] = _mm256_load_ps(staged[k]);
        }
        wideSteps<Second>(m, z, r, rest);
        for (int k = 0; k < 8; ++k)
            if (out[k] != nullptr)
            {
                _mm256_store_ps(staged[k], r[k]);
                std::copy(staged[k], staged[k] + rest, out[k] + i);
            }
    }
    for (int e = 0; e < 4; ++e)
        _mm256_store_ps(state[e], z[e]);
    for (int v = 0; v < 4; ++v)
        for (int ch = 0; ch < (voices[v].right != nullptr ? 2 : 1); ++ch)
        {
            auto& channel = voices[v].x->channels[ch];
            channel.stage1 = { state[0][4 * ch + v], state[1][4 * ch + v] };
            if (Second)
                channel.stage2 = { state[2][4 * ch + v], state[3][4 * ch + v] };
        }
}
#undef OMBRIX_SVF_AVX
#endif

/** Both channels of one voice, of two voices or of four, one stage or both. */
template <bool Second, std::size_t V>
void runSections(SectionRun const (&voices)[V], int n) noexcept
{
    if constexpr (V == 4)
    {
#if OMBRIX_SIMD_AVX
        if (Simd::avx())
        {
            runFourAvx<Second>(voices, n);
            return;
        }
#endif
        SectionRun const first[2] = { voices[0], voices[1] }, second[2] = { voices[2], voices[3] };
        runSections<Second>(first, n);
        runSections<Second>(second, n);
    }
    else
    {
#if OMBRIX_SIMD_AVX
        if (Simd::avx())
        {
            runSectionsAvx<Second>(voices, n);
            return;
        }
#endif
        if (Second)
            runBothSections(voices, n);
        else
            runFirstSection(voices, n);
    }
}
#else
/** Both channels of each voice, one stage or both, section by section. */
template <bool Second, std::size_t V>
void runSections(SectionRun const (&voices)[V], int n) noexcept
{
    for (auto const& run : voices)
        for (int ch = 0; ch < (run.right != nullptr ? 2 : 1); ++ch)
        {
            auto* samples = ch == 0 ? run.left : run.right;
            run.x->channels[ch].stage1.process(run.x->coefficients, samples, n);
            if (Second)
                run.x->channels[ch].stage2.process(run.x->coefficients, samples, n);
        }
}
#endif
} // namespace

SVF::StateVariable()
{
    m_name = "Filter: State Variable";
    addParameter<int>(Type, "Type", 1, 0, 0, 2, 1, Parameter<int>::Choice)
        .addParameter<int>(Decibels, "Decibels", 1, 0, 0, 1, 1, Parameter<int>::Choice);
    addParameter<float>(Frequency, "Frequency", Parameter<float>::Frequency, 500.0f, 20.0f, 20000.0f, 0.01f, 1)
        .addParameter<float>(Resonance, "Resonance", Parameter<float>::Factor, 0.5f, 0.3f, 20.0f, 1e-8f, 1);
}

bool SVF::isGhost() const
{
    return modulatorsAreGhosts() && std::abs(floatValue(Frequency) - 20000.0f) < 0.0001f;
}

void SVF::prepareToPlay(double rate, int size)
{
    Processor::prepareToPlay(rate, size);
    for (auto* values : { m_cutoffValues, m_resonanceValues })
        for (std::size_t v = 0; v < 4; ++v)
            values[v].prepare(size);
}

juce::String SVF::intParameterToString(int, int parameterIndex, int value) const
{
    if (parameterIndex == Type && value >= 0 && value <= 2)
        return juce::StringArray { "Low Pass", "Band Pass", "High Pass" }[value];
    if (parameterIndex == Decibels && value >= 0 && value <= 1)
        return value == 0 ? "12db" : "24db";
    return "?";
}

void SVF::adaptToMultipliers(int cls, Parameter<float> const* p, float intensity, FlexArray const& in,
                             FlexArray& out) const
{
    if (p == nullptr || in.size() == 0 || out.size() == 0)
        return;
    switch (cls)
    {
        case 0:
        case 1:
        case 3:
        case 4:
        {
            float const m = in[0];
            float const v = out[0];
            out.setSingle(intensity >= 0.0f ? v + (p->maximum - v) * m : v - (v - p->minimum) * m);
            break;
        }
        case 2:
        case 5:
        case 6: Entity::adaptToMultipliers(cls, p, intensity, in, out); break;
        case 7:
        {
            auto const& cache = p->modulationCache;
            for (size_t j = 0; j < out.size(); ++j)
            {
                float const e = in.at(j);
                out[j] = intensity >= 0.0f ? out[j] + e * (cache.maximum[j & 3] - out[j])
                                           : out[j] - e * (out[j] - cache.minimum[j & 3]);
            }
            break;
        }
        default: break;
    }
}

void SVF::ADSRRanges(Parameter<float> const*, float i, float* start, float* peak, float* sustain, float* releaseStart,
                     float* end) const
{
    additiveRanges(i >= 0.0f ? (i - 1.0f) + 1.0f : std::abs(i), start, peak, sustain, releaseStart, end);
}

void SVF::noteOn(Contexter* c, juce::MidiMessage const&)
{
    if (auto* x = contextOf<Cxt>(c, index))
        for (auto& channel : x->channels)
            channel.stage1 = channel.stage2 = Section {};
}

void SVF::Section::process(Coefficients const& k, float* samples, int n) noexcept
{
    if (k.type < 0 || k.type > 2)
    {
        juce::FloatVectorOperations::clear(samples, n);
        return;
    }
    Matrix const m = matrixOf(k);
    float a = s1, b = s2;
    for (int i = 0; i < n; ++i)
    {
        float const x = samples[i];
        float const y = m.out.a * x + m.out.b * a + m.out.c * b;
        float const n1 = m.s1.a * x + m.s1.b * a + m.s1.c * b;
        b = m.s2.a * x + m.s2.b * a + m.s2.c * b;
        a = n1;
        samples[i] = y;
    }
    s1 = a;
    s2 = b;
}

void SVF::modulateVoice(Contexter* c, std::size_t slot, int n)
{
    m_cutoffValues[slot].setSingle(floatValue(Frequency));
    m_resonanceValues[slot].setSingle(floatValue(Resonance));
    modulate(c, Frequency, m_cutoffValues[slot], n);
    modulate(c, Resonance, m_resonanceValues[slot], n);
}

void SVF::process(Contexter* c, juce::AudioBuffer<float>& buffer, int n)
{
    auto* x = contextOf<Cxt>(c, index);
    if (x == nullptr)
        return; // no per-voice state (a bus chain): the audio passes unchanged
    modulateVoice(c, 0, n);
    filter<1>({ x }, { &buffer }, n);
}

void SVF::processPair(Contexter* a, juce::AudioBuffer<float>& bufferA, Contexter* b, juce::AudioBuffer<float>& bufferB,
                      int n)
{
    auto* x = contextOf<Cxt>(a, index);
    auto* y = contextOf<Cxt>(b, index);
    if (x == nullptr || y == nullptr || x == y)
    {
        Processor::processPair(a, bufferA, b, bufferB, n);
        return;
    }
    modulateVoice(a, 0, n);
    modulateVoice(b, 1, n);
    filter<2>({ x, y }, { &bufferA, &bufferB }, n);
}

void SVF::processQuad(Contexter* const (&voices)[4], juce::AudioBuffer<float>* const (&buffers)[4], int n)
{
    Cxt* contexts[4];
    bool distinct = true;
    for (std::size_t v = 0; v < 4; ++v)
    {
        contexts[v] = contextOf<Cxt>(voices[v], index);
        distinct = distinct && contexts[v] != nullptr;
        for (std::size_t w = 0; w < v; ++w)
            distinct = distinct && contexts[w] != contexts[v];
    }
    if (!distinct)
    {
        Processor::processQuad(voices, buffers, n);
        return;
    }
    for (std::size_t v = 0; v < 4; ++v)
        modulateVoice(voices[v], v, n);
    filter<4>(contexts, buffers, n);
}

template <std::size_t V>
void SVF::filter(Cxt* const (&contexts)[V], juce::AudioBuffer<float>* const (&buffers)[V], int n)
{
    // Modulated values are taken every interval samples. Where every voice's cutoff and
    // resonance stand for the whole block (one value each), each later segment would take
    // the same coefficients again: the block goes as one segment, which gives the same floats.
    bool steady = true;
    for (std::size_t v = 0; v < V; ++v)
        steady = steady && m_cutoffValues[v].isSingle() && m_resonanceValues[v].isSingle();
    int const interval =
        numModulators() > 0 && !steady ? std::max(1, updateInterval.load(std::memory_order_relaxed)) : std::max(1, n);
    for (int start = 0; start < n; start += interval)
    {
        int const length = std::min(interval, n - start);
        bool const second = intValue(Decibels) == 1;
        SectionRun runs[V];
        std::size_t running = 0;
        for (std::size_t v = 0; v < V; ++v)
        {
            auto& x = *contexts[v];
            auto& k = x.coefficients;
            float const f = m_cutoffValues[v].at(static_cast<size_t>(start));
            float const q = m_resonanceValues[v].at(static_cast<size_t>(start));
            bool changed = false;
            if (f != x.lastFrequency)
            {
                // tan() passes infinity at half the rate and turns negative beyond it, where
                // the recurrence grows without bound: the cutoff stays just under it.
                auto const nyquist = std::max(kNyquistFraction * static_cast<float>(sampleRate), kLowestCutoff);
                auto const cutoff = std::isfinite(f) ? std::clamp(f, kLowestCutoff, nyquist) : nyquist;
                k.g = static_cast<float>(
                    std::tan(juce::MathConstants<float>::pi * cutoff / static_cast<float>(sampleRate)));
                x.lastFrequency = f;
                changed = true;
            }
            if (q != x.lastResonance)
            {
                k.R2 = 1.0f / q;
                x.lastResonance = q;
                changed = true;
            }
            if (changed)
            {
                k.h = 1.0f / (1.0f + k.R2 * k.g + k.g * k.g);
                ++x.coefficientUpdates;
            }
            if (start == 0)
                k.type = intValue(Type);
            auto& buffer = *buffers[v];
            int const channels = std::min(2, buffer.getNumChannels());
            if (channels < 1)
                continue;
            if (k.type < 0 || k.type > 2)
            {
                for (int ch = 0; ch < channels; ++ch)
                    juce::FloatVectorOperations::clear(buffer.getWritePointer(ch) + start, length);
                continue;
            }
            runs[running++] = { &x, buffer.getWritePointer(0) + start,
                                channels > 1 ? buffer.getWritePointer(1) + start : nullptr };
        }
        if (running == V)
        {
            if (second)
                runSections<true>(runs, length);
            else
                runSections<false>(runs, length);
            continue;
        }
        for (std::size_t r = 0; r < running; ++r)
        {
            SectionRun const one[1] = { runs[r] };
            if (second)
                runSections<true>(one, length);
            else
                runSections<false>(one, length);
        }
    }
}
} // namespace ombrix
