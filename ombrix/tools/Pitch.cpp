#include "ombrix/tools/Pitch.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace ombrix::tools
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr int kPartials = 8;

/** In-place radix-2 FFT; the size is a power of two. */
void fft(std::vector<std::complex<double>>& a)
{
    auto const n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        auto bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (std::size_t length = 2; length <= n; length <<= 1)
    {
        auto const step = std::polar(1.0, -2.0 * kPi / static_cast<double>(length));
        for (std::size_t i = 0; i < n; i += length)
        {
            std::complex<double> w(1.0, 0.0);
            for (std::size_t k = 0; k < length / 2; ++k)
            {
                auto const u = a[i + k], v = a[i + k + length / 2] * w;
                a[i + k] = u + v;
                a[i + k + length / 2] = u - v;
                w *= step;
            }
        }
    }
}

/** A partial as the spectrum shows it. */
struct Partial
{
    double frequency = 0.0; // the centre of its power (Hz)
    double power = 0.0; // its power around that centre
    double peak = 0.0; // its strongest bin's magnitude
    bool atEdge = true;
};
} // namespace

HeldSpan heldSpan(double nominal, double rate)
{
    auto const frames = [rate](double seconds) { return static_cast<std::size_t>(std::lround(seconds * rate)); };
    return { frames(0.043), frames(std::clamp(128.0 / nominal, 0.128, 0.512)) };
}

double centsBetween(double frequency, double reference)
{
    return 1200.0 * std::log2(frequency / reference);
}

Pitch measurePitch(float const* frames, std::size_t count, double rate, double nominal, double searchCents)
{
    Pitch result;
    if (count < 64 || nominal <= 0.0)
        return result;
    // Padded to at least twice the span, so that the bins sample each peak finely.
    std::size_t size = 1;
    while (size < 2 * count)
        size <<= 1;
    std::vector<std::complex<double>> spectrum(size);
    for (std::size_t i = 0; i < count; ++i)
        spectrum[i] =
            frames[i] * 0.5 * (1.0 - std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(count - 1)));
    fft(spectrum);
    std::vector<double> power(size / 2);
    for (std::size_t k = 0; k < power.size(); ++k)
        power[k] = std::norm(spectrum[k]);
    double const bin = rate / static_cast<double>(size);
    auto binOf = [&](double f) {
        return std::clamp(static_cast<long>(std::lround(f / bin)), 1L, static_cast<long>(power.size()) - 2);
    };
    auto strongest = [&](long from, long to) {
        long best = from;
        for (long k = from; k <= to; ++k)
            if (power[static_cast<std::size_t>(k)] > power[static_cast<std::size_t>(best)])
                best = k;
        return best;
    };
    double const reach = std::pow(2.0, searchCents / 1200.0);
    // The power centre is taken over the window's main lobe and some more (a lone sine's
    // power is symmetric about its frequency there), or 35 cents where that is wider,
    // never past half way to the next partial.
    double const lobe = 3.0 * rate / static_cast<double>(count);

    auto partialAt = [&](int n) {
        Partial p;
        double const centre = n * nominal;
        auto const from = binOf(centre / reach), to = binOf(centre * reach);
        auto const top = strongest(from, to);
        p.atEdge = top == from || top == to;
        p.peak = std::sqrt(power[static_cast<std::size_t>(top)]);
        double const half = std::min(std::max(lobe, centre * (std::pow(2.0, 35.0 / 1200.0) - 1.0)), 0.45 * nominal);
        double middle = top * bin;
        for (int pass = 0; pass < 2; ++pass)
        {
            auto const lo = binOf(middle - half), hi = binOf(middle + half);
            double sum = 0.0, moment = 0.0;
            for (long k = lo; k <= hi; ++k)
            {
                sum += power[static_cast<std::size_t>(k)];
                moment += power[static_cast<std::size_t>(k)] * static_cast<double>(k);
            }
            if (sum <= 0.0)
                return p;
            middle = moment / sum * bin;
            p.power = sum;
        }
        p.frequency = middle;
        return p;
    };

    std::vector<Partial> partials;
    for (int n = 1; n <= kPartials && n * nominal * reach < 0.45 * rate; ++n)
        partials.push_back(partialAt(n));
    if (partials.empty())
        return result;
    result.atEdge = partials[0].atEdge;
    result.fundamental = partials[0].peak;
    for (std::size_t n = 1; n < std::min<std::size_t>(partials.size(), 4); ++n)
        result.harmonics = std::max(result.harmonics, partials[n].peak);
    {
        auto const from = binOf(0.5 * nominal * std::pow(2.0, -60.0 / 1200.0));
        auto const to = binOf(0.5 * nominal * std::pow(2.0, 60.0 / 1200.0));
        result.octaveBelow = std::sqrt(power[static_cast<std::size_t>(strongest(from, to))]);
    }

    double loudest = 0.0;
    for (auto const& p : partials)
        loudest = std::max(loudest, p.power);
    if (loudest <= 0.0)
        return result;
    // The fit of (f(n) / n)^2 = f0^2 + f0^2 B n^2: a straight line in n^2.
    double sw = 0.0, sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    int used = 0;
    for (std::size_t i = 0; i < partials.size(); ++i)
    {
        auto const& p = partials[i];
        if (p.atEdge || p.frequency <= 0.0 || p.power < 1e-4 * loudest)
            continue;
        double const n = static_cast<double>(i + 1), x = n * n, y = (p.frequency / n) * (p.frequency / n);
        sw += p.power;
        sx += p.power * x;
        sy += p.power * y;
        sxx += p.power * x * x;
        sxy += p.power * x * y;
        ++used;
    }
    if (used == 0)
        return result;
    double squared = sy / sw; // without stretch: the partials' weighted mean
    double const spread = sw * sxx - sx * sx;
    if (used >= 3 && spread > 1e-12 * sw * sxx)
    {
        double const slope = (sw * sxy - sx * sy) / spread, intercept = (sy - slope * sx) / sw;
        // Only a stretch a string can have: never a shrink, at most a treble string's.
        if (intercept > 0.0 && slope > 0.0 && slope / intercept < 0.01)
            squared = intercept;
    }
    result.frequency = std::sqrt(squared);
    return result;
}
} // namespace ombrix::tools
