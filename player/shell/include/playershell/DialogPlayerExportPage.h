// The export page (the fourth tab): converts one channel of a recording on
// the PC into an AVI file. The source is a backup file chosen with a file
// dialog or a recorder segment found by camera and time as on the local
// page; the page reads it (the SDK's bounded readers), probes its picture
// size, opens the AVI writer and has the view play the file unpaced; the
// view's export frame writer puts every picture into the file and the end of
// the file finishes the conversion.
#pragma once

#include <playershell/ExportFrameWriter.h>
#include <playershell/PlayerRecords.h>
#include <playerrecorded/AviExport.h>
#include <playerrecorded/LocalFiles.h>
#include <playerrecorded/SegmentCatalog.h>

#include <mfc/dialog.h>
#include <mfc/tabctrl.h>
#include <mfc/treectrl.h>

#include <functional>
#include <string>

class CDialogPlayerExportPage : public CDialog {
public:
    explicit CDialogPlayerExportPage(CWnd* parent = nullptr);
    ~CDialogPlayerExportPage() override;

    // States: 0 idle, 4 new query, 5 results shown, 10 a backup file open,
    // 11 converting, 12 a conversion over, 13 a camera chosen, 14 the type
    // changed; the others change nothing.
    void UpdateControls(int state);
    int GetState() const { return m_nState; }

    // Button 1481: the file dialog in the backup folder, then OpenBackupFile.
    void OnSelectFile();
    // Reads a backup file as the source: its channels into the source list,
    // its picture size probed from its first frame (item 21), state 10.
    // FALSE when it is not a readable backup file (the reason traced).
    BOOL OpenBackupFile(const char* path);
    // Button 1304: the selection panel (mode 4); then SetSelection.
    void OnSelectDevice();
    BOOL SetSelection(const tagDeviceSelectInfo& selection, const DWORD masks[4]);
    // Buttons 1357: the chosen camera's segments in the result tree (state 5,
    // source kind 3), or string 193 or 194.
    void OnQuery();
    // A result chosen in the tree: its file name and camera become the
    // source, its picture size is probed; FALSE without a segment entry.
    BOOL OnResultSelected();
    CTreeCtrl& ResultTree() { return m_tree; }
    // Button 1504: the conversion of the chosen channel at the chosen size.
    // FALSE when it did not start (the page as it was).
    BOOL StartConversion();
    // The view at the end of the source: the frames still on their way are
    // written, the file closed and kept (string 198), or, after a failed
    // write, deleted with the error.
    void FinishAviExport();
    // A running conversion stops and its file goes (after 1.5 s).
    void CancelAviExport();
    // Button 1354.
    void AbortExport();
    void OnNewQuery();
    void ResetPage();
    // Message 3325: 0..100 into the text and the bar.
    void SetAviProgress(int percent);

    bool IsConverting() const { return m_export.IsConverting(); }
    bool IsPreviewChecked() const { return m_bPreview; }
    int GetSourceKind() const { return m_nKind; }
    int GetSourceChannelIndex() const { return m_nSourceIndex; }
    // The chosen picture size (0 x 0 without a choice).
    void GetChosenSize(int* width, int* height) const;
    int GetProbedWidth() const { return m_nProbedWidth; }
    int GetProbedHeight() const { return m_nProbedHeight; }
    const LocalFileInfo& FileInfo() const { return m_info; }
    const std::string& GetReadError() const { return m_readError; }
    const std::string& GetAviPath() const { return m_export.GetPath(); }
    int GetProgress() const { return m_nProgress; }
    CExportFrameWriter& FrameWriter() { return m_frames; }
    CAviExport& Export() { return m_export; }
    // The folder of the AVI files: the user's backup folder unless set here.
    void SetOutputFolder(const std::string& folder) { m_folder = folder; }
    // The conversion's wait of 1.5 s before the cancelled file goes (tests
    // shorten it).
    void SetCancelWait(DWORD ms) { m_nCancelWait = ms; }
    // The questions and notices of a start and a finish: strings 188 (OK or
    // Cancel), 187, 198 and the write error. Tests answer them.
    using Box = std::function<int(UINT stringId, UINT type)>;
    void SetMessageBox(Box box) { m_box = std::move(box); }

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    afx_msg void OnSelectFileClicked() { OnSelectFile(); }
    afx_msg void OnStartClicked() { StartConversion(); }
    afx_msg void OnCancelClicked() { AbortExport(); }
    afx_msg void OnNewQueryClicked() { OnNewQuery(); }
    afx_msg void OnPreviewClicked();
    afx_msg void OnChooseClicked() { OnSelectDevice(); }
    afx_msg void OnQueryClicked() { OnQuery(); }
    afx_msg void OnResultChanged(NMHDR*, LRESULT* result) {
        OnResultSelected();
        *result = 0;
    }
    afx_msg LRESULT OnProgress(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void EnableItem(UINT id, bool on);
    bool RecorderFamilyHasPreview() const;
    int Ask(UINT stringId, UINT type);
    BOOL StartAviConversion();
    void ProbeSourceSize();
    void ProbeFrameOf(IZyviByteSource& file, const ZYVI_FRAME_HEADER& entry);
    BOOL PrepareSegment();
    void StopExportPlayback();
    void EndConversion();

    int m_nState = 0;
    int m_nKind = 0;  // 0 none, 1 backup file, 3 segment
    bool m_bPreview = false;
    int m_nSourceIndex = 0;
    int m_nProbedWidth = 0, m_nProbedHeight = 0;
    int m_nWidth = 0, m_nHeight = 0;  // of the running conversion
    int m_nProgress = 0;
    DWORD m_nCancelWait = 1500;
    void StopSourcePlay();
    std::string m_path, m_readError, m_folder;
    LocalFileInfo m_info;
    tagPlayerCameraBlock m_cameras{};
    tagDeviceSelectInfo m_selection{};
    CSegmentCatalog m_catalog;
    CTreeCtrl m_tree;
    SegmentFileInfo m_segment;
    CAviExport m_export;
    CExportFrameWriter m_frames;
    Box m_box;
};
