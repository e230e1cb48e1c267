// ProgressBar: the render's progress on a terminal, one line redrawn in place with carriage
// returns: the file's name, a bar, the percentage and the time left, fitted to the terminal's
// width (the name is shortened first, then the bar, then dropped), so that nothing wraps onto
// new lines. Redrawn only when the text changes. Silent when disabled (stderr is not a
// terminal, or --quiet). Main thread.
#pragma once

#include <functional>
#include <ostream>
#include <string>

namespace tarnwick
{
class ProgressBar
{
public:
    /** `columns` tells the terminal's width when the bar is drawn (it may change meanwhile). */
    ProgressBar (std::ostream& stream, bool enabled, std::string label, std::function<int()> columns);
    ~ProgressBar();

    /** Shows the fraction done (0..1) after `elapsedSeconds` of work. */
    void update (double fraction, double elapsedSeconds);

    /** Clears the bar's line. */
    void finish();

    /** The line for a fraction, an estimate of the seconds left (negative: not known yet) and a
        width in columns: at most columns - 1 characters, so the cursor never wraps. */
    static std::string line (const std::string& label, double fraction, double secondsLeft, int columns);

private:
    std::ostream& stream;
    bool enabled;
    std::string label;
    std::function<int()> columns;
    std::string shown;
    std::size_t shownColumns = 0;
    int shownPercent = -1;
    double shownSeconds = -1.0; // the time left shown, negative while not known
    double shownAt = 0.0;       // elapsed seconds when it was shown
};
} // namespace tarnwick
