/*
 * Builds the sort, group and filter choices of a report from a fixed table keyed by file type
 * name. CreateDataOwner looks up the row, and TDataOwner's constructor copies its names into a
 * TDataObject, reading the values of text filters through the caller's value source. GetDataObject
 * then hands the finished object over. The table holds UTF-16 literals, which qs converts when
 * they are used. The other functions look things up in the same table, or supply distinct-value
 * and channel-text helpers.
 */
#include "viewer/report/arrange/data_owners.h"

#include <QSet>
#include <vector>

namespace lumora {

namespace {

// Text filters offer values read from the file, whereas Date and Amount filters take an interval
// typed by the user.
enum class Kind { Text, Date, Amount };

// The table fills this by position, so the order of the members must not change. The last two have
// defaults and can be left out of a row; giving channelTexts means giving table as well, if only
// as nullptr.
struct FilterDef {
    const char16_t* display;
    const char16_t* field;
    Kind kind;
    std::vector<const char16_t*> records;  // where a text filter's values are read
    const char16_t* table = nullptr;       // another table than the owner's
    bool channelTexts = false;             // BgMax payment channel codes shown as texts
};

// display is the name the user picks by and field the name looked up in the report's table; they
// often differ, as in "Löpnummer" and "LöpNr".
struct NameDef {
    const char16_t* display;
    const char16_t* field;
};

// One row per file type, also filled by position. typeName is the look-up key, className is what
// DataOwnerClassName returns, and table applies to the sort and group entries and to each filter
// that names no table of its own.
struct OwnerDef {
    const char16_t* className;
    const char16_t* typeName;
    bool hasSubreports;
    const char16_t* table;
    std::vector<NameDef> sort;
    std::vector<NameDef> group;
    std::vector<FilterDef> filter;
};

// Record names are passed to the value source as written, so their spelling has to match what that
// source knows. Their order also decides the order in which values are offered. owners() copies
// these lists on its first call, so it must not be called while another source file's globals are
// being initialised.
const std::vector<const char16_t*> kLbRecords = {
    u"Girering till Bankgironummer", u"Girering till Plusgirokonto", u"Avdrag en bestämd dag",
    u"Kreditnota med bevakning", u"Kreditnota med bevakning, hela belopp", u"Kontoinsättning med avisering",
    u"Kontoinsättning utan avisering", u"Löneinsättning utan avisering", u"Löneinsättning med avisering",
    u"Kontantutbetalning"};
// The specified payment list names its records differently from the payment file above: "Girering"
// here, "Girering till Bankgironummer" there. The lists are therefore not interchangeable.
const std::vector<const char16_t*> kLbSpecRecords = {
    u"Girering", u"Girering Plusgiro", u"Avdrag", u"Kreditnota med bevakning",
    u"Kreditnota med bevakning, hela belopp", u"Kontoinsättning med avisering",
    u"Konto-, löneinsättning utan avisering", u"Kontantutbetalning"};
// This file type uses plural record names, such as "Gireringar" where the list above has
// "Girering".
const std::vector<const char16_t*> kLbTransRecords = {
    u"Gireringar", u"Gireringar Plusgiro", u"Avdrag", u"Kreditnotor med bevakning", u"Kreditnotor: Tidigare avdrag",
    u"Kreditnotor: Rest av bevakning", u"Kreditnotor med bevakning, hela belopp", u"Kontoinsättningar med avisering",
    u"Konto-, löneinsättningar utan avisering", u"Kontantutbetalningar"};

// Three Autogiro file types share these fields and differ in class name, type name and table, so a
// change here affects all three. Betalningsdatum can be sorted and filtered on but is not offered
// for grouping.
OwnerDef agOwner(const char16_t* className, const char16_t* typeName, const char16_t* table) {
    // The text filters take their values from this one record kind, so a file without such records
    // gets none of the three; the date and amount filters remain.
    const std::vector<const char16_t*> rejected = {u"Avvisade Betalningar"};
    return {className, typeName, true, table,
            {{u"Betalningsdatum", u"Betalningsdatum"}, {u"Betalarnummer", u"BetalarNummer"}, {u"Belopp", u"Belopp"},
             {u"Referens", u"Referens"}},
            {{u"Betalarnummer", u"BetalarNummer"}, {u"Belopp", u"Belopp"}, {u"Referens", u"Referens"}},
            {{u"Bgnr", u"TillBgNr", Kind::Text, rejected},
             {u"Betalarnummer", u"BetalarNummer", Kind::Text, rejected},
             {u"Referens", u"Referens", Kind::Text, rejected},
             {u"Betalningsdatum", u"Betalningsdatum", Kind::Date, {}},
             {u"Belopp", u"Belopp", Kind::Amount, {}}}};
}

const std::vector<OwnerDef>& owners() {
    // Built once, on the first call, and kept until the program ends, which lets findOwner return
    // pointers into it. Each row lists class, type, sub-report flag and table, then sort, group
    // and filter entries. The first sort and group entries are the initial picks, because
    // TDataObject starts at index 0: for "OCR" that is "Mottagarens bgnr" in both.
    // "Insättningslöpnummer" under "BGMAX" shows a filter with a table of its own: its values come
    // from "Summering" records and its formula refers to Insattningssummering.
    static const std::vector<OwnerDef> table = {
        {u"TLB", u"Leverantörsbetalningar", true, u"Betalningar",
         {{u"Mottagarens Bgnr", u"TillBgNr"}, {u"Referens (faktura, kundnr, etc.)", u"BetalningsInfo"},
          {u"Belopp", u"Belopp"}},
         {{u"Mottagarens Bgnr", u"TillBgNr"}, {u"Referens (faktura, kundnr, etc.)", u"BetalningsInfo"},
          {u"Belopp", u"Belopp"}},
         {{u"Mottagarens Bgnr", u"TillBgNr", Kind::Text, kLbRecords},
          {u"Referens", u"BetalningsInfo", Kind::Text, kLbRecords},
          {u"Betalningsdatum", u"BetalningsDatum", Kind::Date, {}},
          {u"Belopp", u"Belopp", Kind::Amount, {}}}},
        {u"TLBSpecificeradBevakningslista",
         u"Leverantörsbetalningar Återrapportering - Specificerad Betalningsbevakning", false, u"Faktura",
         {{u"Mottagare", u"TillNamn1"}, {u"Bgnr", u"TillBgNr"}, {u"Referens", u"BetalningsInfo"}, {u"Belopp", u"Belopp"}},
         {{u"Mottagare", u"TillNamn1"}, {u"Bgnr", u"TillBgNr"}, {u"Referens", u"BetalningsInfo"}, {u"Belopp", u"Belopp"}},
         {{u"Mottagare", u"TillNamn1", Kind::Text, kLbSpecRecords},
          {u"Bgnr", u"TillBgNr", Kind::Text, kLbSpecRecords},
          {u"Referens", u"BetalningsInfo", Kind::Text, kLbSpecRecords},
          {u"Betalningsdatum", u"BetalningsDatum", Kind::Date, {}},
          {u"Belopp", u"Belopp", Kind::Amount, {}}}},
        {u"TLBTransaktionslista", u"Leverantörsbetalningar Återrapportering - Betalningsspecifikation", true,
         u"Faktura",
         {{u"Mottagarens bgnr", u"TillBgNr"}, {u"Mottagare", u"TillNamn1"}, {u"Betalningsdatum", u"BetalningsDatum"},
          {u"Avsändarinformation", u"FrånInfo"}, {u"Betalningsspecifikation", u"BetalningsInfo"},
          {u"Belopp", u"Belopp"}},
         {{u"Mottagarens bgnr", u"TillBgNr"}, {u"Mottagare", u"TillNamn1"}, {u"Avsändarinformation", u"FrånInfo"},
          {u"Betalningsspecifikation", u"BetalningsInfo"}, {u"Belopp", u"Belopp"}},
         {{u"Mottagarens bgnr", u"TillBgNr", Kind::Text, kLbTransRecords},
          {u"Mottagare", u"TillNamn1", Kind::Text, kLbTransRecords},
          {u"Betalningsdatum", u"BetalningsDatum", Kind::Date, {}},
          {u"Avsändarinformation", u"FrånInfo", Kind::Text, kLbTransRecords},
          {u"Referens", u"BetalningsInfo", Kind::Text, kLbTransRecords},
          {u"Belopp", u"Belopp", Kind::Amount, {}}}},
        agOwner(u"TAGAnkommandeBetaluppdrag", u"Autogiro Återrapportering - Transaktionslista", u"Betalningar"),
        agOwner(u"TAGNAnkommandeBetaluppdrag", u"AG NYA UT BETSPEC", u"Betalningar"),
        agOwner(u"TAGNMakuleradeBetaluppdrag", u"AG NYA UT MAK", u"Makuleringar"),
        {u"TOCR", u"OCR", true, u"Transaktioner",
         {{u"Mottagarens bgnr", u"TillBgNr"}, {u"Löpnummer", u"LöpNr"}, {u"Belopp", u"Belopp"},
          {u"Referens", u"ReferensNr"}},
         {{u"Mottagarens bgnr", u"TillBgNr"}, {u"Löpnummer", u"LöpNr"}, {u"Belopp", u"Belopp"},
          {u"Referens", u"ReferensNr"}},
         {{u"Mottagarens bgnr", u"TillBgNr", Kind::Text, {u"Transaktion"}},
          {u"Behandlingsdag", u"Behandlingsdag", Kind::Date, {}},
          {u"Referens", u"ReferensNr", Kind::Text, {u"Transaktion"}},
          {u"Belopp", u"Belopp", Kind::Amount, {}}}},
        {u"TLM", u"Leverantörsbetalningar (LM)", true, u"Betalningar",
         {{u"Bgnr", u"FrånBgNr"}, {u"Avsändare", u"Namn1"}, {u"Belopp", u"Belopp"},
          {u"Betalningsspecifikation", u"Referens"}},
         {{u"Bgnr", u"FrånBgNr"}, {u"Avsändare", u"Namn1"}, {u"Belopp", u"Belopp"},
          {u"Betalningsspecifikation", u"Referens"}},
         {{u"Avsändare", u"Namn1", Kind::Text, {u"Betalning"}},
          {u"Avsändarens bgnr", u"FrånBgNr", Kind::Text, {u"Betalning"}},
          {u"Betalningsspec.", u"Referens", Kind::Text, {u"Betalning"}},
          {u"Belopp", u"Belopp", Kind::Amount, {}}}},
        {u"TKI", u"Kontoinsättningar", false, u"Betalningar",
         {{u"Utbetalningsdatum", u"UtbetalningsDatum"}, {u"Belopp", u"Belopp"}, {u"Kontonummer", u"TillBankKontoNr"},
          {u"Anställningsinfo", u"Info"}, {u"Info till mottagare", u"Text"}},
         {{u"Belopp", u"Belopp"}, {u"Kontonummer", u"TillBankKontoNr"}, {u"Anställningsinfo", u"Info"},
          {u"Info till mottagare", u"Text"}},
         {{u"Betalningsdatum", u"UtbetalningsDatum", Kind::Date, {}},
          {u"Kontonummer", u"TillBankKontoNr", Kind::Text, {u"Betalning"}},
          {u"Anställningsinfo", u"Info", Kind::Text, {u"Betalning"}},
          {u"Info till mottagare", u"Text", Kind::Text, {u"Betalning"}},
          {u"Belopp", u"Belopp", Kind::Amount, {}}}},
        // "Referens" reads its values from the payment records like the other filters: our
        // rule book names them "Insattningspost".
        {u"TBGMAX", u"BGMAX", true, u"Insattningspost",
         {{u"Mottagarens Bgnr", u"TillBgNr"}, {u"Avsändare", u"BetalarensNamn"}, {u"Referens", u"Referens"},
          {u"Belopp", u"Betalningsbelopp"}, {u"Typ av betalning", u"Betalningskanalkod"}},
         {{u"Mottagarens Bgnr", u"TillBgNr"}, {u"Avsändare", u"BetalarensNamn"}, {u"Referens", u"Referens"},
          {u"Belopp", u"Betalningsbelopp"}, {u"Typ av betalning", u"Betalningskanalkod"}},
         {{u"Insättningslöpnummer", u"Insattningslopnummer", Kind::Text, {u"Summering"}, u"Insattningssummering"},
          {u"Avsändare", u"BetalarensNamn", Kind::Text, {u"Insattningspost"}},
          {u"Mottagarens Bgnr", u"TillBgNr", Kind::Text, {u"Insattningspost"}},
          {u"Avsändarens Bgnr", u"FrånBgNr", Kind::Text, {u"Insattningspost"}},
          {u"Referens", u"Referens", Kind::Text, {u"Insattningspost"}},
          {u"Typ av betalning", u"Betalningskanalkod", Kind::Text, {u"Insattningspost"}, nullptr, true},
          {u"Belopp", u"Betalningsbelopp", Kind::Amount, {}}}},
        {u"TTOTALIN", u"TOTALIN", true, u"Insattningspost",
         {{u"Mottagarens kontonummer", u"Mottagarkontonr"}, {u"Avsändarens kontonummer", u"Avsandar_Konto"},
          {u"Referens", u"Referens1"}, {u"Belopp", u"Transaktion_Belopp"}},
         {{u"Mottagarens kontonummer", u"Mottagarkontonr"}, {u"Avsändarens kontonummer", u"Avsandar_Konto"},
          {u"Referens", u"Referens1"}, {u"Belopp", u"Transaktion_Belopp"}},
         {{u"Fakturanr (OCR)", u"Transaktion_OCR", Kind::Text, {u"Insattningspost"}},
          {u"Mottagarens kontonr", u"Mottagarkontonr", Kind::Text, {u"Insattningspost"}},
          {u"Avsändarens kontonr", u"Avsandar_Konto", Kind::Text, {u"Insattningspost"}},
          {u"Referens", u"Referens1", Kind::Text, {u"Insattningspost"}},
          {u"Belopp", u"Transaktion_Belopp", Kind::Amount, {}}}},
    };
    return table;
}

// A null pointer becomes a null string, so optional literals can be passed without a test.
QString qs(const char16_t* text) { return text ? QString::fromUtf16(text) : QString(); }

// The name must match exactly, including case and the letters å, ä and ö; otherwise the result is
// null.
const OwnerDef* findOwner(const QString& typeName) {
    for (const OwnerDef& owner : owners())
        if (typeName == qs(owner.typeName)) return &owner;
    return nullptr;
}

// The distinct values of a text filter, record kind by record kind.
QStringList collectValues(const FilterDef& filter, const TFieldValueSource& values) {
    QStringList list;
    // The set answers whether a value has been seen, while the list keeps the order of first
    // appearance, which a QSet would lose.
    QSet<QString> seen;
    for (const char16_t* record : filter.records) {
        // The source is asked once per filter and record kind: the two text filters of
        // "Leverantörsbetalningar" with ten kinds each make 20 calls.
        for (const QString& value : values(qs(record), qs(filter.field))) {
            // If one kind yields 12, an empty value and 15, and the next yields 15 and 9, the list
            // becomes 12, 15, 9.
            if (value.isEmpty() || seen.contains(value)) continue;
            seen.insert(value);
            list << value;
        }
    }
    return list;
}

// Does all its work in the constructor and afterwards just holds the data object until it is
// collected.
class TDataOwner : public IDataOwner {
public:
    // def and values are used during construction and not stored, so the value source need not
    // outlive the call. The report is shared with the data object.
    TDataOwner(const OwnerDef& def, std::shared_ptr<TArrangeReport> report, const TFieldValueSource& values)
        : fDataObject(std::make_unique<TDataObject>(std::move(report))) {
        fDataObject->HasSubreports = def.hasSubreports;
        // Entries are added in table order, which fixes both their order in the lists and the
        // initial pick.
        for (const NameDef& n : def.sort) fDataObject->AddSortData(qs(n.display), qs(n.field), qs(def.table));
        for (const NameDef& n : def.group) fDataObject->AddGroupData(qs(n.display), qs(n.field), qs(def.table));
        for (const FilterDef& f : def.filter) {
            auto filter = std::make_unique<TFilterObject>();
            filter->FilterName.DisplayName = qs(f.display);
            filter->FilterName.FieldName = qs(f.field);
            // The filter's own table wins over the owner's, because this name goes into the
            // formula as the part before the point.
            filter->FilterName.TableName = qs(f.table ? f.table : def.table);
            if (f.kind == Kind::Text) {
                filter->FilterType = TFilterType::Chars;
                filter->FilterOperation = TOperatorType::Equal;
                const QStringList found = collectValues(f, values);
                // A text filter without values is left out entirely, so GetFilterData can be
                // shorter than the table row and SetFilterObject ignores its name.
                if (found.isEmpty()) continue;  // nothing to offer
                filter->FieldValues = found;
                // With equal lists the later conversion from shown to stored value changes
                // nothing; channel codes are the exception handled next.
                filter->DisplayValues = found;
                if (f.channelTexts) {
                    // Codes without a text show as the code, so that both lists stay aligned.
                    QStringList texts;
                    // Codes 4 and 7 give "Autogiro" and "7". Each code adds exactly one text,
                    // because ConvertDisplayValueToFieldValue finds the code by position.
                    for (const QString& code : found) {
                        const QString text = PaymentChannelText(code);
                        texts << (text.isEmpty() ? code : text);
                    }
                    filter->DisplayValues = texts;
                }
            } else {
                // DisplayValues stays absent for these kinds, so typed dates and amounts reach
                // FormulaValue unconverted.
                filter->FilterType = f.kind == Kind::Date ? TFilterType::Date : TFilterType::Currency;
                // An interval uses two chosen values, the lower bound first and the upper bound
                // second.
                filter->FilterOperation = TOperatorType::Interval;
            }
            fDataObject->AddFilterData(std::move(filter));
        }
    }

    // Ownership passes to the caller on the first call; the member is empty afterwards and a
    // further call returns null.
    std::unique_ptr<TDataObject> GetDataObject() override { return std::move(fDataObject); }

private:
    std::unique_ptr<TDataObject> fDataObject;
};

}  // namespace

std::unique_ptr<IDataOwner> CreateDataOwner(const QString& typeName, std::shared_ptr<TArrangeReport> report,
                                            const TFieldValueSource& values) {
    const OwnerDef* def = findOwner(typeName);
    // Null means that no arrangement is defined for the file type. It is returned before any value
    // is read, so callers must test the result.
    if (!def) return nullptr;
    return std::make_unique<TDataOwner>(*def, std::move(report), values);
}

// Names come in table order, not alphabetically.
QStringList DataOwnerTypeNames() {
    QStringList names;
    for (const OwnerDef& owner : owners()) names << qs(owner.typeName);
    return names;
}

QString DataOwnerClassName(const QString& typeName) {
    const OwnerDef* def = findOwner(typeName);
    // An unknown type gives a null string rather than an error.
    return def ? qs(def->className) : QString();
}

// Compares whole entries and is case-sensitive: "Auto" is not found in a list that holds
// "Autogiro".
bool ContainsText(const QStringList& list, const QString& text) { return list.contains(text, Qt::CaseSensitive); }

void AddDistinctValues(QStringList& list, const QStringList& values) {
    // Seeding the set with the present entries keeps them from being added again; duplicates
    // already in the list are left alone.
    QSet<QString> seen(list.begin(), list.end());
    for (const QString& value : values) {
        // Adding 2, an empty value, 3 and 3 to a list holding 1 and 2 gives 1, 2, 3.
        if (value.isEmpty() || seen.contains(value)) continue;
        seen.insert(value);
        list << value;
    }
}

// Codes are compared as text, so "01" is unknown and gives a null string, for which TDataOwner
// shows the code itself. The texts must differ from each other: a picked text is turned back into
// the first code that carries it.
QString PaymentChannelText(const QString& code) {
    if (code == QLatin1String("1")) return QStringLiteral("Elektronisk betalning från bank");
    if (code == QLatin1String("2")) return QStringLiteral("Elektronisk leverantörsbetalning");
    if (code == QLatin1String("3")) return QStringLiteral("Blankettbetalning");
    if (code == QLatin1String("4")) return QStringLiteral("Autogiro");
    return QString();
}

}  // namespace lumora
