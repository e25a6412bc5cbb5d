// copyText: a string given the content of a text, in the storage it has.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kado {

// The same as to.assign(from), for the short texts copied per field. assign() takes the
// library's general path, made for a text that may lie inside the string itself; a text from
// elsewhere needs only the copy, which appending to the emptied string does.
inline void copyText(std::u16string& to, std::u16string_view from) {
    const std::less<const char16_t*> before;
    const char16_t* storage = to.data();
    if (!before(from.data(), storage) && !before(storage + to.capacity(), from.data())) {
        to.assign(from);
        return;
    }
    to.clear();
    to.append(from);
}

}  // namespace kado
