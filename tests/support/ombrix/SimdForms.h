#pragma once

#include "ombrix/Simd.h"

namespace testing_support
{
/** Runs the voice loops' SSE2 forms (allowed false) or their AVX forms while it lives. */
struct AvxForms
{
    explicit AvxForms(bool allowed) : previous(ombrix::Simd::m_avxAllowed_S.exchange(allowed)) {}
    ~AvxForms() { ombrix::Simd::m_avxAllowed_S = previous; }
    AvxForms(AvxForms const&) = delete;
    AvxForms& operator=(AvxForms const&) = delete;
    bool previous;
};
} // namespace testing_support
