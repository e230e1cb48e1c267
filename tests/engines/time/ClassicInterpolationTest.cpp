// How clean a drag sounds: a tone dragged at a held speed comes out at the speed times its
// frequency, and what else comes out (the interpolation's images of the input spectrum, its
// noise and distortion) stays below stated floors that today's engine meets, so that a later
// change cannot make the drag sound worse unnoticed.
#include "AudioThreadScope.h"
#include "engines/time/ClassicEngine.h"
#include "engines/MathConstants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

using namespace tarnwick;

namespace
{
constexpr double sampleRate = 48000.0;

/** Power of `x` at `frequency` (Hz): the least-squares fit of a sine and a cosine there. */
double powerAt (const std::vector<double>& x, double frequency)
{
    double ss = 0.0, cc = 0.0, sc = 0.0, xs = 0.0, xc = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        const double w = 2.0 * pi * frequency * static_cast<double> (n) / sampleRate;
        const double s = std::sin (w), c = std::cos (w);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        xs += x[n] * s;
        xc += x[n] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
    return 0.5 * (a * a + b * b);
}

/** Removes the fitted sine at `frequency` from `x`, returning what is left. */
std::vector<double> withoutTone (const std::vector<double>& x, double frequency)
{
    double ss = 0.0, cc = 0.0, sc = 0.0, xs = 0.0, xc = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        const double w = 2.0 * pi * frequency * static_cast<double> (n) / sampleRate;
        const double s = std::sin (w), c = std::cos (w);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        xs += x[n] * s;
        xc += x[n] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
    std::vector<double> rest (x.size());
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        const double w = 2.0 * pi * frequency * static_cast<double> (n) / sampleRate;
        rest[n] = x[n] - a * std::sin (w) - b * std::cos (w);
    }
    return rest;
}

double meanSquare (const std::vector<double>& x)
{
    double sum = 0.0;
    for (const double v : x)
        sum += v * v;
    return sum / static_cast<double> (x.size());
}

double decibels (double ratio) { return 10.0 * std::log10 (ratio); }

struct Quality
{
    double sinad;          // tone against everything else, dB
    double imageRejection; // tone against its strongest image, dB
};

/** Drags a tone of `frequency` at `speed` and measures a second of the settled output. */
Quality dragQuality (float speed, double frequency)
{
    auto engine = std::make_unique<ClassicEngine>();
    engine->prepare (sampleRate, 30.0, 1024);
    const std::size_t settle = 48000, measured = 48000;
    std::vector<double> out;
    out.reserve (measured);

    for (std::size_t n = 0; n < 4096 + settle + measured; ++n)
    {
        if (n == 4096)
            engine->setSpeed (speed);
        const auto x = static_cast<float> (0.5 * std::sin (2.0 * pi * frequency * static_cast<double> (n) / sampleRate));
        const auto y = testsupport::onAudioThread ([&] { return engine->processSample (x, x); });
        if (n >= 4096 + settle)
            out.push_back (static_cast<double> (y.left));
    }

    const double s = static_cast<double> (speed);
    const double tone = frequency * s;
    const double signal = powerAt (out, tone);
    const double rest = meanSquare (withoutTone (out, tone));

    // The reconstruction's images of the tone lie at k fs -/+ f; read at speed s they land at
    // (k fs -/+ f) s, folded into 0 .. fs / 2.
    double strongestImage = 0.0;
    for (int k = 1; k <= 3; ++k)
        for (const double sign : { -1.0, 1.0 })
        {
            double image = std::fmod ((k * sampleRate + sign * frequency) * s, sampleRate);
            if (image > sampleRate / 2.0)
                image = sampleRate - image;
            if (std::abs (image - tone) > 20.0 && image > 20.0 && image < sampleRate / 2.0 - 20.0)
                strongestImage = std::max (strongestImage, powerAt (out, image));
        }

    return { decibels (signal / rest), decibels (signal / std::max (strongestImage, 1e-30)) };
}
} // namespace

TEST (ClassicInterpolation, ADraggedToneKeepsItsSinadAndImageRejectionFloors)
{
    struct Case
    {
        float speed;
        double frequency;
        double sinadFloor;
        double imageFloor;
    };
    // Floors 3 dB under what the 16-tap Hann-windowed sinc reaches today (101.7 / 101.7,
    // 83.0 / 83.0, 54.7 / 54.7 dB at 50 %; 83.2 / 85.5, 83.1 / 83.1, 54.2 / 54.2 dB at 5 %).
    // Near the top of the band the kernel's transition lets the image through most.
    const Case cases[] = {
        { 0.5f, 1000.0, 98.0, 98.0 },
        { 0.5f, 7000.0, 80.0, 80.0 },
        { 0.5f, 15000.0, 51.0, 51.0 },
        { 0.05f, 1000.0, 80.0, 82.0 },
        { 0.05f, 7000.0, 80.0, 80.0 },
        { 0.05f, 15000.0, 51.0, 51.0 },
    };

    for (const auto& c : cases)
    {
        const auto q = dragQuality (c.speed, c.frequency);
        std::printf ("[ quality ] %g Hz at %g: SINAD %.1f dB, image rejection %.1f dB\n", c.frequency, static_cast<double> (c.speed), q.sinad, q.imageRejection);
        EXPECT_GE (q.sinad, c.sinadFloor) << c.frequency << " Hz at " << c.speed;
        EXPECT_GE (q.imageRejection, c.imageFloor) << c.frequency << " Hz at " << c.speed;
    }
}
