Function Broken(
