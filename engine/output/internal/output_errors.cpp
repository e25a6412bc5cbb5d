#include "engine/output/internal/output_errors.h"

#include "engine/messages/kado_exception.h"
#include "platform/text/utf.h"

namespace kado::internal {

void raiseFileNotOpened(const std::string& path, const char* function)
{
    throw KadoException(msg::kFileOpen, function, {lumora::text::fromUtf8(path)});
}

void raiseWriteFailed()
{
    // The target does not know its file's name, hence the fixed word in its place.
    throw KadoException(msg::kXmlWrite, " XMLFileTarget::writeChars()", {u"unknowen"});
}

void raiseMultipleOccurrences(const std::u16string& unitId)
{
    throw KadoException(msg::kMultipleOccurrences, "DestinationHandler::SaveRecord()", {unitId});
}

void raiseNoScriptHost(const std::u16string& statement)
{
    // A caller that converts with format or check statements must provide the script host.
    throw KadoException::fromText(u"No script host to run the statement: %ls",
                                  "DestinationHandler::SaveRecord()", {statement});
}

}  // namespace kado::internal
