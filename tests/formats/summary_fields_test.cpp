// The records and fields the viewer's file-part summaries and arrange lists read, in the
// converted samples: one row per file type, record and field, with its value in one sample.
#include <gtest/gtest.h>

#include "tests/support/samples_dir.h"

#include <filesystem>
#include <map>

#include "engine/conversion/kado_main.h"
#include "engine/messages/kado_exception.h"
#include "tests/bgmax/engine_setup.h"
#include "tests/bgmax/internal_file.h"
#include "tests/formats/format_samples.h"

namespace formats_test {
namespace {

namespace fs = std::filesystem;

// The value of the first record named `record` that has the field, as the viewer's reader finds
// it; "(no record)" or "(no field)" when there is none.
std::string lookUp(const bgmax_test::InternalPart& part, const std::string& record, const std::string& field) {
    // Tells the two ways of failing apart: no record of that name at all, or such records but none
    // with the field.
    bool seen = false;
    for (const auto& r : part.records) {
        // Names are compared exactly, Swedish letters included, so a row must spell the record as
        // the converted file does.
        if (r.name != record) continue;
        seen = true;
        // A record without the field does not end the search; the next one of the same name is
        // tried. A field that is there but blank is returned as it is, which is how the LB row for
        // "Valuta" can expect "" and still fail if the field is missing.
        if (r.field(field)) return r.value(field);
    }
    // Neither text occurs as an expected value in the table, so a missing record or field cannot
    // pass as a match, and the failure message shows which of the two was missing.
    return seen ? "(no field)" : "(no record)";
}

// Converts each listed sample when its first row comes up, keeps the parsed result, and looks up
// one field per row in it. To cover another field, add a row; a row for a sample already listed
// costs only a lookup.
TEST(SummaryFields, EveryTypeProducesTheRecordsAndFieldsTheViewerReads) {
    LUMORA_SKIP_WITHOUT_SAMPLES();
    // GTEST_SKIP returns from the test body at once, so without the script handler no conversion
    // is started and the test counts as skipped, not failed.
    if (!bgmax_test::haveScripts()) GTEST_SKIP() << "the rule books' formats need the script handler";
    // The type serves twice: it is the name handed to the engine and the file type expected in the
    // result. Folder and file locate the sample; record, field and value describe the lookup.
    // Values are compared as text, not as numbers, so leading zeros and decimals count: the OCR
    // row expects "9912346", while the AG rows expect "0009912346" with its zeros.
    const struct {
        const char* type;
        const char* folder;
        const char* file;
        const char* record;
        const char* field;
        const char* value;
    } rows[] = {
        // OCR: summary and the arrange lists of its transactions.
        {"OCR", "OCR", "ocr_multiple_transactions_2006.txt", "Transaktion", "FilSkapadDatum", "2006-06-20"},
        {"OCR", "OCR", "ocr_multiple_transactions_2006.txt", "Slutsumma", "Antal", "38"},
        {"OCR", "OCR", "ocr_multiple_transactions_2006.txt", "Slutsumma", "Summa", "47093,00"},
        {"OCR", "OCR", "ocr_multiple_transactions_2006.txt", "Transaktion", "TillBgNr", "9912346"},
        {"OCR", "OCR", "ocr_multiple_transactions_2006.txt", "Transaktion", "LöpNr", "5540020977"},
        {"OCR", "OCR", "ocr_multiple_transactions_2006.txt", "Transaktion", "Belopp", "1477,00"},
        {"OCR", "OCR", "ocr_multiple_transactions_2006.txt", "Transaktion", "ReferensNr", "3940715"},
        {"OCR", "OCR", "ocr_multiple_transactions_2006.txt", "Transaktion", "Behandlingsdag", "2006-06-20"},
        // KI.
        {"KI", "KI", "ki_loner_example_2005.txt", "Slutsumma", "FilSkapadDatum", "2005-04-07"},
        {"KI", "KI", "ki_loner_example_2005.txt", "Slutsumma", "Summa", "44481,30"},
        {"KI", "KI", "ki_loner_example_2005.txt", "Slutsumma", "PostAntal", "6"},
        {"KI", "KI", "ki_loner_example_2005.txt", "Betalning", "UtbetalningsDatum", "2005-04-13"},
        {"KI", "KI", "ki_loner_example_2005.txt", "Betalning", "Belopp", "5123,46"},
        {"KI", "KI", "ki_loner_example_2005.txt", "Betalning", "TillBankKontoNr", "3300003232323232"},
        {"KI", "KI", "ki_loner_example_2005.txt", "Betalning", "Info", "0000000000"},
        {"KI", "KI", "ki_loner_example_2005.txt", "Betalning", "Text", "VALFRI TEXT"},
        // TOTALIN (arrange lists only; its letters read back from UTF-8 as well).
        {"TOTALIN", "TOTALIN", "totalin_full_utf8.txt", "Insattningspost", "Mottagarkontonr", "10181"},
        {"TOTALIN", "TOTALIN", "totalin_full_utf8.txt", "Insattningspost", "Avsandar_Konto", "1234567"},
        {"TOTALIN", "TOTALIN", "totalin_full_utf8.txt", "Insattningspost", "Referens1", "38952345678"},
        {"TOTALIN", "TOTALIN", "totalin_full_utf8.txt", "Insattningspost", "Transaktion_Belopp", "3025,50"},
        {"TOTALIN", "TOTALIN", "totalin_full_utf8.txt", "Insattningspost", "Transaktion_OCR", "38952344444"},
        {"TOTALIN", "TOTALIN", "totalin_full_latin1.txt", "Insattningspost", "Meddelande1", "FAKTURANR:38952344444"},
        // LB: summary (its currency blank: the viewer shows SEK) and the payments' arrange fields.
        {"LB", "LB", "lb_in_sealed_hmac.txt", "Slutsummapost", "FrånBgNr", "0001234566"},
        {"LB", "LB", "lb_in_sealed_hmac.txt", "Slutsummapost", "FilSkapadDatum", "2017-05-01"},
        {"LB", "LB", "lb_in_sealed_hmac.txt", "Slutsummapost", "Valuta", ""},
        {"LB", "LB", "lb_in_sealed_hmac.txt", "Slutsummapost", "AntalPoster", "2"},
        {"LB", "LB", "lb_in_sealed_hmac.txt", "Slutsummapost", "Summa", "1190,00"},
        {"LB", "LB", "lb_in_sealed_hmac.txt", "Girering till Bankgironummer", "TillBgNr", "0008888885"},
        {"LB", "LB", "lb_in_sealed_hmac.txt", "Girering till Bankgironummer", "BetalningsInfo", "56897456986"},
        {"LB", "LB", "lb_in_sealed_hmac.txt", "Girering till Bankgironummer", "BetalningsDatum", "2017-05-05"},
        {"LB", "LB", "lb_in_sealed_hmac.txt", "Girering till Bankgironummer", "Belopp", "980,00"},
        {"LB", "LB", "lb_in_example2_2006.txt", "Girering till Plusgirokonto", "Belopp", "100,00"},
        {"LB", "LB", "lb_in_example2_2006.txt", "Avdrag en bestämd dag", "Belopp", "-500,00"},
        {"LB", "LB", "lb_in_example2_2006.txt", "Löneinsättning med avisering", "TillNamn1", "ERIK PERSSON"},
        {"LB", "LB", "lb_in_example1_2006.txt", "Kontantutbetalning", "TillOrt", "STOCKHOLM"},
        {"LB", "LB", "lb_in_salary_2006.txt", "Löneinsättning utan avisering", "Belopp", "15500,00"},
        // LB TRANS.
        {"LB TRANS", "LB", "lb_out_payment_spec_2016_a.txt", "Slutsummapost", "FrånBgNr", "0002407617"},
        {"LB TRANS", "LB", "lb_out_payment_spec_2016_a.txt", "Slutsummapost", "FilSkapadDatum", "2016-02-22"},
        {"LB TRANS", "LB", "lb_out_payment_spec_2016_a.txt", "Slutsummapost", "BetalningsDatum", "2016-02-22"},
        {"LB TRANS", "LB", "lb_out_payment_spec_2016_a.txt", "Slutsummapost", "AntalPoster", "1"},
        {"LB TRANS", "LB", "lb_out_payment_spec_2016_a.txt", "Slutsummapost", "Summa", "885,00"},
        {"LB TRANS", "LB", "lb_out_payment_spec_2016_a.txt", "Gireringar", "TillNamn1",
         "Nespresso Sv Filial AS Nestlé Norge"},
        {"LB TRANS", "LB", "lb_out_payment_spec_2016_a.txt", "Gireringar", "FrånInfo", "1002471"},
        {"LB TRANS", "LB", "lb_out_payment_spec_2006.txt", "Kreditnotor: Rest av bevakning", "Restbelopp", "140,00"},
        {"LB TRANS", "LB", "lb_out_payment_spec_2006.txt", "Kreditnotor: Tidigare avdrag", "Avdrag1", "1000,00"},
        // LB SPEC. BEV. (our own sample: no real one was available).
        {"LB SPEC. BEV.", "own", "lb_spec_bev_handmade.txt", "Slutsummapost", "FrånBgNr", "0009912346"},
        {"LB SPEC. BEV.", "own", "lb_spec_bev_handmade.txt", "Slutsummapost", "FilSkapadDatum", "2007-10-15"},
        {"LB SPEC. BEV.", "own", "lb_spec_bev_handmade.txt", "Slutsummapost", "BetalningsDatum", "2007-10-16"},
        {"LB SPEC. BEV.", "own", "lb_spec_bev_handmade.txt", "Slutsummapost", "AntalPoster", "2"},
        {"LB SPEC. BEV.", "own", "lb_spec_bev_handmade.txt", "Slutsummapost", "Summa", "1000,00"},
        {"LB SPEC. BEV.", "own", "lb_spec_bev_handmade.txt", "Girering", "TillNamn1", "Åkerlunds Trädgård AB"},
        {"LB SPEC. BEV.", "own", "lb_spec_bev_handmade.txt", "Kreditnota med bevakning", "Belopp", "-500,00"},
        // LB BEV. LISTA and LB AVVISAD.
        {"LB BEV. LISTA", "LB", "lb_out_reconciliation_2006.txt", "Slutsummapost", "FrånBgNr", "00XXXXXXXX"},
        {"LB BEV. LISTA", "LB", "lb_out_reconciliation_2006.txt", "Slutsummapost", "AntalPoster", "17"},
        {"LB BEV. LISTA", "LB", "lb_out_reconciliation_2006.txt", "Saldo 1", "Belopp2", "-1550,00"},
        {"LB AVVISAD", "LB", "lb_out_rejected_2006.txt", "Slutsummapost", "FrånBgNr", "00XXXXXXXX"},
        {"LB AVVISAD", "LB", "lb_out_rejected_2006.txt", "Slutsummapost", "AntalPoster", "5"},
        {"LB AVVISAD", "LB", "lb_out_stopped_handmade.txt", "Slutsummapost", "AntalPoster", "7"},
        {"LB AVVISAD", "LB", "lb_out_stopped_handmade.txt", "Avvisad post", "Felnummer", "0082"},
        // AG: the summary looks in "Medgivande", "Betalning" and "Mak/Ändring" in turn.
        {"AG", "AG", "ag_new_betalningsunderlag_2008.txt", "Betalning", "Skrivdatum", "2008-06-11"},
        {"AG", "AG", "ag_new_betalningsunderlag_2008.txt", "Betalning", "TillBgNr", "0009902346"},
        {"AG", "AG", "ag_new_betalningsunderlag_2008.txt", "Betalning", "TillKundNr", "471117"},
        {"AG", "AG", "ag_new_betalningsunderlag_2008.txt", "Betalning", "Referens", "ÅRSKORT-2008"},
        {"AG", "AG", "ag_old_medgivandeunderlag_konto_2004.txt", "Medgivande", "Skrivdatum", "2004-10-15"},
        {"AG", "AG", "ag_old_medgivandeunderlag_konto_2004.txt", "Medgivande", "TillBgNr", "0009912346"},
        {"AG", "AG", "ag_new_makulering_andringsunderlag_2008.txt", "Mak/Ändring", "Skrivdatum", "2008-06-11"},
        // AG UT BET, both layouts: the arrange fields of "Avvisade Betalningar" and the executed ones.
        {"AG UT BET", "AG", "ag_old_avvisade_bankgiro_2004.txt", "Avvisade Betalningar", "Betalningsdatum", "2004-10-23"},
        {"AG UT BET", "AG", "ag_old_avvisade_bankgiro_2004.txt", "Avvisade Betalningar", "BetalarNummer",
         "0000000002222101"},
        {"AG UT BET", "AG", "ag_old_avvisade_bankgiro_2004.txt", "Avvisade Betalningar", "Belopp", "500,00"},
        {"AG UT BET", "AG", "ag_old_avvisade_bankgiro_2004.txt", "Avvisade Betalningar", "TillBgNr", "0009912346"},
        {"AG UT BET", "AG", "ag_old_avvisade_bankgiro_2004.txt", "Avvisade Betalningar", "Kommentarskod", "01"},
        {"AG UT BET", "AG", "ag_new_betalningsspec_stoppade_2009.txt", "Betalningar", "Referens", "000000RIDLEKTION"},
        {"AG UT BET", "AG", "ag_new_betalningsspec_stoppade_2009.txt", "Betalningar", "Belopp", "3000,00"},
        {"AG UT BET", "AG", "ag_new_betalningsspec_stoppade_2009.txt", "Öppningspost", "SkrivDatum",
         "2009-11-10 19:30:55.123456"},
        // AG UT E-MED, AG UT MAK and AG UT MEDAVI in the new and the old layout.
        {"AG UT E-MED", "AG", "ag_new_nya_medgivanden_internetbank_2008.txt", "E-Medgivande", "SkrivDatum", "2008-06-11"},
        {"AG UT E-MED", "AG", "ag_old_medgivanden_internetbanken_2004.txt", "E-Medgivande", "SkrivDatum", "2004-10-15"},
        {"AG UT MAK", "AG", "ag_new_andringslista_2016.txt", "Makuleringar och Ändringar", "SkrivDatum", "2016-07-14"},
        {"AG UT MAK", "AG", "ag_old_makulering_andring_konto_2004.txt", "Makuleringar och Ändringar", "SkrivDatum",
         "2004-10-22"},
        {"AG UT MEDAVI", "AG", "ag_new_medgivandeavisering_2008.txt", "Medgivandeavisering", "SkrivDatum", "2008-06-11"},
        {"AG UT MEDAVI", "AG", "ag_new_medgivandeavisering_2008.txt", "Medgivandeavisering", "TillBgNr", "0009912346"},
        {"AG UT MEDAVI", "AG", "ag_old_medgivandeavisering_konto_2004.txt", "Medgivandeavisering", "SkrivDatum",
         "2004-01-18"},
        {"AG UT MEDAVI", "AG", "ag_old_medgivandeavisering_konto_2004.txt", "Medgivandeavisering", "TillBgNr",
         "0009912346"},
    };
    // The key is the file name alone, without type or folder. A sample must therefore be listed
    // under one type only, and two folders must not both supply a file of the same name, or later
    // rows would be checked against the wrong conversion.
    std::map<std::string, bgmax_test::InternalPart> converted;  // by sample file
    for (const auto& row : rows) {
        // Names the row in every failure below, for example "OCR Slutsumma/Antal", since all rows
        // share the same expectations. The first part is made a std::string so that + joins text
        // instead of being applied to pointers.
        SCOPED_TRACE(std::string(row.type) + " " + row.record + "/" + row.field);
        auto it = converted.find(row.file);
        // Only the first row of a sample gets in here; the eight OCR rows, for instance, share one
        // conversion. Rows of one sample need not stand together, as the map keeps its results
        // until the test ends.
        if (it == converted.end()) {
            // The sample's name is part of the output name, so the samples do not overwrite each
            // other's results in the shared temporary directory.
            const std::string output =
                (fs::path(testing::TempDir()) / (std::string("summary_") + row.file + ".xml")).string();
            try {
                // Each conversion gets its own KadoMain, which is set up before MakeInternalFile
                // is called on it.
                kado::KadoMain main;
                bgmax_test::configureEngine(main);
                // A named string is needed because begin() and end() below must come from the same
                // object. The UTF-16 name is made by widening byte by byte, which is right only
                // for ASCII: "LB TRANS" works, but a letter such as "Å" would turn its two UTF-8
                // bytes into two wrong units.
                const std::string type = row.type;
                // The list holds just the row's own type, so a sample is converted under the type
                // it is listed for.
                main.MakeInternalFile(samplePath(row.folder, row.file), output,
                                      {std::u16string(type.begin(), type.end())}, deliveredIndexFile(), true);
            } catch (const kado::KadoException& e) {
                // Records the engine's code and text without ending the test, so the other samples
                // are still checked. Nothing is stored for this sample, so its next row tries the
                // conversion again and reports its own failure.
                ADD_FAILURE() << e.code() << ": " << e.what();
                continue;
            }
            const auto parts = bgmax_test::readInternalFile(output);
            // This one ends the whole test, unlike the failure above: parts[0] is used next and
            // would be out of range for an empty result. More than one part is refused too, since
            // only the first would be looked at.
            ASSERT_EQ(parts.size(), 1u);
            // The part is copied into the map because parts ends with this block. emplace returns
            // the entry's position first, so from here on a new and an already known sample are
            // handled alike.
            it = converted.emplace(row.file, parts[0]).first;
        }
        // Checked for every row, not just after a conversion, so a sample listed under a second
        // type fails here instead of quietly using the result made for the first type.
        EXPECT_EQ(it->second.fileType, row.type);
        // The value comes from the first record of that name that has the field. The OCR row for
        // "Transaktion" and "Belopp" thus expects the amount of a single transaction, 1477,00,
        // while the total 47093,00 is looked up in "Slutsumma".
        EXPECT_EQ(lookUp(it->second, row.record, row.field), row.value);
    }
}

}  // namespace
}  // namespace formats_test
