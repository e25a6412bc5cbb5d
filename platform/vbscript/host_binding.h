// Host binding: the border between script values and the component runtime.
// Host objects (IDispatch) become script objects called by name; values
// cross as VARIANTs; script objects handed to the host get an IDispatch.
#pragma once

#include "platform/com/variant.h"
#include "platform/vbscript/builtins.h"
#include "platform/vbscript/object.h"
#include "platform/vbscript/value.h"

namespace vbs {

// A script object calling through the host's IDispatch (holds one reference).
ObjectRef wrapDispatch(IDispatch* dispatch, Context& ctx);
// The value of a VARIANT (BYREF resolved, arrays of variants copied, objects wrapped).
Value fromVariant(const VARIANT& v, Context& ctx);
// Writes a value into a VARIANT (the caller clears it); script objects get an IDispatch.
void toVariant(const Value& v, VARIANT* out, Context& ctx);

} // namespace vbs
