#include "kormi/crypto/Digest.h"
#include "support/TempHome.h"
#include "support/audio/AllocationHook.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

#include <cstring>

namespace
{
namespace digest_test
{
/** A stream of `length` bytes made on the fly, holding nothing. */
class GeneratedStream : public juce::InputStream
{
public:
    explicit GeneratedStream(juce::int64 length, juce::int64 failAt = -1) : m_length(length), m_failAt(failAt) {}

    juce::int64 getTotalLength() override { return m_length; }
    bool isExhausted() override { return m_position >= m_length; }
    juce::int64 getPosition() override { return m_position; }
    bool setPosition(juce::int64 position) override
    {
        m_position = position;
        return true;
    }
    int read(void* destination, int maxBytes) override
    {
        if (m_failAt >= 0 && m_position >= m_failAt)
            return 0; // an error: the stream is not exhausted
        auto const n = static_cast<int>(juce::jmin<juce::int64>(maxBytes, m_length - m_position));
        // Each 1000-byte run holds one value: cheap to make, and every chunk differs.
        auto* bytes = static_cast<unsigned char*>(destination);
        for (int done = 0; done < n;)
        {
            auto const run = static_cast<int>(juce::jmin<juce::int64>(n - done, 1000 - (m_position + done) % 1000));
            std::memset(bytes + done, static_cast<int>(((m_position + done) / 1000) % 251), static_cast<size_t>(run));
            done += run;
        }
        m_position += n;
        m_largestRead = juce::jmax(m_largestRead, maxBytes);
        return n;
    }

    int m_largestRead = 0;

private:
    juce::int64 m_length;
    juce::int64 m_failAt;
    juce::int64 m_position = 0;
};

TEST(Digest, Md5OfKnownTexts)
{
    struct Case
    {
        char const* text;
        char const* md5;
    };
    for (auto const& c :
         { Case { "", "d41d8cd98f00b204e9800998ecf8427e" }, Case { "hello", "5d41402abc4b2a76b9719d911017c592" },
           Case { "The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6" } })
    {
        juce::MemoryInputStream in(c.text, std::strlen(c.text), false);
        EXPECT_EQ(kormi::crypto::md5Hex(in), c.md5) << c.text;
    }

    testing_support::TempHome home;
    auto const file = home.folder().getChildFile("hello.bin");
    file.replaceWithText("hello");
    EXPECT_EQ(kormi::crypto::md5Hex(file), "5d41402abc4b2a76b9719d911017c592");
    EXPECT_EQ(kormi::crypto::md5Hex(home.folder().getChildFile("missing")), "");
}

TEST(Digest, LongStreamIsHashedThroughOneSmallBufferAndAgreesWithTheWholeBlock)
{
    // 5 MB held whole, and the same bytes streamed: one digest.
    constexpr juce::int64 kLength = 5 * 1000 * 1000 + 7;
    juce::MemoryBlock whole(static_cast<size_t>(kLength));
    GeneratedStream(kLength).read(whole.getData(), static_cast<int>(kLength));
    GeneratedStream streamed(kLength);
    EXPECT_EQ(kormi::crypto::md5Hex(streamed), juce::MD5(whole).toHexString());
    EXPECT_EQ(streamed.m_largestRead, kormi::crypto::kDigestChunk);

    // A 100 MB stream costs the heap what a 1-byte stream costs: memory does not grow
    // with the length (the digest's own context and the result text only).
    auto allocationsFor = [](juce::int64 length) {
        GeneratedStream in(length);
        testing_support::ScopedAllocationCheck check;
        auto const digest = kormi::crypto::md5Hex(in);
        return check.count();
    };
    allocationsFor(1); // the library's own first-use set-up is not the digest's cost
    auto const small = allocationsFor(1);
    auto const large = allocationsFor(100 * 1000 * 1000);
    EXPECT_EQ(large, small);
    EXPECT_LE(small, 8u);
}

TEST(Digest, FailedReadGivesNoDigest)
{
    GeneratedStream failing(100000, 8192);
    EXPECT_EQ(kormi::crypto::md5Hex(failing), "");
}
} // namespace digest_test
} // namespace
