Class Konto
    Private m_saldo
    Public Property Get Saldo : Saldo = m_saldo : End Property
    Public Sub Put(v) : m_saldo = CCur(v) : End Sub
End Class
On Error Resume Next
Dim k, d : Set k = New Konto
k.Put "100"
d = 1 / 0
If Err.Number <> 0 Then Err.Clear
On Error GoTo 0
Set d = CreateObject("Scripting.Dictionary")
d.Add "a", k.Saldo
