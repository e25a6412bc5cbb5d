#include "engine/conversion/kado_main.h"

#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/messages/kado_exception.h"
#include "engine/output/destination_handler.h"
#include "engine/reading/input_buffer.h"
#include "engine/rulebook/regel_bok.h"
#include "platform/text/utf.h"

namespace kado {

namespace {

using Pos = InputBuffer::Pos;

std::u16string wide(const std::string& path) { return lumora::text::fromUtf8(path); }

// Opens the input in binary; the buffer applies the text-mode rules itself.
std::ifstream openInput(const std::string& path, const char* function, std::int64_t& size)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw KadoException(msg::kInputFileOpen, function, {wide(path)});
    in.seekg(0, std::ios::end);
    size = static_cast<std::int64_t>(in.tellg());
    in.seekg(0, std::ios::beg);
    if (size < 0 || !in)
        throw KadoException(msg::kInputFileOpen, function, {wide(path)});
    return in;
}

// Loads a rule book; failures other than the engine's own become 527.
std::unique_ptr<LayoutNode> loadRuleBook(RegelBok& ruleBook, const std::string& path)
{
    try {
        return ruleBook.Load(path);
    } catch (const KadoException&) {
        throw;
    } catch (const std::exception&) {
        throw KadoException(msg::kRuleFileOpen, "KadoMain::MakeInternalFile", {wide(path)});
    }
}

// True when both paths name one existing file.
bool sameFile(const std::string& a, const std::string& b)
{
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

// True when nothing but blanks and line ends is left. A file whose last repetition of the
// layout is followed by an empty line or two is complete; such a remainder must not start a
// pass that can only fail.
bool onlyBlanksLeft(InputBuffer& buffer)
{
    for (Pos p = 0;; ++p) {
        if (buffer.AtEnd(p))
            return true;
        if (!isBlank(buffer.at(p)))
            return false;
    }
}

}  // namespace

KadoMain::KadoMain() = default;

void KadoMain::MakeInternalFile(const std::string& inputFile, const std::string& outputFile,
                                const std::string& ruleBookPath, bool validate)
{
    convert(inputFile, outputFile, ruleBookPath, validate, false);
}

void KadoMain::MakeInternalFile(const std::string& inputFile, const std::string& outputFile,
                                const std::vector<std::u16string>& fileTypes,
                                const std::string& indexFilePath, bool validate)
{
    IndexHandler index(verifier());
    index.init(indexFilePath);
    if (fileTypes.empty())
        throw KadoException(msg::kNoRuleFiles, "KadoMain::MakeInternalFile()");
    std::vector<std::string> ruleBooks;
    for (const std::u16string& type : fileTypes)
        ruleBooks.push_back(index.GetRuleFile(type));
    // Every pass reads with the first; the others only had to exist.
    convert(inputFile, outputFile, ruleBooks.front(), validate, true);
}

void KadoMain::convert(const std::string& inputFile, const std::string& outputFile,
                       const std::string& ruleBookPath, bool validate, bool manyParts)
{
    m_allValid = true;
    // Declared first so that it outlives the handler, whose read tree points into it.
    RegelBok ruleBook;
    DestinationHandler destination(validate);
    // Creating the output empties it: it must not be the bank file or the rule book itself.
    if (sameFile(outputFile, inputFile) || sameFile(outputFile, ruleBookPath))
        throw KadoException(msg::kOutputFileOpen, "KadoMain::MakeInternalFile", {wide(outputFile)});
    destination.setScriptsFactory(m_scriptsFactory);
    destination.setRecordValidator(m_validator);
    destination.BeginOutput(outputFile);

    std::int64_t fileSize = 0;
    std::ifstream input = openInput(inputFile, "KadoMain::MakeInternalFile", fileSize);

    const std::unique_ptr<LayoutNode> layout = loadRuleBook(ruleBook, ruleBookPath);
    destination.setRuleBook(ruleBook);

    InputBuffer buffer;
    buffer.attach(input, ruleBook.inFileEncoding());
    if (layout->unit)
        buffer.SetReplacements(layout->unit->replacements);

    UnitLoop loop(ruleBook, *layout, destination, wide(inputFile), wide(ruleBookPath));
    if (m_reportProgress)
        loop.setProgress(m_progress, fileSize);

    // Each pass starts a file part and reads one repetition of the layout. The rule book and
    // the buffer carry over from pass to pass: the next pass starts where the last one stopped,
    // without decoding the text before it again.
    for (;;) {
        destination.SetPartPending(true);
        ruleBook.states().clear();
        loop.RecursiveRead(*layout, destination.root(), buffer, -1);
        if (destination.partPending())
            throw KadoException(msg::kNoOutput, "KadoMain::MakeInternalFile");
        destination.clear();
        if (!manyParts || buffer.AtEnd(1) || onlyBlanksLeft(buffer))
            break;
    }
    destination.finish();
    m_allValid = destination.allRecordsValid();
}

std::u16string KadoMain::VerifyRuleBook(const std::string& inputFile, const std::string& ruleBookPath,
                                        ReadingStop* stop)
{
    RegelBok ruleBook;
    const std::unique_ptr<LayoutNode> layout = loadRuleBook(ruleBook, ruleBookPath);

    std::int64_t fileSize = 0;
    std::ifstream input = openInput(inputFile, "KadoMain::VerifyRuleBook", fileSize);
    InputBuffer buffer;
    buffer.attach(input, ruleBook.inFileEncoding());
    // Read as a conversion would, so that what converts is also recognised.
    if (layout->unit)
        buffer.SetReplacements(layout->unit->replacements);

    DestinationHandler destination;
    destination.setRuleBook(ruleBook);
    UnitLoop loop(ruleBook, *layout, destination, wide(inputFile), wide(ruleBookPath));
    long read = 0;
    try {
        read = loop.RecursiveRead(*layout, destination.root(), buffer, 3);
    } catch (const KadoException&) {
        if (stop)
            *stop = loop.stop();
        throw;
    }
    if (read < 4 && destination.savedRecords() == 0)
        throw KadoException(msg::kNoOutput, "KadoMain::VerifyRuleBook");
    return ruleBook.fileType();
}

RuleBookVerifier KadoMain::verifier()
{
    return [](const std::string& inputFile, const std::string& ruleBookPath) {
        KadoMain identifier;
        identifier.setReportProgress(false);
        return identifier.VerifyRuleBook(inputFile, ruleBookPath);
    };
}

}  // namespace kado
