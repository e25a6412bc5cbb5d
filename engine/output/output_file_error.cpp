/*
 * Turns the kind of a platform output error into a thrown KadoException that carries the path and
 * the caller's function name.
 */
#include "engine/output/output_file_error.h"

#include "engine/messages/kado_exception.h"
#include "platform/text/utf.h"

namespace kado {

void raiseOutputFileError(const lumora::files::OutputFileError& error, const char* function)
{
    using Kind = lumora::files::OutputFileError::Kind;
    const std::u16string path = lumora::text::fromUtf8(error.path());
    switch (error.kind()) {
        case Kind::Symlink:
            throw KadoException(msg::kOutputIsLink, function, {path});
        case Kind::Folder:
        case Kind::NotCreated:
            throw KadoException(msg::kFileOpen, function, {path});
        case Kind::NotWritten:
            // The throw after the switch also covers a kind without a case, so control never
            // reaches the end, as [[noreturn]] requires.
            break;
    }
    throw KadoException(msg::kXmlWrite, function, {path});
}

}  // namespace kado
