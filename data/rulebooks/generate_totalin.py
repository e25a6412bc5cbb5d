#!/usr/bin/env python3
"""Writes totalin.xml, the rule book of Total-IN (and Total-IN Bas): all incoming payments to a
payee's accounts.

    python3 data/rulebooks/generate_totalin.py > data/rulebooks/totalin.xml
"""

import sys

sys.dont_write_bytecode = True  # keep the rule book folder free of caches

from rulebook_writer import (Book, Record, amount, code, count, date8, digits, field,
                             STAMP, write)

# An exchange rate with four implied decimals, "10,1234".
RATE = "FIELDS.FieldValue = TiKurs(FIELDS.FieldValue)"


def pair(prefix, first=3):
    return [field(prefix + "1", first, first + 34), field(prefix + "2", first + 35, first + 69)]


def place(prefix):
    return [field(prefix + "_Postnr", 3, 11), field(prefix + "_Ort", 12, 46),
            field(prefix + "_Landkod", 47, 48)]


RECORDS = [
    # The file type decides: identification and the line-by-line check look at it first.
    Record("00", "TiStartpost", "37-39=TL1;1-2=00", [
        field("Filidentitet", 3, 14, Obligatory="True"),
        field("Tidsstampel", 15, 34, STAMP, Obligatory="True"),
        digits("Leveransnummer", 35, 36),
        field("Filtyp", 37, 39, script="RbNollstall : TiNollstall", Alternatives="TL1", Obligatory="True"),
        field("Filnamn", 40, 49, Alternatives="TOTALIN;TOTALIN-T", Obligatory="True"),
    ]),
    Record("10", "TiKontopost", "1-2=10", [
        field("Mottagarkontonr", 3, 38, Obligatory="True"),
        field("Valuta", 39, 41, Alternatives="SEK;EUR", Obligatory="True"),
        date8("Bokforingsdatum", 42, 49, Obligatory="True"),
    ]),
    Record("20", "TiBetalningspost", "1-2=20", [
        code("Transaktionskod", 1, 2),
        field("Transaktion_OCR", 3, 37),
        amount("Transaktion_Belopp", 38, 52, script="RbRaknaBelopp", Obligatory="True"),
        digits("Lopnummer", 53, 69),
        digits("Mottagar_BgNr", 70, 77),
    ]),
    Record("25", "TiAvdragspost", "1-2=25", [
        code("Transaktionskod", 1, 2),
        field("Transaktion_OCR", 3, 37),
        amount("Transaktion_Belopp", 38, 52, negative=True, script="RbRaknaBelopp", Obligatory="True"),
        digits("Lopnummer", 53, 69),
        code("Avdragskod", 70, 70),
        digits("Mottagar_BgNr", 71, 78),
    ]),
    Record("30", "TiReferenspost", "1-2=30", pair("Referens")),
    Record("40", "TiMeddelandepost", "1-2=40", pair("Meddelande")),
    Record("50", "TiAvsandarnamnpost", "1-2=50", pair("Avsandar_Namn")),
    Record("51", "TiAvsandaradresspost", "1-2=51", pair("Avsandar_Adress")),
    Record("52", "TiAvsandarortpost", "1-2=52", place("Avsandar")),
    Record("60", "TiBetalarkontopost", "1-2=60", [
        field("Avsandar_Konto", 3, 38),
        code("Ursprungskod", 39, 39, Alternatives="1;2;3"),
        field("Avsandar_OrgNr", 40, 59),
    ]),
    Record("61", "TiBetalarnamnpost", "1-2=61", pair("Betalar_Namn")),
    Record("62", "TiBetalaradresspost", "1-2=62", pair("Betalar_Adress")),
    Record("63", "TiBetalarortpost", "1-2=63", place("Betalar")),
    Record("70", "TiUtlandspost", "1-2=70", [
        amount("Bankavgift", 3, 17),
        field("Avgiftsvaluta", 18, 20),
        amount("Ursprungsbelopp", 39, 53),
        field("Ursprungsvaluta", 54, 56),
        field("Vaxelkurs", 57, 68, RATE),
    ]),
    Record("90", "TiKontosummapost", "1-2=90", [
        count("AntalTransaktioner", 3, 10, script='RbKollaAntal "Del" : RbStangDel : TiRaknaPost 2',
              Obligatory="True"),
        amount("Kontosumma", 11, 27, script='RbKollaSumma "Del"', Obligatory="True"),
        field("Kontoutdragsreferens", 28, 38),
    ]),
    Record("99", "TiSlutpost", "1-2=99", [
        count("AntalPoster", 3, 17, script="TiKollaPoster", Obligatory="True"),
    ]),
]

DETAILS = ["30", "40", "50", "51", "52", "60", "61", "62", "63", "70"]

for r in RECORDS:
    if r.key in DETAILS + ["20", "25"]:
        first = r.fields[0]
        first["script"] = (first["script"] + " : " if first["script"] else "") + "TiRaknaPost 1"
START = ["20", "25"]

STATES = [
    ("Start", [("00", "EfterStart", "", "SparaStartpost")]),
    ("EfterStart", [("10", "Konto", "", "")]),
    ("Konto", [(c, "Transaktion", "", "") for c in START]
     + [("90", "EfterKonto", "", "SparaKontosumma")]),
    ("Transaktion", [(c, "Transaktion", "", "") for c in DETAILS]
     + [(c, "Transaktion", "SparaInsattning", "") for c in START]
     + [("90", "EfterKonto", "SparaInsattning", "SparaKontosumma")]),
    ("EfterKonto", [("10", "Konto", "", ""), ("99", "Slut", "", "SparaSlutpost")]),
    ("Slut", []),
]

ACCOUNT = ["Mottagarkontonr", "Valuta", "Bokforingsdatum"]
ACTIONS = [
    ("SparaStartpost", "Startpost", "Save", []),
    ("SparaInsattning", "Insattningspost", "Save", ACCOUNT),
    ("SparaKontosumma", "Kontosumma", "Save", []),
    ("SparaSlutpost", "Slutpost", "Save", []),
]

SCRIPT = r"""
' ---- Total-IN --------------------------------------------------------------------------------

' Records of the file, counted for the end record, which counts every record from the start
' record to itself. The fields of an account's 10 record travel with its transactions, so the
' 10 is counted with its 90; every other record counts through its first field.
Dim TiPoster

Sub TiNollstall()
    TiPoster = 1
End Sub
TiNollstall

Sub TiRaknaPost(n)
    TiPoster = TiPoster + n
End Sub

Sub TiKollaPoster()
    Dim v
    v = FIELDS.FieldValue
    If Not RbEndastSiffror(v) Then
        RbFel "Fältet får bara innehålla siffror."
    ElseIf CDbl(v) <> TiPoster + 1 Then
        RbFel "Filen har " & (TiPoster + 1) & " poster."
    End If
End Sub

' Four implied decimals: "000000101234" is "10,1234".
Function TiKurs(s)
    Dim t
    t = Trim(s)
    If Not RbEndastSiffror(t) Then
        TiKurs = t
        Exit Function
    End If
    Do While Len(t) > 5 And Left(t, 1) = "0"
        t = Mid(t, 2)
    Loop
    Do While Len(t) < 5
        t = "0" & t
    Loop
    TiKurs = Left(t, Len(t) - 4) & "," & Right(t, 4)
End Function
"""

COMMENT = """TOTALIN: Total-IN and Total-IN Bas, all incoming payments to a payee's accounts.

     file        = 00 account{1,} 99
     account     = 10 transaction* 90
     transaction = (20 | 25) (30 | 40 | 50 | 51 | 52 | 60 | 61 | 62 | 63 | 70)*

     Records: "Startpost" (00), one "Insattningspost" per payment (20) or deduction (25) with
     all its detail records and the account of its section (10), one "Kontosumma" per account
     (90, count and sum checked against the transactions read; its first field is checked
     last and closes the account) and "Slutpost" (99). Repeated
     detail records (references, messages) give repeated fields. Deductions are negative.
     UTF-8 files are read as UTF-8, others as Windows-1252 (InFileEncoding AUTO).
     Dates CCYYMMDD become CCYY-MM-DD, amounts "1234,56"."""

BOOK = Book(
    file_type="TOTALIN", layout_id="TotalInFil", comment=COMMENT, records=RECORDS, states=STATES,
    end_states=["Slut"], actions=ACTIONS, script=SCRIPT,
    tables=[("Startpost", ["00"]),
            ("Insattningspost", ["10", "20", "25", "30*", "40*", "50", "51", "52", "60", "61",
                                 "62", "63", "70"]),
            ("Kontosumma", ["10", "90"]), ("Slutpost", ["99"])],
    maps=[("Startpost", "Startpost"), ("Insattningspost", "Insattningspost"),
          ("Kontosumma", "Kontosumma"), ("Slutpost", "Slutpost")])

if __name__ == "__main__":
    write(BOOK, sys.stdout, "generate_totalin.py")
