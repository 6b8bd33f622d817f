// CNewRecordDlg: the "Record" page of the setup sheet. One row per camera
// number of the NVR; for the chosen camera a week grid of 7 days by 48 half
// hours, painted with the chosen recording mode by mouse strokes or "Select
// All", and the "Active recording schedule and mode" box. Every stroke and
// click saves the camera's schedule at once, in one transaction; the NVR is
// told (change type 13) when the active flag or the running half hour
// changed. A save the database refuses is rolled back, said so, and the page
// shows what is stored.
#pragma once

#include <recording/RecordingData.h>
#include <recording/resource.h>

#include <quorlan/CellList.h>

#include <uictrls/uictrls.h>

#include <mfc/afxwin.h>
#include <mfc/controls.h>
#include <mfc/gdi.h>
#include <mfc/propsheet.h>

#include <array>
#include <functional>
#include <vector>

// The cell rectangles of the grid (client coordinates of the grid control,
// rows = days, columns = half hours), as the page lays them out: widths and
// heights truncated, the last column and row taking the remainder, a right
// or bottom edge at the grid's edge moved one pixel in.
struct ScheduleGridGeometry {
    double cellWidth = 0, rowHeight = 0;
    std::array<std::array<RECT, kScheduleTimes>, kScheduleDays> cells{};
};
ScheduleGridGeometry CalcScheduleCells(const RECT& grid);
// The cells a point marks: in every row, the first column whose rectangle
// holds it (edges included). Nothing outside the grid rectangle.
std::vector<std::pair<int, int>> CellsAtPoint(const ScheduleGridGeometry& g, const RECT& grid, POINT p);

class CNewRecordDlg;

// The grid and its two label strips paint themselves through the page.
class CSchedulePart : public CStatic {
public:
    enum Part { kGrid, kDays, kHours };
    CSchedulePart(CNewRecordDlg* page, Part part) : m_pPage(page), m_part(part) {}

protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    CNewRecordDlg* m_pPage;
    Part m_part;
};

class CNewRecordDlg : public CPropertyPage {
public:
    CNewRecordDlg();
    ~CNewRecordDlg() override;
    // Resets the editor and reloads the camera rows (selected row kept,
    // grid empty until a camera is chosen again).
    void RefreshPage();

    // The clock of the running half hour: fills the UTC time, false when it
    // is unknown (the NVR is then told only of a changed active flag).
    std::function<bool(FILETIME&)> m_clock;

    // ---- state (read by the tests through the controls' owners) ----
    std::vector<CAMERA_SCHEDULE_INFO> m_arrCameras;
    std::vector<BYTE> m_arrSavedActive;  // per camera row, never cleared
    std::vector<RECORDING_MODE_INFO> m_arrModes;
    std::vector<CAMERA_MAPPING_INFO> m_arrMappings;
    int m_nSelectedCamera = -1;
    LONG m_nSlotMode[kScheduleDays][kScheduleTimes];
    COLORREF m_slotColour[kScheduleDays][kScheduleTimes];
    bool m_bMarked[kScheduleDays][kScheduleTimes];
    bool m_bSelected[kScheduleDays][kScheduleTimes];
    bool m_bPending = false;
    bool m_bActive = false;
    bool m_bStroke = false;
    bool m_bReadyChecked = false;  // CheckScheduleReady asked at the first showing
    CAMERA_SCHEDULE_INFO m_stored{};
    ScheduleGridGeometry m_geometry;

    CCellListCtrl m_listCameras;
    CCellListCtrl m_listDetails;
    CColorComboBox m_comboModes;
    CSchedulePart m_grid{this, CSchedulePart::kGrid};
    CSchedulePart m_days{this, CSchedulePart::kDays};
    CSchedulePart m_hours{this, CSchedulePart::kHours};

    // Drawing, into a context of the control concerned.
    void DrawGrid(CDC& dc);
    void DrawDayLabels(CDC& dc);
    void DrawHourLabels(CDC& dc);

    afx_msg void OnSelectAll();
    afx_msg void OnActiveCheck();
    afx_msg void OnSetting();
    afx_msg void OnModeSelChange();
    afx_msg void OnIconSizeSelChange();

protected:
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg LRESULT OnSelectCamera(WPARAM, LPARAM);
    afx_msg LRESULT OnGetCellInfo(WPARAM, LPARAM);
    afx_msg LRESULT OnCellClicked(WPARAM, LPARAM);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void ResetEditor();
    void CalcCellRects();
    void LoadCameraSchedules();
    void FillModeCombo();
    void FillIconSizeCombo();
    void ApplyCameraIconSize();
    void EnableGridControls(bool on);
    void EnableModeControls(bool on);
    void ShowModeDetails();
    CPoint ToGrid(CPoint pagePoint);
    void MarkCellAt(CPoint gridPoint);
    void EndPaintStroke();
    void ApplySelectedMode();
    void SaveSchedule();
    // Reads the camera's stored schedule back into its row and the editor
    // (after a failed save).
    void ShowStoredSchedule();
    void CopyRowToEditor(const CAMERA_SCHEDULE_INFO& row);
    const RECORDING_MODE_INFO* ModeById(LONG id) const;
    int CurrentSlot() const;
    void RedrawGrid();
    void Enable(UINT id, bool on);
    void ShowDatabaseError(const CString& text);
    void CellInfoCamera(CListCellInfo* c);
    void CellInfoDetails(CListCellInfo* c);
    CADODataBase* Database() const;

    CFont m_font;
    CImageList m_small, m_smallSel, m_large, m_largeSel;
};
