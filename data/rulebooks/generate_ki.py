#!/usr/bin/env python3
"""Writes ki.xml, the rule book of Bankgirot's salary and account-deposit file (Kontoinsättningar).

    python3 data/rulebooks/generate_ki.py > data/rulebooks/ki.xml
"""

import sys

sys.dont_write_bytecode = True  # keep the rule book folder free of caches

from rulebook_writer import (Book, Record, amount, count, date6, digits, field, write)

RECORDS = [
    # The product code decides: identification and the line-by-line check look at it first.
    Record("01", "KiOppningspost", "11-13=LÖN;1-2=01", [
        date6("FilSkapadDatum", 3, 8, Obligatory="True"),
        field("Produktkod", 11, 13, script="RbNollstall", Alternatives="LÖN", Obligatory="True"),
        field("Valuta", 60, 62, Alternatives="SEK"),
        digits("Kundnummer", 63, 68, Obligatory="True"),
        digits("FrånBgNr", 69, 78, Obligatory="True"),
    ]),
    Record("35", "KiBetalningspost", "1-2=35", [
        date6("UtbetalningsDatum", 3, 8, Obligatory="True"),
        digits("TillBankKontoNr", 13, 28, Obligatory="True", Length="16"),
        amount("Belopp", 29, 40, script="RbRaknaBelopp", Obligatory="True"),
        digits("Info", 59, 68),
        field("Text", 69, 80),
    ]),
    Record("09", "KiSlutsummapost", "1-2=09", [
        date6("FilSkapadDatum", 3, 8, Obligatory="True"),
        amount("Summa", 29, 40, script='RbKollaSumma "Fil"', Obligatory="True"),
        count("PostAntal", 41, 46, script='RbKollaAntal "Fil"', Obligatory="True"),
        field("Nollor", 47, 80, script="KiKollaNollor"),
    ]),
]

STATES = [
    ("Start", [("01", "EfterOppning", "", "SparaOppningspost")]),
    ("EfterOppning", [("35", "Betalningar", "", "SparaBetalning")]),
    ("Betalningar", [("35", "Betalningar", "", "SparaBetalning"),
                     ("09", "Slut", "", "SparaSlutsumma")]),
    ("Slut", []),
]

ACTIONS = [
    ("SparaOppningspost", "Öppningspost", "Save", []),
    ("SparaBetalning", "Betalning", "Save", []),
    ("SparaSlutsumma", "Slutsumma", "Save", []),
]

SCRIPT = r"""
' ---- KI --------------------------------------------------------------------------------------

' The end of the total record is filled with zeros.
Sub KiKollaNollor()
    Dim v
    v = FIELDS.FieldValue
    If v <> "" And (Not RbEndastSiffror(v) Or Replace(v, "0", "") <> "") Then
        RbFel "Fältet ska vara fyllt med nollor."
    End If
End Sub
"""

COMMENT = """KI: salary and account deposits through Bankgirot (Kontoinsättningar, Löner).

     file = 01 35{1,} 09

     Records: "Öppningspost" (01, product code LÖN), one "Betalning" per deposit (35) and
     "Slutsumma" (09) with the file's sum and number of payments, both checked against the
     payments read. The receiving account is 16 digits: clearing number and account number.
     Dates YYMMDD become CCYY-MM-DD, amounts "1234,56"."""

BOOK = Book(
    file_type="KI", layout_id="KiFil", comment=COMMENT, records=RECORDS, states=STATES,
    end_states=["Slut"], actions=ACTIONS, script=SCRIPT,
    tables=[("Oppningspost", ["01"]), ("Betalningar", ["35"]), ("Slutsumma", ["09"])],
    maps=[("Öppningspost", "Oppningspost"), ("Betalning", "Betalningar"), ("Slutsumma", "Slutsumma")])

if __name__ == "__main__":
    write(BOOK, sys.stdout, "generate_ki.py")
