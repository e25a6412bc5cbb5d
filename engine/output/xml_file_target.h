// The byte sink of the internal file: a buffered, exclusively created output file.
#pragma once

#include <xercesc/framework/XMLFormatter.hpp>

#include <string>
#include <vector>

namespace kado {

// Xerces format target that writes the formatter's bytes into a file created anew.
class XMLFileTarget : public xercesc::XMLFormatTarget {
public:
    // Creates (or replaces) the file at the UTF-8 path; raises 534 when it cannot be created.
    explicit XMLFileTarget(const std::string& path);
    // Writes what is still buffered (errors are swallowed here; call close() to see them).
    ~XMLFileTarget() override;

    XMLFileTarget(const XMLFileTarget&) = delete;
    XMLFileTarget& operator=(const XMLFileTarget&) = delete;

    // Receives formatted bytes; raises 538 when the file cannot take them.
    void writeChars(const XMLByte* const toWrite, const XMLSize_t count,
                    xercesc::XMLFormatter* const formatter) override;
    // Hands the buffered bytes to the file; raises 538 on failure.
    void flush() override;
    // Flushes and closes the file; raises 538 on failure. Safe to call twice.
    void close();

private:
    void writeAll(const char* data, std::size_t size);

    int m_fd = -1;                   // the open file, -1 after close
    std::vector<char> m_buffer;      // bytes not yet written
    bool m_failed = false;           // a write already failed; later ones are dropped
};

}  // namespace kado
