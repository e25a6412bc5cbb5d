#include "engine/rulebook/attribute_values.h"

namespace kado {
int readDecimal(std::u16string_view) { return 0; }
int readPosition(std::u16string_view) { return -1; }
std::u16string expandEscapes(std::u16string_view t) { return std::u16string(t); }
std::vector<std::u16string> splitList(std::u16string_view, char16_t) { return {}; }
std::vector<IdentifyCondition> parseIdentifyString(std::u16string_view) { return {}; }
std::vector<Replacement> parseReplace(std::u16string_view) { return {}; }
std::string DirectoryOf(const std::string&) { return {}; }
}
