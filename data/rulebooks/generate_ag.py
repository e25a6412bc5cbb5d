#!/usr/bin/env python3
"""Writes the rule books of Autogiro (AG): the files to Bankgirot and the report files from it.

    python3 data/rulebooks/generate_ag.py ag > data/rulebooks/ag.xml
    python3 data/rulebooks/generate_ag.py bet > data/rulebooks/ag_ut_bet.xml
    python3 data/rulebooks/generate_ag.py emed > data/rulebooks/ag_ut_emed.xml
    python3 data/rulebooks/generate_ag.py mak > data/rulebooks/ag_ut_mak.xml
    python3 data/rulebooks/generate_ag.py medavi > data/rulebooks/ag_ut_medavi.xml

Each section of an Autogiro file starts with an opening record that names its kind; the report
types cover the new and the old layout by having one opening unit for each, and the opening
decides the layout of the records that follow (the state of the sequence carries it).
"""

import sys

sys.dont_write_bytecode = True  # keep the rule book folder free of caches

from rulebook_writer import (TRIM, Book, Record, amount, closes_section, code, count, date8, digits, field,
                             section_key, write)

NOLL_DATE = "FIELDS.FieldValue = AgDatum(FIELDS.FieldValue)"
STAMP_OR_DATE = "FIELDS.FieldValue = AgTidpunkt(FIELDS.FieldValue)"
SIGNED = "FIELDS.FieldValue = AgTeckenBelopp(FIELDS.FieldValue)"


def intro(first_code):
    """Heading lines, rulers and blank lines before the first opening record, dropped."""
    return ("Inledning", "Inledning",
            f'<Inledning ID="Inledning" PostText="\\n{first_code}" IdentifyString="1-2!=\\d"/>')


def date(name, first, last, **v):
    """A date CCYYMMDD; zeros or GENAST are kept as blank or as they are."""
    return field(name, first, last, NOLL_DATE, "Date", "AgKollaDatum", **v)


def new_opening(content, date_name="SkrivDatum"):
    return [section_key(), field("Layoutnamn", 3, 22), field(date_name, 25, 44, STAMP_OR_DATE, "Date"),
            field("Innehall", 45, 64, script="RbNollstall : AgNollstall"), digits("TillKundNr", 65, 70),
            digits("TillBgNr", 71, 80, Obligatory="True")]


def old_opening(date_name="SkrivDatum"):
    return [section_key(), date(date_name, 3, 10), field("Layoutnamn", 11, 18), digits("Clearingnummer", 19, 22),
            field("Innehall", 23, 62, script="RbNollstall : AgNollstall"), digits("TillKundNr", 63, 68),
            digits("TillBgNr", 69, 78, Obligatory="True")]


def new_ident(content):
    return f"45-64={content.ljust(20)};1-10=01AUTOGIRO"


SCRIPT = r"""
' ---- Autogiro --------------------------------------------------------------------------------

' CCYYMMDD as CCYY-MM-DD; zeros (no date) become blank, other text (GENAST) stays.
Function AgDatum(s)
    Dim t
    t = Trim(s)
    If t = "00000000" Then
        AgDatum = ""
    Else
        AgDatum = RbDatum8(t)
    End If
End Function

' The creation date of a new-layout opening record: a date, or a date with time.
Function AgTidpunkt(s)
    Dim t
    t = Trim(s)
    If Len(t) = 20 Then
        AgTidpunkt = RbTidpunkt(t)
    Else
        AgTidpunkt = RbDatum8(t)
    End If
End Function

' A total whose last digit is over-punched when it is negative ("å" or "}" 0, "J" 1 ... "R" 9).
Function AgTeckenBelopp(s)
    Dim t, sista, i
    t = Trim(s)
    sista = Right(t, 1)
    i = InStr("åJKLMNOPQR", sista)
    If i = 0 And sista = "}" Then i = 1
    If Len(t) > 1 And i > 0 Then
        AgTeckenBelopp = RbBelopp(Left(t, Len(t) - 1) & CStr(i - 1), True)
    Else
        AgTeckenBelopp = RbBelopp(t, False)
    End If
End Function

' ---- Totals of the payment reports ---------------------------------------------------------
' Collections (82) and payouts (32) are counted apart, and the approved ones (status 0 or
' blank) once more: the unit ID of an amount ends in its record code, and in "S" for an
' approved payment of a payment report.

Dim AgAntal, AgSumma

Sub AgNollstall()
    AgAntal = Array(0, 0, 0, 0)
    AgSumma = Array(0, 0)
End Sub
AgNollstall

Function AgSlag(namn)
    If namn = "82" Then AgSlag = 0
    If namn = "32" Then AgSlag = 1
    If namn = "Godkanda82" Then AgSlag = 2
    If namn = "Godkanda32" Then AgSlag = 3
End Function

Sub AgRakna()
    Dim id, v, k
    id = FIELDS.FieldName
    v = FIELDS.FieldValue
    If v <> "" And Not RbArBelopp(v) Then
        RbFel "Beloppet ska anges i öre med siffror."
        Exit Sub
    End If
    If InStr(id, "_32") > 0 Then k = 1 Else k = 0
    AgAntal(k) = AgAntal(k) + 1
    AgSumma(k) = AgSumma(k) + RbOre(v)
    If Right(id, 1) = "S" Then AgAntal(k + 2) = AgAntal(k + 2) + 1
End Sub

Sub AgKollaAntal(namn)
    Dim v, n
    v = FIELDS.FieldValue
    n = AgAntal(AgSlag(namn))
    If Not RbEndastSiffror(v) Then
        RbFel "Fältet får bara innehålla siffror."
    ElseIf CDbl(v) <> n Then
        RbFel "Antalet betalningar är " & n & "."
    End If
End Sub

Sub AgKollaSumma(namn)
    Dim v, s
    v = FIELDS.FieldValue
    s = AgSumma(AgSlag(namn))
    If v <> "" And Not RbArBelopp(v) Then
        RbFel "Beloppet ska anges i öre med siffror."
    ElseIf RbOre(v) <> s Then
        RbFel "Summan av betalningarna är " & RbKronor(s) & "."
    End If
End Sub

' A date, blank (no date) or GENAST (as soon as possible).
Sub AgKollaDatum()
    If FIELDS.FieldValue = "GENAST" Then Exit Sub
    RbKollaDatum
End Sub
"""


def ag_book():
    """AG: mandates, payment orders and cancellations/changes sent to Bankgirot."""
    records = [
        Record("01", "AgOppningspost", "11-18=AUTOGIRO;1-2=01;19-22!=9900", [
            date("Skrivdatum", 3, 10, Obligatory="True"),
            # No record closes a section here: the opening's Layoutnamn, on the opening record only,
            # counts the section and the key after it (free positions 79-80) takes the count.
            field("Layoutnamn", 11, 18, TRIM + " : RbSektionKlar", Alternatives="AUTOGIRO"),
            digits("TillKundNr", 63, 68), digits("TillBgNr", 69, 78, Obligatory="True"),
            field("SektionsId", 79, 80, "FIELDS.FieldValue = CStr(RbSektioner)", "Integer")]),
    ]
    for c in ("03", "04", "05"):
        fields = [code("Transaktionskod", 1, 2), digits("BgNr", 3, 12), digits("BetalarNummer", 13, 28)]
        if c == "04":
            fields += [digits("Kontonummer", 29, 44), digits("PersonOrgNr", 45, 56),
                       field("Avvisningsmarkering", 77, 78, Alternatives="AV")]
        if c == "05":
            fields = [code("Transaktionskod", 1, 2), digits("BgNr", 3, 12), digits("GammaltBetalarNummer", 13, 28),
                      digits("BgNr2", 29, 38), digits("NyttBetalarNummer", 39, 54)]
        records.append(Record(c, f"AgPost{c}", f"1-2={c}", fields))
    for c in ("82", "32"):
        records.append(Record(c, f"AgPost{c}", f"1-2={c}", [
            code("Transaktionskod", 1, 2), date("Betalningsdatum", 3, 10),
            code("Periodkod", 11, 11, Alternatives="0;1;2;3;4;5;6;7;8"), digits("AntalUpprepningar", 12, 14),
            digits("BetalarNummer", 16, 31, Obligatory="True"),
            amount("Belopp", 32, 43, script="RbKollaBelopp", Obligatory="True"),
            digits("BgNr", 44, 53), field("Referens", 54, 69)]))
    for c in ("23", "24", "25", "26", "27", "28", "29"):
        records.append(Record(c, f"AgPost{c}", f"1-2={c}", [
            code("Transaktionskod", 1, 2), digits("BgNr", 3, 12), digits("BetalarNummer", 13, 28),
            date("Betalningsdatum", 29, 36), amount("Belopp", 37, 48, script="RbKollaBelopp"),
            code("Betalningskod", 49, 50, Alternatives="82;32"), date("NyttBetalningsdatum", 51, 58),
            field("Referens", 59, 74)]))
    kinds = {"03": "SparaMedgivande", "04": "SparaMedgivande", "05": "SparaMedgivande",
             "82": "SparaBetalning", "32": "SparaBetalning"}
    kinds.update({c: "SparaMakAndring" for c in ("23", "24", "25", "26", "27", "28", "29")})
    body = [(c, "Sektion", "", a) for c, a in kinds.items()] + [("01", "Sektion", "Rensa", "SparaOppning")]
    states = [("Start", [("Inledning", "EfterInledning", "", "Kasta"), ("01", "Sektion", "", "SparaOppning")]),
              ("EfterInledning", [("Utfyllnad", "EfterInledning", "", "Kasta"), ("01", "Sektion", "", "SparaOppning")]),
              ("Sektion", body)]
    keep = ["SektionsId", "Skrivdatum", "TillKundNr", "TillBgNr"]
    actions = [("SparaOppning", "Öppningspost", "Save", keep), ("Rensa", "", "Drop", []),
               ("SparaMedgivande", "Medgivande", "Save", keep), ("SparaBetalning", "Betalning", "Save", keep),
               ("SparaMakAndring", "Mak/Ändring", "Save", keep)]
    tables = [("Oppningspost", ["01"]), ("Medgivanden", ["01", "04", "05"]), ("Betalningar", ["01", "82"]),
              ("MakuleringarAndringar", ["01", "23"])]
    maps = [("Öppningspost", "Oppningspost"), ("Medgivande", "Medgivanden"), ("Betalning", "Betalningar"),
            ("Mak/Ändring", "MakuleringarAndringar")]
    comment = """AG: Autogiro files to Bankgirot: mandates (03, 04, 05), payment orders (82, 32) and
     cancellations or date changes (23-29), in sections opened by 01 ("AUTOGIRO" in 11-18 and no
     clearing number 9900 after it, which tells them from the old-layout reports).

     section = 01 (03 | 04 | 05 | 82 | 32 | 23 | 24 | 25 | 26 | 27 | 28 | 29)*

     Records: "Öppningspost", "Medgivande", "Betalning" and "Mak/Ändring", each carrying the
     section's "Skrivdatum", "TillBgNr" and "TillKundNr". The files have no end record and both
     layouts of the reports use the same files to Bankgirot."""
    return Book("AG", "AgFil", comment, records, states, ["Sektion"], actions, SCRIPT, tables, maps,
                extra_units=[intro("01")])


def payment(c, kind):
    """82/32 of the reports: kind spec (with status), monitored (future) or rejected."""
    head = [code("Transaktionskod", 1, 2), date("Betalningsdatum", 3, 10),
            code("Periodkod", 11, 11), digits("AntalUpprepningar", 12, 14)]
    if kind == "rejected":
        return head + [digits("BetalarNummer", 15, 30, Obligatory="True"),
                       amount("Belopp", 31, 42, script="AgRakna", Obligatory="True"),
                       field("Referens", 43, 58), digits("Kommentarskod", 59, 60)]
    fields = head + [digits("BetalarNummer", 16, 31, Obligatory="True"),
                     amount("Belopp", 32, 43, script="AgRakna", Obligatory="True"),
                     field("BgNr", 44, 53), field("Referens", 54, 69)]
    if kind == "spec":
        fields.append(code("Betalningsstatus", 80, 80, Alternatives="0;1;2;9"))
    return fields


def bet_book():
    """AG UT BET: payment reports (new and old layout), rejected payment orders and the
    monitoring register, with their payments."""
    open_new = lambda: new_opening("")
    records = [
        Record("01N", "AgOppningBetSpec", new_ident("BET. SPEC & STOPP TK"), open_new()),
        Record("01NA", "AgOppningAvvisade", new_ident("AVVISADE BET UPPDR"), open_new()),
        Record("01G", "AgOppningGammalBetSpec", "23-23= ;1-2=01;11-22=AUTOGIRO9900", old_opening()),
        Record("01GA", "AgOppningGammalAvvisade", "23-41=FELLISTA REG.KONTRL;1-2=01;11-22=AUTOGIRO9900", old_opening()),
        Record("01B", "AgOppningBevakning", "23-35=BEVAKNINGSREG;1-2=01;11-22=AUTOGIRO9900", old_opening()),
    ]
    for c in ("15", "16", "17"):
        records.append(Record(c, f"AgPost{c}", f"1-2={c}", [
            code("Transaktionskod", 1, 2), field("Bankkonto", 3, 37), date("Bokforingsdatum", 38, 45),
            digits("Lopnummer", 46, 50), amount("Summa", 51, 68, script="RbKollaBelopp"),
            count("AntalBetalningar", 72, 79)]))
    records.append(Record("77", "AgPost77", "1-2=77", [
        date("Betalningsdatum", 3, 10), code("Periodkod", 11, 11), digits("AntalUpprepningar", 12, 14),
        digits("BetalarNummer", 16, 31), amount("Belopp", 32, 43, script="RbKollaBelopp"),
        field("BgNr", 44, 53), field("Referens", 54, 69), date("Aterbetalningsdatum", 70, 77),
        code("Orsakskod", 78, 79, Alternatives="01;02;03;04;05")]))
    for c in ("82", "32"):
        records.append(Record(c + "S", f"AgBetalning{c}", f"1-2={c}", payment(c, "spec")))
        for status in ("1", "2", "9"):
            records.append(Record(c + "S" + status, f"AgStoppad{c}_{status}", f"80-80={status};1-2={c}",
                                  payment(c, "spec")))
        records.append(Record(c + "A", f"AgAvvisad{c}", f"1-2={c}", payment(c, "rejected")))
        records.append(Record(c + "B", f"AgBevakad{c}", f"1-2={c}", payment(c, "monitored")))
    records += [
        Record("09N", "AgSlutpostBetSpec", "1-2=09", [
            date("Slutdatum", 3, 10), digits("Clearingnummer09", 11, 14),
            count("AntalInsattningar", 15, 20),
            count("AntalInbetalningar", 21, 32, script='AgKollaAntal "Godkanda82"'),
            count("AntalUttag", 33, 38),
            count("AntalUtbetalningar", 39, 50, script='AgKollaAntal "Godkanda32"'),
            count("AntalAterbetalningsuttag", 51, 56), count("AntalAterbetalningar", 57, 68)]),
        Record("09A", "AgSlutpostAvvisade", "1-2=09", [
            date("Slutdatum", 3, 10), digits("Clearingnummer09", 11, 14),
            count("AntalUtbetalningar", 15, 20, script='AgKollaAntal "32"'),
            amount("SummaUtbetalningar", 21, 32, script='AgKollaSumma "32"'),
            count("AntalInbetalningar", 33, 38, script='AgKollaAntal "82"'),
            amount("SummaInbetalningar", 39, 50, script='AgKollaSumma "82"')]),
        Record("09G", "AgSlutpostGammal", "1-2=09", [
            date("Slutdatum", 3, 10), digits("Clearingnummer09", 11, 14),
            amount("SummaUtbetalningar", 29, 40, script='AgKollaSumma "32"'),
            count("AntalUtbetalningar", 41, 46, script='AgKollaAntal "32"'),
            count("AntalInbetalningar", 47, 52, script='AgKollaAntal "82"'),
            amount("SummaInbetalningar", 57, 68, script='AgKollaSumma "82"')]),
    ]
    openings = [("01N", "NySpec"), ("01NA", "Avvisade"), ("01G", "GammalSpec"), ("01GA", "Avvisade"),
                ("01B", "Bevakning")]
    start = [(k, s, "Rensa", "SparaOppning") for k, s in openings]
    states = [("Start", [("Inledning", "EfterInledning", "", "Kasta")] + start),
              ("EfterInledning", [("Utfyllnad", "EfterInledning", "", "Kasta")] + start)]

    def pays(suffix, state):
        out = []
        for c in ("82", "32"):
            if suffix == "S":
                out.append((c + "S", state, "", "SparaBetalning"))
                out += [(c + "S" + s, state, "", "SparaStoppad") for s in ("1", "2", "9")]
            else:
                out.append((c + suffix, state, "", "SparaAvvisad" if suffix == "A" else "SparaBevakad"))
        return out

    states += [
        ("NySpec", [(c, "NySpec", "", "Spara" + c) for c in ("15", "16", "17")]
         + [("77", "NySpec", "", "SparaAterbetalning")] + pays("S", "NySpec")
         + [("09N", "Slut", "", "SparaSlutpost")]),
        ("GammalSpec", pays("S", "GammalSpec") + [("09G", "Slut", "", "SparaSlutpost")]),
        ("Avvisade", pays("A", "Avvisade") + [("09A", "Slut", "", "SparaSlutpost")]),
        ("Bevakning", pays("B", "Bevakning") + [("09G", "Slut", "", "SparaSlutpost")]),
        ("Slut", start),
    ]
    keep = ["SektionsId", "SkrivDatum", "TillKundNr", "TillBgNr"]
    actions = [("SparaOppning", "Öppningspost", "Save", keep), ("Rensa", "", "Drop", []),
               ("Spara15", "Insättning", "Save", keep), ("Spara16", "Uttag", "Save", keep),
               ("Spara17", "Återbetalningsuttag", "Save", keep),
               ("SparaAterbetalning", "Återbetalning", "Save", keep),
               ("SparaBetalning", "Betalningar", "Save", keep),
               ("SparaStoppad", "Stoppade Betalningar", "Save", keep),
               ("SparaAvvisad", "Avvisade Betalningar", "Save", keep),
               ("SparaBevakad", "Bevakade Betalningar", "Save", keep),
               ("SparaSlutpost", "Slutpost", "Save", [])]
    tables = [("Oppningspost", ["01N", "01G"]), ("Betalningar", ["01N", "82S", "82A"]),
              ("Insattningar", ["01N", "15"]), ("Aterbetalningar", ["01N", "77"]),
              ("Slutpost", ["01N", "09N", "09A", "09G"])]
    maps = [("Öppningspost", "Oppningspost"), ("Betalningar", "Betalningar"),
            ("Stoppade Betalningar", "Betalningar"), ("Avvisade Betalningar", "Betalningar"),
            ("Bevakade Betalningar", "Betalningar"), ("Insättning", "Insattningar"),
            ("Uttag", "Insattningar"), ("Återbetalningsuttag", "Insattningar"),
            ("Återbetalning", "Aterbetalningar"), ("Slutpost", "Slutpost")]
    comment = """AG UT BET: Autogiro payment reports from Bankgirot, new and old layout.

     new payment report = 01 "BET. SPEC & STOPP TK" (15 82* | 16 32* | 17 77 | 82 | 32)* 09
     old payment report = 01 AUTOGIRO9900, content blank, (82 | 32)* 09
     rejected orders    = 01 "AVVISADE BET UPPDR" (new) or "FELLISTA REG.KONTRL" (old), (82 | 32)* 09
     monitoring register = 01 AUTOGIRO9900 "BEVAKNINGSREG", (82 | 32)* 09

     The opening record tells the layouts apart and leads to a state of its own, so that the
     82 and 32 records that follow are read with their report's layout. Records: "Öppningspost",
     "Betalningar" (executed), "Stoppade Betalningar" (status 1, 2 or 9 in position 80),
     "Avvisade Betalningar" (rejected, with their comment code), "Bevakade Betalningar" (future
     payments of the monitoring register), "Insättning", "Uttag", "Återbetalningsuttag",
     "Återbetalning" and "Slutpost". Every payment carries the opening's "SkrivDatum",
     "TillBgNr" and "TillKundNr"."""
    return Book("AG UT BET", "AgUtBetFil", comment, records, states, ["Slut"], actions, SCRIPT, tables,
                maps, extra_units=[intro("01")])


def emed_book():
    """AG UT E-MED: mandates given by payers in their internet bank."""
    records = [
        Record("51", "AgOppningEMed", "25-34=AG-EMEDGIV;1-2=51", [
            section_key(), date("SkrivDatum", 3, 10, Obligatory="True"), digits("Clearingnummer", 11, 14),
            digits("TillBgNr", 15, 24, Obligatory="True"), field("Innehall", 25, 44, script="RbNollstall")]),
        Record("52", "AgPost52", "1-2=52", [
            field("BgNr", 3, 12, script="RbKollaSiffror : RbRaknaPost"), digits("BetalarNummer", 13, 28),
            digits("Kontonummer", 29, 44), digits("PersonOrgNr", 45, 56),
            code("Meddelandetyp", 62, 62, Alternatives="0;1;2")]),
        Record("53", "AgPost53", "1-2=53", [field("Fritext", 3, 38, script="RbRaknaPost")]),
        Record("54", "AgPost54", "1-2=54", [field("Namn1", 3, 38, script="RbRaknaPost"), field("Namn2", 39, 74)]),
        Record("55", "AgPost55", "1-2=55", [field("Adress1", 3, 38, script="RbRaknaPost"), field("Adress2", 39, 74)]),
        Record("56", "AgPost56", "1-2=56", [field("Postnr", 3, 7, script="RbKollaSiffror : RbRaknaPost"),
                                            field("Ort", 8, 38)]),
        Record("59", "AgPost59", "1-2=59", [date("Slutdatum", 3, 10), digits("Clearingnummer59", 11, 14),
                                            count("AntalPoster", 15, 21, script="RbKollaPostantal")]),
    ]
    start = [("51", "Oppnad", "Rensa", "SparaOppning")]
    details = [(c, "Medgivande", "", "") for c in ("53", "54", "55", "56")]
    states = [("Start", [("Inledning", "EfterInledning", "", "Kasta")] + start),
              ("EfterInledning", [("Utfyllnad", "EfterInledning", "", "Kasta")] + start),
              ("Oppnad", [("52", "Medgivande", "", ""), ("59", "Slut", "", "SparaSlutpost")]),
              ("Medgivande", details + [("52", "Medgivande", "SparaMedgivande", ""),
                                        ("59", "Slut", "SparaMedgivande", "SparaSlutpost")]),
              ("Slut", start)]
    keep = ["SektionsId", "SkrivDatum", "TillBgNr"]
    actions = [("SparaOppning", "Öppningspost", "Save", keep), ("Rensa", "", "Drop", []),
               ("SparaMedgivande", "E-Medgivande", "Save", keep), ("SparaSlutpost", "Slutpost", "Save", [])]
    tables = [("Oppningspost", ["51"]), ("EMedgivanden", ["51", "52", "53", "54", "55", "56"]),
              ("Slutpost", ["51", "59"])]
    maps = [("Öppningspost", "Oppningspost"), ("E-Medgivande", "EMedgivanden"), ("Slutpost", "Slutpost")]
    comment = """AG UT E-MED: new mandates given in the internet bank (the same layout in both layouts).

     section = 51 (52 [53] 54 [55] 56)* 59

     Records: "Öppningspost" (51), one "E-Medgivande" per mandate (52 with the payer's text,
     name, address and town) carrying the opening's "SkrivDatum" and "TillBgNr", "Slutpost" (59)."""
    return Book("AG UT E-MED", "AgUtEMedFil", comment, records, states, ["Slut"], actions, SCRIPT, tables,
                maps, extra_units=[intro("51")])


def mak_book():
    """AG UT MAK: cancellations and changes done by Bankgirot."""
    records = [
        Record("01N", "AgOppningMak", new_ident("MAKULERING/ÄNDRING"), new_opening("")),
        Record("01G", "AgOppningGammalMak", "23-39=MAK/ÄNDRINGSLISTA;1-2=01;11-22=AUTOGIRO9900", old_opening()),
    ]
    for c in ("03", "11", "21", "22", "23", "24", "25", "26", "27", "28", "29"):
        records.append(Record(c, f"AgPost{c}", f"1-2={c}", [
            code("Transaktionskod", 1, 2), date("Betalningsdatum", 3, 10), digits("BetalarNummer", 11, 26),
            code("Betalningskod", 27, 28, Alternatives="82;32;00"), amount("Belopp", 29, 40, script="RbKollaBelopp"),
            field("Referenstext", 41, 48), date("NyttBetalningsdatum", 49, 56), field("Referens", 57, 72),
            digits("Kommentarskod", 73, 74)]))
    records.append(Record("09", "AgSlutpostMak", "1-2=09", [
        date("Slutdatum", 3, 10), digits("Clearingnummer09", 11, 14),
        field("SummaUtbetalningar", 29, 40, SIGNED, "Currency", "RbKollaBelopp"),
        count("AntalUtbetalningar", 41, 46), count("AntalInbetalningar", 47, 52),
        field("SummaInbetalningar", 57, 68, SIGNED, "Currency", "RbKollaBelopp")]))
    start = [("01N", "Lista", "Rensa", "SparaOppning"), ("01G", "Lista", "Rensa", "SparaOppning")]
    codes = ("03", "11", "21", "22", "23", "24", "25", "26", "27", "28", "29")
    states = [("Start", [("Inledning", "EfterInledning", "", "Kasta")] + start),
              ("EfterInledning", [("Utfyllnad", "EfterInledning", "", "Kasta")] + start),
              ("Lista", [(c, "Lista", "", "SparaMak") for c in codes] + [("09", "Slut", "", "SparaSlutpost")]),
              ("Slut", start)]
    keep = ["SektionsId", "SkrivDatum", "TillKundNr", "TillBgNr"]
    actions = [("SparaOppning", "Öppningspost", "Save", keep), ("Rensa", "", "Drop", []),
               ("SparaMak", "Makuleringar och Ändringar", "Save", keep), ("SparaSlutpost", "Slutpost", "Save", [])]
    tables = [("Oppningspost", ["01N", "01G"]), ("Makuleringar", ["01N", "03"]), ("Slutpost", ["01N", "09"])]
    maps = [("Öppningspost", "Oppningspost"), ("Makuleringar och Ändringar", "Makuleringar"),
            ("Slutpost", "Slutpost")]
    comment = """AG UT MAK: cancellations and changes of payments done by Bankgirot, new layout (opening
     content "MAKULERING/ÄNDRING") and old layout ("MAK/ÄNDRINGSLISTA").

     section = 01 (03 | 11 | 21-29)* 09

     Records: "Öppningspost", one "Makuleringar och Ändringar" per cancelled or changed payment
     (the record code says what was done) carrying the opening's "SkrivDatum", "TillBgNr" and
     "TillKundNr", and "Slutpost" with the signed sums (last digit over-punched when negative)."""
    return Book("AG UT MAK", "AgUtMakFil", comment, records, states, ["Slut"], actions, SCRIPT, tables, maps,
                extra_units=[intro("01")])


def medavi_book():
    """AG UT MEDAVI: advice of mandates registered, changed or cancelled."""
    records = [
        Record("01N", "AgOppningMedavi", new_ident("AG-MEDAVI"), new_opening("")),
        Record("01G", "AgOppningGammalMedavi", "25-33=AG-MEDAVI;1-2=01;11-14=9900", [
            section_key(), date("SkrivDatum", 3, 10, Obligatory="True"), digits("Clearingnummer", 11, 14),
            digits("TillBgNr", 15, 24, Obligatory="True"), field("Innehall", 25, 33, script="RbNollstall")]),
        Record("73", "AgPost73", "1-2=73", [
            field("BgNr", 3, 12, script="RbKollaSiffror : RbRaknaPost"), digits("BetalarNummer", 13, 28),
            digits("Kontonummer", 29, 44), digits("PersonOrgNr", 45, 56),
            code("Informationskod", 62, 63, Alternatives="03;04;05;10;42;43;44;46;93"),
            digits("Kommentarskod", 64, 65), date("Aktionsdatum", 66, 73), field("Giltighetsdatum", 74, 80)]),
        Record("09", "AgSlutpostMedavi", "1-2=09", [
            date("Slutdatum", 3, 10), digits("Clearingnummer09", 11, 14),
            count("AntalPoster", 15, 21, script="RbKollaPostantal")]),
    ]
    start = [("01N", "Lista", "Rensa", "SparaOppning"), ("01G", "Lista", "Rensa", "SparaOppning")]
    states = [("Start", [("Inledning", "EfterInledning", "", "Kasta")] + start),
              ("EfterInledning", [("Utfyllnad", "EfterInledning", "", "Kasta")] + start),
              ("Lista", [("73", "Lista", "", "SparaMedavi"), ("09", "Slut", "", "SparaSlutpost")]),
              ("Slut", start)]
    keep = ["SektionsId", "SkrivDatum", "TillKundNr", "TillBgNr"]
    actions = [("SparaOppning", "Öppningspost", "Save", keep), ("Rensa", "", "Drop", []),
               ("SparaMedavi", "Medgivandeavisering", "Save", keep), ("SparaSlutpost", "Slutpost", "Save", [])]
    tables = [("Oppningspost", ["01N", "01G"]), ("Medgivandeaviseringar", ["01N", "73"]),
              ("Slutpost", ["01N", "09"])]
    maps = [("Öppningspost", "Oppningspost"), ("Medgivandeavisering", "Medgivandeaviseringar"),
            ("Slutpost", "Slutpost")]
    comment = """AG UT MEDAVI: mandate advice, new layout (opening content "AG-MEDAVI" in 45-64) and old
     layout (01, date, 9900, bankgiro number and "AG-MEDAVI" in 25-33).

     section = 01 73* 09

     Records: "Öppningspost", one "Medgivandeavisering" per mandate (73) carrying the opening's
     "SkrivDatum" and "TillBgNr", and "Slutpost" with the number of records."""
    return Book("AG UT MEDAVI", "AgUtMedaviFil", comment, records, states, ["Slut"], actions, SCRIPT, tables,
                maps, extra_units=[intro("01")])


def medreg_book():
    """AG UT MEDREG: an extract of the mandate register, lines without opening or end record."""
    records = [
        Record("R", "AgRegisterrad", "1-10=\\d\\d\\d\\d\\d;39-40=\\d;59-60!=\\d", [
            digits("TillBgNr", 1, 10, Obligatory="True"), digits("PersonOrgNr", 11, 22),
            digits("BetalarNummer", 23, 38, Obligatory="True"), code("Medgivandetyp", 39, 39, Alternatives="1;2"),
            digits("Aktivitetsar", 40, 41), date("Skapad", 42, 49), date("Andrad", 50, 57),
            code("Status", 58, 58, Alternatives="1;2"), digits("Kontonummer", 65, 80)]),
    ]
    states = [("Start", [("Inledning", "EfterInledning", "", "Kasta"), ("R", "Register", "", "SparaRad")]),
              ("EfterInledning", [("Utfyllnad", "EfterInledning", "", "Kasta"), ("R", "Register", "", "SparaRad")]),
              ("Register", [("R", "Register", "", "SparaRad")])]
    actions = [("SparaRad", "Registrerat medgivande", "Save", [])]
    comment = """AG UT MEDREG: an extract of the Autogiro mandate register (new layout). The file has
     no opening or end record: every line starts with the payee's bankgiro number, and is
     recognised by digits there, a digit as mandate type in 39 and no digit in 59.

     file = line{1,}

     Records: one "Registrerat medgivande" per line."""
    return Book("AG UT MEDREG", "AgUtMedRegFil", comment, records, states, ["Register"], actions, SCRIPT,
                [("Medgivanderegister", ["R"])], [("Registrerat medgivande", "Medgivanderegister")],
                extra_units=[("Inledning", "Inledning",
                              '<Inledning ID="Inledning" PostText="\\n\\d" IdentifyString="1-2!=\\d"/>')])


def sections(make):
    """A report book whose sections end in a closing record (09, 59): its opening records carry
    the section's key (SektionsId), and the closing record closes the section."""
    def made():
        book = make()
        for r in book.records:
            if r.unit.startswith("AgSlutpost") or r.key == "59":
                closes_section(r.fields)
        return book
    return made


BOOKS = {"medreg": medreg_book, "ag": ag_book, "bet": sections(bet_book), "emed": sections(emed_book),
         "mak": sections(mak_book), "medavi": sections(medavi_book)}

if __name__ == "__main__":
    write(BOOKS[sys.argv[1]](), sys.stdout, "generate_ag.py")
