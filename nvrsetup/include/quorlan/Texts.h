// Small helpers of the NVR setup program: its command line, text checks and
// the local time offset.
#pragma once

#include <db/dbstring.h>
#include <mfc/cstring.h>
#include <win/types.h>

#include <string>

// EscapeSqlQuotes (db/dbstring.h): every single quote doubled.

// True when every character is one of "0" to "9"; true for an empty text.
bool IsDigitString(const CString& text);

// The port text read as a decimal number: leading blanks skipped, an optional
// sign, then digits up to the first other character; no leading digits give
// 0; the result is cut to 16 bits.
WORD ParsePortText(const char* text);

// The values Talvora's remote-setup launcher starts the program with: the
// NVR's address, its port, the user, and the password (handed through the
// inherited pipe, or typed as a fourth value).
struct QuorlanCommandLine {
    CString address;
    CString portText;
    CString user;
    CString password;
    WORD port = 0;
};

// Splits the command line at blanks (empty pieces skipped): address, port,
// user, password; later pieces are ignored, missing ones stay empty. False
// for an empty command line.
bool ParseQuorlanCommandLine(const std::string& commandLine, QuorlanCommandLine* out);

// The local standard-time offset from UTC in minutes, positive east of
// Greenwich (daylight saving in force now is taken off).
int GetLocalUtcOffsetMinutes();
