#!/usr/bin/env python3
"""Writes the rule books of Leverantörsbetalningar (LB): the payment file to Bankgirot and the
report files from Bankgirot, one file type per report kind.

    python3 data/rulebooks/generate_lb.py lb > data/rulebooks/lb.xml
    python3 data/rulebooks/generate_lb.py trans > data/rulebooks/lb_trans.xml
    python3 data/rulebooks/generate_lb.py specbev > data/rulebooks/lb_spec_bev.xml
    python3 data/rulebooks/generate_lb.py bevlista > data/rulebooks/lb_bev_lista.xml
    python3 data/rulebooks/generate_lb.py avvisad > data/rulebooks/lb_avvisad.xml

All five share the opening record 11 (product name LEVERANTÖRSBETALNINGAR in 19-40); its
position 47 holds the report code and tells them apart: blank in the payment file, 1 payment
report, 2 payment monitoring, 3 specified payment monitoring, 6 rejected and 7 stopped
payments. Heading lines and blank lines before the first record (Bankgirot's examples have
them) are read as one introduction unit and dropped.
"""

import sys

sys.dont_write_bytecode = True  # keep the rule book folder free of caches

from rulebook_writer import (Book, Record, amount, closes_section, code, count, date6, digits, field,
                             section_key, write)

PRODUCTS = "LEVERANTÖRSBETALNINGAR;LEVERANTORSBETALNINGAR;LEVERANTöRSBETALNINGAR"
LB_DATE = "LbKollaDatum"
# A signed amount: the digits and then "-" or a blank.
SIGNED = "FIELDS.FieldValue = LbTeckenBelopp(FIELDS.FieldValue)"

# Everything before the first opening record: heading lines ("LBin-exempel 1") and blank lines.
# The unit ends before the line feed that precedes the opening record; that line feed is read
# as filler. It never starts with a digit, so a file that begins with a record skips it.
INTRO = ("Inledning", "Inledning",
         '<Inledning ID="Inledning" PostText="\\n11" IdentifyString="1-2!=\\d"/>')


def opening(report_code, date_name):
    if report_code is None:
        identify = "19-26=LEVERANT;1-2=11;28-40=RSBETALNINGAR;47-48!=\\a"
    else:
        identify = f"47-47={report_code};1-2=11;19-26=LEVERANT"
    return [
        section_key(),
        field("FrånBgNr", 3, 12, script="LbKollaNummer", Obligatory="True"),
        date6("FilSkapadDatum", 13, 18, Obligatory="True"),
        field("Produkt", 19, 40, script="RbNollstall", Alternatives=PRODUCTS, Obligatory="True"),
        date6(date_name, 41, 46, script=LB_DATE),
        code("Rapportkod", 47, 47),
        field("Valuta", 60, 62, Alternatives="SEK;EUR"),
    ], identify


def payment(negative, counted=True, date_name="BetalningsDatum"):
    """Records 14, 15, 16, 17 and 54 as sent to Bankgirot."""
    return [
        field("TillBgNr", 3, 12, Obligatory="True"),
        field("BetalningsInfo", 13, 37),
        amount("Belopp", 38, 49, negative, script="RbRaknaBelopp" if counted else "RbKollaBelopp",
               Obligatory="True"),
        date6(date_name, 50, 55, script=LB_DATE),
        field("FrånInfo", 61, 80),
    ]


def common_records():
    return {
        "12": [field("Meddelande", 3, 52), date6("MeddelandeSistaDag", 53, 58)],
        "13": [field("RubrikReferens", 3, 27), field("RubrikBelopp", 28, 39)],
        "25": [field("InfoBgNr", 3, 12), field("Information", 13, 62)],
        "26": [field("NamnBgNr", 3, 12), field("TillNamn1", 13, 47), field("TillNamn2", 48, 80)],
        "27": [field("AdressBgNr", 3, 12), field("TillAdress", 13, 47),
               digits("TillPostnr", 48, 52), field("TillOrt", 53, 72)],
        "40": [field("KontoBgNr", 3, 12), field("Clearingnummer", 13, 16),
               field("Kontonummer", 17, 28), field("Betalningsidentifikation", 29, 40),
               code("Lönekod", 41, 41, Alternatives="L")],
        "65": [field("PlusgiroKonto", 3, 12), field("PlusgiroInformation", 13, 47)],
    }


def closing(checked):
    """The section's total record 29; its sum is present in the payment file and the payment report.
    Fields are checked from the last to the first, so the bankgiro number closes
    the section after the count and the sum have been compared."""
    if checked:
        return closes_section([
            field("SlutBgNr", 3, 12, script="LbKollaNummer : RbStangDel"),
            count("AntalPoster", 13, 20, script='RbKollaAntal "Del"', Obligatory="True"),
            field("Summa", 21, 33, SIGNED, "Currency", script='RbKollaSumma "Del"'),
        ])
    return closes_section([
        field("SlutBgNr", 3, 12),
        count("AntalPoster", 13, 20, Obligatory="True"),
        field("Summa", 21, 33, SIGNED, "Currency", script="RbKollaBelopp"),
    ])


# ---- the sequence of payment items -------------------------------------------------------------
# A payment item is its main record with the information records after it; it is saved when the
# next item or the total record begins, under the name of its kind, which the state knows:
#   14 | 15 | 16 | 17 | 54 | 20 | 21      the main record on its own
#   40 [26 [27]] 14                        account deposit (40L: salary deposit), with advice
#                                          when name and address are given
#   26 [27] (14 | 15 | 16 | 17 | 54)       payee name (and address: cash payout) first
ITEM_KEYS = {"14": "Bg", "15": "Avdrag", "16": "Kredit", "17": "KreditHela", "54": "Pg",
             "20": "Rest", "21": "Tidigare"}


def item_states(keys, names, details, closing_post):
    """States of a section's items. names: kind -> record name."""
    mains = [k for k in ITEM_KEYS if k in keys]

    def starts(pre):
        out = [(k, "I_" + ITEM_KEYS[k], pre, "") for k in mains]
        if "40" in keys:
            out += [("40", "D_Konto", pre, ""), ("40L", "D_Lon", pre, "")]
        if "26" in keys:
            out += [("26", "C_Namn", pre, "")]
        out += [("29", "EfterSektion", pre, closing_post)]
        return out

    states = [("Oppning", [(k, "Oppning", "", "Spara" + k) for k in ("12", "13") if k in keys]
               + starts(""))]
    for kind in sorted(set(names)):
        states.append(("I_" + kind, [(d, "I_" + kind, "", "") for d in details] + starts("Spara" + kind)))
    # Deposits and named payments before their main record.
    for dep, utan, med in (("Konto", "KontoUtan", "KontoMed"), ("Lon", "LonUtan", "LonMed")):
        if "40" not in keys:
            break
        states += [
            ("D_" + dep, [("26", "D_" + dep + "N", "", ""), ("14", "I_" + utan, "", "")]),
            ("D_" + dep + "N", [("27", "D_" + dep + "NA", "", ""), ("14", "I_" + utan, "", "")]),
            ("D_" + dep + "NA", [("14", "I_" + med, "", "")]),
        ]
    if "26" in keys:
        states += [
            ("C_Namn", [("27", "C_NA", "", "")] + [(k, "I_" + ITEM_KEYS[k], "", "") for k in mains]),
            ("C_NA", [("14", "I_Kontant", "", "")] + [(k, "I_" + ITEM_KEYS[k], "", "") for k in mains if k != "14"]),
        ]
    return states


def start_states(seal):
    first = [("Inledning", "EfterInledning", "", "Kasta")]
    rest = [("11", "Oppning", "", "SparaOppning")]
    if seal:
        rest = [("00", "EfterSigill", "", "SparaSigillstart")] + rest
    states = [("Start", first + rest), ("EfterInledning", [("Utfyllnad", "EfterInledning", "", "Kasta")] + rest)]
    if seal:
        states.append(("EfterSigill", [("11", "Oppning", "", "SparaOppning")]))
    end = [("11", "Oppning", "", "SparaOppning")]
    if seal:
        end.append(("99", "Slut", "", "SparaSigillslut"))
    states.append(("EfterSektion", end))
    states.append(("Slut", []))
    return states


SCRIPT = r"""
' ---- LB --------------------------------------------------------------------------------------

' An amount followed by its sign ("-" or a blank): "000000100000-" is "-1000,00".
Function LbTeckenBelopp(s)
    Dim t
    t = RTrim(s)
    If Right(t, 1) = "-" Then
        LbTeckenBelopp = RbBelopp(Left(t, Len(t) - 1), True)
    Else
        LbTeckenBelopp = RbBelopp(t, False)
    End If
End Function

' A bankgiro number; Bankgirot's published examples mask digits with X.
Sub LbKollaNummer()
    Dim v
    v = Replace(FIELDS.FieldValue, "X", "0")
    If v <> "" And Not RbEndastSiffror(v) Then RbFel "Fältet får bara innehålla siffror."
End Sub

' A payment date: a date, GENAST (as soon as possible) or blank (the opening record's date).
Sub LbKollaDatum()
    If FIELDS.FieldValue = "GENAST" Then Exit Sub
    RbKollaDatum
End Sub
"""


def section_keep(report):
    keep = ["SektionsId", "FrånBgNr", "FilSkapadDatum", "Valuta"]
    return keep + (["BetalningsDatum"] if report else [])


def item_book(kind):
    """LB, LB TRANS and LB SPEC. BEV.: sections of payment items."""
    report = kind != "lb"
    recs = common_records()
    if kind == "lb":
        file_type, layout, report_code = "LB", "LbFil", None
        names = {"Bg": "Girering till Bankgironummer", "Pg": "Girering till Plusgirokonto",
                 "Avdrag": "Avdrag en bestämd dag", "Kredit": "Kreditnota med bevakning",
                 "KreditHela": "Kreditnota med bevakning, hela belopp",
                 "KontoMed": "Kontoinsättning med avisering",
                 "KontoUtan": "Kontoinsättning utan avisering",
                 "LonUtan": "Löneinsättning utan avisering",
                 "LonMed": "Löneinsättning med avisering", "Kontant": "Kontantutbetalning"}
        mains = {"14": payment(False), "15": payment(True), "16": payment(True),
                 "17": payment(True), "54": payment(False)}
        table = "Betalningar"
    else:
        if kind == "trans":
            file_type, layout, report_code = "LB TRANS", "LbTransFil", "1"
            names = {"Bg": "Gireringar", "Pg": "Gireringar Plusgiro", "Avdrag": "Avdrag",
                     "Kredit": "Kreditnotor med bevakning",
                     "KreditHela": "Kreditnotor med bevakning, hela belopp",
                     "KontoMed": "Kontoinsättningar med avisering",
                     "LonMed": "Kontoinsättningar med avisering",
                     "KontoUtan": "Konto-, löneinsättningar utan avisering",
                     "LonUtan": "Konto-, löneinsättningar utan avisering",
                     "Kontant": "Kontantutbetalningar",
                     "Rest": "Kreditnotor: Rest av bevakning",
                     "Tidigare": "Kreditnotor: Tidigare avdrag"}
        else:
            file_type, layout, report_code = "LB SPEC. BEV.", "LbSpecBevFil", "3"
            names = {"Bg": "Girering", "Pg": "Girering Plusgiro", "Avdrag": "Avdrag",
                     "Kredit": "Kreditnota med bevakning",
                     "KreditHela": "Kreditnota med bevakning, hela belopp",
                     "KontoMed": "Kontoinsättning med avisering",
                     "LonMed": "Kontoinsättning med avisering",
                     "KontoUtan": "Konto-, löneinsättning utan avisering",
                     "LonUtan": "Konto-, löneinsättning utan avisering",
                     "Kontant": "Kontantutbetalning",
                     "Rest": "Kreditnota: Rest av bevakning",
                     "Tidigare": "Kreditnota: Tidigare avdrag"}
        # The reports' executed payment: a payment type code and a bankgiro number where the
        # payment file has its date; the credit invoice: its monitoring date and a code.
        mains = {
            "14": [field("TillBgNr", 3, 12, Obligatory="True"), field("BetalningsInfo", 13, 37),
                   amount("Belopp", 38, 49, script="RbRaknaBelopp", Obligatory="True"),
                   code("Betaltypkod", 50, 50), field("ReferensBgNr", 51, 60),
                   field("FrånInfo", 61, 80)],
            "15": payment(True, date_name="AvdragsDatum"),
            "16": [field("TillBgNr", 3, 12, Obligatory="True"), field("BetalningsInfo", 13, 37),
                   amount("Belopp", 38, 49, True, script="RbRaknaBelopp", Obligatory="True"),
                   date6("BevakningsDatum", 50, 55), code("Kreditkod", 56, 56),
                   field("FrånInfo", 61, 80)],
            "17": payment(True, date_name="BevakningsDatum"),
            "54": payment(False, date_name="GireringsDatum"),
            "20": [field("TillBgNr", 3, 12), date6("Datum", 13, 18),
                   amount("Belopp", 19, 30), amount("Restbelopp", 31, 42)],
            "21": [field("TillBgNr", 3, 12)]
                  + [f for i in (1, 2, 3) for f in (
                      field(f"AvdragsDatum{i}", 13 + 18 * (i - 1), 18 + 18 * (i - 1),
                            "FIELDS.FieldValue = LbNollDatum(FIELDS.FieldValue)", "Date", "RbKollaDatum"),
                      amount(f"Avdrag{i}", 19 + 18 * (i - 1), 30 + 18 * (i - 1)))],
        }
        table = "Faktura"
    open_fields, open_identify = opening(report_code, "BetalningsDatum" if report else "Betalningsdag")
    records = [Record("11", "LbOppningspost", open_identify, open_fields)]
    if kind == "lb":
        records.insert(0, Record("00", "LbSigillstart", "9-12=HMAC;1-2=00", [
            date6("Nyckeldatum", 3, 8), field("Sigillmetod", 9, 12, Alternatives="HMAC")]))
    for key in ("12", "13"):
        records.append(Record(key, f"LbPost{key}", f"1-2={key}", recs[key]))
    for key, fields in mains.items():
        records.append(Record(key, f"LbPost{key}", f"1-2={key}", fields))
    records += [
        Record("25", "LbPost25", "1-2=25", recs["25"]),
        Record("26", "LbPost26", "1-2=26", recs["26"]),
        Record("27", "LbPost27", "1-2=27", recs["27"]),
        Record("40", "LbPost40", "1-2=40;41-41!=L", recs["40"]),
        Record("40L", "LbPost40L", "1-2=40;41-41=L", common_records()["40"]),
        Record("65", "LbPost65", "1-2=65", recs["65"]),
        Record("29", "LbPost29", "1-2=29", closing(kind != "specbev")),
    ]
    if kind == "lb":
        records.append(Record("99", "LbSigillslut", "1-2=99", [
            date6("Nyckeldatum", 3, 8), field("Sigill1", 9, 40), field("Sigill2", 41, 72)]))
    keys = {r.key for r in records}
    states = start_states(kind == "lb")
    states[-2:-2] = item_states(keys, names, ["25", "65"], "SparaSlutsumma")
    keep = section_keep(report)
    actions = [("SparaOppning", "Öppningspost", "Save", keep),
               ("Spara12", "Meddelandepost", "Save", keep),
               ("Spara13", "Rubrikpost", "Save", keep)]
    actions += [("Spara" + k, n, "Save", keep) for k, n in names.items()]
    actions.append(("SparaSlutsumma", "Slutsummapost", "Save", []))
    if kind == "lb":
        actions += [("SparaSigillstart", "Sigillstart", "Save", []),
                    ("SparaSigillslut", "Sigillslut", "Save", [])]
    item_keys = ["11"] + list(mains) + ["25*", "65*", "26", "27", "40"]
    tables = [("Oppningspost", ["11", "12", "13"]), (table, item_keys),
              ("Slutsummapost", ["11", "29"])]
    maps = [("Öppningspost", "Oppningspost"), ("Meddelandepost", "Oppningspost"),
            ("Rubrikpost", "Oppningspost")]
    maps += [(n, table) for n in dict.fromkeys(names.values())]
    maps.append(("Slutsummapost", "Slutsummapost"))
    if kind == "lb":
        tables.append(("Sigill", ["00", "99"]))
        maps += [("Sigillstart", "Sigill"), ("Sigillslut", "Sigill")]
    return file_type, layout, records, states, actions, tables, maps


def bevlista_book():
    """LB BEV. LISTA: the payment monitoring list (report code 2)."""
    open_fields, identify = opening("2", "BetalningsDatum")
    balance = lambda: [field(f"Belopp{i}", 3 + 14 * (i - 1), 16 + 14 * (i - 1), SIGNED, "Currency",
                             "RbKollaBelopp") for i in (1, 2, 3, 4)]
    records = [
        Record("11", "LbOppningspost", identify, open_fields),
        Record("40", "LbSaldo1", "1-2=40", balance()),
        Record("41", "LbSaldo2", "1-2=41", balance()),
        Record("42", "LbSaldo3", "1-2=42", balance()),
        Record("43", "LbBevakatBelopp", "1-2=43", [
            field("Betalningsdag", 3, 8, "FIELDS.FieldValue = LbNollDatum(FIELDS.FieldValue)", "Date",
                  "RbKollaDatum"),
            field("Nollor", 9, 14),
            field("Belopp", 15, 28, SIGNED, "Currency", "RbKollaBelopp"),
            field("Belopp2", 29, 42, SIGNED, "Currency", "RbKollaBelopp"),
            code("Bevakningskod", 43, 44)]),
        Record("29", "LbPost29", "1-2=29", closing(False)),
    ]
    body = [(k, "Lista", "", "Spara" + k) for k in ("40", "41", "42", "43")]
    body.append(("29", "EfterSektion", "", "SparaSlutsumma"))
    states = start_states(False)
    states[-2:-2] = [("Oppning", body), ("Lista", body)]
    keep = ["SektionsId", "FrånBgNr", "FilSkapadDatum", "BetalningsDatum"]
    actions = [("SparaOppning", "Öppningspost", "Save", keep),
               ("Spara40", "Saldo 1", "Save", keep), ("Spara41", "Saldo 2", "Save", keep),
               ("Spara42", "Saldo 3", "Save", keep), ("Spara43", "Bevakat belopp", "Save", keep),
               ("SparaSlutsumma", "Slutsummapost", "Save", [])]
    tables = [("Oppningspost", ["11"]), ("Saldon", ["11", "40"]), ("BevakadeBelopp", ["11", "43"]),
              ("Slutsummapost", ["11", "29"])]
    maps = [("Öppningspost", "Oppningspost"), ("Saldo 1", "Saldon"), ("Saldo 2", "Saldon"),
            ("Saldo 3", "Saldon"), ("Bevakat belopp", "BevakadeBelopp"),
            ("Slutsummapost", "Slutsummapost")]
    return "LB BEV. LISTA", "LbBevListaFil", records, states, actions, tables, maps


def avvisad_book():
    """LB AVVISAD: rejected (report code 6) and stopped (7) payments. Each record as it was sent
    is followed by error records 49; the two together are saved as one "Avvisad post"."""
    recs = common_records()
    echoed = {"12": recs["12"], "13": recs["13"], "14": payment(False, False), "15": payment(True, False),
              "16": payment(True, False), "17": payment(True, False), "25": recs["25"], "26": recs["26"],
              "27": recs["27"], "40": recs["40"], "54": payment(False, False), "65": recs["65"]}
    records = []
    for report_code, key in (("6", "11"), ("7", "11S")):
        fields, identify = opening(report_code, "BetalningsDatum")
        records.append(Record(key, "LbOppningspost" + ("Stoppade" if key == "11S" else ""), identify, fields))
    for key, fields in echoed.items():
        records.append(Record(key, f"LbPost{key}", f"1-2={key}", [code("Transaktionskod", 1, 2)] + fields))
    records += [
        Record("49", "LbFelpost", "1-2=49", [field("Felkod", 3, 6), digits("Felnummer", 7, 10),
                                             field("Feltext", 11, 80)]),
        Record("29", "LbPost29", "1-2=29", closing(False)),
    ]
    states = start_states(False)
    for st in states:
        if st[0] in ("Start", "EfterInledning", "EfterSektion"):
            st[1].append(("11S", "Oppning", "", "SparaOppning"))
    starts = lambda pre: [(k, "Avvisad", pre, "") for k in echoed] + [
        ("29", "EfterSektion", pre, "SparaSlutsumma")]
    states[-2:-2] = [("Oppning", starts("")),
                     ("Avvisad", [("49", "Avvisad", "", "")] + starts("SparaAvvisad"))]
    keep = ["SektionsId", "FrånBgNr", "FilSkapadDatum", "BetalningsDatum", "Rapportkod"]
    actions = [("SparaOppning", "Öppningspost", "Save", keep),
               ("SparaAvvisad", "Avvisad post", "Save", keep),
               ("SparaSlutsumma", "Slutsummapost", "Save", [])]
    tables = [("Oppningspost", ["11"]),
              ("AvvisadePoster", ["11", "14", "40", "26", "27", "25", "12", "13", "65", "49*"]),
              ("Slutsummapost", ["11", "29"])]
    maps = [("Öppningspost", "Oppningspost"), ("Avvisad post", "AvvisadePoster"),
            ("Slutsummapost", "Slutsummapost")]
    return "LB AVVISAD", "LbAvvisadFil", records, states, actions, tables, maps


SCRIPT += r"""
' A date YYMMDD, or zeros for none.
Function LbNollDatum(s)
    If Trim(s) = "000000" Then
        LbNollDatum = ""
    Else
        LbNollDatum = RbDatum6(s)
    End If
End Function
"""

COMMENTS = {
    "lb": """LB: Leverantörsbetalningar, the payment file to Bankgirot.

     file    = [00] section{1,} [99]            00/99: seal records (HMAC)
     section = 11 [12] [13] item{1,} 29
     item    = (14 | 15 | 16 | 17 | 54) (25 | 65)*
             | 40 [26 [27]] 14 25*              account or salary deposit (40 with L)
             | 26 27 14 25*                     cash payout

     Records: "Öppningspost" (11), "Meddelandepost" (12), "Rubrikpost" (13), one record per
     payment named after its kind ("Girering till Bankgironummer", "Girering till
     Plusgirokonto", "Avdrag en bestämd dag", "Kreditnota med bevakning", "Kreditnota med
     bevakning, hela belopp", "Kontoinsättning med avisering", "Kontoinsättning utan avisering",
     "Löneinsättning utan avisering", "Löneinsättning med avisering", "Kontantutbetalning") and
     "Slutsummapost" (29) with the sender's bankgiro number, file date and currency of its
     section. Deductions and credit invoices (15, 16, 17) are negative; the total record's
     count and signed sum are checked against the section's payments.""",
    "trans": """LB TRANS: the payment report from Bankgirot (report code 1).

     Records: "Öppningspost" (11), one record per payment named after its kind ("Gireringar",
     "Gireringar Plusgiro", "Avdrag", "Kreditnotor med bevakning", "Kreditnotor: Tidigare
     avdrag" (21), "Kreditnotor: Rest av bevakning" (20), "Kreditnotor med bevakning, hela
     belopp", "Kontoinsättningar med avisering", "Konto-, löneinsättningar utan avisering",
     "Kontantutbetalningar") carrying the payee's name (26) and address (27) when they come
     first, and "Slutsummapost" (29). The opening record's payment date travels with every
     record as "BetalningsDatum". Count and sum of 14, 15, 16, 17 and 54 are checked.""",
    "specbev": """LB SPEC. BEV.: the specified payment monitoring list from Bankgirot.

     Read with the record layouts of the payment report and the record names
     "Girering", "Girering Plusgiro", "Avdrag", "Kreditnota med bevakning", "Kreditnota med
     bevakning, hela belopp", "Kontoinsättning med avisering", "Konto-, löneinsättning utan
     avisering", "Kontantutbetalning". No example of this report was available: the report
     code 3 in position 47 of the opening record is an assumption.""",
    "bevlista": """LB BEV. LISTA: the payment monitoring list from Bankgirot (report code 2).

     section = 11 (40 | 41 | 42 | 43)* 29

     Records: "Öppningspost" (11), "Saldo 1", "Saldo 2", "Saldo 3" (40, 41, 42: four signed
     amounts each), "Bevakat belopp" (43, per payment date) and "Slutsummapost" (29, the number
     of records). Amounts are followed by their sign.""",
    "avvisad": """LB AVVISAD: rejected (report code 6) and stopped (report code 7) payments.

     section = 11 (record 49*)* 29

     Each record as it was sent (12-17, 25-27, 40, 54, 65) is saved together with the error
     records 49 that follow it as one "Avvisad post": "Transaktionskod" names the record sent,
     "Felkod", "Felnummer" and "Feltext" repeat per error. "Slutsummapost" (29) carries the
     number of rejected records.""",
}


def build(kind):
    if kind in ("lb", "trans", "specbev"):
        file_type, layout, records, states, actions, tables, maps = item_book(kind)
    elif kind == "bevlista":
        file_type, layout, records, states, actions, tables, maps = bevlista_book()
    else:
        file_type, layout, records, states, actions, tables, maps = avvisad_book()
    return Book(file_type=file_type, layout_id=layout, comment=COMMENTS[kind], records=records,
                states=states, end_states=["EfterSektion", "Slut"], actions=actions, script=SCRIPT,
                tables=tables, maps=maps, extra_units=[INTRO])


if __name__ == "__main__":
    write(build(sys.argv[1]), sys.stdout, "generate_lb.py")
