// ProgressBar: the render's progress on a terminal, redrawn in place with carriage returns,
// only when the shown percentage changes. Silent when disabled (stderr is not a terminal, or
// --quiet). Main thread.
#pragma once

#include <ostream>
#include <string>

class ProgressBar
{
public:
    ProgressBar (std::ostream& stream, bool enabled, std::string label);

    /** Shows the fraction done, 0..1. */
    void update (double fraction);

    /** Clears the bar's line. */
    void finish();

private:
    std::ostream& stream;
    bool enabled;
    std::string label;
    int shownPercent = -1;
};
