#include "engine/output/xml_file_target.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "engine/output/internal/output_errors.h"
#include "engine/output/output_file_error.h"
#include "platform/files/replacing_file.h"

namespace kado {

namespace {
// Large enough that the many small pieces the formatter hands over become few system calls.
constexpr std::size_t kBufferSize = 64 * 1024;
}  // namespace

XMLFileTarget::XMLFileTarget(const std::string& path)
{
    try {
        m_file = std::make_unique<lumora::files::ReplacingFile>(path);
    } catch (const lumora::files::OutputFileError& e) {
        raiseOutputFileError(e, "XMLFileTarget::XMLFileTarget()");
    }
    m_fd = m_file->fd();
    m_buffer.reserve(kBufferSize);
}

XMLFileTarget::~XMLFileTarget() = default;

void XMLFileTarget::write(const char* bytes, std::size_t count)
{
    if (m_fd < 0)
        internal::raiseWriteFailed();
    // The writer hands over blocks of its own buffer's size: copying those only to write them
    // at the next call would touch every byte of the file once more.
    if (m_buffer.empty() && count >= kBufferSize / 2) {
        writeAll(bytes, count);
        return;
    }
    if (m_buffer.size() + count > kBufferSize) {
        flush();
        if (count >= kBufferSize / 2) {
            writeAll(bytes, count);
            return;
        }
    }
    m_buffer.insert(m_buffer.end(), bytes, bytes + count);
}

void XMLFileTarget::flush()
{
    if (m_buffer.empty())
        return;
    // Clear first: a failed write must not be retried (and re-reported) by the destructor.
    std::vector<char> pending;
    pending.swap(m_buffer);
    m_buffer.reserve(kBufferSize);
    writeAll(pending.data(), pending.size());
}

void XMLFileTarget::close()
{
    if (m_fd < 0)
        return;
    try {
        flush();
    } catch (...) {
        m_fd = -1;
        m_file->discard();
        throw;
    }
    m_fd = -1;
    // An earlier failure may have been caught by the caller and left the buffer empty, so flush()
    // alone would not report it.
    if (m_failed)
        internal::raiseWriteFailed();
    try {
        m_file->commit();
    } catch (const lumora::files::OutputFileError& e) {
        m_file->discard();
        raiseOutputFileError(e, "XMLFileTarget::close()");
    }
}

void XMLFileTarget::writeAll(const char* data, std::size_t size)
{
    if (m_failed)
        internal::raiseWriteFailed();
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            m_failed = true;
            internal::raiseWriteFailed();
        }
        // The system may accept only part of the block; the loop sends the rest.
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

}  // namespace kado
