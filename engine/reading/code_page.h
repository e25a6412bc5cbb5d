// The input encodings a rule book may name, and their code pages.
#pragma once

#include <string_view>

namespace kado {

inline constexpr int kCodePageWindows1252 = 1252;  // "ISO-8859-1" reads as Windows-1252
inline constexpr int kCodePageUtf16 = 1200;        // "UNICODE", "UTF-16": little-endian units
inline constexpr int kCodePageUtf7 = 65000;        // "UTF-7"
inline constexpr int kCodePageUtf8 = 65001;        // "UTF-8"
inline constexpr int kCodePageAsciiPlus = -2;      // "ASCII+": the engine's own table, then 1252
inline constexpr int kCodePageAuto = -3;           // "AUTO": UTF-8 when the text is, else 1252

// Whether bytes from the first non-ASCII one on read as UTF-8: every multi-byte sequence well
// formed (one cut off by the end of the bytes counts as well formed).
bool LooksLikeUtf8(std::string_view bytes);

// The name a rule book gives when it names no encoding.
inline constexpr std::u16string_view kDefaultInFileEncoding = u"ISO-8859-1";

// Maps an InFileEncoding name (exact, case-sensitive) to its code page; any other name raises
// message 540 naming InFileEncoding, function "GetCodePage".
int GetCodePage(std::u16string_view encodingName);

}  // namespace kado
