// A JACK test client for the standalone program: waits for the program's client on the
// running JACK server, checks its ports (two audio inputs, two audio outputs), then plays a
// signal into its inputs and records its outputs, each through a client of its own so that
// JACK runs player, program and recorder in that order within one cycle. Every sample played
// carries the number of the frame it was played at (exactly representable, different in the
// two channels), so each recorded sample tells how long ago it went in: with the effect at
// rest that is its latency, the same for every sample.
// Usage: tarnwick_jack_probe <program's client name> <expected delay in samples>
// Exit status 0 when every check passed; each check prints one line.
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr std::uint32_t frameWrap = 1u << 20;
constexpr float frameScale = 1.0f / static_cast<float> (1u << 21);

/** The sample played at a frame: left positive, right negative, both exact in a float. */
float encode (std::uint32_t frame, int channel)
{
    const auto magnitude = static_cast<float> (frame % frameWrap + 1) * frameScale;
    return channel == 0 ? magnitude : -magnitude;
}

/** The frame (modulo the wrap) a recorded sample was played at, or -1 when it is none. */
long decode (float sample, int channel)
{
    const auto scaled = static_cast<double> (channel == 0 ? sample : -sample) / static_cast<double> (frameScale);
    const auto whole = std::floor (scaled);

    if (whole != scaled || whole < 1.0 || whole > static_cast<double> (frameWrap))
        return -1;

    return static_cast<long> (whole) - 1;
}

std::vector<std::string> portsOf (jack_client_t* client, const std::string& owner, unsigned long flags)
{
    std::vector<std::string> names;
    const auto pattern = "^" + owner + ":";

    if (const char** ports = jack_get_ports (client, pattern.c_str(), JACK_DEFAULT_AUDIO_TYPE, flags))
    {
        for (auto** port = ports; *port != nullptr; ++port)
            names.emplace_back (*port + owner.size() + 1);

        jack_free (ports);
    }

    return names;
}

struct Player
{
    jack_client_t* client = nullptr;
    jack_port_t* out[2] {};

    static int process (jack_nframes_t frames, void* arg)
    {
        auto& self = *static_cast<Player*> (arg);
        const auto first = jack_last_frame_time (self.client);

        for (int channel = 0; channel < 2; ++channel)
        {
            auto* buffer = static_cast<float*> (jack_port_get_buffer (self.out[channel], frames));

            for (jack_nframes_t i = 0; i < frames; ++i)
                buffer[i] = encode (first + i, channel);
        }

        return 0;
    }
};

struct Recorder
{
    jack_client_t* client = nullptr;
    jack_port_t* in[2] {};
    std::vector<std::uint32_t> frames;
    std::vector<float> samples[2];
    std::atomic<std::size_t> count { 0 };
    std::atomic<bool> armed { false };

    static int process (jack_nframes_t n, void* arg)
    {
        auto& self = *static_cast<Recorder*> (arg);

        if (! self.armed.load (std::memory_order_acquire))
            return 0;

        const auto first = jack_last_frame_time (self.client);
        const float* buffers[2] = { static_cast<const float*> (jack_port_get_buffer (self.in[0], n)),
                                    static_cast<const float*> (jack_port_get_buffer (self.in[1], n)) };
        auto at = self.count.load (std::memory_order_relaxed);

        for (jack_nframes_t i = 0; i < n && at < self.frames.size(); ++i, ++at)
        {
            self.frames[at] = first + i;
            self.samples[0][at] = buffers[0][i];
            self.samples[1][at] = buffers[1][i];
        }

        self.count.store (at, std::memory_order_release);
        return 0;
    }
};

std::atomic<int> xruns { 0 };

int countXrun (void*)
{
    xruns.fetch_add (1);
    return 0;
}

void ignoreMessage (const char*)
{
}

jack_client_t* openClient (const char* name)
{
    // The server may still be starting: try for ten seconds.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        jack_status_t status {};

        if (auto* client = jack_client_open (name, JackNoStartServer, &status))
            return client;

        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }

    return nullptr;
}

int failures = 0;

void check (bool ok, const std::string& what)
{
    std::printf ("%s: %s\n", ok ? "ok" : "FAIL", what.c_str());
    failures += ok ? 0 : 1;
}

std::string joined (const std::vector<std::string>& names)
{
    std::string text;

    for (const auto& name : names)
        text += (text.empty() ? "" : " ") + name;

    return text;
}

bool connected (jack_client_t* client, const std::string& from, const std::string& to)
{
    auto* port = jack_port_by_name (client, from.c_str());
    return port != nullptr && jack_port_by_name (client, to.c_str()) != nullptr
           && jack_port_connected_to (port, to.c_str()) != 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s <program's client name> <expected delay in samples>\n", argv[0]);
        return 2;
    }

    const std::string program = argv[1];
    const long expectedDelay = std::strtol (argv[2], nullptr, 10);

    // The library's own messages (a server not up yet, a port not there yet) are expected
    // while waiting; the checks below say what matters.
    jack_set_error_function (ignoreMessage);
    jack_set_info_function (ignoreMessage);

    Player player;
    Recorder recorder;
    player.client = openClient ("tarnwick-probe-player");
    recorder.client = openClient ("tarnwick-probe-recorder");

    if (player.client == nullptr || recorder.client == nullptr)
    {
        check (false, "no JACK server to connect to");
        return 1;
    }

    // 1. The program's client, with its ports once it has connected them to the system's.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    auto inputs = portsOf (player.client, program, JackPortIsInput);
    auto outputs = portsOf (player.client, program, JackPortIsOutput);

    while (std::chrono::steady_clock::now() < deadline
           && ! (connected (player.client, "system:capture_2", program + ":in_2")
                 && connected (player.client, program + ":out_2", "system:playback_2")))
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        inputs = portsOf (player.client, program, JackPortIsInput);
        outputs = portsOf (player.client, program, JackPortIsOutput);
    }

    check (! inputs.empty() || ! outputs.empty(), "a JACK client named \"" + program + "\"");
    check (joined (inputs) == "in_1 in_2", "two audio inputs (" + joined (inputs) + ")");
    check (joined (outputs) == "out_1 out_2", "two audio outputs (" + joined (outputs) + ")");
    check (connected (player.client, "system:capture_1", program + ":in_1")
               && connected (player.client, program + ":out_1", "system:playback_1"),
           "connected to the system's capture and playback ports");

    if (failures > 0)
        return 1;

    // 2. Player into the program, the program into the recorder. The probe's ports join
    //    before the system's capture ports leave, so the program's inputs never go unconnected
    //    (which would make it restart its audio).
    const char* outNames[2] = { "out_1", "out_2" };
    const char* inNames[2] = { "in_1", "in_2" };

    for (int channel = 0; channel < 2; ++channel)
    {
        player.out[channel] = jack_port_register (player.client, outNames[channel], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        recorder.in[channel] = jack_port_register (recorder.client, inNames[channel], JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }

    constexpr std::size_t recorded = 2 * 48000;
    recorder.frames.resize (recorded);
    recorder.samples[0].resize (recorded);
    recorder.samples[1].resize (recorded);

    jack_set_process_callback (player.client, Player::process, &player);
    jack_set_process_callback (recorder.client, Recorder::process, &recorder);
    jack_set_xrun_callback (recorder.client, countXrun, nullptr);

    if (jack_activate (player.client) != 0 || jack_activate (recorder.client) != 0)
    {
        check (false, "the probe's clients could not be activated");
        return 1;
    }

    bool wired = true;

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto programIn = program + ":" + inNames[channel];
        const auto programOut = program + ":" + outNames[channel];
        wired = wired && jack_connect (player.client, jack_port_name (player.out[channel]), programIn.c_str()) == 0;
        wired = wired && jack_connect (player.client, programOut.c_str(), jack_port_name (recorder.in[channel])) == 0;
        wired = wired && jack_disconnect (player.client, ("system:capture_" + std::to_string (channel + 1)).c_str(), programIn.c_str()) == 0;
    }

    check (wired, "probe connected: player -> program -> recorder");

    if (! wired)
        return 1;

    // 3. Half a second to settle, then two seconds recorded.
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    xruns.store (0);
    recorder.armed.store (true, std::memory_order_release);

    const auto recordingEnd = std::chrono::steady_clock::now() + std::chrono::seconds (6);

    while (recorder.count.load (std::memory_order_acquire) < recorded && std::chrono::steady_clock::now() < recordingEnd)
        std::this_thread::sleep_for (std::chrono::milliseconds (50));

    recorder.armed.store (false, std::memory_order_release);
    const auto count = recorder.count.load (std::memory_order_acquire);
    jack_deactivate (recorder.client);
    jack_deactivate (player.client);

    check (count == recorded, "recorded " + std::to_string (count) + " frames of " + std::to_string (recorded));

    // 4. How long ago each recorded sample was played, per channel.
    std::map<long, std::size_t> delays[2];
    std::size_t foreign = 0;

    for (std::size_t i = 0; i < count; ++i)
        for (int channel = 0; channel < 2; ++channel)
        {
            const auto played = decode (recorder.samples[channel][i], channel);

            if (played < 0)
                ++foreign;
            else
                ++delays[channel][static_cast<long> ((recorder.frames[i] - static_cast<std::uint32_t> (played)) % frameWrap)];
        }

    for (int channel = 0; channel < 2; ++channel)
    {
        std::string seen;
        for (const auto& [delay, samples] : delays[channel])
            seen += " " + std::to_string (samples) + " x " + std::to_string (delay);

        const auto exact = delays[channel].count (expectedDelay) != 0 ? delays[channel][expectedDelay] : 0;
        check (count > 0 && exact == count,
               std::string (channel == 0 ? "left" : "right") + " channel comes out " + std::to_string (expectedDelay)
                   + " samples later, sample for sample (delays seen:" + seen + ")");
    }

    check (foreign == 0, std::to_string (foreign) + " recorded samples that were never played");

    if (xruns.load() > 0)
        std::printf ("note: JACK reported %d xrun(s) while recording\n", xruns.load());

    jack_client_close (recorder.client);
    jack_client_close (player.client);
    return failures == 0 ? 0 : 1;
}
