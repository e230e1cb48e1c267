// The README's statements about the plug-in's latency hold: every "N samples at A/B kHz" it
// makes is what the processor reports at both rates, and it makes one for each pair of
// standard rates (the rates of the 44.1 kHz and the 48 kHz families).
#include "processor/TarnwickProcessor.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#ifndef TARNWICK_README
 #error "TARNWICK_README must name the project's README.md"
#endif

namespace
{
int latencyAt (double sampleRate)
{
    TarnwickProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, 512);
    processor.prepareToPlay (sampleRate, 512);
    const auto latency = processor.getLatencySamples();
    processor.releaseResources();
    return latency;
}
} // namespace

TEST (ReadmeFacts, LatencyFiguresAreTheProcessorsAtEveryStandardRate)
{
    std::ifstream file (TARNWICK_README);
    ASSERT_TRUE (file.good()) << TARNWICK_README;
    std::stringstream text;
    text << file.rdbuf();
    const auto readme = text.str();

    // "1024 samples at 44.1/48 kHz", "2048 at 88.2/96 kHz", "1024 samples of latency at ...".
    const std::regex statement (R"((\d+)\s+(?:samples\s+(?:of\s+latency\s+)?)?at\s+(\d+(?:\.\d+)?)/(\d+(?:\.\d+)?)\s+kHz)");
    std::set<std::string> pairsStated;

    for (std::sregex_iterator it (readme.begin(), readme.end(), statement), end; it != end; ++it)
    {
        const auto& match = *it;
        const auto samples = std::stoi (match[1].str());

        for (const auto* rate : { &match[2], &match[3] })
            EXPECT_EQ (latencyAt (std::stod (rate->str()) * 1000.0), samples) << "README: \"" << match[0].str() << "\"";

        pairsStated.insert (match[2].str() + "/" + match[3].str());
    }

    for (const auto* pair : { "44.1/48", "88.2/96", "176.4/192", "352.8/384" })
        EXPECT_EQ (pairsStated.count (pair), 1u) << "the README states no latency at " << pair << " kHz";
}
