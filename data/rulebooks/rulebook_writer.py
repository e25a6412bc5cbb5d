#!/usr/bin/env python3
"""Shared writer of the fixed-width rule books (OCR, KI, TOTALIN, LB, AG and their reports).

A rule book is described as plain Python data (records with their fields, the states of the
sequence, the actions, the database tables) and written out as XML. Field unit IDs must be
unique in a rule book, but the same output name may occur in several records: a field whose
name is already taken gets the ID name + "_" + record code and its name back through newName.
Every field has a format entry, so that a field missing from a short line is still written.
"""

from xml.sax.saxutils import escape, quoteattr

# ---- format statements -------------------------------------------------------------------------
TRIM = "FIELDS.FieldValue = Trim(FIELDS.FieldValue)"
AMOUNT = "FIELDS.FieldValue = RbBelopp(FIELDS.FieldValue, False)"
NEG_AMOUNT = "FIELDS.FieldValue = RbBelopp(FIELDS.FieldValue, True)"
DATE6 = "FIELDS.FieldValue = RbDatum6(FIELDS.FieldValue)"
DATE8 = "FIELDS.FieldValue = RbDatum8(FIELDS.FieldValue)"
STAMP = "FIELDS.FieldValue = RbTidpunkt(FIELDS.FieldValue)"
COUNT = "FIELDS.FieldValue = RbTal(FIELDS.FieldValue)"
KEEP = ""  # codes are kept as they stand
SECTION_KEY = "FIELDS.FieldValue = RbSektionsId()"
SECTION_CLOSED = "RbSektionKlar"

def field(name, first, last, fmt=TRIM, ftype="String", script="", **validation):
    """One field at 1-based positions first..last."""
    return dict(name=name, first=first, last=last, fmt=fmt, ftype=ftype, script=script,
                validation=validation)


def amount(name, first, last, negative=False, script="", **validation):
    return field(name, first, last, NEG_AMOUNT if negative else AMOUNT, "Currency", script,
                 **validation)


def date6(name, first, last, script="RbKollaDatum", **validation):
    return field(name, first, last, DATE6, "Date", script, **validation)


def date8(name, first, last, script="RbKollaDatum", **validation):
    return field(name, first, last, DATE8, "Date", script, **validation)


def count(name, first, last, script="", **validation):
    return field(name, first, last, COUNT, "Integer", script, **validation)


def code(name, first, last, **validation):
    return field(name, first, last, KEEP, "String", "", **validation)


def digits(name, first, last, **validation):
    return field(name, first, last, TRIM, "String", "RbKollaSiffror", **validation)


def section_key(name="SektionsId"):
    """The key of a section, on its opening record (positions 1-2, the record code, which every
    line has): 1, 2, ... in file order. Copied into the section's records, it joins them to the
    section's total record."""
    return field(name, 1, 2, SECTION_KEY, "Integer")


def closes_section(fields):
    """The total record's fields, its first field's format also closing the section (the first,
    because a short line may lack the later ones). Returns the list."""
    first = fields[0]
    first["fmt"] = (first["fmt"] + " : " if first["fmt"] else "") + SECTION_CLOSED
    return fields


class Record:
    """One record kind: a Line unit recognised by its identify string."""

    def __init__(self, key, unit, identify, fields):
        self.key = key            # short key used by the sequences (usually the record code)
        self.unit = unit          # unit ID
        self.identify = identify  # IdentifyString
        self.fields = fields


class Book:
    def __init__(self, file_type, layout_id, comment, records, states, end_states, actions,
                 script, tables, maps, encoding="AUTO", filler=True,
                 extra_units=()):
        self.file_type = file_type
        self.layout_id = layout_id
        self.comment = comment
        self.records = records
        self.states = states          # [(state, [(key, next, pre, post)])]
        self.end_states = end_states  # states at which the file may end
        self.actions = actions        # [(id, record name, Save/Drop, copy list of field names)]
        self.script = script
        self.tables = tables          # [(table, [record keys])] columns from those records' fields
        self.maps = maps              # [(record name, table)]
        self.encoding = encoding
        self.filler = filler
        self.extra_units = list(extra_units)  # [(key, unit ID, XML of the unit)]
        self.assign_ids()

    def assign_ids(self):
        taken = set()
        for r in self.records:
            for f in r.fields:
                fid = f["name"]
                if fid in taken:
                    fid = f"{f['name']}_{r.key}"
                assert fid not in taken, fid
                taken.add(fid)
                f["id"] = fid

    def ids_of(self, names):
        """Every field ID whose name is in names (the copy list keeps all of them)."""
        out = []
        for r in self.records:
            for f in r.fields:
                if f["name"] in names:
                    out.append(f["id"])
        return out

    def record(self, key):
        return next(r for r in self.records if r.key == key)


def attrs(**kv):
    return "".join(f" {k}={quoteattr(v)}" for k, v in kv.items() if v is not None)


def write(book, out, generator):
    w = out.write
    w('<?xml version="1.0" encoding="UTF-8"?>\n')
    w(f'<KADOfile{attrs(FileType=book.file_type, InFileEncoding=book.encoding)}>\n')
    w(f"<!-- {book.comment.strip()}\n\n     Generated by {generator}; edit that script, not this file. -->\n")

    w(f'<layout{attrs(ID=book.layout_id, Sequence=book.layout_id + "Ordning")}>\n')
    for r in book.records:
        w(f'  <Post{attrs(ID=r.unit, Line="True", IdentifyString=r.identify)}>\n')
        for f in r.fields:
            w(f'    <Falt{attrs(ID=f["id"], StartPos=str(f["first"]), EndPos=str(f["last"]))}/>\n')
        w("  </Post>\n")
    for _key, _unit, xml in book.extra_units:
        w(f"  {xml}\n")
    if book.filler:
        # One white-space character (a blank line) at the start of a line.
        w(f'  <Utfyllnad{attrs(ID="Utfyllnad", StartText=chr(92) + "e", Length="1", MaxStartPos="1")}/>\n')
    w("</layout>\n")

    units = {r.key: r.unit for r in book.records}
    units["Utfyllnad"] = "Utfyllnad"
    units.update({key: unit for key, unit, _xml in book.extra_units})
    w("<sequences>\n")
    w(f'  <Sequence{attrs(ID=book.layout_id + "Ordning")}>\n')
    for state, items in book.states:
        end = "True" if state in book.end_states else None
        w(f'    <State{attrs(ID=state, EndSequence=end)}>\n')
        for key, nxt, pre, post in items:
            w(f'      <Transition{attrs(NextUnit=units[key], NextState=nxt, PreAction=pre or None, PostAction=post or None)}/>\n')
        if end and book.filler:
            w(f'      <Transition{attrs(NextUnit="Utfyllnad", NextState=state, PostAction="Kasta")}/>\n')
        w("    </State>\n")
    w("  </Sequence>\n")
    w("</sequences>\n")

    w("<actions>\n")
    for aid, record_name, kind, keep in book.actions:
        copy = ";".join(book.ids_of(keep)) if keep else None
        w(f'  <Action{attrs(ID=aid, RecordName=record_name if kind == "Save" else None, Action=kind, CopyList=copy)}/>\n')
    if book.filler:
        w('  <Action ID="Kasta" Action="Drop"/>\n')
    w("</actions>\n")

    w("<formatings>\n")
    for r in book.records:
        for f in r.fields:
            new_name = None if f["id"] == f["name"] else f["name"]
            ftype = None if f["ftype"] == "String" else f["ftype"]
            w(f'  <Format{attrs(ID=f["id"], newName=new_name, Type=ftype)}>{escape(f["fmt"])}</Format>\n')
    w("</formatings>\n")

    w("<validations>\n")
    for r in book.records:
        for f in r.fields:
            if not f["validation"] and not f["script"]:
                continue
            w(f'  <Validation{attrs(ID=f["id"], **f["validation"])}>{escape(f["script"])}</Validation>\n')
    w("</validations>\n")

    w("<scripts>\n")
    w(f'  <Script{attrs(ID=book.layout_id + "Funktioner", Language="VBScript")}><![CDATA[' + COMMON_SCRIPT + book.script + "]]></Script>\n")
    w("</scripts>\n")

    w("<database>\n")
    for table, keys in book.tables:
        w(f'  <table{attrs(name=table)}>\n')
        seen = set()
        for key in keys:
            repeated = key.endswith("*")
            for f in book.record(key.rstrip("*")).fields:
                if f["name"] in seen:
                    continue
                seen.add(f["name"])
                # Records that repeat within one saved record give several values: a memo.
                w(f'    <column{attrs(name=f["name"], Type="Memo" if repeated else f["ftype"])}/>\n')
        w("  </table>\n")
    for record_name, table in book.maps:
        w(f'  <map{attrs(record=record_name, table=table)}/>\n')
    w("</database>\n")
    w("</KADOfile>\n")


COMMON_SCRIPT = r"""
' ---- Formatting -----------------------------------------------------------------------------

' True when s is not empty and holds only the digits 0-9.
Function RbEndastSiffror(s)
    Dim i, c
    RbEndastSiffror = (Len(s) > 0)
    For i = 1 To Len(s)
        c = Mid(s, i, 1)
        If c < "0" Or c > "9" Then RbEndastSiffror = False
    Next
End Function

' An amount in ore as kronor with a decimal comma ("1234,56"); negative amounts get a minus
' sign first. Text that is not an amount is left trimmed as it is.
Function RbBelopp(s, negativ)
    Dim t
    t = Trim(s)
    If Not RbEndastSiffror(t) Then
        RbBelopp = t
        Exit Function
    End If
    Do While Len(t) > 3 And Left(t, 1) = "0"
        t = Mid(t, 2)
    Loop
    Do While Len(t) < 3
        t = "0" & t
    Loop
    t = Left(t, Len(t) - 2) & "," & Right(t, 2)
    If negativ And t <> "0,00" Then t = "-" & t
    RbBelopp = t
End Function

' CCYYMMDD as CCYY-MM-DD.
Function RbDatum8(s)
    Dim t
    t = Trim(s)
    If Len(t) = 8 And RbEndastSiffror(t) Then
        RbDatum8 = Left(t, 4) & "-" & Mid(t, 5, 2) & "-" & Right(t, 2)
    Else
        RbDatum8 = t
    End If
End Function

' YYMMDD as CCYY-MM-DD; years 00-79 are 2000-2079, 80-99 are 1980-1999.
Function RbDatum6(s)
    Dim t
    t = Trim(s)
    If Len(t) = 6 And RbEndastSiffror(t) Then
        If CLng(Left(t, 2)) < 80 Then
            RbDatum6 = RbDatum8("20" & t)
        Else
            RbDatum6 = RbDatum8("19" & t)
        End If
    Else
        RbDatum6 = t
    End If
End Function

' CCYYMMDDhhmmss and six digits of microseconds as "CCYY-MM-DD hh:mm:ss.uuuuuu".
Function RbTidpunkt(s)
    Dim t
    t = Trim(s)
    If Len(t) = 20 And RbEndastSiffror(t) Then
        RbTidpunkt = RbDatum8(Left(t, 8)) & " " & Mid(t, 9, 2) & ":" & Mid(t, 11, 2) & ":" _
            & Mid(t, 13, 2) & "." & Right(t, 6)
    Else
        RbTidpunkt = t
    End If
End Function

' A zero-filled count without its leading zeros.
Function RbTal(s)
    Dim t
    t = Trim(s)
    If RbEndastSiffror(t) Then
        Do While Len(t) > 1 And Left(t, 1) = "0"
            t = Mid(t, 2)
        Loop
    End If
    RbTal = t
End Function

' ---- Checks (validation statements) ----------------------------------------------------------

Sub RbFel(text)
    RESULT.BoolVal = 0
    RESULT.StringVal = text
End Sub

' Numeric field: digits only (blank is left to the Obligatory check).
Sub RbKollaSiffror()
    Dim v
    v = FIELDS.FieldValue
    If Trim(v) <> "" And Not RbEndastSiffror(v) Then RbFel "Fältet får bara innehålla siffror."
End Sub

' Amount as written by RbBelopp.
Function RbArBelopp(v)
    Dim t
    t = v
    If Left(t, 1) = "-" Then t = Mid(t, 2)
    RbArBelopp = False
    If Len(t) >= 4 Then
        If Mid(t, Len(t) - 2, 1) = "," And RbEndastSiffror(Left(t, Len(t) - 3)) _
            And RbEndastSiffror(Right(t, 2)) Then RbArBelopp = True
    End If
End Function

' The amount in ore as a number (0 when it is no amount).
Function RbOre(v)
    Dim t, negativ
    t = v
    negativ = (Left(t, 1) = "-")
    If negativ Then t = Mid(t, 2)
    If RbArBelopp(v) Then
        RbOre = CDbl(Left(t, Len(t) - 3) & Right(t, 2))
        If negativ Then RbOre = -RbOre
    Else
        RbOre = 0
    End If
End Function

' Formats ore as RbBelopp does.
Function RbKronor(ore)
    If ore < 0 Then
        RbKronor = RbBelopp(CStr(Abs(ore)), True)
    Else
        RbKronor = RbBelopp(CStr(ore), False)
    End If
End Function

Sub RbKollaBelopp()
    Dim v
    v = FIELDS.FieldValue
    If v <> "" And Not RbArBelopp(v) Then RbFel "Beloppet ska anges i öre med siffror."
End Sub

' A date as written by RbDatum6 or RbDatum8 (blank is left to the Obligatory check).
Sub RbKollaDatum()
    Dim v, m, d
    v = FIELDS.FieldValue
    If v = "" Then Exit Sub
    If Len(v) <> 10 Then
        RbFel "Ogiltigt datum."
        Exit Sub
    End If
    If Not (RbEndastSiffror(Left(v, 4)) And Mid(v, 5, 1) = "-" And RbEndastSiffror(Mid(v, 6, 2)) _
        And Mid(v, 8, 1) = "-" And RbEndastSiffror(Right(v, 2))) Then
        RbFel "Ogiltigt datum."
        Exit Sub
    End If
    m = CLng(Mid(v, 6, 2))
    d = CLng(Right(v, 2))
    If m < 1 Or m > 12 Or d < 1 Or d > 31 Then RbFel "Ogiltigt datum."
End Sub

' ---- Totals ----------------------------------------------------------------------------------
' The checks run record by record in file order (the fields of one record from the last to the
' first). Payments add to the counters of the file and of the current section; a section total
' compares and closes the section, the file total compares the file's counters. Counting is
' tied to fields that no copy list carries into later records, so each record counts once.

Dim RbFilAntal, RbFilSumma, RbDelAntal, RbDelSumma

Sub RbNollstall()
    RbFilAntal = 0
    RbFilSumma = 0
    RbDelAntal = 0
    RbDelSumma = 0
End Sub
RbNollstall

' Counts a payment and adds its amount (the current field, already formatted).
Sub RbRaknaBelopp()
    Dim v
    v = FIELDS.FieldValue
    If v <> "" And Not RbArBelopp(v) Then
        RbFel "Beloppet ska anges i öre med siffror."
        Exit Sub
    End If
    RbFilAntal = RbFilAntal + 1
    RbDelAntal = RbDelAntal + 1
    RbFilSumma = RbFilSumma + RbOre(v)
    RbDelSumma = RbDelSumma + RbOre(v)
End Sub

' Counts a payment without an amount of its own.
Sub RbRaknaPost()
    RbFilAntal = RbFilAntal + 1
    RbDelAntal = RbDelAntal + 1
End Sub

' The current field holds the total of the section (niva "Del") or of the file ("Fil").
Sub RbKollaSumma(niva)
    Dim v, s
    v = FIELDS.FieldValue
    If niva = "Del" Then s = RbDelSumma Else s = RbFilSumma
    If v <> "" And Not RbArBelopp(v) Then
        RbFel "Beloppet ska anges i öre med siffror."
    ElseIf RbOre(v) <> s Then
        RbFel "Summan av betalningarna är " & RbKronor(s) & "."
    End If
End Sub

' The current field holds the number of payments of the section or of the file.
Sub RbKollaAntal(niva)
    Dim v, n
    v = FIELDS.FieldValue
    If niva = "Del" Then n = RbDelAntal Else n = RbFilAntal
    If Not RbEndastSiffror(v) Then
        RbFel "Fältet får bara innehålla siffror."
    ElseIf CDbl(v) <> n Then
        RbFel "Antalet betalningar är " & n & "."
    End If
End Sub

' The current field holds the number of records of the file.
Sub RbKollaPostantal()
    Dim v
    v = FIELDS.FieldValue
    If Not RbEndastSiffror(v) Then
        RbFel "Fältet får bara innehålla siffror."
    ElseIf CDbl(v) <> RbFilAntal Then
        RbFel "Antalet poster är " & RbFilAntal & "."
    End If
End Sub

Sub RbStangDel()
    RbDelAntal = 0
    RbDelSumma = 0
End Sub

' ---- Section key -----------------------------------------------------------------------------
' Formats run on every saved record in file order: the records of a section, up to and with its
' total record, carry the number of sections closed before them plus one.

Dim RbSektioner
RbSektioner = 0

Function RbSektionsId()
    RbSektionsId = CStr(RbSektioner + 1)
End Function

Sub RbSektionKlar()
    RbSektioner = RbSektioner + 1
End Sub
"""
