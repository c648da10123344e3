#pragma once

#include "ombrix/SimdTesting.h"

namespace testing_support
{
/** Runs the voice loops' SSE2 forms (allowed false) or their AVX forms while it lives. */
struct AvxForms
{
    explicit AvxForms(bool allowed) : previous(ombrix::SimdTesting::allowAvx(allowed)) {}
    ~AvxForms() { ombrix::SimdTesting::allowAvx(previous); }
    AvxForms(AvxForms const&) = delete;
    AvxForms& operator=(AvxForms const&) = delete;
    bool previous;
};
} // namespace testing_support
