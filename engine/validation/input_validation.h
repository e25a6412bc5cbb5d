// InputValidation: the structure check of a bank file against the sequences of its rule books.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/validation/internal/text_line_reader.h"

namespace kado {

class RegelBok;
struct LayoutNode;

// Checks that the lines of a bank file follow the layout root's sequence of one of the given
// rule books, stretch by stretch: each stretch is tried with the rule books in order, and after
// a stretch that ends normally the next begins again with the first. The result of the last
// check stays readable until the next ValidateInput. Each object owns its rule books.
class InputValidation {
public:
    InputValidation();
    ~InputValidation();
    InputValidation(const InputValidation&) = delete;
    InputValidation& operator=(const InputValidation&) = delete;

    // True when every line was accepted. A line that no rule book accepts gives false with the
    // error values set. Raises before reading: the index file's failures, 543 for an empty type
    // list, 551 for a type the index does not list, 526 (errorMessage "Failed to open file") for
    // an unreadable input; rule books that cannot be loaded fail as loading reports it.
    bool ValidateInput(const std::string& inFile, const std::vector<std::u16string>& ruleFileTypes,
                       const std::string& indexFile);

    // Line number of the failing line, counted within the pass that failed (0 when none).
    int errorLinenr() const { return m_errorLinenr; }
    // Text of the failing line, one character per byte.
    const std::u16string& errorLine() const { return m_errorLine; }
    // "Ogiltig startpost hittad" after a failed check, "Failed to open file" after 526.
    const std::u16string& errorMessage() const { return m_errorMessage; }
    // Offset in the file's text (line ends as LF) at which the last line read began.
    std::size_t lineStart() const { return m_lineStart; }

private:
    struct Book;
    std::optional<internal::TextMark> runPass(internal::TextMark position);
    bool onlyBlanksFrom(const internal::TextMark& position);
    void readFailed();
    Book& book(std::size_t i);

    std::string m_inFile;                        // input path, for messages
    internal::TextLineReader m_reader;           // the input in text mode, read as needed
    std::vector<std::string> m_ruleBookPaths;    // rule book per type, in the given order
    std::vector<std::unique_ptr<Book>> m_books;  // loaded on first use
    int m_errorLinenr = 0;                       // errorLinenr
    std::u16string m_errorLine;                  // errorLine
    std::u16string m_errorMessage;               // errorMessage
    std::size_t m_lineStart = 0;                 // start of the last line read
};

}  // namespace kado
