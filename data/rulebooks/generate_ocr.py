#!/usr/bin/env python3
"""Writes ocr.xml, the rule book of Bankgirot's older incoming-payment file with OCR references.

    python3 data/rulebooks/generate_ocr.py > data/rulebooks/ocr.xml
"""

import sys

sys.dont_write_bytecode = True  # keep the rule book folder free of caches

from rulebook_writer import (Book, Record, amount, closes_section, code, count, date6, digits, field,
                             section_key, write)

# The amount of a payment: 13 positions in ore, blank-filled; a negative amount has its last
# digit replaced by a letter (over-punch), formatted by OcrBelopp.
OCR_AMOUNT = "FIELDS.FieldValue = OcrBelopp(FIELDS.FieldValue)"

RECORDS = [
    # The sender text decides: identification and the line-by-line check look at it first.
    Record("00", "OcrStartpost", "72-80=BANKGIROT;1-2=00", [
        digits("Kundnummer", 3, 8),
        date6("FilSkapadDatum", 50, 55, Obligatory="True"),
        field("Avsandare", 72, 80, script="RbNollstall", Alternatives="BANKGIROT", Obligatory="True"),
    ]),
    Record("10", "OcrStartpost2", "1-2=10", []),
    Record("20", "OcrBankgiropost", "1-2=20", [
        section_key(),
        digits("TillBgNr", 11, 18, Obligatory="True"),
    ]),
    Record("30", "OcrDatumpost", "1-2=30", [
        digits("DatumpostBgNr", 11, 18),
        date6("Behandlingsdag", 19, 24, Obligatory="True"),
        digits("TillPgNr", 74, 80),
    ]),
    Record("40", "OcrBetalningspost", "1-2=40", [
        digits("ReferensNr", 3, 27),
        field("Belopp", 28, 40, OCR_AMOUNT, "Currency", "RbRaknaBelopp : OcrKollaTecken", Obligatory="True"),
        code("LBMarkering", 42, 43),
        digits("LöpNr", 49, 58),
    ]),
    Record("50", "OcrDelsummapost", "1-2=50", closes_section([
        field("DelsummaBgNr", 11, 18, script="RbKollaSiffror : RbStangDel"),
        date6("Bokforingsdag", 19, 24),
        count("Antal", 25, 31, script='RbKollaAntal "Del"', Obligatory="True"),
        amount("Summa", 32, 46, script='RbKollaSumma "Del"', Obligatory="True"),
        digits("DelsummaPgNr", 74, 80),
    ])),
    Record("90", "OcrSlutsummapost", "1-2=90", [
        date6("Slutdatum", 19, 24),
        count("Antal", 25, 31, script='RbKollaAntal "Fil"', Obligatory="True"),
        amount("Summa", 32, 46, script='RbKollaSumma "Fil"', Obligatory="True"),
    ]),
]

# The LB marking is read before the amount (fields are checked from the last to the first).
for f in RECORDS[4].fields:
    if f["name"] == "LBMarkering":
        f["script"] = "OcrSparaMarkering"
        f["validation"] = {"Alternatives": "LB"}

STATES = [
    ("Start", [("00", "EfterStart", "", "SparaStartpost")]),
    ("EfterStart", [("10", "EfterStart2", "", "Kasta10"), ("20", "Bankgiro", "", "")]),
    ("EfterStart2", [("20", "Bankgiro", "", "")]),
    ("Bankgiro", [("30", "Betalningar", "", "")]),
    ("Betalningar", [("40", "Betalningar", "", "SparaTransaktion"),
                     ("50", "EfterDelsumma", "", "SparaDelsumma")]),
    ("EfterDelsumma", [("20", "Bankgiro", "", ""), ("90", "Slut", "", "SparaSlutsumma")]),
    ("Slut", []),
]

SECTION = ["SektionsId", "FilSkapadDatum", "TillBgNr", "DatumpostBgNr", "Behandlingsdag", "TillPgNr"]
ACTIONS = [
    ("SparaStartpost", "Öppningspost", "Save", ["FilSkapadDatum"]),
    ("Kasta10", "", "Drop", ["FilSkapadDatum"]),
    ("SparaTransaktion", "Transaktion", "Save", SECTION),
    ("SparaDelsumma", "Delsumma", "Save", ["FilSkapadDatum"]),
    ("SparaSlutsumma", "Slutsumma", "Save", []),
]

SCRIPT = r"""
' ---- OCR -------------------------------------------------------------------------------------

' The amount of a 40 record: a last letter stands for a last digit of a negative amount
' ("-" 0, "J" 1 ... "R" 9).
Function OcrBelopp(s)
    Dim t, sista, i
    t = Trim(s)
    sista = Right(t, 1)
    i = InStr("-JKLMNOPQR", sista)
    If Len(t) > 1 And i > 0 And RbEndastSiffror(Left(t, Len(t) - 1)) Then
        OcrBelopp = RbBelopp(Left(t, Len(t) - 1) & CStr(i - 1), True)
    Else
        OcrBelopp = RbBelopp(t, False)
    End If
End Function

Dim OcrMarkering
OcrMarkering = ""

Sub OcrSparaMarkering()
    OcrMarkering = FIELDS.FieldValue
End Sub

' Only payments made through Leverantorsbetalningar (marked LB) may be negative.
Sub OcrKollaTecken()
    If Left(FIELDS.FieldValue, 1) = "-" And OcrMarkering <> "LB" Then
        RbFel "Negativt belopp utan LB-markering."
    End If
End Sub
"""

COMMENT = """OCR: Bankgirot's older file of incoming payments with OCR references (before BgMax).

     file    = 00 [10] section{1,} 90
     section = 20 30 40* 50

     Records: "Öppningspost" (00), one "Transaktion" per payment (40) carrying the file date,
     the receiving bankgiro number and the processing day of its section, one "Delsumma" per
     section (50) and "Slutsumma" (90). "SektionsId" (1, 2, ... in file order) joins every
     payment to the "Delsumma" of its section. The empty 10 record is dropped. Numbers are
     right-aligned and blank-filled; a negative amount (only for payments marked LB) has its
     last digit over-punched with a letter. Dates YYMMDD become CCYY-MM-DD, amounts "1234,56".
     The checks compare each section's and the file's count and sum with the payments read."""

BOOK = Book(
    file_type="OCR", layout_id="OcrFil", comment=COMMENT, records=RECORDS, states=STATES,
    end_states=["Slut"], actions=ACTIONS, script=SCRIPT,
    tables=[("Oppningspost", ["00"]), ("Transaktioner", ["00", "20", "30", "40"]),
            ("Delsummor", ["00", "20", "30", "50"]), ("Slutsumma", ["00", "90"])],
    maps=[("Öppningspost", "Oppningspost"), ("Transaktion", "Transaktioner"),
          ("Delsumma", "Delsummor"), ("Slutsumma", "Slutsumma")])

if __name__ == "__main__":
    write(BOOK, sys.stdout, "generate_ocr.py")
