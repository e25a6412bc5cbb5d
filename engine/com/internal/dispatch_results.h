// Lets dispatch tables hand out the engine's own interfaces as results (VT_DISPATCH), the way
// they hand out IDispatch*. A class whose members return one of these interfaces includes this
// header before its dispatch table, so that every file sees the same specialisation.
#pragma once

#include "engine/com/string_list.h"
#include "platform/com/dispatch_table.h"

#define KADO_DISPATCH_OBJECT_RESULT(Interface)                     \
    template <>                                                    \
    struct com::detail::ResultTraits<Interface*> {                 \
        static constexpr bool isResult = true;                     \
        static void init(Interface*& x) { x = nullptr; }           \
        static void store(Interface*& x, VARIANT* r)               \
        {                                                          \
            r->vt = VT_DISPATCH;                                   \
            r->pdispVal = x;                                       \
        }                                                          \
    };

KADO_DISPATCH_OBJECT_RESULT(IStringList)
