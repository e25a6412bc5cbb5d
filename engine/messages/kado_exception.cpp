/*
 * Builds the engine's exception: the default, catalogue and free-text routes all end in the
 * private constructor, which takes finished texts and a code. Formatting is therefore done while
 * the exception is built, and a catalogue text keeps the language current at that moment.
 */
#include "engine/messages/kado_exception.h"

#include "platform/text/utf.h"

namespace kado {

KadoException::KadoException()
    : KadoException(u"Undefined exception", u"Undefined position", msg::kUndefined) {}

KadoException::KadoException(int messageId, std::string_view function,
                             std::initializer_list<MessageArg> args)
    : KadoException(loadMessage(messageId, args), lumora::text::fromUtf8(function), messageId) {}

KadoException KadoException::fromText(std::u16string_view format, std::string_view function,
                                      std::initializer_list<MessageArg> args) {
    return KadoException(formatMessage(format, args), lumora::text::fromUtf8(function),
                         msg::kUndefined);
}

// m_what is converted from the member, because the parameter has been moved from; m_description
// must stay declared before m_what.
KadoException::KadoException(std::u16string description, std::u16string function, int code)
    : m_description(std::move(description)),
      m_function(std::move(function)),
      m_code(code),
      m_what(lumora::text::toUtf8(m_description)) {}

}  // namespace kado
