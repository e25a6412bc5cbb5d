// A progress bar on standard error, drawn only when standard error is a terminal.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

namespace kado::cli {

// Thread-safe: parallel conversions report into one bar.
class ProgressBar {
public:
    // A bar for `total` steps (files, or 100 for one file's percent); `enabled` false draws nothing.
    ProgressBar(long total, bool enabled, std::FILE* out = stderr);
    // Clears the bar's line when it was drawn.
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // Sets the steps done (clamped to 0..total) and the label shown after the bar.
    void update(long done, const std::string& label = {});
    // Erases the bar so that other output can be printed; the next update draws it again.
    void clear();

    // True when standard error is a terminal.
    static bool stderrIsTerminal();
    // The bar's text for `done` of `total` steps: "[#####-----]  50% label" (`width` cells).
    static std::string render(long done, long total, const std::string& label, int width = 30);

private:
    std::mutex m_mutex;
    long m_total;
    bool m_enabled;
    std::FILE* m_out;
    bool m_drawn = false;
    std::string m_last;  // text last drawn, to skip redrawing the same
};

}  // namespace kado::cli
