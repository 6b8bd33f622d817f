// The font configuration library keeps its caches until the process ends;
// the leak checker is told about those allocations only.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
