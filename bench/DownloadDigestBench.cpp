// Peak memory of a download's integrity check: the MD5 of a 100 MB file hashed as a
// stream (kormi::crypto::md5Hex) against the same file read whole into memory first, as
// a peer doing the same work. Each round resets the process's peak resident size
// (/proc/self/clear_refs) and reads how far it rose (VmHWM) above what was resident
// before; rounds alternate between the two. The budget is 16 MB of growth.
//
//   build/<tree>/bench/DownloadDigestBench
#include "kormi/crypto/Digest.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

namespace
{
constexpr juce::int64 kFileBytes = 100 * 1000 * 1000;
constexpr double kBudgetMB = 16.0;

/** A line "Name:   1234 kB" of /proc/self/status, in kB; -1 when missing. */
long statusKb(char const* name)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(name, 0) == 0)
            return std::stol(line.substr(std::strlen(name)));
    return -1;
}

/** Growth of the peak resident size while work runs, in MB. */
double peakGrowthMB(std::function<void()> const& work)
{
    std::ofstream("/proc/self/clear_refs") << "5"; // the peak restarts from what is resident now
    auto const before = statusKb("VmRSS:");
    work();
    auto const peak = statusKb("VmHWM:");
    return (double) (peak - before) / 1024.0;
}
} // namespace

int main()
{
    auto const file = juce::File::createTempFile(".bin");
    {
        juce::FileOutputStream out(file);
        juce::HeapBlock<char> chunk(1 << 20);
        for (int i = 0; i < (1 << 20); ++i)
            chunk[i] = static_cast<char>(i * 31);
        for (juce::int64 written = 0; written < kFileBytes; written += (1 << 20))
            out.write(chunk.get(), static_cast<size_t>(juce::jmin<juce::int64>(1 << 20, kFileBytes - written)));
    }

    juce::String streamed, whole;
    double streamedMB = 0.0, wholeMB = 0.0;
    constexpr int kRounds = 3;
    for (int round = 0; round < kRounds; ++round)
    {
        streamedMB = juce::jmax(streamedMB, peakGrowthMB([&] { streamed = kormi::crypto::md5Hex(file); }));
        wholeMB = juce::jmax(wholeMB, peakGrowthMB([&] {
                                 juce::MemoryBlock data;
                                 file.loadFileAsData(data);
                                 whole = juce::MD5(data).toHexString();
                             }));
    }
    file.deleteFile();

    std::printf("MD5 of a %.0f MB file, peak resident growth (worst of %d rounds):\n", kFileBytes / 1e6, kRounds);
    std::printf("  streamed      %8.2f MB  (%.3f of the %.0f MB budget)\n", streamedMB, streamedMB / kBudgetMB,
                kBudgetMB);
    std::printf("  read whole    %8.2f MB  (%.3f of the budget; %.1fx the streamed growth)\n", wholeMB,
                wholeMB / kBudgetMB, wholeMB / juce::jmax(streamedMB, 0.01));
    std::printf("  digests %s\n", streamed == whole ? "agree" : "DIFFER");
    return streamed == whole && streamedMB < kBudgetMB ? 0 : 1;
}
