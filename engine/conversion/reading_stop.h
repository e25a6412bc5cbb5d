// Where a read stopped because no unit of the rule book fit the text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kado {

struct ReadingStop {
    std::int64_t line = 0;                // the bank file's line (from 1); 0: the read did not stop so
    std::vector<std::u16string> expected;  // IDs of the units that could have stood there
    std::u16string found;                 // the beginning of the text there
};

}  // namespace kado
