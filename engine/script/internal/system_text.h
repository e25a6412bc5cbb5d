// The system's text for a result code, as error messages of the script handler quote it.
#pragma once

#include <string>

#include "platform/com/hresult.h"

namespace kado::internal {

// The system message of hr without a trailing line break; for codes the system has no text for,
// "IDispatch error #n" (n = hr - 0x80040200) in 0x80040200..0x8004FFFF, else "Unknown error 0x...".
std::string systemErrorText(HRESULT hr);

}  // namespace kado::internal
