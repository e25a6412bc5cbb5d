#include "engine/validation/internal_file_validation.h"

#include <filesystem>
#include <memory>

#include "engine/messages/kado_exception.h"
#include "engine/output/destination_handler.h"
#include "engine/rulebook/index/index_handler.h"
#include "engine/rulebook/layout_node.h"
#include "engine/rulebook/regel_bok.h"
#include "engine/rulebook/xml_reader.h"
#include "engine/script/record_scripts_factory.h"
#include "engine/validation/internal/rule_file.h"
#include "engine/validation/record_validator.h"
#include "platform/text/utf.h"

namespace kado {

namespace {

constexpr const char* kFunction = "KadoMain::ValidateInternalFile";
constexpr std::u16string_view kDocumentElement = u"KadoInternalFile";
constexpr std::u16string_view kFilePart = u"file";
constexpr std::u16string_view kRecord = u"record";
constexpr std::u16string_view kFileType = u"FileType";

std::u16string wide(const std::string& path) { return lumora::text::fromUtf8(path); }

// Copies the parts of an internal file as the reader delivers them, checking each record and
// dropping it from the tree once written, so memory stays bounded by what one block holds.
class PartCopier {
public:
    // `ruleBook` holds the current part's rule book; it must outlive the handler.
    PartCopier(const IndexHandler& index, DestinationHandler& handler,
               std::unique_ptr<RegelBok>& ruleBook)
        : m_index(index), m_handler(handler), m_ruleBook(ruleBook) {}

    // Handles every element the reader has completed so far.
    void drain(XmlNode& document) {
        if (!m_checkedDocument) {
            if (document.name != kDocumentElement)
                throw KadoException(msg::kMissingTag, kFunction, {kDocumentElement});
            m_checkedDocument = true;
        }
        document.text.clear();  // blanks between parts are not copied
        while (!document.children.empty()) {
            XmlNode& part = *document.children.front();
            // Records outside a file part would be passed over without a word.
            if (part.name != kFilePart) throw KadoException(msg::kMissingTag, kFunction, {kFilePart});
            if (!m_partBegun) beginPart(part);
            std::size_t done = 0;
            for (; done < part.children.size(); ++done) {
                XmlNode& record = *part.children[done];
                if (!record.closed) break;
                if (record.name == kRecord) copyRecord(record);
            }
            part.children.erase(part.children.begin(),
                                part.children.begin() + static_cast<std::ptrdiff_t>(done));
            part.renumberChildren();
            part.text.clear();
            if (!part.closed) break;
            m_partBegun = false;
            document.children.erase(document.children.begin());
            document.renumberChildren();
        }
    }

private:
    // Loads the part's rule book; the handler gets a fresh script host with it.
    void beginPart(const XmlNode& part) {
        m_partBegun = true;
        const std::u16string fileType = part.attribute(kFileType);
        const std::string path = internal::RuleFileFor(m_index, fileType);
        auto ruleBook = std::make_unique<RegelBok>();
        try {
            ruleBook->Load(path);
        } catch (const KadoException&) {
            throw;
        } catch (const std::exception&) {
            throw KadoException(msg::kRuleFileOpen, kFunction, {wide(path)});
        }
        // The old rule book stays alive until the handler has the new one, so the two can never
        // share an address and the handler always sees the change.
        m_handler.setRuleBook(*ruleBook);
        m_ruleBook = std::move(ruleBook);
        m_handler.SetPartPending(true);
        m_handler.setFileType(fileType);
    }

    void copyRecord(XmlNode& record) {
        m_handler.ValidateRecord(record);
        m_handler.writeRecord(record);
    }

    const IndexHandler& m_index;
    DestinationHandler& m_handler;
    std::unique_ptr<RegelBok>& m_ruleBook;  // rule book of the current part
    bool m_partBegun = false;               // the front part's rule book is loaded
    bool m_checkedDocument = false;         // the document element was looked at
};

}  // namespace

bool ValidateInternalFile(const std::string& inFile, const std::string& outFile,
                          const std::string& indexFile, const RecordScriptsFactory& scripts) {
    IndexHandler index;
    index.init(indexFile);

    // Writing the copy over its own input would destroy the input before it is read.
    std::error_code ec;
    if (std::filesystem::equivalent(inFile, outFile, ec))
        throw KadoException(msg::kOutputFileOpen, kFunction, {wide(outFile)});

    XMLReader reader;
    reader.SetFile(inFile);

    RecordValidator validator;
    std::unique_ptr<RegelBok> ruleBook;  // declared first: the handler refers to it
    DestinationHandler handler(true);
    handler.setScriptsFactory(scripts);
    handler.setRecordValidator(&validator);
    handler.BeginOutput(outFile);

    PartCopier copier(index, handler, ruleBook);
    bool more = true;
    while (more) {
        try {
            more = reader.ReadNextBlock();
        } catch (const KadoException&) {
            // The records completed before a broken spot still belong in the copy.
            try {
                if (XmlNode* document = reader.documentElement()) copier.drain(*document);
            } catch (const std::exception&) {
                // The reading failure is the one to report.
            }
            throw;
        }
        if (XmlNode* document = reader.documentElement()) copier.drain(*document);
    }
    handler.finish();
    return handler.allRecordsValid();
}

bool ValidateInternalFile(const std::string& inFile, const std::string& outFile,
                          const std::string& indexFile) {
    return ValidateInternalFile(inFile, outFile, indexFile, scriptHandlerFactory());
}

}  // namespace kado
