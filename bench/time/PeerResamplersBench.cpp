// Peers doing the Classic engine's dragging work: stereo varispeed playback at speed 0.5
// (resampling ratio 2), on the same signal, measured per stereo OUTPUT sample. Used only for
// comparison; nothing of them goes into the product.
#include "BenchCounters.h"
#include "TimeBenchSignal.h"

#include <samplerate.h>
#include <zita-resampler/vresampler.h>

#include <vector>

using namespace tarnwick;

namespace
{
constexpr double ratio = 2.0; // output samples per input sample: speed 0.5

// The converter and the input offset outlive each benchmark iteration, so the signal is played as
// an endless loop. At ratio 2 an iteration makes 4096 output frames from about 2048 input frames,
// so one pass over the signal lasts about two iterations.
void BM_PeerLibsamplerateSincFastest (benchmark::State& state)
{
    int error = 0;
    SRC_STATE* src = src_new (SRC_SINC_FASTEST, 2, &error);
    const auto& signal = timebench::signal();
    std::vector<float> out (2 * timebench::blockSize);
    long inputOffset = 0;

    for (auto _ : state)
    {
        long produced = 0;
        // One call may return fewer frames than asked for, as when the input runs out first, so
        // the loop calls again until the block is full.
        while (produced < timebench::blockSize)
        {
            // Zeroing the struct leaves end_of_input at 0, so the converter keeps its history
            // across calls and across the wrap.
            SRC_DATA data {};
            // Offsets count stereo frames, hence the factor 2: frame 2048 begins at float 4096.
            data.data_in = signal.interleaved.data() + 2 * inputOffset;
            data.input_frames = timebench::blockSize - inputOffset;
            data.data_out = out.data() + 2 * produced;
            data.output_frames = timebench::blockSize - produced;
            data.src_ratio = ratio;
            src_process (src, &data);
            produced += data.output_frames_gen;
            inputOffset += data.input_frames_used;
            // Wrapping here keeps input_frames above zero on the next call.
            if (inputOffset >= timebench::blockSize)
                inputOffset = 0;
        }
        benchmark::DoNotOptimize (out.data());
    }

    // The count is output frames per iteration, not the input frames used.
    bench::reportPerStereoSample (state, timebench::blockSize, timebench::sampleRate);
    src_delete (src);
}

void BM_PeerZitaVResampler16 (benchmark::State& state)
{
    VResampler resampler;
    resampler.setup (ratio, 2, 16);
    const auto& signal = timebench::signal();
    std::vector<float> out (2 * timebench::blockSize);
    unsigned inputOffset = 0;

    for (auto _ : state)
    {
        unsigned produced = 0;
        while (produced < static_cast<unsigned> (timebench::blockSize))
        {
            // The library's input pointer is not const, though process only reads through it.
            resampler.inp_data = const_cast<float*> (signal.interleaved.data()) + 2 * inputOffset;
            resampler.inp_count = static_cast<unsigned> (timebench::blockSize) - inputOffset;
            resampler.out_data = out.data() + 2 * produced;
            resampler.out_count = static_cast<unsigned> (timebench::blockSize) - produced;
            // process counts both fields down in place, so the amounts used and made are
            // differences: out_count going from 4096 to 0 means 4096 frames produced.
            const unsigned inputBefore = resampler.inp_count, outputBefore = resampler.out_count;
            resampler.process();
            produced += outputBefore - resampler.out_count;
            inputOffset += inputBefore - resampler.inp_count;
            if (inputOffset >= static_cast<unsigned> (timebench::blockSize))
                inputOffset = 0;
        }
        benchmark::DoNotOptimize (out.data());
    }

    bench::reportPerStereoSample (state, timebench::blockSize, timebench::sampleRate);
}
} // namespace

BENCHMARK (BM_PeerLibsamplerateSincFastest);
BENCHMARK (BM_PeerZitaVResampler16);
