// How many bytes to hand the XML parser next.
#pragma once

#include <expat.h>

#include <algorithm>
#include <cstddef>

namespace kado {

// The expat of this system scans a token that a block leaves unfinished again from its start with
// every further block, so a very long attribute or text fed in small blocks costs quadratic time
// (an 8 MB attribute took a minute). While such a token is pending, the blocks double in size;
// once it is through, they are back to the usual size.
class XmlFeed {
public:
    explicit XmlFeed(std::size_t usual) : m_usual(usual), m_size(usual) {}

    // Size of the next block.
    std::size_t size() const { return m_size; }

    // Call after each XML_Parse that did not fail.
    void parsed(XML_Parser parser)
    {
        int offset = 0;
        int size = 0;
        const bool known = XML_GetInputContext(parser, &offset, &size) != nullptr && size >= offset;
        const std::size_t pending = known ? static_cast<std::size_t>(size - offset) : 0;
        m_size = pending > m_size / 2 ? std::min(m_size * 2, kLargest) : m_usual;
    }

private:
    static constexpr std::size_t kLargest = std::size_t{64} << 20;
    std::size_t m_usual;
    std::size_t m_size;
};

}  // namespace kado
