#pragma once

#include "ombrix/Simd.h"

namespace ombrix
{
/*  Tests' choice of the voice loops' forms, so that a processor with AVX runs the SSE2
    forms too. Only tests include this; any thread, between renders.
*/
struct SimdTesting
{
    /** Runs the AVX forms where the processor has them (allowed) or the SSE2 forms; the
        previous choice, for a later call to put back. */
    static bool allowAvx(bool allowed) noexcept { return Simd::m_avxAllowed_S.exchange(allowed); }
};
} // namespace ombrix
