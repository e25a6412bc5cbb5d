#!/usr/bin/env python3
"""Writes bgmax.xml, the rule book of BgMax files (incoming bankgiro payments).

Every record exists twice in the layout: as a Line unit (the normal case: one record per
line, CR LF or LF, short or long lines) and as an 80-character unit for files whose records
were written back to back without line ends. Unit IDs must be unique, so the second variant's
units carry the suffix "80" and get their names back through the formats. Keeping both
variants in one table here is why the rule book is generated; edit this script, not the XML.

    python3 data/rulebooks/generate_bgmax.py > data/rulebooks/bgmax.xml
"""

import sys
from xml.sax.saxutils import escape, quoteattr

FIXED = "_80"  # suffix of the back-to-back variant's unit IDs

# A Line unit longer than this is not a record line but a run of records without line ends:
# the condition is true when nothing (letter, digit, blank or punctuation) stands at
# positions 101-110 of the line.
LONG_LINE_GUARD = r"101-110!=\a||\e||\p"

# ---------------------------------------------------------------------------------------------
# Field kinds: (format statement, format Type, validation)
#   validation: dict with Alternatives / Obligatory / Length / MaxLength / script
AMOUNT = "FIELDS.FieldValue = BgBelopp(FIELDS.FieldValue, False)"
NEG_AMOUNT = "FIELDS.FieldValue = BgBelopp(FIELDS.FieldValue, True)"
TRIM = "FIELDS.FieldValue = Trim(FIELDS.FieldValue)"
COUNT = "FIELDS.FieldValue = BgTal(FIELDS.FieldValue)"
DATE = "FIELDS.FieldValue = BgDatum(FIELDS.FieldValue)"
STAMP = "FIELDS.FieldValue = BgTidpunkt(FIELDS.FieldValue)"
KEEP = ""  # codes and numbers are kept as they are
DEPOSIT_KEY = "FIELDS.FieldValue = BgInsattningsId()"
DEPOSIT_CLOSED = "BgInsattningKlar"  # the last field of a deposit post: the next deposit begins
# The deposit date stands in the deposit post (15), after the payments: the opening post carries
# an empty placeholder into them, which the engine fills when the deposit post is saved (Fill).
DEPOSIT_DATE_PLACEHOLDER = 'FIELDS.FieldValue = ""'


def field(name, first, last, fmt=KEEP, ftype="String", **validation):
    """One field: `name` is its name in the internal file, `id` its unit ID (the same unless a
    second record kind has a field of that name)."""
    return dict(id=name, name=name, first=first, last=last, fmt=fmt, ftype=ftype,
                validation=validation)


def renamed(fields, suffix):
    """The fields of a second record kind with the same names: IDs get a suffix."""
    for f in fields:
        f["id"] = f["name"] + suffix
    return fields


def payment_fields(prefix, negative, deduction):
    """Fields shared by 20, 21, 22 and 23 (positions 3-70)."""
    amount_check = "BgKollaBelopp"
    if prefix == "":
        names = ("FrånBgNr", "Referens", "Betalningsbelopp", "Referenskod",
                 "Betalningskanalkod", "BGClopnummer", "Avbildningsmarkering")
    else:
        names = (prefix + "BetalarBgNr", prefix + "Referens", prefix + "Belopp",
                 prefix + "Referenskod", prefix + "Betalningskanalkod",
                 prefix + "BGClopnummer", prefix + "Avbildningsmarkering")
    fields = [
        field(names[0], 3, 12, TRIM, script="BgKollaBgNr"),
        field(names[1], 13, 37, TRIM),
        field(names[2], 38, 55, NEG_AMOUNT if negative else AMOUNT, "Currency",
              Obligatory="True", script=amount_check),
        field(names[3], 56, 56, Alternatives="0;1;2;3;4;5", Obligatory="True"),
        field(names[4], 57, 57, Alternatives="1;2;3;4"),
        field(names[5], 58, 69, TRIM, script="BgKollaSiffror"),
        field(names[6], 70, 70, Alternatives="0;1"),
    ]
    if deduction:
        fields.append(field("Avdragskod", 71, 71, Alternatives="0;1;2;3"))
    return fields


# Records: (code, unit ID, fields). The transaction code of 20 and 21 is kept as a field so that
# a payment record tells whether it is a payment or a deduction.
RECORDS = [
    ("01", "Startpost", [
        field("Layoutnamn", 3, 22, TRIM, Alternatives="BGMAX", Obligatory="True",
              script="BgNollstall"),
        field("Layoutversion", 23, 24, Length="2"),
        field("Tidsstampel", 25, 44, STAMP, Obligatory="True"),
        field("Testmarkering", 45, 45, Alternatives="T;P", Obligatory="True"),
    ]),
    ("05", "Oppningspost", [
        # The deposit's key: its number in the file (1, 2, ...), carried into every payment of
        # the section and into its deposit post, so that payments join their deposit.
        field("InsattningsId", 1, 2, DEPOSIT_KEY, "Integer"),
        field("TillBgNr", 3, 12, TRIM, Obligatory="True", Length="10", script="BgKollaSiffror"),
        field("TillPgNr", 13, 22, TRIM, script="BgKollaSiffror"),
        field("Valuta", 23, 25, TRIM, Alternatives="SEK;EUR", Obligatory="True"),
        # Reserved positions, read only to place the deposit date's placeholder.
        field("Insattningsdatum", 26, 33, DEPOSIT_DATE_PLACEHOLDER, "Date"),
    ]),
    ("20", "Betalningspost",
     [field("Transaktionskod", 1, 2, script="BgRaknaBetalning")]
     + payment_fields("", negative=False, deduction=False)),
    ("21", "Avdragspost", renamed(
        [field("Transaktionskod", 1, 2, script="BgRaknaBetalning")]
        + payment_fields("", negative=True, deduction=True), "21")),
    ("22", "Extrareferenspost", payment_fields("Extra", negative=False, deduction=False)),
    ("23", "Minusreferenspost", payment_fields("Minus", negative=True, deduction=False)),
    ("25", "Informationspost", [field("Information", 3, 52, TRIM)]),
    ("26", "Namnpost", [
        field("BetalarensNamn", 3, 37, TRIM),
        field("BetalarensExtraNamn", 38, 72, TRIM),
    ]),
    ("27", "Adresspost1", [
        field("BetalarensAdress", 3, 37, TRIM),
        field("BetalarensPostnr", 38, 46, TRIM),
    ]),
    ("28", "Adresspost2", [
        field("BetalarensOrt", 3, 37, TRIM),
        field("BetalarensLand", 38, 72, TRIM),
        field("BetalarensLandkod", 73, 74, TRIM),
    ]),
    ("29", "Organisationsnummerpost", [
        field("BetalarensOrgNr", 3, 14, TRIM, Length="12", script="BgKollaSiffror"),
    ]),
    ("15", "Summeringspost", [
        field("MottagarBankkonto", 3, 37, TRIM, Obligatory="True", script="BgKollaSiffror"),
        field("Betalningsdatum", 38, 45, DATE, "Date", Obligatory="True", script="BgKollaDatum"),
        field("Insattningslopnummer", 46, 50, Obligatory="True", Length="5",
              script="BgKollaSiffror"),
        field("Insattningsbelopp", 51, 68, AMOUNT, "Currency", Obligatory="True",
              script="BgKollaInsattning"),
        field("InsattningsValuta", 69, 71, TRIM, Alternatives="SEK;EUR", Obligatory="True"),
        field("AntalBetalningar", 72, 79, COUNT, "Integer", Obligatory="True",
              script="BgKollaAntalBetalningar"),
        field("Insattningstyp", 80, 80, DEPOSIT_CLOSED, Alternatives="K;D;S"),
    ]),
    ("70", "Slutpost", [
        field("AntalBetalningsposter", 3, 10, COUNT, "Integer", Obligatory="True",
              script="BgKollaAntal \"20\""),
        field("AntalAvdragsposter", 11, 18, COUNT, "Integer", Obligatory="True",
              script="BgKollaAntal \"21\""),
        field("AntalExtraReferensposter", 19, 26, COUNT, "Integer", Obligatory="True",
              script="BgKollaAntal \"22\""),
        field("AntalInsattningsposter", 27, 34, COUNT, "Integer", Obligatory="True",
              script="BgKollaAntal \"15\""),
    ]),
]

# Counting of the extra references: the reference field of every 22 and 23 adds one.
for code, _unit, fields in RECORDS:
    if code in ("22", "23"):
        fields[1]["validation"]["script"] = "BgRaknaExtraReferens"

# Record kinds by code, and their unit IDs per variant.
UNIT = {code: unit for code, unit, _ in RECORDS}

# ---------------------------------------------------------------------------------------------
# The record order. State -> list of (code, next state, pre-action, post-action).
PAYMENT = ("20", "21")
AFTER_PAYMENT_ITEMS = [  # what may close a payment and what follows it
    *[(c, "Betalning", "SparaBetalning", "") for c in PAYMENT],
    ("15", "EfterInsattning", "SparaBetalning", "SparaSummering"),
]
STATES = [
    ("Start", [("01", "EfterStart", "", "SparaStartpost")]),
    ("EfterStart", [("05", "EfterOppning", "", "")]),
    ("EfterOppning", [(c, "Betalning", "", "") for c in PAYMENT]),
    ("Betalning", [("22", "Betalning", "", ""), ("23", "Betalning", "", ""),
                   ("25", "Information", "", ""), ("26", "Namn", "", ""),
                   ("27", "Adress1", "", ""), ("28", "Adress2", "", ""), ("29", "Orgnr", "", "")]
     + AFTER_PAYMENT_ITEMS),
    ("Information", [("25", "Information", "", ""), ("26", "Namn", "", ""),
                     ("27", "Adress1", "", ""), ("28", "Adress2", "", ""), ("29", "Orgnr", "", "")]
     + AFTER_PAYMENT_ITEMS),
    # Name, first and second address line and organisation number: each optional, in this order.
    ("Namn", [("27", "Adress1", "", ""), ("28", "Adress2", "", ""), ("29", "Orgnr", "", "")]
     + AFTER_PAYMENT_ITEMS),
    ("Adress1", [("28", "Adress2", "", ""), ("29", "Orgnr", "", "")] + AFTER_PAYMENT_ITEMS),
    ("Adress2", [("29", "Orgnr", "", "")] + AFTER_PAYMENT_ITEMS),
    ("Orgnr", AFTER_PAYMENT_ITEMS),
    ("EfterInsattning", [("05", "EfterOppning", "", ""),
                         ("70", "Slut", "", "SparaSlutpost")]),
]


def fixed_id(unit_id):
    return unit_id + FIXED


def copy_list():
    ids = [f["id"] for f in next(r[2] for r in RECORDS if r[0] == "05")]
    return ";".join(ids + [fixed_id(i) for i in ids])


SCRIPT = r"""
' ---- Formatting -----------------------------------------------------------------------------

' An amount in ore, right-aligned and zero-filled, as kronor with a decimal comma ("1234,56");
' negative amounts get a minus sign first. Text that is not an amount is left trimmed as it is.
Function BgBelopp(s, negativ)
    Dim t
    t = Trim(s)
    If Not BgEndastSiffror(t) Then
        BgBelopp = t
        Exit Function
    End If
    Do While Len(t) > 3 And Left(t, 1) = "0"
        t = Mid(t, 2)
    Loop
    Do While Len(t) < 3
        t = "0" & t
    Loop
    t = Left(t, Len(t) - 2) & "," & Right(t, 2)
    If negativ Then t = "-" & t
    BgBelopp = t
End Function

' CCYYMMDD as CCYY-MM-DD.
Function BgDatum(s)
    Dim t
    t = Trim(s)
    If Len(t) = 8 And BgEndastSiffror(t) Then
        BgDatum = Left(t, 4) & "-" & Mid(t, 5, 2) & "-" & Right(t, 2)
    Else
        BgDatum = t
    End If
End Function

' CCYYMMDDhhmmss and six digits of microseconds as "CCYY-MM-DD hh:mm:ss.uuuuuu".
Function BgTidpunkt(s)
    Dim t
    t = Trim(s)
    If Len(t) = 20 And BgEndastSiffror(t) Then
        BgTidpunkt = BgDatum(Left(t, 8)) & " " & Mid(t, 9, 2) & ":" & Mid(t, 11, 2) & ":" _
            & Mid(t, 13, 2) & "." & Right(t, 6)
    Else
        BgTidpunkt = t
    End If
End Function

' A zero-filled count without its leading zeros.
Function BgTal(s)
    Dim t
    t = Trim(s)
    If BgEndastSiffror(t) Then
        Do While Len(t) > 1 And Left(t, 1) = "0"
            t = Mid(t, 2)
        Loop
    End If
    BgTal = t
End Function

' True when s is not empty and holds only the digits 0-9.
Function BgEndastSiffror(s)
    Dim i, c
    BgEndastSiffror = (Len(s) > 0)
    For i = 1 To Len(s)
        c = Mid(s, i, 1)
        If c < "0" Or c > "9" Then BgEndastSiffror = False
    Next
End Function

' ---- Deposit key ------------------------------------------------------------------------------
' Formats run on every saved record in file order: a section's payments and then its deposit post
' carry the number of deposit posts before them plus one.

Dim BgInsattningar
BgInsattningar = 0

Function BgInsattningsId()
    BgInsattningsId = CStr(BgInsattningar + 1)
End Function

Sub BgInsattningKlar()
    BgInsattningar = BgInsattningar + 1
End Sub

' ---- Checks (validation statements) ----------------------------------------------------------

Sub BgFel(text)
    RESULT.BoolVal = 0
    RESULT.StringVal = text
End Sub

' Numeric field: digits only (blank is left to the Obligatory check).
Sub BgKollaSiffror()
    Dim v
    v = FIELDS.FieldValue
    If Trim(v) <> "" And Not BgEndastSiffror(v) Then BgFel "Fältet får bara innehålla siffror."
End Sub

' A bankgiro number: blank, or ten digits (zero-filled from the left).
Sub BgKollaBgNr()
    Dim v
    v = FIELDS.FieldValue
    If v <> "" And (Len(v) <> 10 Or Not BgEndastSiffror(v)) Then BgFel "Bankgironumret ska ha 10 siffror."
End Sub

' Amount as written by BgBelopp.
Function BgArBelopp(v)
    Dim t
    t = v
    If Left(t, 1) = "-" Then t = Mid(t, 2)
    BgArBelopp = False
    If Len(t) >= 4 Then
        If Mid(t, Len(t) - 2, 1) = "," And BgEndastSiffror(Left(t, Len(t) - 3)) _
            And BgEndastSiffror(Right(t, 2)) Then BgArBelopp = True
    End If
End Function

' The amount in ore as a number (0 when it is no amount).
Function BgOre(v)
    Dim t, negativ
    t = v
    negativ = (Left(t, 1) = "-")
    If negativ Then t = Mid(t, 2)
    If BgArBelopp(v) Then
        BgOre = CDbl(Left(t, Len(t) - 3) & Right(t, 2))
        If negativ Then BgOre = -BgOre
    Else
        BgOre = 0
    End If
End Function

' Formats ore as BgBelopp does.
Function BgKronor(ore)
    Dim t
    t = CStr(Abs(ore))
    If ore < 0 Then
        BgKronor = BgBelopp(t, True)
    Else
        BgKronor = BgBelopp(t, False)
    End If
End Function

Sub BgKollaBelopp()
    Dim v
    v = FIELDS.FieldValue
    If v <> "" And Not BgArBelopp(v) Then
        BgFel "Beloppet ska anges i öre med siffror."
        Exit Sub
    End If
    If Left(FIELDS.FieldName, 16) = "Betalningsbelopp" Then
        BgSumma = BgSumma + BgOre(v)
    End If
End Sub

Sub BgKollaDatum()
    Dim v, m, d
    v = FIELDS.FieldValue
    If v = "" Then Exit Sub
    If Len(v) <> 10 Then
        BgFel "Datumet ska skrivas ÅÅÅÅMMDD."
        Exit Sub
    End If
    If Not (BgEndastSiffror(Left(v, 4)) And Mid(v, 5, 1) = "-" And BgEndastSiffror(Mid(v, 6, 2)) _
        And Mid(v, 8, 1) = "-" And BgEndastSiffror(Right(v, 2))) Then
        BgFel "Datumet ska skrivas ÅÅÅÅMMDD."
        Exit Sub
    End If
    m = CLng(Mid(v, 6, 2))
    d = CLng(Right(v, 2))
    If m < 1 Or m > 12 Or d < 1 Or d > 31 Then BgFel "Ogiltigt datum."
End Sub

' ---- Totals ----------------------------------------------------------------------------------
' The checks run record by record in file order (the fields of one record from the last to the
' first), so the start post clears the counters and every later record adds to them.

Dim BgAntal20, BgAntal21, BgAntal22, BgAntal15, BgAntalDep, BgSumma

Sub BgNollstall()
    BgAntal20 = 0
    BgAntal21 = 0
    BgAntal22 = 0
    BgAntal15 = 0
    BgAntalDep = 0
    BgSumma = 0
End Sub
BgNollstall

Sub BgRaknaBetalning()
    If FIELDS.FieldValue = "21" Then
        BgAntal21 = BgAntal21 + 1
    Else
        BgAntal20 = BgAntal20 + 1
    End If
    BgAntalDep = BgAntalDep + 1
End Sub

Sub BgRaknaExtraReferens()
    BgAntal22 = BgAntal22 + 1
End Sub

' The deposit amount equals the payments minus the deductions of its section; this is the
' first field of a deposit post that is checked, the number of payments the second, and the
' bank account (checked last) closes the section.
Sub BgKollaInsattning()
    Dim v
    v = FIELDS.FieldValue
    If v <> "" And Not BgArBelopp(v) Then
        BgFel "Beloppet ska anges i öre med siffror."
    ElseIf BgOre(v) <> BgSumma Then
        BgFel "Summan av betalningarna är " & BgKronor(BgSumma) & "."
    End If
End Sub

Sub BgKollaAntalBetalningar()
    Dim v
    v = FIELDS.FieldValue
    If Not BgEndastSiffror(v) Then
        BgFel "Fältet får bara innehålla siffror."
    ElseIf CLng(v) <> BgAntalDep Then
        BgFel "Insättningen har " & BgAntalDep & " betalningsposter."
    End If
End Sub

Sub BgStangInsattning()
    BgAntal15 = BgAntal15 + 1
    BgAntalDep = 0
    BgSumma = 0
End Sub

Sub BgKollaAntal(kod)
    Dim v, n
    v = FIELDS.FieldValue
    If kod = "20" Then n = BgAntal20
    If kod = "21" Then n = BgAntal21
    If kod = "22" Then n = BgAntal22
    If kod = "15" Then n = BgAntal15
    If Not BgEndastSiffror(v) Then
        BgFel "Fältet får bara innehålla siffror."
    ElseIf CLng(v) <> n Then
        BgFel "Filen har " & n & " sådana poster."
    End If
End Sub
"""


def attrs(**kv):
    return "".join(f" {k}={quoteattr(v)}" for k, v in kv.items() if v is not None)


def main(out):
    w = out.write
    w('<?xml version="1.0" encoding="UTF-8"?>\n')
    w('<KADOfile FileType="BGMAX" InFileEncoding="AUTO">\n')
    w("<!-- BgMax: incoming bankgiro payments (Bankgiro Inbetalningar), also Autogiro payments.\n"
      "     Generated by generate_bgmax.py; edit that script, not this file.\n\n"
      "     file    = 01 section{1,} 70\n"
      "     section = 05 payment{1,} 15\n"
      "     payment = (20 | 21) (22 | 23)* 25* [26] [27 28] [29]\n\n"
      "     Records: \"Startpost\" (01), one \"Insattningspost\" per payment (20) and deduction (21)\n"
      "     with its extra references, information, name, address and organisation number and the\n"
      "     receiving bankgiro of its section (05), one \"Summering\" per section (15) and\n"
      "     \"Slutpost\" (70). \"InsattningsId\" (1, 2, ... in file order) joins every payment to\n"
      "     the \"Summering\" of its deposit, \"Insattningsdatum\" gives each the date of its deposit\n"
      "     post (empty when the deposit has none). Amounts \"1234,56\" (deductions and 23 negative), dates CCYY-MM-DD.\n\n"
      "     The file is read as UTF-8 when it is UTF-8 (a byte-order mark is dropped), else as\n"
      "     Windows-1252 (InFileEncoding AUTO), so that every letter is one character and no\n"
      "     field after it shifts.\n"
      "     Each record is a Line unit; an 80-character twin (ID suffix \"80\") reads files whose\n"
      "     records follow each other without line ends. Empty lines after the end post are\n"
      "     read as filler and dropped. -->\n")

    # ---- layout
    w(f'<layout{attrs(ID="BgMaxFil", Sequence="BgMaxOrdning")}>\n')
    for variant in ("line", "fixed"):
        for code, unit, fields in RECORDS:
            if variant == "line":
                w(f'  <Post{attrs(ID=unit, Line="True", IdentifyString=f"1-2={code};" + LONG_LINE_GUARD)}>\n')
            else:
                w(f'  <Post{attrs(ID=fixed_id(unit), Length="80", IdentifyString=f"1-2={code}")}>\n')
            for f in fields:
                fid = f["id"] if variant == "line" else fixed_id(f["id"])
                w(f'    <Falt{attrs(ID=fid, StartPos=str(f["first"]), EndPos=str(f["last"]))}/>\n')
            w("  </Post>\n")
    w(f'  <Utfyllnad{attrs(ID="Utfyllnad", StartText=chr(92) + "e", Length="1", MaxStartPos="1")}/>\n')
    w("</layout>\n")

    # ---- sequences: each record reached through its 80-character twin first, so that the Line
    # unit comes later among the candidates and is tried first when both start at the same place.
    w("<sequences>\n")
    w('  <Sequence ID="BgMaxOrdning">\n')
    for state, items in STATES:
        w(f'    <State{attrs(ID=state)}>\n')
        for code, nxt, pre, post in items:
            for unit in (fixed_id(UNIT[code]), UNIT[code]):
                w(f'      <Transition{attrs(NextUnit=unit, NextState=nxt, PreAction=pre or None, PostAction=post or None)}/>\n')
        w("    </State>\n")
    w('    <State ID="Slut" EndSequence="True">\n')
    w('      <Transition NextUnit="Utfyllnad" NextState="Slut" PostAction="Kasta"/>\n')
    w("    </State>\n")
    w("  </Sequence>\n")
    w("</sequences>\n")

    # ---- actions
    w("<actions>\n")
    w('  <Action ID="SparaStartpost" RecordName="Startpost" Action="Save"/>\n')
    w(f'  <Action ID="SparaBetalning" RecordName="Insattningspost" Action="Save" CopyList={quoteattr(copy_list())}/>\n')
    w('  <Action ID="SparaSummering" RecordName="Summering" Action="Save"'
      ' Fill="Insattningsdatum=Betalningsdatum" FillKey="InsattningsId"/>\n')
    w('  <Action ID="SparaSlutpost" RecordName="Slutpost" Action="Save"/>\n')
    w('  <Action ID="Kasta" Action="Drop"/>\n')
    w("</actions>\n")

    # ---- formats and validations, for both variants. Every field has a format, so that a field
    # missing from a short line is still written (empty).
    w("<formatings>\n")
    for variant in ("line", "fixed"):
        for _code, _unit, fields in RECORDS:
            for f in fields:
                fid = f["id"] if variant == "line" else fixed_id(f["id"])
                new_name = None if fid == f["name"] else f["name"]
                ftype = None if f["ftype"] == "String" else f["ftype"]
                w(f'  <Format{attrs(ID=fid, newName=new_name, Type=ftype)}>{escape(f["fmt"])}</Format>\n')
    w("</formatings>\n")

    w("<validations>\n")
    for variant in ("line", "fixed"):
        for code, _unit, fields in RECORDS:
            for f in fields:
                v = dict(f["validation"])
                if code == "15" and f["name"] == "MottagarBankkonto":
                    v["script"] = "BgKollaSiffror : BgStangInsattning"
                if not v:
                    continue
                fid = f["id"] if variant == "line" else fixed_id(f["id"])
                script = v.pop("script", "")
                w(f'  <Validation{attrs(ID=fid, **v)}>{escape(script)}</Validation>\n')
    w("</validations>\n")

    w("<scripts>\n")
    w('  <Script ID="BgMaxFunktioner" Language="VBScript"><![CDATA[' + SCRIPT + "]]></Script>\n")
    w("</scripts>\n")

    # ---- database export
    w("<database>\n")
    tables = {
        "Startpost": ["01"],
        "Insattningspost": ["05", "20", "21", "22", "23", "25", "26", "27", "28", "29"],
        "Insattningssummering": ["05", "15"],
        "Slutpost": ["70"],
    }
    for table, codes in tables.items():
        w(f'  <table{attrs(name=table)}>\n')
        seen = set()
        for code in codes:
            for f in next(r[2] for r in RECORDS if r[0] == code):
                if f["name"] in seen:
                    continue
                seen.add(f["name"])
                ftype = f["ftype"]
                if code in ("22", "23", "25"):
                    ftype = "Memo"  # repeated records: values joined line by line
                w(f'    <column{attrs(name=f["name"], Type=ftype)}/>\n')
        w("  </table>\n")
    for record, table in (("Startpost", "Startpost"), ("Insattningspost", "Insattningspost"),
                          ("Summering", "Insattningssummering"), ("Slutpost", "Slutpost")):
        w(f'  <map{attrs(record=record, table=table)}/>\n')
    w("</database>\n")
    w("</KADOfile>\n")


if __name__ == "__main__":
    main(sys.stdout)
