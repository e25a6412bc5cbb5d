' Amounts in öre as kronor with a decimal comma.
Function Kronor(value)
    Kronor = CStr(CLng(value) \ 100) & "," & Right("0" & CStr(CLng(value) Mod 100), 2)
End Function
