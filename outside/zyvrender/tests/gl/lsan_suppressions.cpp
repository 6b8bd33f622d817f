// One-time allocations that the desktop's system libraries keep for the
// process's life (the X11 platform's D-Bus connection and the font cache).
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n"
           "leak:libfontconfig.so\n";
}
