// Fenwaly's progress dialog: writes each definition its program carries below
// the current folder, hands the file to the patcher of the package's target,
// one a timer tick, and closes itself when all are done (at once, as
// cancelled, when there is nothing to do).
#pragma once

#include <fenwaly/ModelDefinition.h>
#include <fenwaly/ModelPatcher.h>

#include <mfc/afxwin.h>
#include <mfc/controls.h>

#include <memory>

// Registers the program's dialog template (dialog 102).
void RegisterModelPatchResources();

class CModelPatchDlg : public CDialog {
public:
    enum { IDD = 102 };
    enum : UINT { IDC_PROGRESS = 1000, IDC_FILE_NAME = 1001, IDC_PERCENT = 1002 };
    enum : UINT { IDI_PROGRAM = 128 };          // the program's icon, the window's big and small icon
    static constexpr UINT_PTR kPatchTimer = 1;  // 10 ms, one definition a tick

    explicit CModelPatchDlg(CWnd* parent = nullptr);
    ~CModelPatchDlg() override;

    // The file whose patch data is read; the program's own by default.
    CString m_strPackagePath;
    // The texts last shown, kept for the caller after the dialog closed.
    CString m_strLastFileName, m_strLastPercent;

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void PatchFirstItem();
    CPatchPackage m_package;
    std::unique_ptr<CPatchRunner> m_pRunner;
    HICON m_hIcon = nullptr;
    int m_nPos = 0, m_nUpper = 100;
    bool m_bBusy = false;  // a patcher's message box lets further ticks through
};
