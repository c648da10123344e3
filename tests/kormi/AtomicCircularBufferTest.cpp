/*
 * Drives a ring buffer through copying reads and writes, through pointers into its own storage,
 * and from two threads at once. Indexes are moved past the start first, so that later pieces cross
 * the end of the array. Callers check size() or freeSpace() before they transfer. Elements read in
 * place stay held until discard(), and elements written in place are not held until commit().
 */
#include "kormi/AtomicCircularBuffer.h"

#include <gtest/gtest.h>

#include <numeric>
#include <thread>
#include <vector>

namespace
{
TEST(AtomicCircularBuffer, WritesAndReadsAcrossTheEndAndNeverLooksEmptyWhenFull)
{
    kormi::AtomicCircularBuffer<int> ring(8);
    // One of the 8 slots stays unused: if all could be filled, the two indexes would meet and a
    // full ring would look empty.
    EXPECT_EQ(7u, ring.freeSpace());
    const int in[] = { 1, 2, 3, 4, 5, 6, 7 };
    int out[7] = {};
    ring.write(in, 5);
    // Both indexes now stand at slot 5, so the 7 elements written next go to slots 5, 6, 7 and
    // then 0 to 3.
    ring.read(out, 5);
    // The next write passes the end of the array.
    ring.write(in, 7);
    EXPECT_EQ(7u, ring.size());
    EXPECT_EQ(0u, ring.freeSpace());
    EXPECT_FALSE(ring.empty());
    ring.read(out, 7);
    EXPECT_EQ(std::vector<int>(in, in + 7), std::vector<int>(out, out + 7));
    EXPECT_TRUE(ring.empty());
    EXPECT_EQ(ring.readIndex(), ring.writeIndex());
}

TEST(AtomicCircularBuffer, OneProducerOneConsumerKeepOrder)
{
    kormi::AtomicCircularBuffer<std::uint32_t> ring(64);
    constexpr std::uint32_t count = 200000;
    std::thread producer([&] {
        std::uint32_t next = 0;
        while (next < count)
        {
            std::uint32_t chunk[13];
            // The count is 0 while the ring is full, and the loop then simply tries again. Chunks
            // of up to 13 here and 17 in the reader do not divide 64, so pieces cross the end at
            // changing places.
            const auto n = std::min<std::uint32_t>({ ring.freeSpace(), 13u, count - next });
            for (std::uint32_t k = 0; k < n; ++k)
                chunk[k] = next + k;
            ring.write(chunk, n);
            next += n;
        }
    });
    std::uint32_t expected = 0;
    bool inOrder = true;
    while (expected < count)
    {
        std::uint32_t chunk[17];
        // Only this thread removes elements, so the size it reads can grow but not shrink before
        // the read, and n elements are sure to be there.
        const auto n = std::min<std::uint32_t>(ring.size(), 17u);
        ring.read(chunk, n);
        for (std::uint32_t k = 0; k < n; ++k)
            inOrder = inOrder && chunk[k] == expected++;
    }
    producer.join();
    EXPECT_TRUE(inOrder);
}
TEST(AtomicCircularBuffer, PeekAndInPlaceReadsLeaveTheElementsHeldUntilDiscarded)
{
    kormi::AtomicCircularBuffer<int> ring(8);
    const int in[] = { 1, 2, 3, 4, 5, 6, 7 };
    int skip[5] = {};
    ring.write(in, 5);
    ring.read(skip, 5);
    ring.write(in, 7); // held: slots 5, 6, 7, then 0 to 3
    // In place: the piece up to the end of the storage only.
    EXPECT_EQ(3u, ring.contiguous());
    EXPECT_EQ(std::vector<int>({ 1, 2, 3 }), std::vector<int>(ring.readPointer(), ring.readPointer() + 3));
    // Peeks from an offset, across the end and from past it; nothing is taken.
    struct Case
    {
        std::uint32_t offset, n;
        std::vector<int> expected;
    };
    // Offsets count from the read index at slot 5. Offset 2 starts at slot 7 and crosses the end
    // for 3, 4, 5; offset 4 gives (5 + 4) mod 8 = slot 1, already past the end, for 5, 6, 7.
    for (const Case& c :
         { Case { 0, 7, { 1, 2, 3, 4, 5, 6, 7 } }, Case { 2, 3, { 3, 4, 5 } }, Case { 4, 3, { 5, 6, 7 } } })
    {
        std::vector<int> out(c.n);
        ring.peek(out.data(), c.offset, c.n);
        EXPECT_EQ(c.expected, out) << "offset " << c.offset;
        EXPECT_EQ(7u, ring.size());
    }
    // The read index goes from slot 5 to slot 1. The elements left in slots 1 to 3 no longer cross
    // the end, so contiguous() now equals size().
    ring.discard(4);
    EXPECT_EQ(3u, ring.size());
    EXPECT_EQ(3u, ring.contiguous());
    EXPECT_EQ(5, *ring.readPointer());
    EXPECT_EQ(4u, ring.freeSpace());

    // Written in place into the free slots (4, then past the end 5 to 7), held once committed.
    EXPECT_EQ(4u, ring.slotsToEnd(0));
    // Counted from the write index at slot 4: offset 3 is slot 7 with one slot left, and offset 4
    // wraps to slot 0 with all 8 ahead. The result is a distance to the end of the storage, not a
    // number of free slots.
    EXPECT_EQ(1u, ring.slotsToEnd(3));
    EXPECT_EQ(8u, ring.slotsToEnd(4));
    for (std::uint32_t k = 0; k < 4; ++k)
        *ring.writePointer(k) = 10 + static_cast<int>(k);
    EXPECT_EQ(3u, ring.size()) << "nothing is held before commit()";
    ring.commit(4);
    std::vector<int> out(7);
    ring.read(out.data(), 7);
    EXPECT_EQ(std::vector<int>({ 5, 6, 7, 10, 11, 12, 13 }), out);
}
} // namespace
