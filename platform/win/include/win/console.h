// The process's console, on Linux.
//
// A process has a console when its standard output, at start, is a terminal
// or a pipe (a program started from a shell, or by a test runner that reads
// its output). The console's output is that file; text attributes, the title,
// clearing and cursor moves are sent as terminal control sequences when it is
// a terminal and are refused on a pipe, which has no screen. FreeConsole
// detaches the process from it; AllocConsole attaches to the controlling
// terminal (or, failing that, the standard output the process started with).
// A terminal is not a window of this system: GetConsoleWindow answers null.
#pragma once

#include <win/types.h>

#define STD_INPUT_HANDLE ((DWORD)-10)
#define STD_OUTPUT_HANDLE ((DWORD)-11)
#define STD_ERROR_HANDLE ((DWORD)-12)

#define ENABLE_PROCESSED_OUTPUT 0x0001
#define ENABLE_WRAP_AT_EOL_OUTPUT 0x0002

#define FOREGROUND_BLUE 0x0001
#define FOREGROUND_GREEN 0x0002
#define FOREGROUND_RED 0x0004
#define FOREGROUND_INTENSITY 0x0008
#define BACKGROUND_BLUE 0x0010
#define BACKGROUND_GREEN 0x0020
#define BACKGROUND_RED 0x0040
#define BACKGROUND_INTENSITY 0x0080

struct COORD {
    SHORT X;
    SHORT Y;
};
struct SMALL_RECT {
    SHORT Left;
    SHORT Top;
    SHORT Right;
    SHORT Bottom;
};
struct CONSOLE_SCREEN_BUFFER_INFO {
    COORD dwSize;
    COORD dwCursorPosition;
    WORD wAttributes;
    SMALL_RECT srWindow;
    COORD dwMaximumWindowSize;
};
typedef CONSOLE_SCREEN_BUFFER_INFO* PCONSOLE_SCREEN_BUFFER_INFO;

HANDLE GetStdHandle(DWORD which);
BOOL SetStdHandle(DWORD which, HANDLE handle);
BOOL AllocConsole();
BOOL FreeConsole();
HWND GetConsoleWindow();
DWORD GetConsoleTitleA(LPSTR title, DWORD size);
BOOL SetConsoleTitleA(LPCSTR title);
BOOL GetConsoleMode(HANDLE console, LPDWORD mode);
BOOL SetConsoleMode(HANDLE console, DWORD mode);
BOOL SetConsoleTextAttribute(HANDLE console, WORD attributes);
BOOL GetConsoleScreenBufferInfo(HANDLE console, PCONSOLE_SCREEN_BUFFER_INFO info);
BOOL FillConsoleOutputCharacterA(HANDLE console, CHAR ch, DWORD length, COORD at, LPDWORD written);
BOOL FillConsoleOutputAttribute(HANDLE console, WORD attribute, DWORD length, COORD at, LPDWORD written);
BOOL SetConsoleCursorPosition(HANDLE console, COORD at);
BOOL WriteConsoleA(HANDLE console, const void* text, DWORD length, LPDWORD written, LPVOID reserved);

// The console's output, as CreateFile("CONOUT$") opens it: the console
// handle while the process has a console, otherwise INVALID_HANDLE_VALUE.
HANDLE ZyvOpenConsoleOutput();
// The last text attribute set on the console (for tests and diagnosis).
WORD ZyvConsoleTextAttribute();

#define GetConsoleTitle GetConsoleTitleA
#define SetConsoleTitle SetConsoleTitleA
#define FillConsoleOutputCharacter FillConsoleOutputCharacterA
#define WriteConsole WriteConsoleA
