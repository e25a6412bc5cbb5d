Dim i, total, arr(10)
total = 0
For i = 0 To 10 Step 2
    arr(i) = i * 1.5
    total = total + arr(i)
Next
Do While total > 0
    total = total - 7
    If total Mod 3 = 0 Then Exit Do
Loop
Select Case total
    Case 1, 2 : total = "small"
    Case Else : total = CStr(total) & "!"
End Select
