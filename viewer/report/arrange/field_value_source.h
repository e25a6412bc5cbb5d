#pragma once
// The values the filter lists offer, read from the current file part through the engine's
// reader.

#include <QString>

#include "viewer/report/arrange/data_owners.h"

namespace lumora {

// Reads field values of part filepartNr (from 1) of the internal file. One reader serves every
// list of an owner, so that the engine walks the part once per record kind instead of once per
// list. The lists only offer each value once, so each comes once, where it first occurs. Reader
// failures are thrown as KadoXmlError.
TFieldValueSource MakeFieldValueSource(const QString& internalFile, int filepartNr);

}  // namespace lumora
