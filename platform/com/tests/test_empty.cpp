// A shared library that is no component server (no DllGetClassObject), for the activation tests.
extern "C" __attribute__((visibility("default"))) int lumoraNotAServer() { return 42; }
