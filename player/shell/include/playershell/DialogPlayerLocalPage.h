// The local page (the second tab): plays recordings that lie on the PC. A
// backup file is chosen with a file dialog; the page reads its information
// (the SDK's bounded readers) and hands the playing to the view, which plays
// it through the SDK's local file player.
#pragma once

#include <playershell/PlayerRecords.h>
#include <playerrecorded/LocalFiles.h>
#include <playerrecorded/SegmentCatalog.h>

#include <mfc/treectrl.h>

#include <mfc/dialog.h>
#include <mfc/tabctrl.h>

#include <string>

class CDialogPlayerLocalPage : public CDialog {
public:
    explicit CDialogPlayerLocalPage(CWnd* parent = nullptr);
    ~CDialogPlayerLocalPage() override;

    // States: 0 idle, 3 playing a segment, 4 new query, 5 results shown,
    // 10 a backup file open, 13 a camera chosen, 14 the type changed; the
    // others change nothing.
    void UpdateControls(int state);
    int GetState() const { return m_nState; }
    void OnNewQuery();
    void ResetPage();

    bool ShowSelectedCamera(const char* deviceName, const DWORD masks[4]);
    // The duration list's seconds: 600 .. 86400 for items 0..6, 0 for none.
    int GetDurationSeconds() const;
    void OnTypeChanged();

    // Button 1481: the file dialog, then OpenBackupFile with the chosen path.
    void OnSelectFile();
    // Plays a backup file: its information read, the control bar and the
    // view given its range, channels and clock, the file's timeline asked
    // for and its play started. FALSE when it is not a readable backup file
    // (the reason traced, the page as it was).
    BOOL OpenBackupFile(const char* path);
    // Kind 0x10200 a backup file; other kinds are not read here.
    BOOL ReadFileInfo(const char* path, unsigned kind);
    // A Rifatron-made file (code 1): read, then played by the Rifatron SDK's
    // file player. An unreadable file or the SDK's refusal shows its reason
    // in a message box and plays nothing (FALSE).
    BOOL OpenRifaFile(const char* path);
    // Button 1635: the local file stops.
    void OnStopPlay();

    // Button 1304: the selection panel (one camera); then SetSelection.
    void OnSelectDevice();
    // The chosen device and camera: shown, handed to the view, state 13;
    // FALSE (state 0) when the mask names no camera.
    BOOL SetSelection(const tagDeviceSelectInfo& selection, const DWORD masks[4]);
    // Button 1357: the segments of the chosen camera in the query's range,
    // by PC date in the result tree (state 5), or string 194.
    void OnQuery();
    // Button 1504: the selected segment plays (state 3). FALSE when no
    // segment is selected or it cannot be read.
    BOOL OnPlaySegment();
    CSegmentCatalog& Catalog() { return m_catalog; }
    CTreeCtrl& ResultTree() { return m_tree; }

    const LocalFileInfo& FileInfo() const { return m_info; }
    const tagPlayerCameraBlock& CameraInfo() const { return m_cameras; }
    const std::string& GetReadError() const { return m_readError; }
    const std::string& GetPath() const { return m_path; }

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    afx_msg void OnSelectFileClicked() { OnSelectFile(); }
    afx_msg void OnStopClicked() { OnStopPlay(); }
    afx_msg void OnNewQueryClicked() { OnNewQuery(); }
    afx_msg void OnTypeSelChange() { OnTypeChanged(); }
    afx_msg void OnChooseClicked() { OnSelectDevice(); }
    afx_msg void OnQueryClicked() { OnQuery(); }
    afx_msg void OnPlayClicked() { OnPlaySegment(); }
    DECLARE_MESSAGE_MAP()

private:
    void EnableItem(UINT id, bool on);
    int TypeSelection() const;
    void ApplyTypeCells();
    int m_nState = 0;
    bool m_bBackupFile = false;
    BOOL RifaFileError(const char* path);
    std::string m_path, m_readError;
    LocalFileInfo m_info;
    tagPlayerCameraBlock m_cameras{};
    DWORD m_selectMasks[4] = {};
    CDateTimeCtrl m_fromTime, m_toTime;
    tagDeviceSelectInfo m_selection{};
    CSegmentCatalog m_catalog;
    CTreeCtrl m_tree;
};
