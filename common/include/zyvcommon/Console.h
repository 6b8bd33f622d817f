// The trace console and the log file.
//
// CConsole::Trace is the one call through which every program and library
// reports: a formatted text of at most 1,023 characters goes unchanged to the
// process's console, when it has one, and, while the log file is open, to the
// log file behind a "[%Y/%m/%d %H:%M:%S] " local-time prefix, flushed at once.
// A longer text is dropped. Nothing filters by level or category.
//
// The log file is named by a prefix and the local start time
// ("%Y%m%d-%H%M%S.log"); its lines end in "\n", the native line end.
#pragma once

#include <win/types.h>

class CString;

class CConsole {
public:
    CConsole();
    ~CConsole() = default;

    static void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

    bool Create(const char* title, bool removeClose);
    void Close();
    void Clear();
    void Color(WORD attribute);
    void Output(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void SetTitle(const char* title);
    char* GetTitle();
    void Show(bool show);
    void DisableClose();
    HANDLE GetHandle() const { return m_hOutput; }
    HWND GetHWND() const { return m_hWnd; }

private:
    void FindWindowOfConsole();

    HANDLE m_hOutput = nullptr;
    HWND m_hWnd;
};

void InitializeLogSystem(const CString& prefix);
void InitializeLogSystem(const char* prefix);
void DeinitializeLogSystem();
void InitializeConsoleSystem();
void DeinitializeConsoleSystem();

// TRUE while a log file is open.
BOOL IsLogSystemOpen();
