Function Greeting()
    Greeting = "Hej והצ ִֵײ"
End Function
