Function Pad(s, n)
    Pad = Right(String(n, "0") & s, n)
End Function
Sub Swap(ByRef a, ByRef b)
    Dim t : t = a : a = b : b = t
End Sub
Dim x, y : x = Pad("42", 10) : y = "abc"
Swap x, y
If Len(x) <> 3 Then Err.Raise 5
