// The recording modes of a camera: the "Recording Mode Manager" dialog that
// lists, adds, edits and removes them, the add and edit dialogs of one mode
// (one template), and the advanced video settings behind their "Advanced
// Setup" buttons.
//
// The dialogs read the NVR database when they open; OK writes a mode and its
// event rows in one transaction. A refused statement is shown with the
// server's text (the program title as caption) and the dialog stays open
// with nothing changed: the owner's list and the NVR only hear of a mode
// that was stored.
#pragma once

#include <recording/EventTree.h>
#include <recording/RecordingData.h>
#include <recording/resource.h>

#include <quorlan/CellList.h>

#include <uictrls/uictrls.h>

#include <mfc/afxwin.h>
#include <mfc/controls.h>
#include <mfc/dialog.h>
#include <mfc/gdi.h>

#include <vector>

// ---- choices the dialogs offer ------------------------------------------------------------

// The frame-rate entries of a model (rates start..end the vendor lists, 0
// skipped) and the entry the walk had reached at the default (-1 for none).
struct FrameRateChoices {
    std::vector<LONG> rates;
    int selected = -1;
};
FrameRateChoices ListFrameRates(int vendorCode, LONG start, LONG end, LONG selectAt);

// The pre-alarm seconds offered for a device's video format (10..60 for
// Mpeg4 and H.264, else 1, 2, 3, 5, 10) and the add dialog's preselection.
std::vector<LONG> PreAlarmChoices(LONG videoFormat);
LONG PreAlarmDefault(LONG videoFormat);

// The compression values 0, 10, ... 100 within start..end.
std::vector<LONG> CompressionChoices(LONG start, LONG end);
// The entry of the value, or the next one listed after it; -1 for none.
int CompressionEntryFor(const std::vector<LONG>& choices, LONG value);

// The check of the OK button of the editor: 0 when the mode may be stored,
// else the string to show (296, 170, 171, 322 in this order).
struct ModeInputCheck {
    bool nameEmpty = false;
    bool nameUsed = false;
    bool alarm = false;
    bool anyEventChecked = false;
    bool normal = false;
};
UINT CheckModeInput(const ModeInputCheck& in);

// The advanced settings dialog's bit-rate and I-frame texts: 0 when they
// may be stored, else the string to show (269, 270, or the I-frame range).
UINT CheckAdvancedInput(bool bitRateControl, const CString& bitRate, const CString& iFrame);
// The decimal value of a text's leading digits (0 when there are none).
LONG LeadingNumber(const CString& text);

class CRecordingModeDlg2;
class CAddRecordingModeDlg1;
class CEditRecordingModeDlg1;

// One recording's advanced settings as the editor keeps them.
struct ADVANCED_VIDEO_SET {
    BYTE BitRateUse = 0;
    LONG BitRate = 0;
    LONG IFrameInterval = 100;
    CString VideoFormat, Resolution, Quality, Compression;
};

// ---- the mode editor --------------------------------------------------------------------

class CRecordingModeEditor : public CDialog {
public:
    // The normal (1 add, 3 edit) or alarm (2 add, 4 edit) advanced set.
    ADVANCED_VIDEO_SET& AdvancedSet(int kind) { return (kind == 1 || kind == 3) ? m_normalSet : m_alarmSet; }
    // The first capability entry of the camera's model; null when none.
    const MODEL_VIDEO_INFO* ModelVideo() const { return m_arrModelVideo.empty() ? nullptr : &m_arrModelVideo.front(); }

    CRecordingModeDlg2* m_pOwner = nullptr;
    LONG m_nDeviceID = -1;
    LONG m_nDeviceModelID = -1;
    LONG m_nCameraMappingDeviceID = -1;
    int m_nVendorCode = -1;
    LONG m_nDeviceVideoFormat = 0;
    std::vector<MODEL_VIDEO_INFO> m_arrModelVideo;
    std::vector<EVENT_ITEM_INFO> m_arrEventItems;
    CAMERA_MAPPING_INFO m_camera{};
    std::vector<IO_MAPPING_INFO> m_arrSensorInputs, m_arrRelayOutputs;
    BYTE m_bVideoModeFlag = 0;     // "as transmitted" chosen (ServerVideoSetUse)
    bool m_bFrameRatesInUse = false;
    BOOL m_bNormal = FALSE, m_bAlarm = FALSE, m_bPreAlarm = FALSE, m_bPostAlarm = FALSE;
    ADVANCED_VIDEO_SET m_normalSet, m_alarmSet;
    COLORREF m_colour = RGB(0, 0, 125);
    RECORDING_MODE_INFO m_mode{};  // what OK stores

    CEventTreeCtrl m_tree;
    CFODropColorButton m_colourButton;

protected:
    CRecordingModeEditor(bool edit, CWnd* parent);
    BOOL OnInitDialog() override;
    afx_msg void OnNormalRecording();
    afx_msg void OnAlarmRecording();
    afx_msg void OnPreAlarm();
    afx_msg void OnPostAlarm();
    afx_msg void OnSelectAll();
    afx_msg void OnVideoModeChange();
    afx_msg void OnNormalAdvanced();
    afx_msg void OnAlarmAdvanced();
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

    // What differs between the add and the edit dialog.
    virtual void FillVideoModes() = 0;
    virtual void AfterVideoModeChange() = 0;
    virtual const RECORDING_MODE_INFO* CheckedFrom() const { return nullptr; }

    // Steps shared by both dialogs.
    void ResetControls();
    void LookUpCamera(LONG cameraMappingId);
    void LoadModelAndCamera(LONG cameraMappingId);
    void FillPreAlarm(bool withDefault);
    // The rates of the model in both lists, each list selecting the entry
    // the walk reached at its value (fps: "%d fps" in place of "%d ips").
    void FillFrameRateLists(LONG normalAt, LONG alarmAt, bool fps = false);
    void FillIFrameChoices(bool normalIFrame, bool alarmIFrame);
    void EnableNormalControls(BOOL on);
    void EnableAlarmControls(BOOL on);
    void EnablePreAlarmControls();
    void EnablePostAlarmControls();
    void ApplyCheckStates();
    // Inserts the tree's items (the edit dialog's states from the mode).
    void FillEventTree(const RECORDING_MODE_INFO* checkedFrom);
    bool AnyEventChecked() const;
    // The checked leaves into the mode's lists (new entries at the head).
    void CollectCheckedEvents(RECORDING_MODE_INFO& mode, CRecordingData& data);
    // The mode of the controls (edit: empty texts leave 0).
    RECORDING_MODE_INFO BuildMode(CRecordingData& data);
    LONG FindResolutionValue(const CString& name) const;
    // The four checks, then the mode built; false (after the message) when
    // the dialog stays open.
    bool CheckAndBuild(LONG exceptId, RECORDING_MODE_INFO& mode);
    void Warn(UINT stringId, UINT focusId = 0);
    void ShowDatabaseError(const CString& text);
    void RunAdvanced(int kind);
    CComboBox& Combo(UINT id) { return *static_cast<CComboBox*>(GetDlgItem(id)); }
    void Enable(UINT id, bool on);
    CString SelectedText(UINT id);
    CADODataBase* Database() const;
    LONG ConnectedNvr() const;

    bool m_bEdit;
    CImageList m_stateImages;
    CFont m_treeFont;
};

class CAddRecordingModeDlg1 : public CRecordingModeEditor {
public:
    explicit CAddRecordingModeDlg1(CWnd* parent = nullptr) : CRecordingModeEditor(false, parent) {}
    void SetOwner(CRecordingModeDlg2* owner) { m_pOwner = owner; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void LoadCamera();
    void FillVideoModes() override;
    void AfterVideoModeChange() override;
};

class CEditRecordingModeDlg1 : public CRecordingModeEditor {
public:
    explicit CEditRecordingModeDlg1(CWnd* parent = nullptr) : CRecordingModeEditor(true, parent) {}
    // The owner and a copy of the mode; its event lists are read again.
    void SetMode(CRecordingModeDlg2* owner, const RECORDING_MODE_INFO& mode);
    RECORDING_MODE_INFO m_editedMode{};

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void LoadMode();
    void FillVideoModes() override;
    void AfterVideoModeChange() override;
    const RECORDING_MODE_INFO* CheckedFrom() const override { return &m_editedMode; }
    // The advanced sets' texts from the stored values (or the defaults).
    void SetTextsFromMode(bool fromMode);
};

// ---- advanced video settings ---------------------------------------------------------------

class CDialogAdvancedSetup1 : public CDialog {
public:
    explicit CDialogAdvancedSetup1(CWnd* parent = nullptr);
    // kind: 1/2 the add editor's normal/alarm set, 3/4 the edit editor's.
    void SetValues(CAddRecordingModeDlg1* addEditor, CEditRecordingModeDlg1* editEditor, BOOL bitRateControl,
                   int kind, LONG bitRate, LONG iFrameInterval, int vendorCode, const CString& unused,
                   const CString& resolution, const CString& quality, const CString& compression);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnBitrateControl();
    DECLARE_MESSAGE_MAP()

private:
    void EnableByVendor();
    void FillLists();
    CRecordingModeEditor* Editor() const;
    void Enable(UINT id, bool on);

    CAddRecordingModeDlg1* m_pAdd = nullptr;
    CEditRecordingModeDlg1* m_pEdit = nullptr;
    int m_nKind = 0;
    BOOL m_bBitRateControl = FALSE;
    LONG m_nBitRate = 0, m_nIFrame = 0;
    int m_nVendorCode = 0;
    CString m_strResolution, m_strQuality, m_strCompression;
};

// ---- the recording modes dialog ------------------------------------------------------------

class CRecordingModeDlg2 : public CDialog {
public:
    explicit CRecordingModeDlg2(CWnd* parent = nullptr);
    ~CRecordingModeDlg2() override;
    void SetOpenInfo(BOOL selectByMapping, LONG cameraMappingId, int cameraRow);
    // Refills the cameras, selects the camera, reloads its modes.
    void RefreshPage();
    void UpdateItemCount();

    std::vector<CAMERA_MAPPING_INFO> m_arrCameras;
    std::vector<RECORDING_MODE_INFO> m_arrModes;
    LONG m_nSelectedCameraMappingID = -1;
    int m_nSelectedMode = -1;
    CCellListCtrl m_list;

    afx_msg void OnCameraSelChange();
    afx_msg void OnAdd();
    afx_msg void OnEdit();
    afx_msg void OnRemove();

protected:
    BOOL OnInitDialog() override;
    afx_msg LRESULT OnGetCellInfo(WPARAM, LPARAM);
    afx_msg LRESULT OnCellClicked(WPARAM, LPARAM);
    afx_msg LRESULT OnUpdateButtons(WPARAM, LPARAM);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void FillCameraCombo();
    void LoadModes();
    void ShowDatabaseError(const CString& text);

    BOOL m_bSelectByMapping = FALSE;
    LONG m_nOpenCameraMappingID = -1;
    int m_nCameraRow = 0;
    CFont m_font;
    CImageList m_images;
};
