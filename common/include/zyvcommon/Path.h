// nsPath::CPath: a path text that is cleaned as it is assigned (trim,
// unquote, expand environment variables, canonicalise, shorten long-path
// prefixes), with the shell's path functions as members, and free helpers.
//
// On this system a backslash in a path means the native separator and "/"
// is accepted wherever "\" is (see win/shlwapi.h); the cleaning step that
// turns "/" into "\" (CleanBackslashes) is therefore a no-op. The functions
// defined on Windows path syntax (GetRootType, SplitRoot, IsValid, ...) keep
// their defined behaviour on Windows-style texts.
#pragma once

#include "mfc/afx.h"
#include "win/comutil.h"
#include "win/files.h"
#include "win/registry.h"

namespace nsPath {

enum ERootType {
    RootNone = 0,
    RootDrive = 1,
    RootDriveRelative = 2,
    RootLongPath = 4,
    RootServer = 5,
    RootServerShare = 6,
    RootProtocol = 7,
    RootPseudoProtocol = 8,
    RootServerOfShare = 9,
};

enum ECleanup : DWORD {
    CleanTrim = 0x01,
    CleanUnquote = 0x02,
    CleanTrimUnquoted = 0x04,
    CleanCanonicalize = 0x08,
    CleanShrinkLongPath = 0x10,
    CleanBackslashes = 0x20,  // no-op here: "/" already is a separator
    CleanMakePretty = 0x40,
    CleanRemoveArgs = 0x80,
    CleanIconLocation = 0x100,
    CleanExpandEnv = 0x200,
    CleanDefault = 0x21F,
};

enum EStrFlags : DWORD {
    StrQuoteSpaces = 0x01,
    StrForwardSlashes = 0x04,
};

class CPath {
public:
    CPath() = default;
    CPath(const CPath& other) = default;
    CPath(const char* text);
    CPath(const wchar_t* text);
    CPath(const CString& text);
    CPath(const CString& text, DWORD flags);
    CPath& operator=(const CPath& other);
    CPath& operator=(const char* text);
    CPath& operator=(const wchar_t* text);
    CPath& operator=(const CString& text);
    CPath& Assign(const CString& text, DWORD flags);

    operator const char*() const { return m_path; }
    int GetLength() const { return m_path.GetLength(); }
    CPath& operator&=(const char* more) { return Append(more); }

    // ---- cleaning ----
    CPath& Clean(DWORD flags = CleanDefault);
    CPath& Trim();
    CPath& Unquote();
    CPath& Canonicalize();
    CPath& ShrinkXXLPath();
    CPath& MakePretty();
    CPath& ExpandEnvStrings();
    bool EnvUnexpandRoot(const char* name);
    bool EnvUnexpandDefaultRoots();

    // ---- queries ----
    bool IsContentType(const char* type) const;
    bool IsFileSpec() const;
    bool IsPrefix(const char* prefix) const;
    bool IsRelative() const;
    bool IsRoot() const;
    bool IsSameRoot(const char* other) const;
    bool IsUNC() const;
    bool IsUNCServer() const;
    bool IsUNCServerShare() const;
    bool IsURL() const;
    bool MatchSpec(const char* spec) const;
    bool Exists() const;
    bool IsDirectory() const;
    bool IsSystemFolder(DWORD attributes = FILE_ATTRIBUTE_SYSTEM) const;
    DWORD GetAttributes() const;
    bool GetAttributes(WIN32_FILE_ATTRIBUTE_DATA& data) const;
    int GetDriveNumber() const;
    char GetDriveLetter() const;
    bool IsDot() const { return m_path == "."; }
    bool IsDotDot() const { return m_path == ".."; }
    bool IsDotty() const { return IsDot() || IsDotDot(); }
    bool IsValid() const;

    // ---- parts ----
    CString GetName() const;
    CString GetTitle() const;
    CString GetExtension() const;
    CPath GetPath(bool withRoot = true) const;
    CString ShellGetRoot() const;
    ERootType GetRootType(int* length = nullptr, bool greedy = true) const;
    CString GetRoot(ERootType* type = nullptr, bool greedy = true) const;
    CString SplitRoot(ERootType* type = nullptr);
    CString GetStr(DWORD textFlags = 0) const;
    CString GetCompactStr(unsigned maxChars, DWORD compactFlags = 0, DWORD textFlags = 0) const;
    _bstr_t GetBStr(DWORD textFlags = 0) const;
    // Shortened with "..." to fit width pixels in the context's font.
    CString GetCompactStr(HDC dc, unsigned width, DWORD textFlags = 0) const;
    // Shows the path in a dialog control, shortened to the control's width.
    bool SetDlgItem(HWND dialog, unsigned id, DWORD textFlags = 0) const;
    CPath GetCommonPrefix(const char* other) const;
    CPath RelativePathTo(const char* to, bool fromIsFolder) const;

    // ---- changes ----
    CPath& AddBackslash();
    CPath& RemoveBackslash();
    CPath& Append(const char* more);
    CPath& AddExtension(const char* ext, int length = -1);
    CPath& RenameExtension(const char* ext);
    CPath& RemoveExtension();
    CPath& RemoveFileSpec();
    CPath& MakeFullPath();
    CPath& SearchAndQualify();
    CPath& FindOnPath(const char** otherFolders = nullptr);
    CPath& MakeSystemFolder(bool make = true);
    bool MakeRelative(const CPath& base);
    bool MakeAbsolute(const CPath& base);
    LONG ToRegistry(HKEY root, const char* subKey, const char* valueName, bool unexpandRoots = true) const;

    static CString AddBackSlash(const char* text, int forwardSlash = 0);
    static CString RemoveBackSlash(const char* text);

private:
    CString m_path;
};

char GetFirstChar(const CString& text);
char GetLastChar(const CString& text);
CString& Trim(CString& text);
char GetDriveLetter(char ch);
char GetDriveLetter(const char* text);
CString QuoteSpaces(const CString& text);
ERootType GetRootType(const char* path, int* length, bool greedy = true);
CPath SplitIconLocation(const CString& text, int* index = nullptr, DWORD flags = CleanDefault);
CPath BuildRoot(int drive);
CPath SplitArgs(const CString& text, CString* args = nullptr, DWORD flags = CleanDefault);
CPath GetModuleFileNameA(HINSTANCE module = nullptr);
CPath GetCurrentDirectoryA();
CPath FromRegistry(HKEY root, const char* subKey, const char* valueName);
CString ReplaceInvalid(const CString& name, char replacement = '_');

}  // namespace nsPath
