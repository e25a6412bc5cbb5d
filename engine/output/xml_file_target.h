// The byte sink of the internal file: a buffered file under a temporary name, put in place only
// when the file is complete.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace lumora::files {
class ReplacingFile;
}

namespace kado {

// Buffered byte sink of the writer into a file created anew.
class XMLFileTarget {
public:
    // Starts the file that will replace the one at the UTF-8 path; raises 534 when it cannot be
    // created, 565 when the path is a symbolic link.
    explicit XMLFileTarget(const std::string& path);
    // Without close(), drops what was written: the path keeps what it held before.
    ~XMLFileTarget();

    XMLFileTarget(const XMLFileTarget&) = delete;
    XMLFileTarget& operator=(const XMLFileTarget&) = delete;

    // Takes bytes for the file; raises 538 when the file cannot take them.
    void write(const char* bytes, std::size_t count);
    // Hands the buffered bytes to the file; raises 538 on failure.
    void flush();
    // Flushes the file and puts it in place at its path; raises 538 on failure. Safe to call twice.
    void close();

private:
    void writeAll(const char* data, std::size_t size);

    std::unique_ptr<lumora::files::ReplacingFile> m_file;  // the file in the making
    int m_fd = -1;                   // its descriptor, -1 after close
    std::vector<char> m_buffer;      // bytes not yet written
    bool m_failed = false;           // a write already failed; later ones are dropped
};

}  // namespace kado
