/*
 * Reads a few fields of one file part from the internal file and returns them as a flat list of
 * label, value, label, value. summaryForFileType picks the summary by file type. Many summaries
 * are just a table of rows handed to readRows; those that combine or choose between values have
 * code of their own. Reading goes through withReader, which makes a new reader for the call, so an
 * object keeps only the path and the error sink between calls.
 */
#include "viewer/overview/file_part_summaries.h"

#include <utility>
#include <vector>

#include "viewer/overview/kado_xml_reader.h"

namespace lumora {

namespace {

QString qs(const char16_t* text) { return QString::fromUtf16(text); }

}  // namespace

// A reader opened on the internal file and the part the summary reads.
class TFilePartSummaries::Reading {
public:
    // Making the reader is the step that withReader guards against KadoXmlCreateError; value() is
    // called outside that guard.
    Reading(const QString& internalFile, int filepartNr) : m_reader(internalFile), m_part(filepartNr) {}
    QString value(const char16_t* record, const char16_t* field) {
        return m_reader.fieldValue(m_part, qs(record), qs(field));
    }

private:
    KadoXmlReader m_reader;
    int m_part;
};

// The amount is not checked: "100" without a currency gives "100 SEK", and an empty amount gives a
// blank followed by the currency.
QString withCurrency(const QString& amount, const QString& currency) {
    return amount + QLatin1Char(' ') + (currency.isEmpty() ? QStringLiteral("SEK") : currency);
}

TFilePartSummaries::TFilePartSummaries(QString internalFile, ErrorSink showError)
    : m_internalFile(std::move(internalFile)), m_showError(std::move(showError)) {}

QStringList TFilePartSummaries::withReader(int filepartNr, const std::function<QStringList(Reading&)>& read) {
    // The optional lets the reader be made inside the try block and used after it. An exception
    // from read() therefore reaches the caller and is not reported as a failure to make the
    // reader.
    std::optional<Reading> reading;
    try {
        reading.emplace(m_internalFile, filepartNr);
    } catch (const KadoXmlCreateError& e) {
        // Calling an empty std::function would throw, so without a sink the failure shows only as
        // the empty list.
        if (m_showError) m_showError(e.text());
        return {};
    }
    return read(*reading);
}

QStringList TFilePartSummaries::readRows(int filepartNr, std::initializer_list<Row> rows) {
    const std::vector<Row> table(rows);
    // Capturing by reference is fine because withReader runs the function before it returns and
    // does not keep it.
    return withReader(filepartNr, [&](Reading& reading) {
        QStringList list;
        for (const Row& row : table) {
            const QString value = reading.value(row.record, row.field);
            // Label and value are left out together, which keeps labels at even positions. Without
            // the flag an empty value stays in the list behind its label.
            if (row.onlyWhenNotEmpty && value.isEmpty()) continue;
            list << qs(row.label) << value;
        }
        return list;
    });
}

// The caller names the field of the giro number because it differs: FrånBgNr for GetLBValues,
// TillBgNr for GetLMValues and GetGIValues.
QStringList TFilePartSummaries::readPaymentTotals(int filepartNr, const char16_t* bgnrField, bool withCurrencyRow) {
    return withReader(filepartNr, [&](Reading& reading) {
        const QString bgnr = reading.value(u"Slutsummapost", bgnrField);
        const QString date = reading.value(u"Slutsummapost", u"FilSkapadDatum");
        const QString currency = reading.value(u"Slutsummapost", u"Valuta");
        const QString count = reading.value(u"Slutsummapost", u"AntalPoster");
        const QString sum = reading.value(u"Slutsummapost", u"Summa");
        QStringList list{QStringLiteral("Bgnr"), bgnr, QStringLiteral("Datum"), date};
        if (withCurrencyRow) list << QStringLiteral("Valuta") << currency;
        // The currency goes with the sum whether or not it has a row of its own. When the field is
        // empty, the "Valuta" row stays empty while the sum reads SEK.
        list << QStringLiteral("Antal poster") << count << QStringLiteral("Summa") << withCurrency(sum, currency);
        return list;
    });
}

// ----- the summaries ---------------------------------------------------------------------------

QStringList TFilePartSummaries::GetLBValues(int filepartNr) {
    return readPaymentTotals(filepartNr, u"FrånBgNr", false);
}

QStringList TFilePartSummaries::GetLBTransListaValues(int filepartNr) {
    // The sum is given as it stands in the file, without the currency that GetLBValues adds.
    return readRows(filepartNr, {{u"Bgnr", u"Slutsummapost", u"FrånBgNr"},
                                 {u"Fil skapad datum", u"Slutsummapost", u"FilSkapadDatum"},
                                 {u"Betalningsdatum", u"Slutsummapost", u"BetalningsDatum"},
                                 {u"Antal poster", u"Slutsummapost", u"AntalPoster"},
                                 {u"Summa", u"Slutsummapost", u"Summa"}});
}

QStringList TFilePartSummaries::GetLBSpecBevListaValues(int filepartNr) { return GetLBTransListaValues(filepartNr); }

// Serves two file types in the table of summaryForFileType, "LB BEV. LISTA" and "LB AVVISAD".
QStringList TFilePartSummaries::GetLBBevListaValues(int filepartNr) {
    return readRows(filepartNr,
                    {{u"Bgnr", u"Slutsummapost", u"FrånBgNr"}, {u"Antal poster", u"Slutsummapost", u"AntalPoster"}});
}

QStringList TFilePartSummaries::GetLMValues(int filepartNr) {
    return readPaymentTotals(filepartNr, u"TillBgNr", true);
}

QStringList TFilePartSummaries::GetGIValues(int filepartNr) {
    return readPaymentTotals(filepartNr, u"TillBgNr", false);
}

QStringList TFilePartSummaries::GetKIValues(int filepartNr) {
    // The record is Slutsumma and the count field PostAntal, not the names readPaymentTotals asks
    // for, so the rows are spelled out here.
    return readRows(filepartNr, {{u"Datum", u"Slutsumma", u"FilSkapadDatum"},
                                 {u"Summa", u"Slutsumma", u"Summa"},
                                 {u"Antal poster", u"Slutsumma", u"PostAntal"}});
}

QStringList TFilePartSummaries::GetOCRValues(int filepartNr) {
    // The date comes from another record than the count and the sum.
    return readRows(filepartNr, {{u"Datum", u"Transaktion", u"FilSkapadDatum"},
                                 {u"Antal poster", u"Slutsumma", u"Antal"},
                                 {u"Summa", u"Slutsumma", u"Summa"}});
}

QStringList TFilePartSummaries::GetUTLIBankpostValues(int filepartNr) {
    // A part with neither date gives the sum alone, two entries instead of six.
    return readRows(filepartNr, {{u"Skrivdatum", u"Öppningspost", u"SkrivDatum", true},
                                 {u"Betalningsdatum", u"Öppningspost", u"BetalningsDatum", true},
                                 {u"Summa", u"Slutpost", u"Summa"}});
}

QStringList TFilePartSummaries::GetUtlandFSBValues(int filepartNr) {
    // The asterisk is passed to the reader as part of the field name; apart from it the rows equal
    // those of GetUTLIBankpostValues.
    return readRows(filepartNr, {{u"Skrivdatum", u"Öppningspost", u"*SkrivDatum", true},
                                 {u"Betalningsdatum", u"Öppningspost", u"*BetalningsDatum", true},
                                 {u"Summa", u"Slutpost", u"*Summa"}});
}

QStringList TFilePartSummaries::GetSisuBgcValues(int filepartNr) {
    // All three rows may drop out, so the list can be empty although the reader was made.
    return readRows(filepartNr, {{u"Datum", u"Öppningspost", u"Datum", true},
                                 {u"Antal poster", u"Slutsummapost", u"AntalPoster", true},
                                 {u"Summa", u"Slutsummapost", u"Summa", true}});
}

QStringList TFilePartSummaries::GetAGValues(int filepartNr) {
    return withReader(filepartNr, [](Reading& reading) {
        // The first of the three record kinds that carries a write date gives all three values.
        QString date, bgnr, customer;
        // Each round overwrites all three values, so they never mix record kinds. If Medgivande
        // has no date but Betalning has, Betalning supplies them and the third is not read; if
        // none has a date, those of the last kind remain.
        for (const char16_t* record : {u"Medgivande", u"Betalning", u"Mak/Ändring"}) {
            date = reading.value(record, u"Skrivdatum");
            bgnr = reading.value(record, u"TillBgNr");
            customer = reading.value(record, u"TillKundNr");
            if (!date.isEmpty()) break;
        }
        return QStringList{QStringLiteral("Datum"), date, QStringLiteral("Bgnr"), bgnr, QStringLiteral("Kundnr"),
                           customer};
    });
}

QStringList TFilePartSummaries::GetAGAterEMedValues(int filepartNr) {
    return readRows(filepartNr, {{u"Datum", u"E-Medgivande", u"SkrivDatum"}});
}

QStringList TFilePartSummaries::GetAGAterMakAndValues(int filepartNr) {
    return readRows(filepartNr, {{u"Datum", u"Makuleringar och Ändringar", u"SkrivDatum"}});
}

QStringList TFilePartSummaries::GetAGAterMedValues(int filepartNr) {
    return readRows(filepartNr, {{u"Datum", u"Medgivandeavisering", u"SkrivDatum"},
                                 {u"Bgnr", u"Medgivandeavisering", u"TillBgNr"}});
}

// Opens no reader, so it cannot report an error; the type still counts as known and gets an empty
// list.
QStringList TFilePartSummaries::GetAGAterBetUppValues(int) { return {}; }

QStringList TFilePartSummaries::GetMT940EValues(int filepartNr) {
    return withReader(filepartNr, [](Reading& reading) {
        // The field names repeat the record name in front of a colon and have to be passed in
        // full.
        const QString date = reading.value(u"Closing Post", u"Closing Post: Date");
        const QString amount = reading.value(u"Closing Post", u"Closing Post: Amount");
        const QString currency = reading.value(u"Closing Post", u"Closing Post: Currency");
        return QStringList{QStringLiteral("Datum"), date, QStringLiteral("Summa"), withCurrency(amount, currency)};
    });
}

QStringList TFilePartSummaries::GetBgcInvoiceValues(int filepartNr) {
    return readRows(filepartNr, {{u"Antal fakturor", u"batch", u"TotalDocuments"},
                                 {u"Antal godkända fakturor", u"batch", u"ApprovedDocuments"},
                                 {u"Antal avvisade fakturor", u"batch", u"RejectedDocuments"},
                                 {u"Antal utskrivna fakturor", u"batch", u"PrintedDocuments"}});
}

// ----- which summary a file part gets ----------------------------------------------------------

std::optional<QStringList> TFilePartSummaries::summaryForFileType(const QString& fileType, int filepartNr) {
    using Summary = QStringList (TFilePartSummaries::*)(int);
    // The types differ from one another, so the order of the rows does not affect the result. A
    // new summary needs the signature of Summary to be listed here.
    static const struct {
        const char16_t* type;
        Summary summary;  // null: a row without facts
    } kTable[] = {
        {u"LB", &TFilePartSummaries::GetLBValues},
        {u"LB TRANS", &TFilePartSummaries::GetLBTransListaValues},
        {u"LB SPEC. BEV.", &TFilePartSummaries::GetLBSpecBevListaValues},
        {u"LB BEV. LISTA", &TFilePartSummaries::GetLBBevListaValues},
        {u"LB AVVISAD", &TFilePartSummaries::GetLBBevListaValues},
        {u"UTLI Bankpost-ny", &TFilePartSummaries::GetUTLIBankpostValues},
        {u"AG", &TFilePartSummaries::GetAGValues},
        {u"AG UT BET", &TFilePartSummaries::GetAGAterBetUppValues},
        {u"AG UT E-MED", &TFilePartSummaries::GetAGAterEMedValues},
        {u"AG UT MAK", &TFilePartSummaries::GetAGAterMakAndValues},
        {u"AG UT MEDAVI", &TFilePartSummaries::GetAGAterMedValues},
        {u"KI", &TFilePartSummaries::GetKIValues},
        {u"LM", &TFilePartSummaries::GetLMValues},
        {u"OCR", &TFilePartSummaries::GetOCRValues},
        {u"SPISU", &TFilePartSummaries::GetUtlandFSBValues},
        {u"SISU via BGC", &TFilePartSummaries::GetSisuBgcValues},
        {u"NORDEA Bankpost-ny", nullptr},
    };
    for (const auto& entry : kTable) {
        // The whole text is compared, so "LB" does not match "LB TRANS", and neither does another
        // letter case.
        if (fileType != QStringView(entry.type)) continue;
        // An empty list says that the type is known but has no facts; it must stay distinct from
        // the nullopt given after the loop, which means no row on the page.
        if (!entry.summary) return QStringList();
        return (this->*entry.summary)(filepartNr);
    }
    return std::nullopt;
}

}  // namespace lumora
