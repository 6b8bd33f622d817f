// GLib allocates in its load-time constructor and keeps that (and its type
// registry) until the process ends; the leak checker is told about GLib's
// own allocations only.
extern "C" const char* __lsan_default_suppressions() { return "leak:libglib-2.0.so\n"; }
