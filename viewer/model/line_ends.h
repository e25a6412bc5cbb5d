#pragma once
// Files with LF-only line ends are read from a copy with CR LF line ends.

#include <QString>

namespace lumora {

// True when the first bytes of the file (its first line and a little more) hold an LF and no
// CR LF pair.
bool HasUnixLineBreaks(const QString& fileName);

// Copies the file into the temporary folder under its own name with every line ended by CR LF,
// bytes otherwise unchanged, and returns the copy's path. A file that already lies there under
// that name is not overwritten by its own copy: the copy gets a "crlf-" prefix. Returns the
// original name when the copy cannot be written.
QString ConvertToCRLF(const QString& fileName);

}  // namespace lumora
