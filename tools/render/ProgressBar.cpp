#include "ProgressBar.h"

#include <algorithm>
#include <cmath>

ProgressBar::ProgressBar (std::ostream& s, bool on, std::string text)
    : stream (s), enabled (on), label (std::move (text))
{
}

void ProgressBar::update (double fraction)
{
    const auto percent = static_cast<int> (std::floor (std::clamp (fraction, 0.0, 1.0) * 100.0));
    if (! enabled || percent == shownPercent)
        return;

    shownPercent = percent;
    constexpr int width = 40;
    const auto filled = percent * width / 100;
    stream << '\r' << label << " [" << std::string (static_cast<std::size_t> (filled), '#')
           << std::string (static_cast<std::size_t> (width - filled), '.') << "] " << percent << " %" << std::flush;
}

void ProgressBar::finish()
{
    if (! enabled || shownPercent < 0)
        return;

    stream << '\r' << std::string (label.size() + 50, ' ') << '\r' << std::flush;
    shownPercent = -1;
}
