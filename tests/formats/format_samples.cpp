/*
 * Describes, as constant data, where each format keeps its payments and totals in the raw file and
 * under what names they appear in the internal file, and ties each sample to one such description.
 * Several samples may share a description, and one file type may have several, as the AG UT BET
 * layouts do. The samples hold pointers to these constants, which live as long as the program. A
 * position of 0 or an empty name tells the tests that the format has nothing there to compare.
 */
#include "tests/formats/format_samples.h"

namespace formats_test {
namespace {

// The values are positional and follow the order of the fields in FormatRules: amount positions,
// over-punch, totals code, count positions, sum positions, sum sign, then the internal names. A
// field added in the middle of that struct shifts each description here. OCR is the one format
// with over-punched amounts, where the last character gives both the digit and the sign: "9989N"
// at the end stands for -998,95.
const FormatRules kOcr{
    "OCR", {{"40", 1}}, 28, 40, true, "90", 25, 31, 32, 46, false,
    {"Transaktion"}, "Belopp", "Slutsumma", "Antal", "Summa", ""};

// The sum comes before the count in this totals record, so the two ranges are in reverse order. In
// a line that ends with 000004448130000006, positions 29-40 give 44481,30 and positions 41-46 give
// 6.
const FormatRules kKi{
    "KI", {{"35", 1}}, 29, 40, false, "09", 41, 46, 29, 40, false,
    {"Betalning"}, "Belopp", "Slutsumma", "PostAntal", "Summa", ""};

// A 25 record counts as a payment like a 20 record, but its amount is subtracted. The internal
// totals record and its sum field have the same name, Kontosumma.
const FormatRules kTotalIn{
    "TOTALIN", {{"20", 1}, {"25", -1}}, 38, 52, false, "90", 3, 10, 11, 27, false,
    {"Insattningspost"}, "Transaktion_Belopp", "Kontosumma", "AntalTransaktioner", "Kontosumma", ""};

// LB amounts: 14 and 54 add, deductions and credit invoices (15, 16, 17) subtract; the total
// record 29 has the count in 13-20 and the sum in 21-32 with its sign in 33.
const FormatRules kLb{
    "LB", {{"14", 1}, {"54", 1}, {"15", -1}, {"16", -1}, {"17", -1}}, 38, 49, false, "29", 13, 20, 21, 32, true,
    {"Girering till Bankgironummer", "Girering till Plusgirokonto", "Avdrag en bestämd dag",
     "Kreditnota med bevakning", "Kreditnota med bevakning, hela belopp", "Kontoinsättning med avisering",
     "Kontoinsättning utan avisering", "Löneinsättning utan avisering", "Löneinsättning med avisering",
     "Kontantutbetalning"},
    "Belopp", "Slutsummapost", "AntalPoster", "Summa", ""};

// The raw positions and signs are those of LB; what differs is the file type and the names of the
// internal records. In 29000240761700000001000000088500, positions 13-20 give 1 payment and
// positions 21-32 give 885,00.
const FormatRules kLbTrans{
    "LB TRANS", {{"14", 1}, {"54", 1}, {"15", -1}, {"16", -1}, {"17", -1}}, 38, 49, false, "29", 13, 20, 21, 32,
    true,
    {"Gireringar", "Gireringar Plusgiro", "Avdrag", "Kreditnotor med bevakning",
     "Kreditnotor med bevakning, hela belopp", "Kontoinsättningar med avisering",
     "Konto-, löneinsättningar utan avisering", "Kontantutbetalningar"},
    "Belopp", "Slutsummapost", "AntalPoster", "Summa", ""};

// Its total record carries the count but no sum in our sample.
const FormatRules kLbSpecBev{
    "LB SPEC. BEV.", {{"14", 1}, {"54", 1}, {"15", -1}, {"16", -1}, {"17", -1}}, 38, 49, false, "29", 13, 20, 21,
    32, true,
    {"Girering", "Girering Plusgiro", "Avdrag", "Kreditnota med bevakning", "Kreditnota med bevakning, hela belopp",
     "Kontoinsättning med avisering", "Konto-, löneinsättning utan avisering", "Kontantutbetalning"},
    "Belopp", "Slutsummapost", "AntalPoster", "Summa", ""};

// The monitoring list counts its balance and date records in 29.
const FormatRules kLbBevLista{
    "LB BEV. LISTA", {{"40", 1}, {"41", 1}, {"42", 1}, {"43", 1}}, 0, 0, false, "29", 13, 20, 0, 0, false,
    {"Saldo 1", "Saldo 2", "Saldo 3", "Bevakat belopp"}, "", "Slutsummapost", "AntalPoster", "", ""};

// Every record sent comes back with its error records; 29 counts the faults, not the records.
const FormatRules kLbAvvisad{
    "LB AVVISAD",
    {{"12", 1}, {"13", 1}, {"14", 1}, {"15", 1}, {"16", 1}, {"17", 1}, {"25", 1}, {"26", 1}, {"27", 1},
     {"40", 1}, {"54", 1}, {"65", 1}},
    0, 0, false, "", 0, 0, 0, 0, false, {"Avvisad post"}, "", "", "", "", ""};

// Autogiro files to Bankgirot: no totals records.
const FormatRules kAgPayments{
    "AG", {{"82", 1}, {"32", 1}}, 32, 43, false, "", 0, 0, 0, 0, false, {"Betalning"}, "Belopp", "", "", "", ""};
// With no amount and no totals record, the comparison comes down to the number of records: each
// 03, 04 and 05 line must appear as one Medgivande.
const FormatRules kAgMandates{
    "AG", {{"03", 1}, {"04", 1}, {"05", 1}}, 0, 0, false, "", 0, 0, 0, 0, false, {"Medgivande"}, "", "", "", "", ""};
// Seven record codes share one internal record name, so the tests check how many changes there
// are, not which kind each one is.
const FormatRules kAgChanges{
    "AG", {{"23", 1}, {"24", 1}, {"25", 1}, {"26", 1}, {"27", 1}, {"28", 1}, {"29", 1}}, 0, 0, false, "", 0, 0, 0, 0,
    false, {"Mak/Ändring"}, "", "", "", "", ""};

// Payment specifications (old layout) and the monitoring register: 09 counts the collections
// (82) in 47-52 and sums them in 57-68, stopped ones included.
const FormatRules kAgOldSpec{
    "AG UT BET", {{"82", 1}}, 32, 43, false, "09", 47, 52, 57, 68, false,
    {"Betalningar", "Stoppade Betalningar", "Bevakade Betalningar"}, "Belopp", "Slutpost", "AntalInbetalningar",
    "SummaInbetalningar", "Transaktionskod"};

// The new payment specification's 09 counts approved records only.
const FormatRules kAgNewSpec{
    "AG UT BET", {{"82", 1}, {"32", 1}}, 32, 43, false, "", 0, 0, 0, 0, false,
    {"Betalningar", "Stoppade Betalningar"}, "Belopp", "", "", "", ""};

// Rejected payment orders: 09 counts the collections in 33-38 and sums them in 39-50.
const FormatRules kAgRejected{
    "AG UT BET", {{"82", 1}}, 31, 42, false, "09", 33, 38, 39, 50, false, {"Avvisade Betalningar"}, "Belopp",
    "Slutpost", "AntalInbetalningar", "SummaInbetalningar", "Transaktionskod"};

// No totals code is given here, so only the number of 52 records is compared with the internal
// file.
const FormatRules kAgEMandates{
    "AG UT E-MED", {{"52", 1}}, 0, 0, false, "", 0, 0, 0, 0, false, {"E-Medgivande"}, "", "", "", "", ""};

// The amount is at 29-40 here, not at 32-43 as in the payment files, and it is read from each of
// the listed codes.
const FormatRules kAgCancellations{
    "AG UT MAK", {{"03", 1}, {"11", 1}, {"21", 1}, {"22", 1}, {"23", 1}, {"24", 1}, {"25", 1}, {"26", 1},
                  {"27", 1}, {"28", 1}, {"29", 1}},
    29, 40, false, "", 0, 0, 0, 0, false, {"Makuleringar och Ändringar"}, "Belopp", "", "", "", ""};

// The 09 record has a count but no sum. In 092008061199000000010, positions 15-21 hold 0000010, so
// 10 records are expected.
const FormatRules kAgAdvice{
    "AG UT MEDAVI", {{"73", 1}}, 0, 0, false, "09", 15, 21, 0, 0, false, {"Medgivandeavisering"}, "", "Slutpost",
    "AntalPoster", "", ""};

// Register lines start with the payee's bankgiro number (here 00...).
const FormatRules kAgRegister{
    "AG UT MEDREG", {{"00", 1}}, 0, 0, false, "", 0, 0, 0, 0, false, {"Registrerat medgivande"}, "", "", "", "", ""};

}  // namespace

// An entry added here is picked up by each test that loops over the list: identification,
// conversion against the raw file, and the database sections. The description it points to must
// therefore fit the file exactly, down to the internal record names.
const std::vector<Sample>& readableSamples() {
    // Built on the first call and then shared. The fourth value, when given, says whether the
    // file's own totals are right; it is false only for the OCR file with a missing transaction,
    // whose totals must come out marked. The fifth is the line where the line check stops, so an
    // entry that sets it has to write out the fourth as well.
    static const std::vector<Sample> samples = {
        {"OCR", "ocr_one_transaction.txt", &kOcr},
        {"OCR", "ocr_multiple_transactions_2006.txt", &kOcr},
        {"OCR", "ocr_overpunch_missing_lb_flag.txt", &kOcr},
        {"OCR", "ocr_missing_transaction.txt", &kOcr, false},
        {"KI", "ki_loner_example_2005.txt", &kKi},
        {"TOTALIN", "totalin_bas_example.txt", &kTotalIn},
        {"TOTALIN", "totalin_full_latin1.txt", &kTotalIn},
        {"TOTALIN", "totalin_full_utf8.txt", &kTotalIn},
        {"LB", "lb_in_example1_2006.txt", &kLb, true, 1},
        {"LB", "lb_in_example2_2006.txt", &kLb},
        {"LB", "lb_in_salary_2006.txt", &kLb, true, 1},
        {"LB", "lb_in_sealed_hmac.txt", &kLb},
        {"LB", "lb_out_payment_spec_2006.txt", &kLbTrans, true, 1},
        {"LB", "lb_out_payment_spec_2016_a.txt", &kLbTrans},
        {kOwnSamples, "lb_spec_bev_handmade.txt", &kLbSpecBev},
        {"LB", "lb_out_reconciliation_2006.txt", &kLbBevLista, true, 1},
        {"LB", "lb_out_rejected_2006.txt", &kLbAvvisad, true, 1},
        {"LB", "lb_out_stopped_handmade.txt", &kLbAvvisad},
        {"AG", "ag_new_betalningsunderlag_2008.txt", &kAgPayments, true, 1},
        {"AG", "ag_old_betalningsunderlag_bankgiro_2004.txt", &kAgPayments},
        {"AG", "ag_new_medgivandeunderlag_2008.txt", &kAgMandates, true, 1},
        {"AG", "ag_old_medgivandeunderlag_bankgiro_2004.txt", &kAgMandates},
        {"AG", "ag_old_medgivandeunderlag_konto_2004.txt", &kAgMandates},
        {"AG", "ag_new_makulering_andringsunderlag_2008.txt", &kAgChanges, true, 1},
        {"AG", "ag_old_makulering_andringsunderlag_2004.txt", &kAgChanges},
        {"AG", "ag_new_betalningsspec_stoppade_2009.txt", &kAgNewSpec, true, 1},
        {"AG", "ag_old_betalningsspec_2016_tabs.txt", &kAgOldSpec},
        {"AG", "ag_old_betalningsspec_stoppade_bankgiro_2004.txt", &kAgOldSpec},
        {"AG", "ag_bevakningsreg_2016_utf8.txt", &kAgOldSpec},
        {"AG", "ag_new_utdrag_bevakningsregistret_2008.txt", &kAgOldSpec, true, 1},
        {"AG", "ag_new_avvisade_2008.txt", &kAgRejected, true, 1},
        {"AG", "ag_old_avvisade_2016.txt", &kAgRejected},
        {"AG", "ag_old_avvisade_bankgiro_2004.txt", &kAgRejected},
        {"AG", "ag_new_nya_medgivanden_internetbank_2008.txt", &kAgEMandates, true, 1},
        {"AG", "ag_old_medgivanden_internetbanken_2004.txt", &kAgEMandates},
        {"AG", "ag_new_andringslista_2016.txt", &kAgCancellations},
        {"AG", "ag_old_makulering_andring_konto_2004.txt", &kAgCancellations},
        {"AG", "ag_new_medgivandeavisering_2008.txt", &kAgAdvice, true, 1},
        {"AG", "ag_new_medgivandeavisering_2016_blanklines.txt", &kAgAdvice},
        {"AG", "ag_old_medgivandeavisering_konto_2004.txt", &kAgAdvice},
        {"AG", "ag_new_utdrag_medgivanderegistret_2008.txt", &kAgRegister, true, 1},
    };
    return samples;
}

// For these entries identification must find no type at all, and a conversion forced to the named
// type must fail with message 562. The values after the type are the identified flag, the bad line
// and the message number, in that order.
const std::vector<BrokenSample>& brokenSamples() {
    static const std::vector<BrokenSample> samples = {
        {"OCR", "ocr_corrupt_header.txt", "OCR", false, 1, 562},
        {"OCR", "ocr_file_format_error.txt", "OCR", false, 1, 562},
        // Bankgirot's template with placeholders (ÅÅMMDD) in a layout of its own.
        {"LB", "lb_out_returned_cash_payouts_template.txt", "LB AVVISAD", false, 1, 562},
    };
    return samples;
}

}  // namespace formats_test
