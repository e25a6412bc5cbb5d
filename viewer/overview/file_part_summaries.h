#pragma once
// The key facts of one file part (bank giro number, dates, number of posts, total), read from the
// internal file through the engine's reader, as label/value pairs for the file-parts page.

#include <functional>
#include <optional>
#include <QString>
#include <QStringList>

namespace lumora {

// Summaries of the file parts of one internal file. Each operation returns a new list in which
// entry 2k is a Swedish label and entry 2k+1 its value, exactly as the internal file holds it.
// Each opens its own reader: when the reader cannot be made, showError gets the failure's text
// and the list is empty; a failure of the reader itself is thrown as KadoXmlError.
class TFilePartSummaries {
public:
    using ErrorSink = std::function<void(const QString& text)>;

    TFilePartSummaries(QString internalFile, ErrorSink showError);

    QStringList GetLBValues(int filepartNr);
    QStringList GetLBTransListaValues(int filepartNr);
    QStringList GetLBSpecBevListaValues(int filepartNr);
    QStringList GetLBBevListaValues(int filepartNr);
    QStringList GetLMValues(int filepartNr);
    QStringList GetGIValues(int filepartNr);
    QStringList GetKIValues(int filepartNr);
    QStringList GetOCRValues(int filepartNr);
    QStringList GetUTLIBankpostValues(int filepartNr);
    QStringList GetUtlandFSBValues(int filepartNr);
    QStringList GetSisuBgcValues(int filepartNr);
    QStringList GetAGValues(int filepartNr);
    QStringList GetAGAterEMedValues(int filepartNr);
    QStringList GetAGAterMakAndValues(int filepartNr);
    QStringList GetAGAterMedValues(int filepartNr);
    QStringList GetAGAterBetUppValues(int filepartNr);
    QStringList GetMT940EValues(int filepartNr);
    QStringList GetBgcInvoiceValues(int filepartNr);

    // The summary the file-parts page shows for a part of this file type (exact comparison);
    // nullopt for a type that gets no row on the page.
    std::optional<QStringList> summaryForFileType(const QString& fileType, int filepartNr);

    // One row of a summary table: the label, where its value comes from, and whether the pair is
    // left out when the value is empty.
    struct Row {
        const char16_t* label;
        const char16_t* record;
        const char16_t* field;
        bool onlyWhenNotEmpty = false;
    };

private:
    class Reading;
    // Runs read() with a fresh reader on part filepartNr; an empty list when the reader cannot
    // be made.
    QStringList withReader(int filepartNr, const std::function<QStringList(Reading&)>& read);
    QStringList readRows(int filepartNr, std::initializer_list<Row> rows);
    // "Bgnr", "Datum", optionally "Valuta", "Antal poster", "Summa" with a currency.
    QStringList readPaymentTotals(int filepartNr, const char16_t* bgnrField, bool withCurrencyRow);

    QString m_internalFile;  // path of the current internal file
    ErrorSink m_showError;   // shows a failure to make the reader
};

// The amount, one blank and the currency; "SEK" when the currency is empty.
QString withCurrency(const QString& amount, const QString& currency);

}  // namespace lumora
