// A processor as the processor benchmarks start it: constructed, switched to one mode through
// its parameter as a host would, and prepared for stereo blocks. Message thread only.
#pragma once

#include "processor/TarnwickProcessor.h"

#include <memory>

namespace bench
{
inline std::unique_ptr<tarnwick::TarnwickProcessor> preparedProcessor (int mode, double rate, int blockSize)
{
    auto processor = std::make_unique<tarnwick::TarnwickProcessor>();
    auto* modeParam = processor->parameters.getParameter ("mode");
    modeParam->setValueNotifyingHost (modeParam->convertTo0to1 (static_cast<float> (mode)));
    processor->prepareToPlay (rate, blockSize);
    return processor;
}
} // namespace bench
