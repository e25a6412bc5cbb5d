#include "engine/messages/messages.h"

namespace kado {

long long MessageArg::asSigned() const { return m_kind == Kind::Unsigned ? static_cast<long long>(m_unsigned) : m_signed; }
unsigned long long MessageArg::asUnsigned() const { return m_kind == Kind::Signed ? static_cast<unsigned long long>(m_signed) : m_unsigned; }
Language interfaceLanguage() { return Language::English; }
void setInterfaceLanguage(Language) {}
void resetInterfaceLanguage() {}
Language languageFromEnvironment() { return Language::English; }
std::optional<std::u16string_view> catalogueEntry(int, Language) { return std::nullopt; }
std::u16string_view messageText(int) { return {}; }
std::u16string formatMessage(std::u16string_view format, std::initializer_list<MessageArg>, std::size_t) { return std::u16string(format); }
std::u16string loadMessage(int id, std::initializer_list<MessageArg> args) { return formatMessage(messageText(id), args); }
std::u16string explanationFrame(std::u16string_view d, std::u16string_view) { return std::u16string(d); }

}  // namespace kado
