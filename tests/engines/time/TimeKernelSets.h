// Test names for the time engines' kernel sets, whose tests take the index of a set this
// processor runs as their parameter.
#pragma once

#include "engines/time/ClassicBatchSums.h"
#include "engines/time/LoopSteadyLanes.h"

#include <gtest/gtest.h>

#include <string>

namespace timetest
{
inline std::string batchSumSetName (const ::testing::TestParamInfo<int>& info)
{
    return tarnwick::classickernels::runnableBatchSums (info.param).name;
}

inline std::string steadyLaneSetName (const ::testing::TestParamInfo<int>& info)
{
    return tarnwick::loopkernels::runnableSteadyLanes (info.param).name;
}
} // namespace timetest
