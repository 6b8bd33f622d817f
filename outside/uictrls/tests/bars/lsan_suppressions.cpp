// The font configuration library and the D-Bus library keep their caches
// until the process ends; the leak checker is told about those allocations
// only.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n";
}
