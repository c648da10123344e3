#pragma once

#include "vantelo/music/Scale.h"

#include <gtest/gtest.h>

namespace testing_support
{
/** Builds the chord-type table for a test and frees it afterwards. */
class ScalesFixture : public ::testing::Test
{
protected:
    void SetUp() override { vantelo::Scale::createScales(); }
    void TearDown() override { vantelo::Scale::deleteScales(); }
};
} // namespace testing_support
