Dim s, parts, re
s = "Betalning 1234,50 SEK; ref 665869"
parts = Split(s, ";")
s = Trim(UCase(Mid(parts(0), 1, 9))) & Replace(parts(1), "ref", "REF", 1, -1, 1)
Set re = New RegExp
re.Pattern = "(\d+),(\d{2})"
re.Global = True
If re.Test(s) Then s = re.Replace(s, "$1.$2")
s = InStr(1, s, "SEK") & Join(Array(CInt("12"), CDbl("3,5"), CDate("2024-01-31")), "|")
