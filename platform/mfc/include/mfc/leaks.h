// What the leak checker of the sanitizer builds is not to report for the
// programs: one-time allocations that the libraries under the platform keep
// for the process's life. The toolkit's font and platform plug-ins keep their
// caches until the process ends (on an X display also the session-bus
// library the platform plug-in opens, and Mesa's software driver behind
// OpenGL keeps a few blocks of its screen past the context's end); the
// PostgreSQL ODBC driver loses a block inside SQLExecute when its server goes
// away under a statement; the UPnP library loses the texts of the event
// subscriptions it gives up when its client is unregistered. Only their own
// allocations are suppressed. Included by each program's main file, once.
#pragma once

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libQt6Gui.so\n"
           "leak:libQt6Core.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libdbus-1.so\n"
           "leak:_dri.so\n"
           "leak:psqlodbca.so\n"
           "leak:libupnp.so\n";
}
