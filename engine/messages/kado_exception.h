// KadoException: the engine's one failure type (message text, raising function, message number).
#pragma once

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>

#include "engine/messages/messages.h"

namespace kado {

// The component result code of a message number: 0x80040000 + number (528 gives 0x80040210).
constexpr std::uint32_t errorResultFor(int messageId) {
    return 0x80040000u + static_cast<std::uint32_t>(messageId);
}

// A failure anywhere in the engine; turned into an error object only at the component boundary.
class KadoException : public std::exception {
public:
    // Default failure: "Undefined exception", "Undefined position", code 545.
    KadoException();

    // From catalogue entry `messageId` in the current language, formatted with `args`.
    KadoException(int messageId, std::string_view function,
                  std::initializer_list<MessageArg> args = {});

    // From a format text of the raising code (not in the catalogue); code 545.
    static KadoException fromText(std::u16string_view format, std::string_view function,
                                  std::initializer_list<MessageArg> args = {});

    const std::u16string& description() const { return m_description; }  // formatted message text
    const std::u16string& function() const { return m_function; }        // raising function's name
    int code() const { return m_code; }  // message number, 545 if none

    // The description as UTF-8 (for logs and test output).
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    KadoException(std::u16string description, std::u16string function, int code);

    std::u16string m_description;
    std::u16string m_function;
    int m_code = msg::kUndefined;
    std::string m_what;
};

}  // namespace kado
