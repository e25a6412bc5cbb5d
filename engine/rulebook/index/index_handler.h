// The index file: where the rule books are, which file types go together and which exclude
// each other, and which rule books can read a given file.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kado {

// Tells whether a rule book can read an input file: returns its FileType, or throws a
// KadoException when it cannot (KadoMain::VerifyRuleBook does this).
using RuleBookVerifier =
    std::function<std::u16string(const std::string& inputFile, const std::string& ruleBookPath)>;

// The FileType attribute of a rule book, looked up quickly in its first 400 characters;
// empty when the file cannot be read or has none there.
std::u16string QuickFileType(const std::string& ruleBookPath);

// Rule-book selection through an index file (UTF-8 paths; file types as in rule books).
class IndexHandler {
public:
    // A handler whose GetPossibleRuleBooks asks `verifier` about each rule book.
    explicit IndexHandler(RuleBookVerifier verifier = {});

    // Reads the index file (534, 535, 536 from parsing); on failure the handler keeps its
    // earlier state.
    void init(const std::string& indexFilePath);
    // True once init has succeeded.
    bool initialised() const { return m_initialised; }
    // The index file's folder as an absolute path ending with "/".
    const std::string& directory() const { return m_directory; }
    // The Combination and NoComb groups in index file order (a NoComb group begins "NoComb").
    const std::vector<std::vector<std::u16string>>& groups() const { return m_groups; }

    // Full path of the first rule book (by file name) whose FileType is `fileType` (524, 551).
    std::string GetRuleFile(std::u16string_view fileType) const;
    // File types of every rule book that can read the input file, in rule book order (524, 526).
    std::vector<std::u16string> GetPossibleRuleBooks(const std::string& inputFile) const;
    // The first group beginning with `fileType`, else just `fileType` (524).
    std::vector<std::u16string> GetCombination(std::u16string_view fileType) const;
    // Moves the types of the first NoComb group holding two or more of `types` into `choose`
    // (emptied otherwise); `types` keeps what can be used together (524).
    void VerifyRuleBookCombination(std::vector<std::u16string>& types,
                                   std::vector<std::u16string>& choose) const;

    // The candidate rule books: every "*.xml" file of the directory, sorted by name.
    std::vector<std::string> ruleBookFiles() const;

private:
    void requireInitialised(const char* function) const;

    RuleBookVerifier m_verifier;                        // identification of one rule book
    bool m_initialised = false;                         // init has succeeded
    std::string m_directory;                            // absolute, ending with "/"
    std::vector<std::vector<std::u16string>> m_groups;  // Combination and NoComb lists
};

}  // namespace kado
