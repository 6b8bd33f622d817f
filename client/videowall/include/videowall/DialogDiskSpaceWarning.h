// The disk-space warning: a small modeless window (template 1141) telling the
// operator that the disk is too full to keep pop-up video stills and which
// folder to clean.
#pragma once

#include <mfc/afxwin.h>
#include <mfc/dialog.h>

#include <cstdint>

// Whether the pop-up stills must not be stored: the drive of the folder is
// 90 % full or more, or cannot be measured (no drive, a failed query, a drive
// that reports no size); used x 100 / total in 64-bit integers.
bool IsDiskSpaceLow(uint64_t totalBytes, uint64_t usedBytes, bool measured);
// The drive of a folder measured through the drive map; false when it cannot be.
bool GetDiskUsage(const char* folder, uint64_t* totalBytes, uint64_t* usedBytes);

class CDialogDiskSpaceWarning : public CDialog {
public:
    enum { IDD = 1141, IDC_TEXT = 1653 };
    CDialogDiskSpaceWarning(CWnd* parent, const char* folder);

    BOOL OnInitDialog() override;
    void PostNcDestroy() override;
    // The text the window shows.
    CString GetWarningText() const;

    CWnd* m_pParent;
    char m_szFolder[512] = {};
};

// Registers the template of the warning in the program's resources (once).
void RegisterDiskSpaceWarningResources();
