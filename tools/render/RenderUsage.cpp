// The --help text of tarnwick-render (declared in RenderOptions.h).
#include "RenderOptions.h"

namespace tarnwick
{
std::string renderUsageText()
{
    return R"(Usage: tarnwick-render IN OUT [options]
       tarnwick-render --demo DIR [--force] [--quiet]

Renders IN (WAV, AIFF or FLAC; mono or stereo) through Orvane Tarnwick into OUT (.wav, or
.flac), at the input's bit depth. Mono input feeds both channels; OUT is always stereo.

Parameters (unset ones keep the --state file's value, or the default):
  --speed PERCENT|CURVE     Pitch / Speed, 0..100 (default 100). A curve is TIME:VALUE
                            breakpoints, times in seconds (1.5s) or beats (4b), linear in
                            between, applied once per block:
                            --speed 0s:100,1.5s:100,3s:0,4s:0,4.5s:100
  --mode classic|modern|loop
  --tension T               -1..1 (default 0)
  --mix PERCENT             0..100 (default 100)
  --output-db DB            -24..12 (default 0)
  --bypass                  render with Bypass on
  --loop-timing sync|free   Loop Timing (default sync)
  --division 1/32..1/1      Loop Length at the tempo: 1/32 1/16 1/8 1/4 1/2 1/1 (default 1/8)
  --loop-ms MS              free Loop Length, 20..8000 (default 250)
  --state FILE              load a saved state (the standalone's "Save current state..." file)
                            before the options above apply
  --save-state FILE         write the state the render starts from (after the options), in
                            the same format

Play head (playing from 0):
  --bpm BPM                 20..400 (default 120); also the length of a beat in --speed
  --time-signature N/D      (default 4/4)

Rendering:
  --block N                 host block size, 1..65536 (default 512)
  --tail SECONDS            render this much extra after the input, 0..3600 (default 0)
  --no-compensation         keep the effect's latency instead of lining OUT up with IN
  --bits 16|24|32           OUT's sample format: 16- or 24-bit integer, or 32-bit float
                            (WAV only); default: the input's bit depth
  --float                   write 32-bit float WAV (the same as --bits 32)
  --picture PNG             draw speed and output peaks of the whole render
  --force                   replace OUT (and PNG, --save-state FILE) when present
  --quiet                   no progress bar, no summary; errors and warnings only
  --demo DIR                render a tape stop in every mode from a built-in test signal
  --version                 the version
  -h, --help                this text

OUT is written to a hidden temporary file beside it (.NAME.partial.EXT) and renamed only
when the render succeeded; a render that was killed leaves that file behind, and the next
render of the same OUT removes it. Ctrl-C stops a render with nothing written.

Warnings (the render still succeeds): OUT peaks above 0 dBFS; OUT is digitally silent
though IN is not (in Loop mode a Speed that starts below 100 captures the silence before
the start); an option has no effect (--loop-ms with Loop Timing sync, --division with free,
loop options outside Loop mode).

Exit codes:
  0  rendered
  1  the render failed: input missing, unreadable, truncated, without audio or unsupported
     (format, channels, sample rate), a --state file that is not a Tarnwick state, or an
     output could not be written (the message says why: no such directory, permission
     denied, read-only file system, no space left on device)
  2  the command line was refused: unknown option, bad value, malformed automation, OUT
     equal to IN, OUT present without --force
Interrupted by a signal, it exits with 128 + the signal number (130 for Ctrl-C).
)";
}

std::string renderVersionText()
{
    return "tarnwick-render " JucePlugin_VersionString " (Orvane Tarnwick by Velmorrow)\n";
}
} // namespace tarnwick
