// The one place that builds and installs an error object; the factory is replaceable for tests.
#pragma once

#include <string_view>

#include "platform/com/error_info.h"

namespace kado::internal {

// Makes an empty error object (CreateErrorInfo in production).
using ErrorObjectFactory = HRESULT (*)(ICreateErrorInfo**);

// Builds the error object from the parts, makes it the thread's current one and returns
// `result`; returns E_OUTOFMEMORY when the object cannot be made or filled.
HRESULT installErrorObject(HRESULT result, REFIID iid, std::u16string_view source,
                           std::u16string_view description,
                           ErrorObjectFactory factory = &CreateErrorInfo);

}  // namespace kado::internal
