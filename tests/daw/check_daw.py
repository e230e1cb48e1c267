#!/usr/bin/env python3
"""The plug-in in a real DAW: Ardour 7.3 (Debian's `ardour`), headless.

For each of the VST3 and the LV2, Ardour's Lua session tool builds a 48 kHz session with one
stereo track, the test signal as a region placed after the plug-in's latency, and the plug-in
inserted with its parameters set away from their defaults (all nine for the saved values;
Speed 100 keeps Output at 0 dB, and only Ardour's bypass bypasses). Then, each case bounced
by Ardour (the track through its processors, the plug-in's latency compensated) and compared
sample for sample:
  speed-100        Speed at 100 %: the bounce is the input
  stop-<mode>      a tape stop drawn as automation in each mode: the bounce is what
                   tarnwick-render renders for the same curve
  reopened         the Loop tape stop saved, closed and reopened: the same bounce again, and
                   the nine values set away from their defaults come back
  ardour-bypass,   Ardour's bypass and its deactivation during the tape stop: the dry signal
  deactivated
Every run of Ardour must end cleanly: one that crashes fails the check, never repeated.
Ardour and the plug-ins run in a private HOME; nothing of the user's is read or written.
Run by scripts/check-daw.sh.
"""

import argparse
import base64
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
RATE = 48000
PERIOD = 1024  # the dummy backend's period (the real-time cycles around the bounce)
CHUNK = 8192  # Ardour 7.3 bounces in chunks of 8192 samples, measured; the renderer's block
LATENCY = 1024  # the plug-in's latency at 48 kHz
REGION_START = 4 * PERIOD  # after the latency
SIGNAL_FRAMES = 2 * RATE
BOUNCE_END = REGION_START + SIGNAL_FRAMES + 4 * PERIOD
# Where the transport rolls (over silence, past the region) when a bounce begins, so that
# the bounce's start is a jump of the play position while playing: the LV2 restarts fully
# there (the VST3 is prepared again there anyway). The bounce thus starts the plug-in's
# engines at the timeline's sample 0, as tarnwick-render starts them at its input's first.
# That matters: the Classic engine's read head is an absolute sample index in double
# precision, so its last bits depend on how many samples the engine has seen since its last
# full restart, and without this the plug-in would run on from the session's loading after
# a number of real-time cycles that differs from run to run.
ROLL_AT = 10 * RATE

# When the automation takes effect in Ardour's bounce, relative to tarnwick-render's
# convention (a value is set for the block whose first OUTPUT sample lies at the
# breakpoint's time), measured with this check's --measure (breakpoints on the chunks'
# boundaries): Ardour evaluates a bounce's automation at the plug-in's input, not at its
# latency-compensated output, so both formats hear it one latency early; the VST3 one chunk
# earlier still, since Ardour queues each chunk's value as a change at the chunk's end and
# the framework's VST3 wrapper applies the last queued value from the start of the block.
# The LV2's chunks are split at each breakpoint; with breakpoints on chunk boundaries that
# changes nothing.
AUTOMATION_LEAD = {"VST3": CHUNK + LATENCY, "LV2": LATENCY}

LV2_URI = "https://velmorrow.com/plugins/orvane-tarnwick"

# The parameters in host order: id, minimum, maximum, default, kind, interval.
PARAMETERS = [
    ("speed", 0.0, 100.0, 100.0, "linear", 0.001),
    ("mix", 0.0, 100.0, 100.0, "linear", 0.01),
    ("output", -24.0, 12.0, 0.0, "linear", 0.01),
    ("tension", -1.0, 1.0, 0.0, "linear", 0.001),
    ("bypass", 0.0, 1.0, 0.0, "choice", 1.0),
    ("mode", 0.0, 2.0, 0.0, "choice", 1.0),
    ("loopTiming", 0.0, 1.0, 0.0, "choice", 1.0),
    ("loopDivision", 0.0, 5.0, 2.0, "choice", 1.0),
    ("loopMs", 20.0, 8000.0, 250.0, "skewed", 0.1),
]
MODES = ["classic", "modern", "loop"]
DIVISIONS = ["1/32", "1/16", "1/8", "1/4", "1/2", "1/1"]

# The settings of the tape stops: everything but Speed away from its default. Free loop
# timing, so the Loop engine's slice is the 180 ms set here; the division is set too.
STOP_SETTINGS = {"mix": 80.0, "output": -3.0, "tension": 0.3, "bypass": 0.0, "loopTiming": 1.0,
                 "loopDivision": 1.0, "loopMs": 180.0}
# Speed 100 gives the input back whatever the mode, Mix, Tension and loop settings; Output
# stays at 0 dB and Bypass off (a gain, or the dry signal, is not what this case is about).
SPEED_100_SETTINGS = {"speed": 100.0, "mix": 80.0, "output": 0.0, "tension": 0.3, "bypass": 0.0,
                      "mode": 1.0, "loopTiming": 1.0, "loopDivision": 1.0, "loopMs": 180.0}
# Saved, closed and reopened: all nine away from their defaults.
SAVED_VALUES = {"speed": 37.5, "mix": 62.5, "output": -4.5, "tension": -0.25, "bypass": 1.0,
                "mode": 2.0, "loopTiming": 1.0, "loopDivision": 4.0, "loopMs": 333.3}

# The tape stop, on chunk boundaries of the timeline: full speed, down to a stop over five
# chunks (20 % a chunk, so every block's value is exact on the parameter's grid), stopped for
# one, back up over one.
STOP_CURVE = [(2, 100.0), (7, 0.0), (8, 0.0), (9, 100.0)]


def fail(message):
    print("check-daw: " + message, file=sys.stderr)
    sys.exit(1)


# --- sound files -------------------------------------------------------------------------

def write_wav(path, channels):
    """A stereo 32-bit float WAV."""
    frames = len(channels[0])
    data = struct.pack("<%df" % (2 * frames), *[v for pair in zip(*channels) for v in pair])
    fmt = struct.pack("<HHIIHH", 3, 2, RATE, RATE * 8, 8, 32)
    body = (b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt
            + b"fact" + struct.pack("<II", 4, frames) + b"data" + struct.pack("<I", len(data)) + data)
    with open(path, "wb") as out:
        out.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def read_wav(path):
    """The channels of a 32-bit float WAV (plain or extensible)."""
    with open(path, "rb") as f:
        raw = f.read()
    if raw[:4] != b"RIFF" or raw[8:12] != b"WAVE":
        fail(path + ": not a WAV file")
    position, fmt = 12, None
    while position + 8 <= len(raw):
        chunk, size = raw[position:position + 4], struct.unpack("<I", raw[position + 4:position + 8])[0]
        body = raw[position + 8:position + 8 + size]
        if chunk == b"fmt ":
            tag, count, rate, _, _, bits = struct.unpack("<HHIIHH", body[:16])
            if tag == 0xFFFE:
                tag = struct.unpack("<H", body[24:26])[0]
            fmt = (tag, count, rate, bits)
        elif chunk == b"data":
            if fmt is None or fmt[0] != 3 or fmt[3] != 32 or fmt[2] != RATE:
                fail("%s: not 32-bit float at %d Hz (%s)" % (path, RATE, fmt))
            count = fmt[1]
            frames = size // (4 * count)
            values = struct.unpack("<%df" % (frames * count), body[:frames * count * 4])
            return [values[c::count] for c in range(count)]
        position += 8 + size + (size & 1)
    fail(path + ": no sound data")


def test_signal():
    """Two seconds of stereo: a different chord on each side and noise bursts every 250 ms,
    deterministic, peaking below 0.75."""
    seed = 12345
    left, right = [], []
    for i in range(SIGNAL_FRAMES):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        noise = seed / 0x7FFFFFFF * 2.0 - 1.0
        t = i / RATE
        burst = math.exp(-(i % 12000) / 1500.0) * noise * 0.3
        left.append(0.25 * math.sin(2 * math.pi * 220 * t) + 0.15 * math.sin(2 * math.pi * 331 * t) + burst)
        right.append(0.2 * math.sin(2 * math.pi * 277 * t + 0.5) + 0.1 * math.sin(2 * math.pi * 440 * t) - 0.7 * burst)
    return [struct.unpack("<%df" % SIGNAL_FRAMES, struct.pack("<%df" % SIGNAL_FRAMES, *ch)) for ch in (left, right)]


def on_timeline(signal, start, length):
    """The signal as the track plays it: silence, the region from `start`, silence."""
    return [tuple([0.0] * start) + ch + tuple([0.0] * (length - start - len(ch))) for ch in signal]


def compare(case, fmt, expected, actual, results):
    """Sample for sample; prints the case, the format and the largest difference, and the
    first differing sample when there is one."""
    frames = max(len(expected[0]), len(actual[0]))
    largest, first = 0.0, None
    for channel in range(2):
        e, a = expected[channel], actual[channel]
        for i in range(frames):
            x = e[i] if i < len(e) else None
            y = a[i] if i < len(a) else None
            if x != y:
                difference = math.inf if x is None or y is None else abs(x - y)
                largest = max(largest, difference)
                if first is None or i < first[1]:
                    first = (channel, i, x, y)
    same = first is None and len(expected[0]) == len(actual[0])
    line = "%-14s %-5s max difference %-9.3g" % (case, fmt, largest)
    if same:
        print("ok:   " + line + "(%d frames, sample for sample)" % frames)
    else:
        channel, i, x, y = first if first else (0, min(len(expected[0]), len(actual[0])), None, None)
        print("FAIL: " + line + "first difference at sample %d (%.6f s), channel %d: expected %r, got %r"
              % (i, i / RATE, channel, x, y))
    results.append((case, fmt, largest, same))
    return same


# --- parameters ----------------------------------------------------------------------------

def normalised(parameter_id, value):
    """The VST3's normalised value for a plain value, as the framework converts it."""
    for pid, low, high, _, kind, _ in PARAMETERS:
        if pid == parameter_id:
            if kind == "skewed":
                return ((value - low) / (high - low)) ** 0.4
            return (value - low) / (high - low)
    raise KeyError(parameter_id)


def plain(parameter_id, value):
    for pid, low, high, _, kind, _ in PARAMETERS:
        if pid == parameter_id:
            if kind == "skewed":
                return low + (high - low) * value ** 2.5
            return low + (high - low) * value
    raise KeyError(parameter_id)


def host_key(fmt, parameter_id):
    if fmt == "VST3":
        return [p[0] for p in PARAMETERS].index(parameter_id)
    return parameter_id


def host_value(fmt, parameter_id, value):
    return normalised(parameter_id, value) if fmt == "VST3" else value


def lua(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, (int, float)):
        return repr(value)
    if isinstance(value, str):
        return '"' + value.replace("\\", "\\\\").replace('"', '\\"') + '"'
    if isinstance(value, dict):
        return "{" + ", ".join("%s = %s" % (k, lua(v)) for k, v in value.items()) + "}"
    return "{" + ", ".join(lua(v) for v in value) + "}"


# --- Ardour --------------------------------------------------------------------------------

class Ardour:
    def __init__(self, work):
        files = subprocess.run(["dpkg", "-L", "ardour"], capture_output=True, text=True)
        if files.returncode != 0:
            fail("Ardour is not installed (Debian's `ardour` package; scripts/install-ci-deps.sh installs it)")
        paths = files.stdout.split()
        find = lambda pattern: next((p for p in paths if re.search(pattern, p)), None)
        self.lua_tool = find(r"/bin/ardour\d+-lua$")
        self.scanner = find(r"/ardour-vst3-scanner$")
        self.library = os.path.dirname(self.scanner) if self.scanner else None
        if not self.lua_tool or not self.scanner:
            fail("the `ardour` package has no ardour*-lua or ardour-vst3-scanner")
        version = subprocess.run([self.lua_tool, "--version"], capture_output=True, text=True).stdout
        self.version = version.strip().splitlines()[0] if version.strip() else "unknown version"
        self.home = os.path.join(work, "home")
        self.env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                        XDG_CACHE_HOME=os.path.join(self.home, ".cache"))
        # Ardour's default plug-in paths then start in the private HOME; the system's LV2
        # folder stays in them for the LV2 specifications the plug-in's description uses.
        for name in ("DISPLAY", "LV2_PATH", "VST3_PATH", "JACK_DEFAULT_SERVER"):
            self.env.pop(name, None)
        self.runs = 0

    def install(self, vst3, lv2):
        """Both bundles into the private HOME, the VST3 indexed by Ardour's own scanner (which
        the session tool needs: it only reads the scanner's cache)."""
        for bundle, folder in ((vst3, ".vst3"), (lv2, ".lv2")):
            target = os.path.join(self.home, folder, os.path.basename(bundle))
            shutil.copytree(bundle, target, symlinks=True)
        # Ardour takes the cache only when it is newer than the module, to the second.
        past = time.time() - 5
        for root, _, names in os.walk(os.path.join(self.home, ".vst3")):
            for name in names:
                os.utime(os.path.join(root, name), (past, past))
        installed = os.path.join(self.home, ".vst3", os.path.basename(vst3))
        scan = subprocess.run([self.scanner, "-f", "-q", installed], env=dict(
            self.env, LD_LIBRARY_PATH=self.library), capture_output=True, text=True)
        if scan.returncode != 0:
            fail("ardour-vst3-scanner failed on the VST3:\n" + scan.stdout + scan.stderr)

    def run(self, script, job, work, label):
        """One run of the session tool on one job. It must exit cleanly and say it finished;
        anything else (a crash included) fails the check with the tool's log, never repeated:
        a plug-in that crashes now and then is what this check is for."""
        job_path = os.path.join(work, label + ".job.lua")
        job = dict(job, done=os.path.join(work, label + ".done"))
        with open(job_path, "w") as f:
            f.write("return " + lua(job) + "\n")
        self.runs += 1
        try:
            run = subprocess.run([self.lua_tool, os.path.join(HERE, script), job_path], env=self.env,
                                 capture_output=True, text=True, timeout=180, stdin=subprocess.DEVNULL)
        except subprocess.TimeoutExpired:
            fail("%s: Ardour did not finish within 180 s" % label)
        log = run.stdout + run.stderr
        with open(os.path.join(work, label + ".log"), "w") as f:
            f.write(log)
        if run.returncode == 0 and os.path.exists(job["done"]):
            return log
        shown = "\n".join(line for line in log.splitlines() if "Ignored format" not in line)
        status = "died of signal %d" % -run.returncode if run.returncode < 0 else "exit status %d" % run.returncode
        fail("%s: Ardour's session tool failed (%s):\n%s" % (label, status, shown))


# --- the plug-in's own saved state -----------------------------------------------------------

JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_base64(text):
    """The framework's own base-64 text ("<size>.<digits>", six bits a digit, low bits first)."""
    size, _, digits = text.partition(".")
    number = 0
    for position, digit in enumerate(digits):
        number |= JUCE_BASE64.index(digit) << (6 * position)
    return number.to_bytes((6 * len(digits) + 7) // 8, "little")[:int(size)]


def state_values(block):
    """The PARAM values of the plug-in's state block (the framework's XML-in-binary)."""
    start = block.find(b"VC2!")
    if start < 0:
        return None
    size = struct.unpack("<I", block[start + 4:start + 8])[0]
    text = block[start + 8:start + 8 + size].rstrip(b"\0").decode("utf-8")
    root = ElementTree.fromstring(text)
    return {p.get("id"): float(p.get("value")) for p in root.iter("PARAM") if p.get("value") is not None}


def saved_plugin_values(fmt, session_dir, snapshot):
    """The nine values from the plug-in's state as Ardour saved it in the snapshot: the VST3's
    state chunk in the session file, the LV2's state file in the session's plug-in folder."""
    root = ElementTree.parse(os.path.join(session_dir, snapshot + ".ardour")).getroot()
    for processor in root.iter("Processor"):
        if processor.get("type") == "vst3" and fmt == "VST3":
            chunk = processor.find("vst3/chunk")
            return state_values(base64.b64decode(chunk.text)) if chunk is not None else None
        if processor.get("type") == "lv2" and fmt == "LV2":
            state_dir = processor.find("lv2").get("state-dir")
            path = os.path.join(session_dir, "plugins", processor.get("id"), state_dir, "state.ttl")
            with open(path) as f:
                match = re.search(r'StateString>\s+"([^"]+)"', f.read())
            return state_values(juce_base64(match.group(1))) if match else None
    return None


def read_dump(path):
    with open(path) as f:
        return {key: float(value) for key, value in (line.split() for line in f if line.strip())}


# --- the check -------------------------------------------------------------------------------

def curve_points(fmt):
    return [(CHUNK * chunk, host_value(fmt, "speed", value)) for chunk, value in STOP_CURVE]


def renderer_curve(lead):
    """The same curve for tarnwick-render, in OUT's seconds (OUT starts at the timeline's
    start), `lead` samples earlier."""
    return ",".join("%.17gs:%g" % ((CHUNK * chunk - lead) / RATE, value) for chunk, value in STOP_CURVE)


def render(renderer, work, input_path, mode, lead, label):
    out = os.path.join(work, label + ".wav")
    settings = STOP_SETTINGS
    command = [renderer, input_path, out, "--force", "--quiet", "--float", "--block", str(CHUNK),
               "--mode", mode, "--speed", renderer_curve(lead), "--mix", "%g" % settings["mix"],
               "--output-db", "%g" % settings["output"], "--tension", "%g" % settings["tension"],
               "--loop-timing", "free" if settings["loopTiming"] >= 0.5 else "sync",
               "--division", DIVISIONS[int(settings["loopDivision"])], "--loop-ms", "%g" % settings["loopMs"]]
    run = subprocess.run(command, capture_output=True, text=True)
    if run.returncode != 0:
        fail("tarnwick-render failed (%d): %s\n%s" % (run.returncode, " ".join(command), run.stderr))
    return read_wav(out)


def check_format(fmt, ardour, renderer, work, bundle_name, timeline, input_path, results, measure):
    folder = os.path.join(work, fmt.lower())
    os.makedirs(folder)
    session = os.path.join(folder, "session")
    keys = [host_key(fmt, p[0]) for p in PARAMETERS]
    base = {"lib": HERE, "format": fmt, "rate": RATE, "period": PERIOD, "dir": session, "name": "session", "keys": keys}
    values = lambda settings: [{"key": host_key(fmt, k), "value": host_value(fmt, k, v)} for k, v in settings.items()]

    # The framework's LV2 wrapper sets the bypass parameter from the host's lv2:enabled port
    # at every block, so in an LV2 host Bypass is the host's own bypass (Ardour's, here); the
    # VST3's bypass parameter is the one Ardour's bypass switches.
    saved = dict(SAVED_VALUES)
    if fmt == "LV2":
        del saved["bypass"]
    build = dict(base, signal=os.path.join(work, "signal.wav"), signal_frames=SIGNAL_FRAMES,
                 region_start=REGION_START, info=os.path.join(folder, "info.txt"),
                 plugin=bundle_name if fmt == "VST3" else LV2_URI, values=values(saved),
                 ardour_bypass=fmt == "LV2" and SAVED_VALUES["bypass"] == 1.0,
                 values_snapshot="values", values_dump=os.path.join(folder, "values-before.txt"))
    ardour.run("build-session.lua", build, folder, "build")
    check_info(fmt, os.path.join(folder, "info.txt"))
    # First: Ardour numbers an LV2's state folders per loaded snapshot, so a snapshot saved
    # later from the first one reuses the values snapshot's folder and overwrites it.
    check_saved_values(fmt, ardour, folder, session, base, results)

    def bounce_case(label, settings, automation=None, **flags):
        files = [os.path.join(folder, "%s-%s.wav" % (label, side)) for side in ("left", "right")]
        job = dict(base, snapshot=flags.pop("snapshot", "session"), values=values(settings),
                   bounce={"start": 0, "stop": BOUNCE_END, "roll_at": ROLL_AT, "files": files})
        if automation:
            job["automation"] = [{"key": host_key(fmt, "speed"), "points": [list(p) for p in automation]}]
        job.update(flags)
        ardour.run("run-case.lua", job, folder, label)
        return [read_wav(path)[0] for path in files]

    compare("speed-100", fmt, timeline, bounce_case("speed-100", SPEED_100_SETTINGS), results)

    lead = AUTOMATION_LEAD[fmt]
    for index, mode in enumerate(MODES):
        label = "stop-" + mode
        settings = dict(STOP_SETTINGS, mode=float(index))
        extra = {"save_as": "reopen"} if mode == "loop" else {}
        bounced = bounce_case(label, settings, curve_points(fmt), **extra)
        rendered = render(renderer, folder, input_path, mode, lead, "rendered-" + mode)
        same = compare(label, fmt, rendered, bounced, results)
        if not same and mode == "classic" and 0 < results[-1][2] < 1e-6:
            print("      (a difference this small in Classic alone is the read head's rounding at another "
                  "absolute sample index: the plug-in did not restart fully at the bounce's start)")
        elif not same or measure:
            measure_lead(renderer, folder, input_path, mode, bounced)
        if mode == "loop":
            stop_loop = bounced

    # Saved with the Loop tape stop, closed, reopened (a bounce without any change).
    compare("reopened", fmt, stop_loop, bounce_case("reopened", {}, snapshot="reopen"), results)

    stop = dict(STOP_SETTINGS, mode=0.0)
    compare("ardour-bypass", fmt, timeline, bounce_case("ardour-bypass", stop, curve_points(fmt), ardour_bypass=True), results)
    compare("deactivated", fmt, timeline, bounce_case("deactivated", stop, curve_points(fmt), deactivate=True), results)


def measure_lead(renderer, folder, input_path, mode, bounced):
    """Which automation lead (in samples) makes the renderer match Ardour's bounce."""
    for lead in range(-CHUNK, 2 * CHUNK + 1, PERIOD):
        rendered = render(renderer, folder, input_path, mode, lead, "measure")
        frames = len(rendered[0])
        largest = max(abs(rendered[c][i] - bounced[c][i]) for c in range(2) for i in range(min(frames, len(bounced[c]))))
        print("      measure %s: automation %+5d samples earlier than the renderer's: max difference %.3g"
              % (mode, lead, largest))


def check_info(fmt, path):
    with open(path) as f:
        lines = f.read().splitlines()
    latency = int(lines[0].split()[1])
    controls = [line for line in lines if line.startswith("control ")]
    names = [line.split(" ", 1)[1] for line in lines if line.startswith("port ")]
    if latency != LATENCY:
        fail("%s: Ardour sees a latency of %d samples, not %d" % (fmt, latency, LATENCY))
    if len(controls) != len(PARAMETERS):
        fail("%s: Ardour sees %d of the nine parameters" % (fmt, len(controls)))
    shown = ", ".join(names) if fmt == "VST3" else ", ".join(c.split()[-1].rsplit(":", 1)[-1] for c in controls)
    print("ok:   %-5s in Ardour: latency %d samples, the nine parameters (%s)" % (fmt, latency, shown))


def check_saved_values(fmt, ardour, folder, session, base, results):
    """The nine values set away from their defaults, saved, the session closed and reopened:
    the plug-in's state saved again after reopening holds the same values, and (VST3) Ardour's
    controls read them back. The LV2 wrapper does not report its values to the host (Ardour's
    controls read 0), so for the LV2 only the plug-in's own state speaks."""
    job = dict(base, snapshot="values", save_as="values-reopened",
               values_dump=os.path.join(folder, "values-after.txt"))
    ardour.run("run-case.lua", job, folder, "values-reopened")
    before = saved_plugin_values(fmt, session, "values")
    after = saved_plugin_values(fmt, session, "values-reopened")
    problems = []
    if before is None or after is None:
        problems.append("no plug-in state in the saved session")
    else:
        for pid, _, _, default, _, interval in PARAMETERS:
            wanted = SAVED_VALUES[pid]
            got = after.get(pid)
            if got is None or abs(got - wanted) > interval / 100 or got != before.get(pid):
                problems.append("%s: set %g, saved %s, after reopening %s" % (pid, wanted, before.get(pid), got))
            if wanted == default:
                problems.append("%s: %g is its default" % (pid, wanted))
    if fmt == "VST3":
        host_before = read_dump(os.path.join(folder, "values-before.txt"))
        host_after = read_dump(os.path.join(folder, "values-after.txt"))
        for pid, _, _, _, _, interval in PARAMETERS:
            key = str(host_key(fmt, pid))
            # Ardour reads the plug-in's normalised value of the snapped plain value back.
            if abs(host_after[key] - host_before[key]) > 1e-6 or abs(plain(pid, host_after[key]) - SAVED_VALUES[pid]) > interval / 2:
                problems.append("%s: Ardour's control read %r before closing, %r after reopening"
                                % (pid, host_before[key], host_after[key]))
    shown = ", ".join("%s %g" % (pid, after[pid]) for pid, *_ in PARAMETERS if after and pid in after)
    if problems:
        print("FAIL: %-14s %-5s %s" % ("saved-values", fmt, "; ".join(problems)))
        results.append(("saved-values", fmt, math.inf, False))
    else:
        source = "the plug-in's state and Ardour's controls" if fmt == "VST3" else "the plug-in's state"
        print("ok:   %-14s %-5s the nine values come back (%s): %s" % ("saved-values", fmt, source, shown))
        results.append(("saved-values", fmt, 0.0, True))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="the build folder")
    parser.add_argument("--formats", default="VST3,LV2")
    parser.add_argument("--measure", action="store_true",
                        help="also render with other automation leads and print how each compares")
    parser.add_argument("--keep", action="store_true", help="keep the work folder and say where it is")
    options = parser.parse_args()

    artefacts = os.path.join(options.build, "Tarnwick_artefacts", "Release")
    vst3 = os.path.abspath(os.path.join(artefacts, "VST3", "Orvane Tarnwick.vst3"))
    lv2 = os.path.abspath(os.path.join(artefacts, "LV2", "Orvane Tarnwick.lv2"))
    renderer = os.path.abspath(os.path.join(options.build, "tools", "render", "tarnwick-render"))
    for path in (vst3, lv2, renderer):
        if not os.path.exists(path):
            fail("%s is missing; build first (scripts/build.sh)" % path)

    started = time.time()
    work = tempfile.mkdtemp(prefix="tarnwick-daw.")
    try:
        ardour = Ardour(work)
        print("check-daw: %s, dummy backend at %d Hz / %d, bounces in chunks of %d, in %s"
              % (ardour.version, RATE, PERIOD, CHUNK, work if options.keep else "a private HOME"))
        ardour.install(vst3, lv2)
        signal = test_signal()
        input_path = os.path.join(work, "signal.wav")
        write_wav(input_path, signal)
        timeline = on_timeline(signal, REGION_START, BOUNCE_END)
        timeline_path = os.path.join(work, "timeline.wav")
        write_wav(timeline_path, timeline)

        results = []
        for fmt in options.formats.split(","):
            check_format(fmt, ardour, renderer, work, "Orvane Tarnwick", timeline, timeline_path, results, options.measure)

        failed = [r for r in results if not r[3]]
        print("check-daw: %d comparisons, %d failed; %d runs of Ardour's session tool, each ended cleanly, %.0f s"
              % (len(results), len(failed), ardour.runs, time.time() - started))
        if failed:
            sys.exit(1)
    finally:
        if options.keep:
            print("check-daw: work folder kept: " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
