/*
 * Takes and releases pool entries for paths, from one thread and then from eight. Entries are
 * counted by reference: each addRef() needs its own release(), and the entry leaves the pool with
 * the last one. The pool itself is reached through HighlanderRef and is gone once no such
 * reference remains.
 */
#include "kormi/FilePool.h"
#include "kormi/Highlander.h"

#include <gtest/gtest.h>

#include <thread>

TEST(FilePool, EntriesAreSharedPerPathAndGoWithTheirLastRelease)
{
    auto pool = HighlanderRef<kormi::FilePool>::addRef();
    auto const file = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("loop.wav");
    auto* a = pool->addRef(file);
    // A separate File object with the same full path must lead to the same entry: the path
    // decides, not the object.
    auto* b = pool->addRef(juce::File(file.getFullPathName()));
    auto* other = pool->addRef(file.getSiblingFile("other.wav"));
    EXPECT_EQ(a, b);
    EXPECT_NE(a, other);
    EXPECT_EQ(a->m_path, file.getFullPathName());
    EXPECT_EQ(pool->size(), 2u);
    {
        // The entry's lock is recursive.
        const juce::ScopedLock outer(a->m_lock);
        // Both pointers name one entry, so this thread takes the same lock a second time; a lock
        // that is not recursive would hang here.
        const juce::ScopedLock inner(b->m_lock);
    }
    pool->release(a);
    // size() counts entries, not references: b still holds the first one.
    EXPECT_EQ(pool->size(), 2u);
    pool->release(b);
    pool->release(other);
    EXPECT_EQ(pool->size(), 0u);
}

TEST(FilePool, EightThreadsAddingAndReleasingEndEmpty)
{
    auto const folder = juce::File::getSpecialLocation(juce::File::tempDirectory);
    juce::File const paths[] = { folder.getChildFile("a.wav"), folder.getChildFile("b.wav"),
                                 folder.getChildFile("c.wav") };
    {
        std::vector<std::thread> threads;
        std::atomic<bool> sharedOneEntry { true };
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < 2000; ++i)
                {
                    // Each pass holds its own reference to the pool, so the pool may be destroyed
                    // and created again between passes while other threads use it. The reference
                    // outlives both releases below.
                    auto pool = HighlanderRef<kormi::FilePool>::addRef();
                    // Neighbouring threads start on different paths (thread 0 on a.wav, thread 1
                    // on b.wav), yet eight threads share three paths, so they often meet on the
                    // same entry.
                    auto* first = pool->addRef(paths[(t + i) % 3]);
                    auto* second = pool->addRef(paths[(t + i) % 3]);
                    if (first != second)
                        sharedOneEntry = false;
                    {
                        const juce::ScopedLock sl(first->m_lock);
                    }
                    pool->release(second);
                    pool->release(first);
                }
            });
        for (auto& thread : threads)
            thread.join();
        EXPECT_TRUE(sharedOneEntry);
    }
    // Every thread has dropped its references, and get() reports the missing pool without creating
    // one.
    EXPECT_EQ(HighlanderRef<kormi::FilePool>::get(), nullptr);

    // A pool kept alive across the threads ends empty too.
    auto pool = HighlanderRef<kormi::FilePool>::addRef();
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < 2000; ++i)
                    pool->release(pool->addRef(paths[(t * 7 + i) % 3]));
            });
        for (auto& thread : threads)
            thread.join();
    }
    EXPECT_EQ(pool->size(), 0u);
}
