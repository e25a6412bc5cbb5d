#include "platform/registry/registry.h"

namespace lumora::registry {

// First cut: the interface only; the file-backed hives follow.
bool readString(Root, const std::u16string&, const std::u16string&, std::u16string&) { return false; }
bool writeString(Root, const std::u16string&, const std::u16string&, const std::u16string&) { return false; }
bool deleteKey(Root, const std::u16string&) { return false; }
bool keyExists(Root, const std::u16string&) { return false; }
bool readDword(Root, const std::u16string&, const std::u16string&, std::uint32_t&) { return false; }
bool writeDword(Root, const std::u16string&, const std::u16string&, std::uint32_t) { return false; }
bool createKey(Root, const std::u16string&) { return false; }
bool deleteValue(Root, const std::u16string&, const std::u16string&) { return false; }
bool enumSubkeys(Root, const std::u16string&, std::vector<std::u16string>&) { return false; }
bool enumValues(Root, const std::u16string&, std::vector<std::u16string>&) { return false; }
std::filesystem::path hivePath(Root) { return {}; }

}  // namespace lumora::registry
