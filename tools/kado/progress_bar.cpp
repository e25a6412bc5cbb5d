/*
 * Draws one line that is rewritten in place. update and clear share the drawn state under one
 * mutex, while render is a pure function of its arguments.
 */
#include "tools/kado/progress_bar.h"

#include <unistd.h>

#include <algorithm>

namespace kado::cli {

ProgressBar::ProgressBar(long total, bool enabled, std::FILE* out)
    : m_total(std::max(total, 1L)), m_enabled(enabled), m_out(out) {}

ProgressBar::~ProgressBar() { clear(); }

bool ProgressBar::stderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

std::string ProgressBar::render(long done, long total, const std::string& label, int width) {
    total = std::max(total, 1L);
    done = std::clamp(done, 0L, total);
    // Integer division rounds down, so the last cell fills only when done equals total: 29 of 30
    // steps over 30 cells gives 29.
    const long filled = done * width / total;
    std::string text = "[";
    text.append(static_cast<std::size_t>(filled), '#');
    text.append(static_cast<std::size_t>(width - filled), '-');
    const long percent = done * 100 / total;
    std::string number = std::to_string(percent);
    text += "] " + std::string(3 - std::min<std::size_t>(3, number.size()), ' ') + number + "%";
    if (!label.empty()) text += " " + label;
    return text;
}

void ProgressBar::update(long done, const std::string& label) {
    if (!m_enabled) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string text = render(done, m_total, label);
    // The line is cut to 100 bytes because the carriage return goes back only to the start of the
    // current terminal row; a wrapped line would leave its upper part behind.
    if (text.size() > 100) text.resize(100);
    if (m_drawn && text == m_last) return;
    std::fprintf(m_out, "\r\033[K%s", text.c_str());
    std::fflush(m_out);
    m_drawn = true;
    m_last = std::move(text);
}

void ProgressBar::clear() {
    if (!m_enabled) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_drawn) return;
    std::fprintf(m_out, "\r\033[K");
    std::fflush(m_out);
    m_drawn = false;
    m_last.clear();
}

}  // namespace kado::cli
