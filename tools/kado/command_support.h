// What the commands of kado share: showing engine texts safely, numbered messages, the index
// file, inputs (standard input included), file types as typed, and the marks of a converted file.
#pragma once

#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/messages/kado_exception.h"
#include "engine/rulebook/index/index_handler.h"
#include "tools/kado/commands.h"
#include "tools/kado/record_export.h"
#include "tools/kado/temporary_files.h"

namespace kado::cli {

// Text from a bank file as it may go to a terminal: control characters (an escape sequence in a
// broken or hostile file would drive the terminal) become '?'; line ends and TABs stay.
std::string shown(const std::u16string& text);

// "error 562: <text>" with the raising function on the next line.
void printException(const KadoException& e, std::ostream& err, const std::string& context = {});

// "kado: <what> is not available in this build ...", exit 4.
int unavailable(const char* what, std::ostream& err);

// The index handler of the index file (with the identification of the build). With `notes`,
// identification names there each broken rule book it leaves out.
IndexHandler openIndex(const CommonOptions& common, std::ostream* notes = nullptr);

// "A, B, C".
std::string joinTypes(const std::vector<std::u16string>& types);

// The file types of the rule books in the index folder, each once, in the folder's order.
std::vector<std::u16string> knownTypes(const IndexHandler& index);

// The typed names as known file types (letter case ignored). An unknown name raises message
// 551 naming it; `err` then has the closest names.
std::vector<std::u16string> resolveTypes(const IndexHandler& index, const std::vector<std::string>& typed,
                                         std::ostream& err);

// The file types that read `file`, each once, sorted.
std::vector<std::u16string> fittingTypes(IndexHandler& index, const std::string& file);

// An input as the engine reads it: a regular file by its path, or "-" copied from standard
// input into a temporary file. Raises message 526 for a missing file or a folder.
class InputFile {
public:
    InputFile(const std::string& name, std::istream& standardInput);
    const std::string& path() const { return m_path; }  // what the engine opens
    const std::string& name() const { return m_name; }  // what messages show

private:
    std::string m_name;
    std::string m_path;
    std::unique_ptr<TemporaryFile> m_copy;  // standard input's copy
};

// Counts of the records per file part, e.g. "file part 1 (BGMAX): Startpost 1, Insattningspost
// 6", and the marked fields, gathered record by record.
class Summary {
public:
    // `allMarks`: keep every marked field, not only the first few.
    explicit Summary(bool allMarks = false) : m_allMarks(allMarks) {}
    void add(const ExportRecord& r);
    // The finished summary; call once, after the last record.
    std::string text();
    // The marked fields noted, one line each ("record 15 Slutpost/AntalBetalningsposter "8": ...").
    const std::string& marks() const { return m_marks; }
    int marked() const { return m_marked; }

private:
    void flush();

    std::ostringstream m_text;
    std::vector<std::pair<std::string, int>> m_counts;  // record name -> count, in order
    int m_part = 0;
    std::string m_fileType;
    int m_marked = 0;
    std::string m_marks;  // marked fields (the first few unless m_allMarks)
    int m_recordNumber = 0;
    bool m_allMarks = false;
};

}  // namespace kado::cli
