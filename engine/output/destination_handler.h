// Collects what the conversion reads, turns it into records when an action says so, and writes
// them as the internal file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/output/held_records.h"
#include "engine/output/internal/stamped_fields.h"
#include "engine/output/read_context.h"
#include "engine/output/record_scripts.h"
#include "engine/output/xml_writer.h"
#include "engine/rulebook/unit_definition.h"
#include "engine/rulebook/xml_node.h"

namespace kado {

class RegelBok;

// True when a record's field has no name (N absent or empty) and so never reaches the file.
// `unit` is the field's entry of fieldUnits (or null); it settles the question without a
// search while the field is as its record was built.
inline bool UnnamedField(const XmlNode& field, const UnitDefinition* unit)
{
    // Still stamped as buildRecord or rename left it, the field's name is the unit's ID or its
    // format's new name (never empty).
    if (unit) {
        const void* source = field.attributes.stampSource();
        if (source == unit)
            return unit->id.empty();
        if (source && source == unit->format)
            return false;
    }
    const std::u16string* name = field.findAttribute(u"N");
    return !name || name->empty();
}

// The writer side of one engine call: read tree, records, formats, validation hook, output file.
class DestinationHandler {
public:
    // A handler without output; records are collected and discarded until BeginOutput.
    explicit DestinationHandler(bool validate = false);
    // Drops an output that finish() did not complete; its path keeps what it held before.
    ~DestinationHandler();

    DestinationHandler(const DestinationHandler&) = delete;
    DestinationHandler& operator=(const DestinationHandler&) = delete;

    // Creates the internal file (537, 534) and writes its beginning.
    void BeginOutput(const std::string& path);
    // Completes the output and puts it in place at its path; reports a failed write (538).
    // Nothing is written after this.
    void finish();

    // Opens (false) or closes (true) the current file part in the output when the value changes.
    void SetPartPending(bool pending);
    // True while no record has been saved since the current file part began.
    bool partPending() const { return m_partPending; }

    // The rule book whose FileType, formats, validations and scripts apply from now on; it must
    // outlive the handler's use of it. A new rule book gets a fresh script host.
    void setRuleBook(const RegelBok& ruleBook);
    // The rule book in use, or null.
    const RegelBok* ruleBook() const { return m_ruleBook; }

    // Sets the FileType written on the next file part (a re-validation copies the parts of an
    // existing internal file, each with its own type).
    void setFileType(std::u16string fileType) { m_fileType = std::move(fileType); }
    // Writes a finished record node as it stands (no formats, no checks), opening the file part
    // first when none is open; nothing is written without output.
    void writeRecord(const XmlNode& record);

    // Makes one record of every leaf of the read tree and writes it (522 for a Fail unit).
    void SaveRecord(std::u16string_view recordName);
    // The bank file's line of the next record saved (its Line attribute; 0: none).
    void setRecordLine(std::int64_t line) { m_recordLine = line; }

    // The root of the read tree (stands for the layout root).
    ReadContext& root() { return *m_root; }
    // Removes everything read.
    void clear() { m_root->clear(); }

    // How the script host is made; without one, a format or check with a statement fails.
    void setScriptsFactory(RecordScriptsFactory factory) { m_scriptsFactory = std::move(factory); }
    // The field checks run on each record when validating (not owned; null: no checks).
    void setRecordValidator(IRecordValidator* validator) { m_validator = validator; }
    // The script host of the rule book in use, created on first use.
    IRecordScripts& scripts() { return m_scripts ? *m_scripts : createScripts(); }
    // The field checks on a record node; true when every field passed (true without checks).
    bool ValidateRecord(XmlNode& record);
    // For the record node being saved: the unit each of its fields was read for, under the
    // unit's own ID (null for a field read otherwise); null for any other node.
    const UnitDefinition* const* fieldUnits(const XmlNode& record) const;
    // True when every record validated so far passed.
    bool allRecordsValid() const { return m_allValid; }

    // Number of records saved since construction (written or, without output, discarded).
    long long savedRecords() const { return m_savedRecords; }
    // True between BeginOutput and the completion of the file.
    bool outputOpen() const { return m_outputOpen; }
    // The writer, for callers that copy records of an existing internal file.
    XMLWriter& writer() { return m_writer; }

    // A field on its way into a record: its name and its entry in the read tree.
    struct Collected {
        const std::u16string* name;  // unit ID
        const FieldEntry* entry;     // unit and value
        int occurrence;              // Index of a repeated unit, 0 when not numbered
    };

private:
    // Makes the script host (scripts() when there is none yet).
    IRecordScripts& createScripts();
    bool hasStatements(const std::vector<Collected>& fields) const;
    void writeDirectly(std::u16string_view recordName, const std::vector<Collected>& fields);
    XmlNode& buildRecord(std::u16string_view recordName, const std::vector<Collected>& fields);
    // Gives a field node of buildRecord the attributes of `field`, stamped by `ownUnit` and `key`.
    void fillField(XmlNode& node, const Collected& field, const UnitDefinition* ownUnit, std::uint64_t key);
    // Gives `node` the attributes of `field`, from a node set aside for it when there is one.
    void placeField(std::unique_ptr<XmlNode>& node, const Collected& field, const UnitDefinition* ownUnit,
                    std::uint64_t key);
    std::unique_ptr<XmlNode> fieldNode();
    void applyFormats(XmlNode& record);
    void runFormats(XmlNode& record);

    void complete();

    XMLWriter m_writer;                         // the internal file
    HeldRecords m_held;                         // records waiting for a later record's values
    std::unique_ptr<ReadContext> m_root;        // read tree
    const RegelBok* m_ruleBook = nullptr;       // current rule book (not owned)
    std::u16string m_fileType;                  // FileType of the next file part
    std::unique_ptr<IRecordScripts> m_scripts;  // created on first use
    RecordScriptsFactory m_scriptsFactory;      // makes m_scripts
    IRecordValidator* m_validator = nullptr;    // field checks (not owned)
    bool m_validate = false;                    // run the field checks on every record
    bool m_partPending = true;                  // no record yet in the current file part
    bool m_outputOpen = false;                  // BeginOutput done, file not yet completed
    bool m_allValid = true;                     // every checked record passed
    long long m_savedRecords = 0;               // records saved so far
    std::int64_t m_recordLine = 0;              // line of the next record, 0: none
    // Kept from record to record so that their storage serves again.
    std::vector<Collected> m_fields;
    // Per field of m_record: the unit it was read for under the unit's own ID, or null.
    std::vector<const UnitDefinition*> m_childUnits;
    std::unique_ptr<XmlNode> m_record;                   // the record node for formats and checks
    std::vector<std::unique_ptr<XmlNode>> m_spareFields; // field nodes of earlier records
    internal::StampedFields m_stampedFields;             // field nodes set aside by stamp
    // Counts setRuleBook calls; field nodes stamped under an earlier one are filled afresh.
    std::uint64_t m_ruleBookTurn = 0;
};

}  // namespace kado
