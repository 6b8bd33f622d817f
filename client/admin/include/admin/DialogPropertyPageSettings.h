// The options sheet's pages that keep one row per user (folders, text and
// video display, screen lock, recording length, instant playback, event
// view) and the category pages that stand for the tree's group items.
#pragma once

#include <admin/OptionPage.h>
#include <admin/OptionRows.h>

#include <mfc/afxwin.h>
#include <uictrls/uictrls.h>

// ---- category pages: no controls, nothing loaded or saved ---------------------------

class CDialogPropertyPageRootViewer : public CEZPropertyPage {
public:
    CDialogPropertyPageRootViewer();
};
class CDialogPropertyPageRootPlayer : public CEZPropertyPage {
public:
    CDialogPropertyPageRootPlayer();
};
class CDialogPropertyPageRootCommon : public CEZPropertyPage {
public:
    CDialogPropertyPageRootCommon();
};
class CDialogPropertyPageFilter : public CEZPropertyPage {
public:
    CDialogPropertyPageFilter();
};
class CDialogPropertyPageRootFilter : public CEZPropertyPage {
public:
    CDialogPropertyPageRootFilter();
};
class CDialogPropertyPageAlarmFilter : public CEZPropertyPage {
public:
    CDialogPropertyPageAlarmFilter();
};

// ---- the event view page (EventView; not in the sheet's tree) -----------------------

class CDialogPropertyPageEventView : public COptionPage {
public:
    CDialogPropertyPageEventView();
    admin::tagEventViewOptInfo Row{};

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void ShowSettings() override;
    bool SaveSettings() override;
    afx_msg void OnPopup();
    afx_msg void OnSound();
    DECLARE_MESSAGE_MAP()

private:
    int m_nPopup = 0, m_nSound = 0;
};

// ---- the folder pages (Backup, Snapshot) --------------------------------------------

// What both folder pages share: the folder edit and the picker.
class CDialogPropertyPageFolder : public COptionPage {
    DECLARE_DYNAMIC(CDialogPropertyPageFolder)
public:
    // The folder the picker opens at and a user without a row gets.
    const CString& DefaultFolder() const { return m_strDefaultFolder; }
    // The picker's button: a folder chosen and taken, or refused with its
    // message (the client's temporary folder, a path the column cannot hold).
    afx_msg void OnBrowse();

protected:
    CDialogPropertyPageFolder(UINT nIDTemplate, UINT nMessage, bool bSiblings, const char* defaultFolderFormat);
    void DoDataExchange(CDataExchange* pDX) override;
    // The chosen folder into the page's record.
    virtual void TakeFolder(const CString& path) = 0;
    CString m_strDefaultFolder;
    CString m_strFolderText;  // exchanged with the folder edit
    DECLARE_MESSAGE_MAP()
};

class CDialogPropertyPageBackup : public CDialogPropertyPageFolder {
public:
    CDialogPropertyPageBackup();
    admin::tagBackupOptInfo Row{};

protected:
    void ShowSettings() override;
    bool SaveSettings() override;
    void TakeFolder(const CString& path) override;
};

class CDialogPropertyPageSnapshot : public CDialogPropertyPageFolder {
public:
    CDialogPropertyPageSnapshot();
    tagSnapshotOptInfo Row{};

protected:
    void InitControls() override;
    void ShowSettings() override;
    bool SaveSettings() override;
    void TakeFolder(const CString& path) override;
    afx_msg void OnFormatChanged();
    DECLARE_MESSAGE_MAP()
};

// ---- the text display page (Font) ---------------------------------------------------

class CDialogPropertyPageFont : public COptionPage {
public:
    CDialogPropertyPageFont();
    tagFontOptInfo Row{};
    COLORREF TextColour = 0x3C0000, BackColour = 0xD2D2D2;  // exchanged with the buttons
    CFODropColorButton& TextButton() { return m_textButton; }
    CFODropColorButton& BackButton() { return m_backButton; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void InitControls() override;
    void ShowSettings() override;
    bool SaveSettings() override;
    void TraceSave(const char* caller) override;
    afx_msg void OnShadow();
    afx_msg LRESULT OnColorPicked(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    CFODropColorButton m_textButton, m_backButton;
    int m_nShadow = 0;
};

// ---- the video display page (WindowOpt) ---------------------------------------------

class CDialogPropertyPageWindow : public COptionPage {
public:
    CDialogPropertyPageWindow();
    tagWindowOptInfo Row{};

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void InitControls() override;
    void ShowSettings() override;
    bool SaveSettings() override;
    void TraceSave(const char* caller) override;
    afx_msg void OnModeChanged();
    afx_msg void OnFormatChanged();
    afx_msg void OnRenderChanged();
    afx_msg void OnDeinterlace();
    afx_msg void OnOsd();
    DECLARE_MESSAGE_MAP()

private:
    int m_nDeinterlace = 0, m_nOsd = 0;
};

// ---- the screen-lock page (ScreenSaver; not in the sheet's tree) --------------------

class CDialogPropertyPageScreenSaver : public COptionPage {
public:
    CDialogPropertyPageScreenSaver();
    tagScreenSaverOptInfo Row{};

protected:
    void InitControls() override;
    void ShowSettings() override;
    bool SaveSettings() override;
    afx_msg void OnEnable();
    afx_msg void OnWaitChanged();
    DECLARE_MESSAGE_MAP()
};

// ---- the recording page (RecordTime) ------------------------------------------------

// Its save also sets the client's instant-recording limit; it takes no part
// in the sibling query.
class CDialogPropertyPageRecord : public COptionPage {
public:
    CDialogPropertyPageRecord();
    admin::tagRecordTimeInfo Row{};

protected:
    void ShowSettings() override;
    bool SaveSettings() override;
    afx_msg void OnLengthChanged();
    DECLARE_MESSAGE_MAP()
};

// ---- the instant playback page (InstantPlayerOpt) -----------------------------------

class CDialogPropertyPageInstantPlayer : public COptionPage {
public:
    CDialogPropertyPageInstantPlayer();
    tagInstantPlayerOptInfo Row{};

protected:
    void ShowSettings() override;
    bool SaveSettings() override;
    afx_msg void OnPreChanged();
    afx_msg void OnPostChanged();
    afx_msg void OnLiveChanged();
    afx_msg void OnGotoChanged();
    DECLARE_MESSAGE_MAP()

private:
    void TakeSeconds(UINT nListID, int& field);
};
