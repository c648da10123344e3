#pragma once

#include "kormi/audio/Timer.h"

#include <pthread.h>

namespace testing_support
{
/** A sample rate and block size for Cursor::Audio without an audio engine. */
struct FakeClock : kormi::audio::Timer::Interrupt
{
    FakeClock(double rate = 48000.0, int block = 512) : sampleRate(rate), blockSize(block)
    {
        pthread_mutex_init(&mutex, nullptr);
    }
    ~FakeClock() override { pthread_mutex_destroy(&mutex); }
    pthread_mutex_t& csTimerInterrupt() override { return mutex; }
    double interruptSampleRate() const override { return sampleRate; }
    int interruptSamplesPerBlock() const override { return blockSize; }

    pthread_mutex_t mutex;
    double sampleRate;
    int blockSize;
};
} // namespace testing_support
