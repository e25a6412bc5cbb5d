/*
 * Reads the columns of a report into memory, then selects, sorts and groups its rows by index
 * without moving the values. prepareReport builds the RowSource first, since all later steps read
 * through it, and then fills `order`, which maps a position in the report to a row of the main
 * table. Groups, starting and ending levels and running totals are kept by position, not by row.
 * The steps depend on their order: groups are found by comparing neighbours, so the rows must be
 * selected and sorted before. The result points at the definition, which must outlive it.
 */
#include "viewer/platform/reports/prepared_report.h"

#include <QHash>
#include <algorithm>
#include <cmath>

#include "viewer/platform/reports/report_error.h"

namespace lumora::reports {

namespace {

// Splits at the first dot. A reference without one comes back whole in both halves.
std::pair<QString, QString> splitRef(const QString& ref)
{
    const int dot = int(ref.indexOf(QLatin1Char('.')));
    return {ref.left(dot), ref.mid(dot + 1)};
}

}  // namespace

RowSource::RowSource(const ReportDatabase& db, const ReportDefinition& def, const QStringList& fields)
{
    m_rowCount = db.rowCount(def.table);
    // Linked rows, by key or in turn by count. Main rows that find no linked row (a key no
    // linked row has, counts that do not add up) belong to none but stay in the report.
    for (const LinkDefinition& link : def.links) {
        // For each main row the index of its linked row, or -1 for none.
        std::vector<int> owner(std::size_t(m_rowCount), -1);
        if (!link.keyField.isEmpty()) {
            const auto mainKeys = db.readColumns(def.table, {link.keyField});
            const auto linkedKeys = db.readColumns(link.table, {link.keyField});
            QHash<QString, int> rowOfKey;
            // Goes backwards because insert replaces an earlier entry: with the keys A, B, A the
            // entry for A ends at row 0, so the first of several equal keys wins. Null keys are
            // left out on both sides and never match each other.
            for (int i = int(linkedKeys[0].size()) - 1; i >= 0; --i) {
                const Value& key = linkedKeys[0][std::size_t(i)];
                if (!key.isNull())
                    rowOfKey.insert(key.toPlainText(), i);
            }
            for (int r = 0; r < m_rowCount && r < int(mainKeys[0].size()); ++r) {
                const Value& key = mainKeys[0][std::size_t(r)];
                if (!key.isNull())
                    owner[std::size_t(r)] = rowOfKey.value(key.toPlainText(), -1);
            }
        } else {
            const auto counts = db.readColumns(link.table, {link.countField});
            int next = 0;
            // Each linked row claims the next `count` main rows. Counts of 2, 0 and 3 give main
            // rows 0 and 1 to linked row 0, and 2 to 4 to linked row 2. A missing or negative
            // count claims none, and the checks on `next` stop counts that add up to too much.
            for (int linked = 0; linked < int(counts[0].size()) && next < m_rowCount; ++linked) {
                const auto n = counts[0][std::size_t(linked)].asNumber();
                const int count = n && *n > 0 ? int(*n) : 0;
                for (int i = 0; i < count && next < m_rowCount; ++i)
                    owner[std::size_t(next++)] = linked;
            }
        }
        m_links.push_back(std::move(owner));
    }
    // Columns grouped by table, read in one pass per table.
    std::map<QString, QStringList> byTable;
    for (const QString& ref : fields) {
        const auto [table, column] = splitRef(ref);
        bool known = table == def.table;
        for (const auto& link : def.links)
            known = known || link.table == table;
        if (!known)
            throw ReportError(QStringLiteral("Fältet %1 hör till en tabell som rapporten inte läser.").arg(ref));
        if (!byTable[table].contains(column))
            byTable[table] << column;
    }
    // The map goes by table name, so the columns do not keep the order of `fields` and must be
    // looked up by name. m_names and m_columns grow together and share their indexes.
    for (const auto& [table, columns] : byTable) {
        // -1 marks the main table, whose values are found by the row itself.
        int link = -1;
        for (int i = 0; i < int(def.links.size()); ++i)
            if (def.links[std::size_t(i)].table == table)
                link = i;
        // The row number is no stored column, so it is kept out of the read and made below,
        // counting from 1.
        QStringList stored;
        for (const QString& c : columns)
            if (c != QLatin1String(kRowNumberColumn))
                stored << c;
        auto values = db.readColumns(table, stored);
        for (const QString& c : columns) {
            Column column;
            column.link = link;
            if (c == QLatin1String(kRowNumberColumn)) {
                const int n = db.rowCount(table);
                column.values.reserve(std::size_t(n));
                for (int i = 0; i < n; ++i)
                    column.values.push_back(Value::number(i + 1));
            } else {
                column.values = std::move(values[std::size_t(stored.indexOf(c))]);
            }
            m_names << table + QLatin1Char('.') + c;
            m_columns.push_back(std::move(column));
        }
    }
}

// An unknown field, a row out of range or a main row without a linked row gives a default Value
// instead of failing, so callers may pass on an index of -1.
Value RowSource::value(int field, int row) const
{
    if (field < 0 || field >= int(m_columns.size()) || row < 0 || row >= m_rowCount)
        return Value();
    const Column& c = m_columns[std::size_t(field)];
    int index = row;
    if (c.link >= 0)
        index = m_links[std::size_t(c.link)][std::size_t(row)];
    if (index < 0 || index >= int(c.values.size()))
        return Value();
    return c.values[std::size_t(index)];
}

Value PreparedReport::value(const QString& ref, int row) const
{
    return rows->value(rows->fieldIndex(ref), row);
}

// Takes positions in report order, `end` not included, whereas value takes a row. Text that does
// not parse as an amount is left out.
Value PreparedReport::sum(const QString& ref, int begin, int end) const
{
    const int field = rows->fieldIndex(ref);
    std::int64_t amount = 0;
    double number = 0;
    bool anyNumber = false;
    for (int p = begin; p < end; ++p) {
        const Value v = rows->value(field, order[std::size_t(p)]);
        if (v.kind() == Value::Kind::Currency) {
            amount += v.currencyValue();
        } else if (v.kind() == Value::Kind::Number) {
            number += v.numberValue();
            anyNumber = true;
        } else if (v.kind() == Value::Kind::Text) {
            if (const auto a = parseAmount(v.textValue()))
                amount += *a;
        }
    }
    // Amounts are whole ten-thousandths and stay exact as long as no plain number is met. One
    // number turns the result into a number: 125000 (12.50) and 3 give 15.5. An empty range gives
    // a currency of zero.
    if (anyNumber)
        return Value::number(number + double(amount) / 10000.0);
    return Value::currency(amount);
}

PreparedReport prepareReport(const ReportDatabase& db, const ReportDefinition& def, const Formula& selection)
{
    PreparedReport p;
    p.definition = &def;
    QStringList fields = def.fieldsUsed();
    // Fields that the formula alone uses have to be read as well, though no cell shows them.
    for (const QString& f : selection.fieldNames())
        if (!fields.contains(f))
            fields << f;
    p.rows = std::make_unique<RowSource>(db, def, fields);
    const RowSource& rows = *p.rows;

    // Selection, in C++ on the read values.
    std::vector<int> formulaFields;
    // Looks the names up once; the formula then asks by its own index for each row.
    for (const QString& f : selection.fieldNames())
        formulaFields.push_back(rows.fieldIndex(f));
    p.order.reserve(std::size_t(rows.rowCount()));
    for (int r = 0; r < rows.rowCount(); ++r) {
        if (selection.matches([&](int i) { return rows.value(formulaFields[std::size_t(i)], r); }))
            p.order.push_back(r);
    }

    // Groups first, then the sort fields; rows that compare equal keep their stored order.
    struct Key {
        int field;
        bool descending;
    };
    // The group fields must come first, or equal group values would not end up next to each other
    // and one group would fall into several runs.
    std::vector<Key> keys;
    for (const auto& g : def.groups)
        keys.push_back({rows.fieldIndex(g.field), g.descending});
    for (const auto& s : def.sorts)
        keys.push_back({rows.fieldIndex(s.field), s.descending});
    if (!keys.empty()) {
        std::stable_sort(p.order.begin(), p.order.end(), [&](int a, int b) {
            for (const Key& k : keys) {
                const int c = Value::compare(rows.value(k.field, a), rows.value(k.field, b));
                if (c != 0)
                    return k.descending ? c > 0 : c < 0;
            }
            return false;
        });
    }

    // Group instances: a group of level L changes where any group field up to L changes.
    const int levels = int(def.groups.size());
    const int n = int(p.order.size());
    p.groups.resize(std::size_t(levels));
    // `levels` means that no group starts or ends at the position; buildBands then adds no header
    // or footer there.
    p.firstStartingLevel.assign(std::size_t(n), levels);
    p.firstEndingLevel.assign(std::size_t(n), levels);
    std::vector<int> groupFields;
    for (const auto& g : def.groups)
        groupFields.push_back(rows.fieldIndex(g.field));
    for (int pos = 0; pos < n; ++pos) {
        // The outermost level whose value differs from the row before; all deeper levels start
        // anew with it, even if their own value is the same. Rows (A,1), (A,2), (B,2) get the
        // starting levels 0, 1, 0 and the ending levels 1, 0, 0.
        int level = levels;
        if (pos == 0) {
            level = 0;
        } else {
            for (int l = 0; l < levels; ++l) {
                if (Value::compare(rows.value(groupFields[std::size_t(l)], p.order[std::size_t(pos)]),
                                   rows.value(groupFields[std::size_t(l)], p.order[std::size_t(pos - 1)]))
                    != 0) {
                    level = l;
                    break;
                }
            }
        }
        p.firstStartingLevel[std::size_t(pos)] = std::min(level, levels);
        for (int l = level; l < levels; ++l) {
            // A new run ends the one before it. Runs are opened with `n` as their end, so the last
            // of each level is already right.
            if (!p.groups[std::size_t(l)].empty())
                p.groups[std::size_t(l)].back().end = pos;
            p.groups[std::size_t(l)].push_back({pos, n});
        }
        if (pos > 0)
            p.firstEndingLevel[std::size_t(pos - 1)] = std::min(level, levels);
    }
    if (n > 0)
        p.firstEndingLevel[std::size_t(n - 1)] = 0;

    // Running totals, exact on amounts.
    for (const auto& t : def.runningTotals) {
        std::vector<std::int64_t> totals(static_cast<std::size_t>(n));
        const int field = rows.fieldIndex(t.field);
        std::int64_t total = 0;
        for (int pos = 0; pos < n; ++pos) {
            // The start of a group at any level resets the total, before the row's own value is
            // added.
            if (t.resetOnGroup && levels > 0 && p.firstStartingLevel[std::size_t(pos)] < levels)
                total = 0;
            const Value v = rows.value(field, p.order[std::size_t(pos)]);
            if (v.kind() == Value::Kind::Currency)
                total += v.currencyValue();
            else if (const auto d = v.asNumber())
                total += std::llround(*d * 10000.0);
            totals[std::size_t(pos)] = total;
        }
        p.running[t.name] = std::move(totals);
    }
    return p;
}

}  // namespace lumora::reports
