// The database export: one file part of an internal file copied into the tables that the
// `database` section of its rule book describes, in a new database made from the empty template.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kado {

// File name of the empty database delivered with the product.
inline constexpr const char* kEmptyDatabaseName = "tomdb.mdb";

// Where the empty database is looked for, in order: beside the program in `programFolder`, in
// ../share/lumora beside it, then in the source tree's data folder (builds run from the tree).
std::vector<std::filesystem::path> EmptyDatabaseCandidates(const std::filesystem::path& programFolder);

// The first existing candidate for the running program; empty when there is none.
std::filesystem::path FindEmptyDatabase();

// Where an export takes what it needs from outside its arguments.
struct ExportOptions {
    std::filesystem::path emptyDatabase = FindEmptyDatabase();  // the template copied to the database
    long* untypedValues = nullptr;  // when set: how many values went in as text, not of their column's type
};

// Copies file part `filePart` (0-based) of the internal file `inFile` into a new database
// `outFile` (replaced when it exists), with the rule book that the index file names for the
// part's FileType. The part is read once and its rows go straight into the tables in one
// transaction. Returns false when the rule book has no `database` section (the database is then
// the empty template). Every failure is a KadoException with the export's messages (529, 553,
// 557, 558, 559, 564, and those of the index handler, the rule book and the reader).
bool ExportFilePart(const std::string& inFile, const std::string& outFile, const std::string& indexFile,
                    long filePart, const ExportOptions& options = {});

}  // namespace kado
