// Fuzz entry: any hive file text parses without crashing, and what it serialises to reads back
// to the same text.
#include "platform/registry/internal/hive.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using lumora::registry::internal::Hive;
    Hive hive(u"HKEY_CURRENT_USER");
    hive.parse(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string once = hive.serialize();
    Hive again(u"HKEY_CURRENT_USER");
    again.parse(once);
    if (again.serialize() != once)
        std::abort();
    return 0;
}
