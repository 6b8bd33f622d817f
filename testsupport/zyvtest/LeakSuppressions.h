// What the leak checker of the sanitizer builds is not to report, for every
// test executable and the programs the tests run: one-time allocations that
// system libraries keep for the process's life (the font cache, the desktop
// bus connection, GLib's type system used by the streaming server of the
// camera simulators, the TLS library that libcurl loads, seen once keeping a
// 904-byte block) are not leaks of ours; nor is what the PostgreSQL ODBC
// driver loses inside SQLExecute when its server goes away under a
// statement (our own objects that hold its handles are still reported, from
// their own allocations); nor are the texts of the event subscriptions that
// the UPnP library gives up when its client is unregistered. Included by one
// file per program.
#pragma once

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libcrypto.so\n"
           "leak:psqlodbca.so\n"
           "leak:libupnp.so\n";
}
