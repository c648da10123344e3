// A protected file (32-byte header, then AES-128-CFB content) or a plain one, read
// through kormi::crypto::AESInputStream as every protected-file reader does.
#include "FuzzSupport.h"

#include "kormi/crypto/AESInputStream.h"

#include <vector>

// Reads a protected or plain file through the AES stream twice over and holds the two readings
// against each other. The seeds give plain, protected and empty content and several lengths. Each
// input is first read from start to end in small steps, which yields the reference bytes, and then
// the same stream is sought back and read once more. An input the stream reports an error for ends
// early, once its length is seen to be 0.
void fuzz::writeSeeds(Seeds& seeds)
{
    juce::String const text = "{\"name\": \"Protected\", \"tempo\": 120, \"notes\": [60, 64, 67]}";
    juce::MemoryBlock const content(text.toRawUTF8(), text.getNumBytesAsUTF8());
    seeds.add("plain", content);
    seeds.add("own-keys", protect(content));
    seeds.add("table-keys", protect(content, 0, 31));
    seeds.add("empty", protect({}));
    // 1, 15, 16 and 17 lie around the 16-byte AES block, so content ends before, on and after a
    // block's edge.
    for (size_t size : { 1u, 15u, 16u, 17u, 8195u })
    {
        juce::MemoryBlock bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = (char) (i * 7);
        seeds.add("size" + juce::String((int) size), protect(bytes, 3, -1));
    }
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    auto open = [&] {
        // The memory stream does not copy the data, so the input must outlive the stream.
        return std::make_unique<kormi::crypto::AESInputStream>(
            juce::OptionalScopedPointer<juce::InputStream>(new juce::MemoryInputStream(data, size, false), true),
            juce::OptionalScopedPointer<kormi::crypto::AESStreamHandler>(new TestKeys(), true));
    };

    auto stream = open();
    auto const length = stream->getTotalLength();
    if (stream->getErrorText().isNotEmpty())
    {
        check(length == 0, "a stream with an error has a length");
        return;
    }
    check(length >= 0 && length <= (juce::int64) size, "the content is longer than the file");

    // The whole content in reads of uneven sizes.
    std::vector<uint8_t> whole;
    // The step is 1 to 61, so a read always fits the 64-byte buffer: a last byte of 200 gives 1 +
    // 17 = 18.
    int const step = size > 0 ? 1 + data[size - 1] % 61 : 1;
    uint8_t buffer[64];
    while (!stream->isExhausted())
    {
        int const n = stream->read(buffer, step);
        // Ends the loop when a stream yields nothing yet is not exhausted; the length check below
        // then reports the missing bytes.
        if (n <= 0)
            break;
        whole.insert(whole.end(), buffer, buffer + n);
    }
    check((juce::int64) whole.size() == length, "the content read differs from its length");

    // Seeking anywhere gives the same bytes as reading through.
    auto const position = length > 0 ? (juce::int64)(data[0] * 131u) % length : 0;
    check(stream->setPosition(position) && stream->getPosition() == position, "setPosition failed");
    auto const n = stream->read(buffer, (int) sizeof(buffer));
    check(n == (int) std::min<juce::int64>(length - position, (juce::int64) sizeof(buffer)),
          "a read after seeking is short");
    // With no content n is 0 and nothing is compared, as whole may then have no storage.
    check(n <= 0 || std::memcmp(buffer, whole.data() + position, (size_t) n) == 0,
          "a read after seeking gives other bytes");
}
