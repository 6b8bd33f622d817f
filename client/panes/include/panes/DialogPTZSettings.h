// The PTZ settings window (dialog 1109, "Установки PTZ"): the preset
// positions and guard tours a camera stores itself, listed slot by slot, with
// the preset page (dialog 1110) and the guard tour page (dialog 1111). Every
// list comes from the camera and every change goes back to it; nothing is
// kept in the setup database. Each of the three has its own binding on the
// tile's session and channel.
#pragma once

#include <panes/PtzButtons.h>

#include <mfc/afxwin.h>
#include <uictrls/quicklist.h>
#include <zyvdpm/ZyvDPM.h>

#include <memory>
#include <vector>

class CWndMonitor;
class CDialogPTZSettings;

// The window's modes.
enum PtzSettingsMode { PTZ_SETTINGS_PRESETS = 1, PTZ_SETTINGS_TOURS = 2 };
// The edit actions of a slot: none, add (an empty slot), edit (a named one).
enum PtzEditAction { PTZ_EDIT_NONE = 0, PTZ_EDIT_ADD = 1, PTZ_EDIT_EDIT = 2 };
// Posted to a page to close it.
constexpr UINT WM_PTZPAGECLOSE = 0x540;
constexpr UINT IDC_PTZSET_LIST = 1600, IDC_PTZSET_HEADER = 1350, IDC_PTZSET_PROGRESS = 4004, IDC_PTZSET_DELETE = 1077,
               IDC_PTZSET_REFRESH = 4007, IDC_PTZSET_CLOSE = 1449, IDC_PTZSET_TREE = 1208;
constexpr UINT IDC_PTZPAGE_NAME = 1282, IDC_PTZPAGE_APPLY = 1053, IDC_PTZPAGE_POSITION = 1636, IDC_PTZPAGE_GROUP = 1350,
               IDC_TOUR_PRESETS = 1278, IDC_TOUR_VIEWTIME = 1279, IDC_TOUR_STEPS = 1604, IDC_TOUR_ADD = 1075,
               IDC_TOUR_UP = 1521, IDC_TOUR_DOWN = 1522, IDC_TOUR_REMOVE = 1077;

struct PtzSlot {
    int nNumber;
    CString strName;  // empty: a free slot
};
// The slots 1 to n, named from the camera's list (entries without a name and
// numbers outside 1..n are left out); none when n is negative.
std::vector<PtzSlot> BuildPtzSlots(int nMax, const std::vector<std::pair<int, CString>>& named);

struct PtzTourStep {
    int nPreset;
    CString strName;
    CString strViewTime;  // seconds, as text
};
// The tour's steps after adding a preset: nothing when the preset is in the
// tour already; without individual view times every step takes the new time.
void AddTourStep(std::vector<PtzTourStep>& steps, const PtzTourStep& step, bool individualViewTime);
// The step moved up (down) one place; the first moves up to the last place's
// position by an exchange with the last, the last down by an exchange with
// the first. The moved step's new index.
int MoveTourStep(std::vector<PtzTourStep>& steps, int index, bool up);

// The preset page: the camera's live picture, its own PTZ buttons, and the
// name the current position is stored under.
class CDialogPTZPresetPositions : public CDialog, public CZyvNotification {
public:
    enum { IDD = 1110 };
    explicit CDialogPTZPresetPositions(CWnd* pParent = nullptr) : CDialog(IDD, pParent) {}
    ~CDialogPTZPresetPositions() override { UnRegisteration(); }
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    // Binds the page to the tile and shows its picture; FALSE (the page
    // cancelled) for a tile or session gone or a failed binding.
    BOOL OpenForMonitor(CDialogPTZSettings* pOwner, CWndMonitor* pMonitor);
    void BeginEdit(int nAction);
    void ResetPage();
    void EnableControls();
    // Stores the position under the selected slot; an empty name is refused
    // with string 763 and nothing is sent.
    void Save();
    void ClosePage();
    void OnSetPTZPreset(ZYV_RESULT result) override;

    int m_nEditAction = PTZ_EDIT_NONE;
    CWndMonitor* m_pMonitor = nullptr;
    CDialogPTZSettings* m_pOwner = nullptr;
    CPtzButtons m_ptz;
    bool m_bSavePending = false;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {}
    void OnCancel() override {}

private:
    void Steer(int nCommand, int nSpeed);
};

// The guard tour page: the tour's steps, composed of the camera's named
// presets with their view times.
class CDialogPTZGuardTour : public CDialog, public CZyvNotification {
public:
    enum { IDD = 1111 };
    explicit CDialogPTZGuardTour(CWnd* pParent = nullptr) : CDialog(IDD, pParent) {}
    ~CDialogPTZGuardTour() override { UnRegisteration(); }
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OpenForMonitor(CDialogPTZSettings* pOwner, CWndMonitor* pMonitor);
    void BeginEdit(int nAction);
    void ResetPage();
    void EnableEditing();
    // The camera's named presets offered for the steps.
    void SetAvailablePresets(const std::vector<std::pair<int, CString>>& presets);
    void AddStep();
    void MoveStep(bool up);
    void RemoveStep();
    // Stores the tour under the selected slot; an empty name (string 764) or
    // a tour without steps (string 798) is refused and nothing is sent.
    void Save();
    void ClosePage();
    void OnGetPTZPresetInfo(ZYV_RESULT result, int tour, CDequeue<ZYV_PTZ_PRESET>* presets) override;
    void OnSetPTZTour(ZYV_RESULT result) override;

    int m_nEditAction = PTZ_EDIT_NONE;
    int m_nSelectedStep = -1;
    std::vector<PtzTourStep> m_steps;
    std::vector<std::pair<int, CString>> m_available;
    CWndMonitor* m_pMonitor = nullptr;
    CDialogPTZSettings* m_pOwner = nullptr;
    CQuickList m_listSteps;
    bool m_bSavePending = false, m_bStepsPending = false;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {}
    void OnCancel() override {}

private:
    void ShowSteps();
};

// Runs the settings window modally for the tile in the mode; nothing when the
// tile's camera cannot be bound.
void RunPtzSettings(CWnd* pParent, CWndMonitor* pMonitor, int nMode);

class CDialogPTZSettings : public CDialog, public CZyvNotification {
public:
    enum { IDD = 1109 };
    explicit CDialogPTZSettings(CWnd* pParent = nullptr) : CDialog(IDD, pParent) {}
    ~CDialogPTZSettings() override;
    BOOL OnInitDialog() override;
    // Keeps the tile and the mode and binds the window; FALSE (the window
    // cancelled) for a tile or session gone or a failed binding.
    BOOL OpenForMonitor(int nMode, CWndMonitor* pMonitor);
    // Another mode: the slots emptied and read again, the mode's page shown.
    void SetMode(int nMode);
    void Reload();
    // A row chosen (-1 none): the mode's page begins adding or editing.
    void SelectRow(int nRow);
    void UpdateDeleteButton();
    void DeleteSelected();
    void Refresh();
    // A page's save or the window's delete was answered, whatever the
    // result: the busy bar ends with the slots read again.
    void ReadSlotsAgain();
    void ProgressStartBusy();
    void ProgressEndBusy();

    void OnGetPTZPresetInfo(ZYV_RESULT result, int tour, CDequeue<ZYV_PTZ_PRESET>* presets) override;
    void OnGetPTZTourInfo(ZYV_RESULT result, CDequeue<ZYV_PTZ_TOUR>* tours) override;
    void OnRemovePTZPreset(ZYV_RESULT result) override;
    void OnRemovePTZTour(ZYV_RESULT result) override;
    // The camera's connection went: the pages close and the window is cancelled.
    void OnDisconnect(ZYV_RESULT result) override;

    const PtzSlot* SelectedSlot() const {
        return m_nSelectedRow >= 0 && m_nSelectedRow < int(m_rows.size()) ? &m_rows[size_t(m_nSelectedRow)] : nullptr;
    }

    int m_nMode = 0;
    int m_nEditAction = PTZ_EDIT_NONE;
    int m_nSelectedRow = -1;
    std::vector<PtzSlot> m_rows;
    CWndMonitor* m_pMonitor = nullptr;
    BOOL m_bPresetSetup = FALSE, m_bTourSetup = FALSE;
    BOOL m_bBusy = FALSE;
    int m_nProgress = 0, m_nStep = 2, m_nUpper = 100;
    bool m_bUp = true;
    int m_nMaxPreset = -1, m_nMaxTour = -1;
    std::unique_ptr<CDialogPTZPresetPositions> m_pPresetPage;
    std::unique_ptr<CDialogPTZGuardTour> m_pTourPage;
    CQuickList m_list;
    CTreeCtrl m_tree;
    CProgressCtrl m_progress;
    int m_nListsPending = 0;  // list requests this window made and not yet answered

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {}

private:
    void ReadSpec();
    void AskLists();
    void ApplySlots(const std::vector<std::pair<int, CString>>& named);
};
