#include "engine/output/destination_handler.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/output/internal/output_errors.h"
#include "engine/rulebook/copy_text.h"
#include "engine/rulebook/regel_bok.h"
#include "engine/rulebook/same_text.h"
#include "engine/rulebook/xml_node.h"

namespace kado {

namespace {

constexpr std::u16string_view kRecord = u"record";
constexpr std::u16string_view kField = u"f";
constexpr std::u16string_view kName = u"N";
constexpr std::u16string_view kUnitId = u"OID";
constexpr std::u16string_view kIndex = u"Index";
constexpr std::u16string_view kLine = u"Line";

// How a unit read twice into one record is treated.
enum class Repeat { Number, Drop, Overwrite, Fail, Keep };

Repeat repeatRule(const UnitDefinition* unit)
{
    if (!unit)
        return Repeat::Number;
    const std::u16string& multiple = unit->multiple;
    if (multiple == u"Number")
        return Repeat::Number;
    if (multiple == u"Drop")
        return Repeat::Drop;
    if (multiple == u"Overwrite")
        return Repeat::Overwrite;
    if (multiple == u"Fail")
        return Repeat::Fail;
    return Repeat::Keep;
}

// A bit for a name from its length and its first and last characters.
std::uint64_t nameBit(const std::u16string& name)
{
    const std::size_t mix = name.empty() ? 0 : name.size() * 31 + name.front() + name.back() * 7u;
    return std::uint64_t{1} << (mix & 63);
}

// Acts on one group of equal names (`positions` in reading order, two or more): Number counts
// 1, 2, 3 ..., Drop keeps the first, Overwrite puts the last value in the first place, Fail
// refuses. `remove(i)` marks a field that goes; true when any does.
template <typename Remove>
bool resolveGroup(std::vector<DestinationHandler::Collected>& fields, const std::size_t* positions,
                  std::size_t count, Remove remove)
{
    const std::size_t first = positions[0];
    switch (repeatRule(fields[positions[1]].entry->unit)) {
    case Repeat::Fail:
        internal::raiseMultipleOccurrences(*fields[positions[1]].name);
    case Repeat::Number:
        for (std::size_t n = 0; n < count; ++n)
            fields[positions[n]].occurrence = static_cast<int>(n) + 1;
        return false;
    case Repeat::Overwrite:
        fields[first].entry = fields[positions[count - 1]].entry;
        fields[first].occurrence = fields[positions[count - 1]].occurrence;
        [[fallthrough]];
    case Repeat::Drop:
        for (std::size_t n = 1; n < count; ++n)
            remove(positions[n]);
        return true;
    case Repeat::Keep:
        break;
    }
    return false;
}

// Removes the fields `removed(i)` marks, keeping the order of the rest.
template <typename Removed>
void compact(std::vector<DestinationHandler::Collected>& fields, Removed removed)
{
    std::size_t out = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (removed(i))
            continue;
        if (out != i)
            fields[out] = std::move(fields[i]);
        ++out;
    }
    fields.resize(out);
}

constexpr std::size_t kFewFields = 64;

// Fields of one unit share its ID: the same address settles most comparisons.
bool sameName(const DestinationHandler::Collected& one, const DestinationHandler::Collected& other)
{
    return one.name == other.name || sameText(*one.name, *other.name);
}

bool hasRepeatedNames(const std::vector<DestinationHandler::Collected>& fields)
{
    // Records hold a few dozen fields at most: instead of a hash table, a bit per name tells
    // which earlier names need comparing at all.
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::uint64_t bit = nameBit(*fields[i].name);
        if (seen & bit) {
            for (std::size_t j = 0; j < i; ++j)
                if (sameName(fields[j], fields[i]))
                    return true;
        }
        seen |= bit;
    }
    return false;
}

// resolveRepeats for a record of fewer than kFewFields fields, as records are: each field's
// group is the first field of its name, found among the earlier ones that a bit per name does
// not rule out; nothing is allocated.
void resolveFewRepeats(std::vector<DestinationHandler::Collected>& fields)
{
    if (!hasRepeatedNames(fields))
        return;
    const std::size_t count = fields.size();
    std::array<std::uint8_t, kFewFields> leader;
    std::uint64_t seen = 0;
    std::uint64_t repeatedLeaders = 0;  // the first fields of names that come again
    for (std::size_t i = 0; i < count; ++i) {
        leader[i] = static_cast<std::uint8_t>(i);
        const std::uint64_t bit = nameBit(*fields[i].name);
        if (seen & bit) {
            for (std::size_t j = 0; j < i; ++j)
                if (leader[j] == j && sameName(fields[j], fields[i])) {
                    leader[i] = static_cast<std::uint8_t>(j);
                    repeatedLeaders |= std::uint64_t{1} << j;
                    break;
                }
        }
        seen |= bit;
    }
    // Groups in the order of their first entry, so that of two failing units the first read
    // is the one reported.
    std::uint64_t removed = 0;
    std::array<std::size_t, kFewFields> positions;
    for (std::size_t g = 0; g < count; ++g) {
        if (((repeatedLeaders >> g) & 1) == 0)
            continue;
        std::size_t members = 0;
        for (std::size_t i = g; i < count; ++i)
            if (leader[i] == g)
                positions[members++] = i;
        if (members >= 2)
            resolveGroup(fields, positions.data(), members, [&](std::size_t i) { removed |= std::uint64_t{1} << i; });
    }
    if (removed != 0)
        compact(fields, [&](std::size_t i) { return ((removed >> i) & 1) != 0; });
}

// Resolves repeated units of a record. Entries of one name all come from the same unit and all
// start unnumbered, so comparing each entry with every later one reduces to acting once per
// group of equal names. Linear, so a long record costs no more than its length.
void resolveRepeats(std::vector<DestinationHandler::Collected>& fields)
{
    if (fields.size() < kFewFields) {
        resolveFewRepeats(fields);
        return;
    }
    // Groups in the order of their first entry, so that of two failing units the first read
    // is the one reported.
    std::unordered_map<std::u16string_view, std::size_t> groupOf;
    std::vector<std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto [it, added] = groupOf.try_emplace(*fields[i].name, groups.size());
        if (added)
            groups.emplace_back();
        groups[it->second].push_back(i);
    }
    std::vector<bool> removed(fields.size(), false);
    bool anyRemoved = false;
    for (const auto& positions : groups) {
        if (positions.size() >= 2)
            anyRemoved |= resolveGroup(fields, positions.data(), positions.size(),
                                       [&](std::size_t i) { removed[i] = true; });
    }
    if (anyRemoved)
        compact(fields, [&](std::size_t i) { return removed[i]; });
}

// The decimal digits of a line number or an Index, written straight as UTF-16 into storage
// of its own: nothing is allocated for a number.
class Decimal {
public:
    explicit Decimal(std::int64_t value)
    {
        const bool negative = value < 0;
        auto rest = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
        do {
            *--m_first = static_cast<char16_t>(u'0' + rest % 10);
            rest /= 10;
        } while (rest != 0);
        if (negative)
            *--m_first = u'-';
    }
    std::u16string_view view() const { return {m_first, static_cast<std::size_t>(m_digits + kUnits - m_first)}; }

private:
    static constexpr std::size_t kUnits = 21;  // a sign and the 19 digits of the widest value
    char16_t m_digits[kUnits];
    char16_t* m_first = m_digits + kUnits;
};

// Empties a node for use in a new record, keeping the storage of its name and text.
void resetNode(XmlNode& node, std::u16string_view name)
{
    if (!sameText(node.name, name))
        node.name.assign(name);
    node.children.clear();
    node.text.clear();
    node.closed = false;
}

// Gives a record node Line and N. The node is the previous record's, which mostly had the same
// name and a line number of as many digits: the digits are then written over in place.
void setLineAndName(AttributeMap& attributes, std::u16string_view line, std::u16string_view name)
{
    const AttributeMap& kept = attributes;
    if (kept.size() == 2) {
        const auto& [lineName, lineValue] = *kept.begin();
        const auto& [nameName, nameValue] = *(kept.begin() + 1);
        if (lineValue.size() == line.size() && sameText(lineName, kLine) &&
            sameText(nameName, kName) && sameText(nameValue, name)) {
            char16_t* digits = attributes.begin()->second.data();
            for (std::size_t i = 0; i < line.size(); ++i)
                digits[i] = line[i];
            return;
        }
    }
    attributes.assign({{kLine, line}, {kName, name}});
}

// Removes the field nodes whose name a format or script emptied.
void removeUnnamedFields(XmlNode& record)
{
    std::erase_if(record.children,
                  [](const std::unique_ptr<XmlNode>& field) { return UnnamedField(*field, nullptr); });
}

// The stamp key of a field node: the rule book's turn and the field's Index (0: none).
std::uint64_t stampKey(std::uint64_t ruleBookTurn, int occurrence)
{
    return (ruleBookTurn << 32) | static_cast<std::uint32_t>(occurrence);
}

// The value of N of a field node stamped with `key` by buildRecord or rename: its attributes
// are Index (when numbered), N and OID, in that order.
std::u16string& stampedName(XmlNode& field, std::uint64_t key)
{
    const bool numbered = static_cast<std::uint32_t>(key) != 0;
    return (field.attributes.begin() + (numbered ? 1 : 0))->second;
}

// Gives a field its format's new name. A field filled for its unit stays stamped, now by the
// format: the format belongs to that unit's ID alone, so the stamp still stands for one content.
[[gnu::noinline]] void rename(XmlNode& field, const UnitFormat& format, const UnitDefinition* unit)
{
    if (unit && field.attributes.stampSource() == unit) {
        const std::uint64_t key = field.attributes.stampKey();
        copyText(stampedName(field, key), format.newName);
        field.attributes.stamp(&format, key);
        return;
    }
    field.attributes[std::u16string(kName)] = format.newName;
}

// The rule book's first Save action that fills earlier records, or no rule.
FillRule fillRule(const RegelBok& ruleBook)
{
    for (const Action& action : ruleBook.actions())
        if (action.type == ActionType::Save && !action.fill.empty())
            return {action.recordName, action.fillKey, action.fill};
    return {};
}

}  // namespace

DestinationHandler::DestinationHandler(bool validate)
    : m_root(std::make_unique<ReadContext>(std::u16string(), nullptr)), m_validate(validate)
{
}

// Without finish() the output is dropped with the writer: a failed conversion leaves the output
// path as it was before.
DestinationHandler::~DestinationHandler() = default;

void DestinationHandler::BeginOutput(const std::string& path)
{
    m_writer.BeginFile(path);
    m_outputOpen = true;
}

void DestinationHandler::finish() { complete(); }

void DestinationHandler::complete()
{
    if (!m_outputOpen)
        return;
    m_outputOpen = false;
    if (!m_partPending) {
        m_held.flush(m_writer);
        m_writer.EndFilePart();
    }
    m_writer.EndFile();
}

void DestinationHandler::SetPartPending(bool pending)
{
    if (m_outputOpen && pending != m_partPending) {
        if (pending) {
            m_held.flush(m_writer);
            m_writer.EndFilePart();
        }
        else
            m_writer.BeginFilePart(m_fileType);
    }
    m_partPending = pending;
}

void DestinationHandler::setRuleBook(const RegelBok& ruleBook)
{
    if (m_ruleBook != &ruleBook)
        m_scripts.reset();
    m_ruleBook = &ruleBook;
    ++m_ruleBookTurn;
    m_fileType = ruleBook.fileType();
    m_held.setRule(fillRule(ruleBook));
}

IRecordScripts& DestinationHandler::createScripts()
{
    if (!m_scriptsFactory)
        internal::raiseNoScriptHost(u"");
    static const std::vector<std::string> kNoModules;
    static const std::vector<UnitScript> kNoScripts;
    m_scripts = m_ruleBook ? m_scriptsFactory(m_ruleBook->modules(), m_ruleBook->scripts())
                           : m_scriptsFactory(kNoModules, kNoScripts);
    return *m_scripts;
}

void DestinationHandler::SaveRecord(std::u16string_view recordName)
{
    if (m_partPending)
        SetPartPending(false);
    ++m_savedRecords;

    std::vector<Collected>& fields = m_fields;
    fields.clear();
    m_root->forEachField([&fields](const std::u16string* name, const FieldEntry* entry) {
        fields.push_back({name, entry, entry->occurrence});
    });
    resolveRepeats(fields);

    // Identification runs read without writing: the record only counts.
    if (!m_outputOpen)
        return;

    // Without formats or checks to run, the record goes straight to the file; the record node
    // is built only for the scripts and checks that work on it. Both ways write the same bytes.
    // The rule book's code is loaded with the first record written, so that faulty code fails
    // the conversion even when no statement would call it.
    if (!m_scripts && m_scriptsFactory && m_ruleBook &&
        (!m_ruleBook->modules().empty() || !m_ruleBook->scripts().empty()))
        scripts();

    if (!m_validate && !m_held.active() && !hasStatements(fields)) {
        writeDirectly(recordName, fields);
        return;
    }

    XmlNode& record = buildRecord(recordName, fields);
    applyFormats(record);
    if (m_validate)
        ValidateRecord(record);
    // The record's fields may change hands now: what was known of them no longer holds.
    m_childUnits.clear();
    m_held.write(record, recordName, m_writer);
}

std::unique_ptr<XmlNode> DestinationHandler::fieldNode()
{
    if (m_spareFields.empty())
        return std::make_unique<XmlNode>(std::u16string(kField));
    std::unique_ptr<XmlNode> node = std::move(m_spareFields.back());
    m_spareFields.pop_back();
    return node;
}

// The record node is the one of the previous record, its field nodes those of earlier records:
// in the common case nothing is allocated.
XmlNode& DestinationHandler::buildRecord(std::u16string_view recordName, const std::vector<Collected>& fields)
{
    if (!m_record)
        m_record = std::make_unique<XmlNode>(std::u16string(kRecord));
    XmlNode& record = *m_record;
    // The record's field nodes serve the new record in their order, so that records of one
    // kind find each field's attributes and storage as they need them. Those left over are
    // stacked last first, and a longer record takes them back in the same order.
    std::vector<std::unique_ptr<XmlNode>>& children = record.children;
    for (std::size_t n = children.size(); n > fields.size(); --n)
        m_spareFields.push_back(std::move(children[n - 1]));
    const std::size_t reused = std::min(children.size(), fields.size());
    children.resize(reused);
    if (!sameText(record.name, kRecord))
        record.name.assign(kRecord);
    record.text.clear();
    record.closed = false;
    if (m_recordLine > 0) {
        setLineAndName(record.attributes, Decimal(m_recordLine).view(), recordName);
    } else {
        record.attributes.assign({{kName, recordName}});
    }
    children.reserve(fields.size());
    m_childUnits.clear();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const Collected& field = fields[i];
        const UnitDefinition* unit = field.entry->unit;
        const UnitDefinition* ownUnit = unit && field.name == &unit->id ? unit : nullptr;
        m_childUnits.push_back(ownUnit);
        if (i >= reused)
            children.push_back(fieldNode());
        // Only a rule book's ID stays put with its text; a copied name may change in place.
        // The key holds the Index and the rule book's turn, so an ID's address met again in a
        // later rule book means nothing.
        const std::uint64_t key = stampKey(m_ruleBookTurn, field.occurrence);
        if (!children[i]->attributes.hasStamp(ownUnit, key))
            placeField(children[i], field, ownUnit, key);
        XmlNode& node = *children[i];
        resetNode(node, kField);
        node.parent = &record;
        copyText(node.text, field.entry->value);
        node.index = static_cast<int>(i) + 1;
    }
    return record;
}

// A node set aside for the field serves it as it is (or, renamed by the unit's format, with its
// name given back); otherwise the node there is set aside and another one filled.
void DestinationHandler::placeField(std::unique_ptr<XmlNode>& node, const Collected& field,
                                    const UnitDefinition* ownUnit, std::uint64_t key)
{
    const UnitFormat* format = ownUnit ? ownUnit->format : nullptr;
    if (format && node->attributes.hasStamp(format, key)) {
        fillField(*node, field, ownUnit, key);
        return;
    }
    if (ownUnit && m_stampedFields.take(node, ownUnit, key))
        return;
    if (!format || !m_stampedFields.take(node, format, key)) {
        m_stampedFields.setAside(node);
        if (!node)
            node = fieldNode();
    }
    fillField(*node, field, ownUnit, key);
}

void DestinationHandler::fillField(XmlNode& node, const Collected& field, const UnitDefinition* ownUnit,
                                   std::uint64_t key)
{
    const void* stampedBy = node.attributes.stampSource();
    if (stampedBy && ownUnit && stampedBy == ownUnit->format && node.attributes.hasStamp(stampedBy, key)) {
        // Renamed by the unit's format for an earlier record: only N differs.
        copyText(stampedName(node, key), *field.name);
    } else if (field.occurrence > 0) {
        node.attributes.assign({{kIndex, Decimal(field.occurrence).view()}, {kName, *field.name}, {kUnitId, *field.name}});
    } else {
        node.attributes.assign({{kName, *field.name}, {kUnitId, *field.name}});
    }
    node.attributes.stamp(ownUnit, key);
}

void DestinationHandler::writeRecord(const XmlNode& record)
{
    if (m_partPending)
        SetPartPending(false);
    if (m_outputOpen)
        m_writer.WriteNode(record);
}

bool DestinationHandler::hasStatements(const std::vector<Collected>& fields) const
{
    if (!m_ruleBook || m_ruleBook->formats().empty())
        return false;
    for (const Collected& field : fields)
        if (const UnitFormat* format = m_ruleBook->format(*field.name); format && !format->text.empty())
            return true;
    return false;
}

void DestinationHandler::writeDirectly(std::u16string_view recordName,
                                       const std::vector<Collected>& fields)
{
    const bool formats = m_ruleBook && !m_ruleBook->formats().empty();
    if (m_recordLine > 0)
        m_writer.startElementSorted(kRecord, {{kLine, Decimal(m_recordLine).view()}, {kName, recordName}});
    else
        m_writer.startElementSorted(kRecord, {{kName, recordName}});
    for (const Collected& field : fields) {
        // New names and values, as applyFormats gives them (no statement runs here).
        std::u16string_view name = *field.name;
        std::u16string_view value = field.entry->value;
        if (const UnitFormat* format = formats ? m_ruleBook->format(*field.name) : nullptr) {
            if (!format->newName.empty())
                name = format->newName;
            if (!format->newValue.empty())
                value = format->newValue;
        }
        // A field without a name (a unit without an ID) is left out, as applyFormats does.
        if (name.empty())
            continue;
        if (field.occurrence > 0) {
            const Decimal index(field.occurrence);
            m_writer.startElementSorted(kField, {{kIndex, index.view()}, {kName, name}, {kUnitId, *field.name}});
        } else {
            m_writer.startElementSorted(kField, {{kName, name}, {kUnitId, *field.name}});
        }
        m_writer.writeText(value);
        m_writer.endElement(kField);
    }
    m_writer.endElement(kRecord);
}

void DestinationHandler::applyFormats(XmlNode& record)
{
    if (m_ruleBook)
        runFormats(record);
    // Fields without a name (units without an ID, or renamed to nothing) never reach the file,
    // whether the field checks run or not.
    if (fieldUnits(record)) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < record.children.size(); ++i) {
            if (UnnamedField(*record.children[i], m_childUnits[i]))
                continue;
            if (kept != i) {
                record.children[kept] = std::move(record.children[i]);
                m_childUnits[kept] = m_childUnits[i];
            }
            ++kept;
        }
        record.children.resize(kept);
        m_childUnits.resize(kept);
    } else {
        removeUnnamedFields(record);
    }
}

const UnitDefinition* const* DestinationHandler::fieldUnits(const XmlNode& record) const
{
    return &record == m_record.get() && m_childUnits.size() == record.children.size() ? m_childUnits.data()
                                                                                     : nullptr;
}

void DestinationHandler::runFormats(XmlNode& record)
{
    // A field read for a unit under the unit's own ID has the unit's format, found without
    // hashing the ID.
    const UnitDefinition* const* units = fieldUnits(record);
    for (std::size_t i = 0; i < record.children.size(); ++i) {
        XmlNode& field = *record.children[i];
        const UnitFormat* format = nullptr;
        if (units && units[i]) {
            format = m_ruleBook->formatOf(*units[i]);
        } else {
            const std::u16string* unitId = field.findAttribute(kUnitId);
            format = unitId ? m_ruleBook->format(*unitId) : m_ruleBook->format(std::u16string());
        }
        if (!format)
            continue;
        if (!format->newName.empty())
            rename(field, *format, units ? units[i] : nullptr);
        if (!format->newValue.empty())
            field.text = format->newValue;
        if (!format->text.empty()) {
            if (!m_scripts && !m_scriptsFactory)
                internal::raiseNoScriptHost(format->text);
            scripts().runStatement(field, format->text);
        }
    }
}

bool DestinationHandler::ValidateRecord(XmlNode& record)
{
    if (!m_validator)
        return true;
    const bool ok = m_validator->validateRecord(record, *this);
    if (!ok)
        m_allValid = false;
    return ok;
}

}  // namespace kado
