/*
 * Brackets LED repainting with the engine's block mutex: each enter() needs one exit() from the
 * same thread.
 */
#include "vantelo/ui/main/AudioBlockLocker.h"

#include "vantelo/audio/AudioSource.h"

namespace vantelo::ui
{
double AudioBlockLocker::enter()
{
    pthread_mutex_lock(&AudioSource::AudioBlock::Lock::m_cs);
    return -1.0;
}

void AudioBlockLocker::exit(double const&)
{
    pthread_mutex_unlock(&AudioSource::AudioBlock::Lock::m_cs);
}
} // namespace vantelo::ui
