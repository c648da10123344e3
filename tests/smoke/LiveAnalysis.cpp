/*
 * Measures a mono recording offline: RMS level, tempo, energy per pitch class and runs of exact
 * zeros. The functions keep no state between calls, and those that take a span clamp it to the
 * samples present. Tempo goes from an onset envelope through its autocorrelation to a coarse and
 * then a fine search. The result of chroma feeds strongest, whose list feeds names. The two
 * zero-run searches differ in that the second leaves out runs that begin near given xrun frames.
 */
#include "LiveAnalysis.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace live_analysis
{
double levelDb(Samples const& x, int64_t from, int64_t length)
{
    from = std::max<int64_t>(0, from);
    auto const to = std::min<int64_t>((int64_t) x.size(), from + length);
    if (to <= from)
        return -200.0;
    double sum = 0.0;
    for (auto i = from; i < to; ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    auto const mean = sum / (double) (to - from);
    // Ten times the log of the mean square equals twenty times the log of the RMS: a constant 0.5
    // has mean 0.25 and gives about -6.02 dB. The test keeps zero out of the logarithm.
    return mean > 0.0 ? 10.0 * std::log10(mean) : -200.0;
}

double tempoBpm(Samples const& x, int sampleRate, int64_t from, int64_t to)
{
    // Starts at 1 or later because the difference below reads x[i - 1].
    from = std::max<int64_t>(1, from);
    to = std::min<int64_t>((int64_t) x.size(), to);
    if (to - from < 8 * sampleRate)
        return 0.0;
    // Onsets: the rise of the log energy of the signal's first difference (drums and
    // attacks; the bass's own waves would ripple a plain energy), 10 ms windows every 5 ms.
    auto const hop = (int64_t) (0.005 * sampleRate);
    auto const window = 2 * hop;
    std::vector<double> onset;
    double previous = 0.0;
    for (auto at = from; at + window <= to; at += hop)
    {
        double energy = 0.0;
        for (auto i = at; i < at + window; ++i)
        {
            auto const d = (double) x[(size_t) i] - (double) x[(size_t) i - 1];
            energy += d * d;
        }
        // The small constant keeps the logarithm finite in exact silence, where the level bottoms
        // out at -9.
        auto const level = std::log10(energy + 1e-9);
        // The first window has no predecessor to rise from, so it counts as 0. Falls are clipped
        // to 0: a decaying note is no onset.
        onset.push_back(at == from ? 0.0 : std::max(0.0, level - previous));
        previous = level;
    }
    // Widened over five hops: the peaks of a period that is no whole number of hops must
    // still meet at its multiples.
    {
        // The kernel reads this copy, since onset is overwritten as the loop goes.
        auto const raw = onset;
        constexpr double KERNEL[] = { 1.0, 2.0, 3.0, 2.0, 1.0 };
        for (size_t i = 0; i < raw.size(); ++i)
        {
            double sum = 0.0;
            for (int k = -2; k <= 2; ++k)
                if ((int64_t) i + k >= 0 && i + (size_t) (k + 2) - 2 < raw.size())
                    sum += KERNEL[k + 2] * raw[(size_t) ((int64_t) i + k)];
            onset[i] = sum;
        }
    }
    // With the mean removed, a peak that lands on a gap counts against a lag instead of adding
    // nothing.
    auto const mean = std::accumulate(onset.begin(), onset.end(), 0.0) / (double) onset.size();
    for (auto& o : onset)
        o -= mean;
    auto const correlation = [&onset](double lag) {
        // Linear interpolation between whole hops.
        auto const whole = (size_t) lag;
        auto const part = lag - (double) whole;
        if (whole + 2 >= onset.size())
            return 0.0;
        double sum = 0.0;
        for (size_t i = 0; i + whole + 1 < onset.size(); ++i)
            sum += onset[i] * ((1.0 - part) * onset[i + whole] + part * onset[i + whole + 1]);
        // Longer lags overlap fewer hops; dividing by the overlap keeps their scores comparable.
        return sum / (double) (onset.size() - whole);
    };
    // Taken back from hop, which was cut to whole samples: at 44100 Hz it is 220 samples, about
    // 4.989 ms and not 5.
    auto const hopSeconds = (double) hop / sampleRate;
    double beat = 0.0, best = -1e300;
    // At 48000 Hz a hop is 5 ms, so lags run from 80 to 180 hops, or 150 down to about 66.7 BPM.
    // Summing over one to eight multiples favours a period that keeps recurring over one that
    // matches once.
    for (double lag = 0.4 / hopSeconds; lag <= 0.9 / hopSeconds; lag += 0.5)
    {
        double score = 0.0;
        for (int k = 1; k <= 8; ++k)
            score += correlation(k * lag);
        if (score > best)
        {
            best = score;
            beat = lag;
        }
    }
    // Refined at eight beats, to a tenth of a hop.
    double fine = 8 * beat, fineBest = -1e300;
    // An error made at eight beats shrinks to an eighth per beat. With 5 ms hops and a beat of
    // 100, this scans 792 to 808, where a step of 0.1 moves the tempo by about 0.015 BPM.
    for (double lag = 8 * beat - 8.0; lag <= 8 * beat + 8.0; lag += 0.1)
        if (auto const c = correlation(lag); c > fineBest)
        {
            fineBest = c;
            fine = lag;
        }
    return 60.0 / (fine / 8.0 * hopSeconds);
}

// Energies add up over the windows without being divided by their number, so compare classes
// within one result, not totals of spans of different length.
std::array<double, 12> chroma(Samples const& x, int sampleRate, int64_t from, int64_t length, int order, double highest)
{
    std::array<double, 12> out {};
    auto const SIZE = 1 << order;
    juce::dsp::FFT fft(order);
    // Below this a semitone spans fewer than two bins, and a note would leak into its neighbours.
    auto const lowest = std::max(100.0, 34.0 * sampleRate / SIZE);
    // Twice SIZE because the transform works in place and needs the second half as room.
    std::vector<float> frame((size_t) SIZE * 2);
    from = std::max<int64_t>(0, from);
    auto const to = std::min<int64_t>((int64_t) x.size(), from + length);
    // Windows of SIZE samples every half window; a span shorter than one is taken as one
    // window ending at its end.
    std::vector<int64_t> starts;
    for (auto at = from; at + SIZE <= to; at += SIZE / 2)
        starts.push_back(at);
    // This window begins before from and so takes in earlier samples. A recording that ends before
    // SIZE samples yields twelve zeros.
    if (starts.empty() && to - SIZE >= 0)
        starts.push_back(to - SIZE);
    for (auto const start : starts)
    {
        std::fill(frame.begin(), frame.end(), 0.0f);
        for (int i = 0; i < SIZE; ++i)
        {
            auto const w = 0.5 - 0.5 * std::cos(2.0 * juce::MathConstants<double>::pi * i / (SIZE - 1));
            frame[(size_t) i] = (float) (w * x[(size_t) (start + i)]);
        }
        fft.performFrequencyOnlyForwardTransform(frame.data());
        for (int bin = 1; bin < SIZE / 2; ++bin)
        {
            auto const frequency = (double) bin * sampleRate / SIZE;
            // At 48000 Hz, order 14 leaves lowest at 100 Hz, while order 12 raises it to about 398
            // Hz.
            if (frequency < lowest || frequency > highest)
                continue;
            // 440 Hz gives 69, and 69 % 12 is 9, the class of A.
            auto const pitch = 69.0 + 12.0 * std::log2(frequency / 440.0);
            auto const pc = (((int) std::lround(pitch)) % 12 + 12) % 12;
            out[(size_t) pc] += (double) frame[(size_t) bin] * frame[(size_t) bin];
        }
    }
    return out;
}

std::vector<int> strongest(std::array<double, 12> const& c, int n)
{
    std::vector<int> order(12);
    std::iota(order.begin(), order.end(), 0);
    // Stable, so equal energies keep the lower pitch class first.
    std::stable_sort(order.begin(), order.end(), [&c](int a, int b) { return c[(size_t) a] > c[(size_t) b]; });
    order.resize((size_t) n);
    return order;
}

std::string names(std::vector<int> const& pitchClasses)
{
    static char const* const NAMES[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    std::string out;
    for (auto const pc : pitchClasses)
    {
        if (!out.empty())
            out += ' ';
        // The double remainder brings negative classes into range too: -1 becomes 11, B.
        out += NAMES[((pc % 12) + 12) % 12];
    }
    return out;
}

int64_t longestZeroRun(Samples const& x, int64_t from, int64_t to, int64_t* start)
{
    from = std::max<int64_t>(0, from);
    to = std::min<int64_t>((int64_t) x.size(), to);
    int64_t longest = 0, run = 0;
    for (auto i = from; i < to; ++i)
    {
        run = x[(size_t) i] == 0.0f ? run + 1 : 0;
        if (run > longest)
        {
            longest = run;
            // With zeros at 10 to 12, i is 12 and run is 3, so start becomes 10. Among equal runs
            // the first is kept, and start stays untouched when there is no zero.
            if (start != nullptr)
                *start = i + 1 - run;
        }
    }
    return longest;
}

int64_t longestZeroRunApartFrom(Samples const& x, int64_t from, int64_t to, std::vector<int64_t> const& xrunFrames,
                                int64_t slack, int64_t* start)
{
    from = std::max<int64_t>(0, from);
    to = std::min<int64_t>((int64_t) x.size(), to);
    // Judges a run by its first sample alone: with an xrun at 1000 and slack 256, runs starting at
    // 744 to 1256 are left out, however long. A run that starts earlier and reaches across the
    // xrun still counts.
    auto const explained = [&](int64_t at) {
        return std::any_of(xrunFrames.begin(), xrunFrames.end(),
                           [&](int64_t xrun) { return at >= xrun - slack && at <= xrun + slack; });
    };
    int64_t longest = 0;
    for (auto i = from; i < to;)
    {
        if (x[(size_t) i] != 0.0f)
        {
            ++i;
            continue;
        }
        auto end = i;
        while (end < to && x[(size_t) end] == 0.0f)
            ++end;
        if (end - i > longest && !explained(i))
        {
            longest = end - i;
            if (start != nullptr)
                *start = i;
        }
        i = end;
    }
    return longest;
}
} // namespace live_analysis
