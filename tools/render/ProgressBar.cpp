#include "ProgressBar.h"

#include "Interruption.h"

#include <algorithm>
#include <cmath>

namespace tarnwick
{
namespace
{
constexpr int longestBar = 40;
constexpr int shortestBar = 10;

/** Characters on the screen: UTF-8 continuation bytes take no column of their own. */
std::size_t columnsOf (const std::string& text)
{
    return static_cast<std::size_t> (std::count_if (text.begin(), text.end(), [] (char c) {
        return (static_cast<unsigned char> (c) & 0xc0u) != 0x80u;
    }));
}

/** The text shortened to `width` columns, with "..." where it was cut. */
std::string shortened (const std::string& text, std::size_t width)
{
    if (columnsOf (text) <= width)
        return text;

    if (width < 4)
        return {};

    std::string result;
    std::size_t used = 0;

    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const auto lead = (static_cast<unsigned char> (text[i]) & 0xc0u) != 0x80u;

        if (lead && ++used > width - 3)
            break;

        result += text[i];
    }

    return result + "...";
}

std::string timeText (double seconds)
{
    if (seconds < 0.0 || ! std::isfinite (seconds))
        return "--:-- left";

    const auto total = static_cast<long long> (std::ceil (seconds));
    const auto hours = total / 3600;
    const auto minutes = (total / 60) % 60;
    const auto secs = total % 60;
    const auto twoDigits = [] (long long n) { return (n < 10 ? "0" : "") + std::to_string (n); };

    return (hours > 0 ? std::to_string (hours) + ":" + twoDigits (minutes) : std::to_string (minutes)) + ":"
           + twoDigits (secs) + " left";
}
} // namespace

ProgressBar::ProgressBar (std::ostream& s, bool on, std::string text, std::function<int()> width)
    : stream (s), enabled (on), label (std::move (text)), columns (std::move (width))
{
}

ProgressBar::~ProgressBar() { Interruption::setProgressLineOpen (false); }

std::string ProgressBar::line (const std::string& name, double fraction, double secondsLeft, int width)
{
    const auto percent = static_cast<int> (std::floor (std::clamp (fraction, 0.0, 1.0) * 100.0));
    const auto room = static_cast<std::size_t> (std::max (width - 1, 0));
    const auto tail = " " + std::to_string (percent) + " % " + timeText (secondsLeft);

    const auto barText = [percent] (int barWidth) {
        const auto filled = static_cast<std::size_t> (percent * barWidth / 100);
        return " [" + std::string (filled, '#') + std::string (static_cast<std::size_t> (barWidth) - filled, '.') + "]";
    };

    // The whole bar first; then the name gives way, down to a few characters; then the bar.
    const auto fixed = columnsOf (barText (longestBar)) + columnsOf (tail);
    if (columnsOf (name) + fixed <= room)
        return name + barText (longestBar) + tail;

    constexpr std::size_t shortestName = 12;
    if (room >= fixed + shortestName)
        return shortened (name, room - fixed) + barText (longestBar) + tail;

    const auto nameWidth = std::min (columnsOf (name), shortestName);
    const auto barRoom = static_cast<long> (room) - static_cast<long> (nameWidth + columnsOf (tail) + 3);
    if (barRoom >= shortestBar)
        return shortened (name, nameWidth) + barText (static_cast<int> (std::min<long> (barRoom, longestBar))) + tail;

    // No room for a bar: the numbers alone, the time without its word, the percentage alone.
    auto time = timeText (secondsLeft);
    const auto percentText = std::to_string (percent) + " %";

    for (const auto& numbers : { percentText + " " + time, percentText + " " + time.substr (0, time.size() - 5), percentText })
        if (numbers.size() <= room)
            return numbers;

    return {};
}

void ProgressBar::update (double fraction, double elapsedSeconds)
{
    if (! enabled)
        return;

    // An estimate once there is something to go by; the line is made again only when what it
    // shows changes (a whole percent, a whole second), as this runs after every block.
    const auto done = std::clamp (fraction, 0.0, 1.0);
    const auto secondsLeft = done > 0.0 && elapsedSeconds >= 0.5 ? elapsedSeconds * (1.0 - done) / done : -1.0;
    const auto percent = static_cast<int> (std::floor (done * 100.0));

    // The estimate moves with the percentage, or after a second: it would flicker otherwise.
    if (percent == shownPercent && (shownSeconds < 0.0) == (secondsLeft < 0.0) && elapsedSeconds < shownAt + 1.0)
        return;

    shownPercent = percent;
    shownSeconds = secondsLeft;
    shownAt = elapsedSeconds;
    const auto text = line (label, done, secondsLeft, columns ? columns() : 80);

    if (text == shown)
        return;

    // Blanks over what is left of a longer previous line.
    const auto width = columnsOf (text);
    stream << '\r' << text << std::string (shownColumns > width ? shownColumns - width : 0, ' ') << std::flush;
    shown = text;
    shownColumns = width;
    Interruption::setProgressLineOpen (true);
}

void ProgressBar::finish()
{
    if (! enabled || shown.empty())
        return;

    stream << '\r' << std::string (shownColumns, ' ') << '\r' << std::flush;
    shown.clear();
    shownColumns = 0;
    shownPercent = -1;
    Interruption::setProgressLineOpen (false);
}
} // namespace tarnwick
