// EventReplay: what a reader handed on before the scanner gave up, passed over by expat.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace kado::internal {

// Counts the element events (start and end tags) and the text after the last of them that a
// reader has handed on since it started reading at some point of the file. When the scanner gives
// up, expat reads again from that same point: the first events and text bytes it reports are the
// ones already handed on and are passed over, so that every event reaches the reader once.
class EventReplay {
public:
    // Reading starts afresh: nothing to pass over.
    void restart() { m_events = m_text = m_skipEvents = m_skipText = 0; }
    // The scanner gave up: what was handed on so far is to be passed over once.
    void handOver()
    {
        m_skipEvents = m_events;
        m_skipText = m_text;
        m_events = m_text = 0;
    }
    // True when a start or end tag is to be handed on.
    bool element()
    {
        if (m_skipEvents > 0) {
            --m_skipEvents;
            return false;
        }
        ++m_events;
        m_text = 0;
        return true;
    }
    // The part of `text` to hand on; empty when all of it was handed on before.
    std::string_view text(std::string_view text)
    {
        if (m_skipEvents > 0) return {};
        const std::size_t skip = std::min<std::uint64_t>(m_skipText, text.size());
        m_skipText -= skip;
        text.remove_prefix(skip);
        m_text += text.size();
        return text;
    }

private:
    std::uint64_t m_events = 0;      // element events handed on
    std::uint64_t m_text = 0;        // text bytes handed on since the last of them
    std::uint64_t m_skipEvents = 0;  // still to pass over
    std::uint64_t m_skipText = 0;
};

}  // namespace kado::internal
