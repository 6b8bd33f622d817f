// Common utility functions (byte search and comparison, hexadecimal dumps, a
// length-prefixed memory format, system error texts, a window-message post
// that reports its failures, calendar day counts, divisors), the binary file
// CBinFile and the tree node CTreeItem.
#pragma once

#include <win/types.h>
#include <mfc/cfile.h>
#include <mfc/cobject.h>
#include <mfc/cstring.h>
#include <zyvcommon/Dequeue.h>

namespace CommonUtil {

// 0 when equal; otherwise the difference (a - b) of the first differing
// 32-bit little-endian words, or of the first differing tail bytes.
int FastCompare(const void* a, const void* b, int length);
// The offset of the first match at start, start + step, ..., or -1 (also for
// every invalid argument: null pointers, lengths of 0 or below, a step below 1).
int Find(const void* data, int dataLength, const void* pattern, int patternLength, int step = 1, int start = 0);

// Appends "%02x " per byte: lines of 16 bytes ending in "\n" while more than
// 16 bytes remain, then the rest as single items.
void Binary2HexString(const void* data, int length, CString& text);
// Byte i is the two characters at 3 * i; stops before a byte whose text is
// shorter than 3 * i + 3 characters, or that is not two hexadecimal digits.
// Returns the number of bytes written.
int HexString2Binary(const CString& text, void* out, int count);

// Little-endian int, and texts as a 4-byte length and the characters. With an
// area: -1 when it is too small (nothing written). Otherwise the size needed.
int WriteToMem(int value, void* out, int size);
int WriteToMem(const CString& text, void* out, int size);
// -1 when the area is too small for what it announces; otherwise the size read.
int ReadFromMem(const void* in, int size, int& value);
int ReadFromMem(const void* in, int size, CString& text);

// The system's text for the error code without line ends or trailing blanks.
CString FormatMessageA(DWORD error, DWORD language = 0);

// Posts the message; 0 when posted, otherwise the error code, after tracing a
// failure report.
DWORD PostMessageA(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

int GetMaxYearDays(int year);
int GetMaxMonthDays(int year, int month);
// Greatest common divisor and least common multiple of two positive numbers.
int GetGCM(int a, int b);
int GetLCM(int a, int b);

}  // namespace CommonUtil

class CBinFile {
public:
    CBinFile();
    virtual ~CBinFile();

    // Binary, for reading and writing; others may read but not write.
    BOOL Open(const CString& path);
    // With the caller's CFile mode flags (the patcher opens its own running
    // program read-only, others allowed to read but not write).
    BOOL Open(const CString& path, UINT flags);
    BOOL Create(const CString& path);
    // Flushes a file opened for writing, then closes; a read-only one is
    // closed without a flush.
    void Close();
    BOOL Write(const void* data, int size);
    int Read(void* out, int size);
    LONG Seek(LONG offset, UINT from);
    void Cancel(BOOL remove);
    ULONGLONG GetFileSize() const;
    BOOL IsBOF() const;
    BOOL IsEOF() const;
    BOOL IsOpen() const;
    CString GetFullFileName() const;
    operator HANDLE() const { return m_file.m_hFile; }
    int GetLastError() const { return m_nLastError; }

private:
    BOOL Catch(CFileException* e);

    CFile m_file;
    int m_nLastError = 0;
    bool m_bWritable = false;
};

class CTreeItem : public CObject {
    DECLARE_DYNAMIC(CTreeItem)
public:
    CTreeItem();
    ~CTreeItem() override;

    void AddChildItem(CTreeItem* child);
    CTreeItem* GetChildItem(int index) const;
    int GetCountItem() const;
    int GetCountAllItem() const;
    BOOL ItemHasChild() const;
    BOOL ItemIsRoot() const;
    CTreeItem* GetParentItem() const { return m_pParent; }
    CTreeItem* GetRootItem();
    void DeleteChildItem(int index);
    void DeleteChildItem(CTreeItem* child);
    void DeleteAllItem();
    // The neighbour in the parent's child list; null without a parent, when
    // this item is not in the list, or at the end of the list.
    CTreeItem* GetNextSibilingItem() const;
    CTreeItem* GetPrevSibilingItem() const;

private:
    CTreeItem* m_pParent = nullptr;
    mutable CDequeue<CTreeItem> m_children;
};
