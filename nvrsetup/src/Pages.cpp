/*
 * Runs the page that ties cameras to recorder channels. The left list shows the channels in
 * m_arrCameras and the right one the devices found on the network in m_arrFound; both lists are
 * virtual, so OnCellInfo supplies their cells from these arrays. Clicks set the two selected rows,
 * and two private messages then work out which buttons are open. Assigning, editing and deleting
 * go through CCameraAssignment and end in AfterChange, which spreads the change. OnRefresh starts
 * the searches through the main frame, whose results come back through the Add methods and
 * OnActiDiscovered.
 */
#include <quorlan/Pages.h>

#include <quorlan/DeviceDialogs.h>
#include <quorlan/MainFrame.h>
#include <quorlan/Programs.h>
#include <quorlan/Quorlan.h>
#include <quorlan/resource.h>

#include <mfc/controls.h>
#include <mfc/msgbox.h>
#include <mfc/resource.h>
#include <win/shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

// Supplies the dialog template of the camera page. The page's constructor does not call this, so
// it has to run before the page's window is created. A second call does nothing.
void RegisterPageResources() {
    using namespace zyv::res;
    const DWORD page = WS_CHILD | WS_CAPTION;
    // LVS_OWNERDATA makes a list hold a row count and no texts, so its count has to be set again
    // when its array changes. LVS_SINGLESEL fits the single selected index kept for each list.
    const DWORD list = WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDATA;
    static const Source source = {
        {},
        {{IDD_DEVICE_ASSIGN,
          "Camera",
          page,
          0,
          0,
          360,
          220,
          "Verdana",
          8,
          {GroupBox("Cameras", IDC_ASSIGN_CAMERA_GROUP, 4, 4, 174, 212),
           Control("", IDC_ASSIGN_CAMERA_LIST, WC_LISTVIEW, list, 9, 15, 164, 160),
           ComboBox(IDC_ASSIGN_CAMERA_VIEW, 9, 179, 80, 60),
           PushButton("Delete", IDC_ASSIGN_DELETE, 9, 197, 38, 14),
           PushButton("Edit", IDC_ASSIGN_EDIT, 50, 197, 38, 14),
           PushButton("Manual Add", IDC_ASSIGN_MANUAL_ADD, 91, 197, 44, 14),
           PushButton("Webpage", IDC_ASSIGN_WEBPAGE, 138, 197, 36, 14),
           PushButton("Assign", IDC_ASSIGN_ASSIGN, 93, 179, 80, 14),
           GroupBox("Local Device List", IDC_ASSIGN_DEVICE_GROUP, 182, 4, 174, 212),
           ComboBox(IDC_ASSIGN_VENDOR, 187, 15, 100, 100),
           PushButton("Refresh", IDC_ASSIGN_REFRESH, 291, 15, 60, 14),
           Control("", IDC_ASSIGN_DEVICE_LIST, WC_LISTVIEW, list, 187, 33, 164, 160),
           ComboBox(IDC_ASSIGN_DEVICE_VIEW, 187, 197, 80, 60),
           LText("", IDC_ASSIGN_DEVICE_COUNT, 271, 199, 80, 10),
           Control("", IDC_ASSIGN_BUSY, "msctls_progress32", 0, 271, 198, 80, 12)}}}};
    static bool done = false;
    if (!done) Register(&source);
    done = true;
}

namespace {

// A page registers itself with the frame while its window exists.
template <class Page>
void Register(Page* page, Page* CMainFrame::*slot) {
    // The slot is a pointer to a frame member, which lets one template serve different page
    // classes. Without a frame nothing is recorded.
    if (theMainFrame) theMainFrame->*slot = page;
}
// Clears the slot only while it still holds this page, so a page that goes late cannot wipe out
// the entry of its successor. That also makes a second call harmless.
template <class Page>
void Unregister(Page* page, Page* CMainFrame::*slot) {
    if (theMainFrame && theMainFrame->*slot == page) theMainFrame->*slot = nullptr;
}

}  // namespace

// ---- camera assignment page ---------------------------------------------------------

namespace {

CADODataBase* SetupDatabase() { return GetQuorlanApp() ? GetQuorlanApp()->m_data.Setup() : nullptr; }

// The frame's waiting box ("Please waiting for processing...") while the
// rows of an assignment are written.
class CProcessingBox {
public:
    // The box closes when the object goes out of scope. Callers put it in an inner block so that
    // it is gone before an error message appears.
    CProcessingBox() {
        if (theMainFrame && theMainFrame->m_dlgWaiting.GetSafeHwnd()) theMainFrame->m_dlgWaiting.Open(3);
    }
    ~CProcessingBox() {
        if (theMainFrame && theMainFrame->m_dlgWaiting.GetSafeHwnd() &&
            theMainFrame->m_dlgWaiting.IsWindowVisible())
            theMainFrame->m_dlgWaiting.Close();
    }
};

// Falls back to the given text when the string is missing from the resources or is empty.
CString Text(UINT id, const char* fallback) {
    CString s;
    if (!s.LoadString(id) || s.IsEmpty()) s = fallback;
    return s;
}

// A camera, size by size (17 or 32) on the given colour.
void MakeCameraImages(CImageList& list, int size, COLORREF ground) {
    // The shapes are laid out on a grid of 17 units and scaled with integer division. At size 32,
    // unit 12 becomes 12 * 32 / 17 = 22 and unit 16 becomes 30.
    MakeDrawnImages(list, size, ground, 1, [size](CDC& dc, int) {
        auto k = [size](int v) { return v * size / 17; };
        CBrush body(RGB(60, 60, 70)), lens(RGB(90, 150, 210));
        CBrush* oldBrush = dc.SelectObject(&body);
        dc.RoundRect(k(1), k(5), k(12), k(13), k(3), k(3));
        dc.SelectObject(&lens);
        dc.Ellipse(k(4), k(6), k(10), k(12));
        dc.SelectObject(&body);
        const POINT tail[] = {{k(12), k(7)}, {k(16), k(5)}, {k(16), k(13)}, {k(12), k(11)}};
        dc.Polygon(tail, 4);
        // GDI cannot delete a brush that is still selected, so the old one goes back before body
        // and lens are destroyed.
        dc.SelectObject(oldBrush);
    });
}

constexpr UINT_PTR kBusyTimer = 1;
// Upper end of m_nBarPos, which runs from 0; the bar itself shows this range shifted by 500.
constexpr int kSweepLimit = 100;

}  // namespace

BEGIN_MESSAGE_MAP(CDeviceAssignDlg, CPropertyPage)
ON_WM_DESTROY()
ON_WM_TIMER()
ON_MESSAGE(WM_ACTIDISCOVERED, OnActiDiscovered)
ON_MESSAGE(WM_CELLLIST_GETINFO, OnCellInfo)
ON_MESSAGE(WM_CELLLIST_CLICK, OnCellClick)
ON_MESSAGE(WM_ASSIGN_CAMERASELECTED, UpdateCameraButtons)
ON_MESSAGE(WM_ASSIGN_DEVICESELECTED, UpdateAssignButton)
ON_BN_CLICKED(IDC_ASSIGN_DELETE, OnDelete)
ON_BN_CLICKED(IDC_ASSIGN_MANUAL_ADD, OnManualAdd)
ON_BN_CLICKED(IDC_ASSIGN_EDIT, OnEdit)
ON_BN_CLICKED(IDC_ASSIGN_ASSIGN, OnAssign)
ON_BN_CLICKED(IDC_ASSIGN_WEBPAGE, OnWebpage)
ON_BN_CLICKED(IDC_ASSIGN_REFRESH, OnRefresh)
ON_CBN_SELCHANGE(IDC_ASSIGN_VENDOR, OnRefresh)
ON_CBN_SELCHANGE(IDC_ASSIGN_CAMERA_VIEW, ApplyCameraViewMode)
ON_CBN_SELCHANGE(IDC_ASSIGN_DEVICE_VIEW, ApplyDeviceViewMode)
END_MESSAGE_MAP()

CDeviceAssignDlg::CDeviceAssignDlg() : CPropertyPage(IDD_DEVICE_ASSIGN) {}

// Covers a page that is destroyed without its window having gone through OnDestroy.
CDeviceAssignDlg::~CDeviceAssignDlg() { Unregister(this, &CMainFrame::m_pDeviceAssignDlg); }

// The order matters here: fonts and images come before the lists that use them, and the channel
// rows are loaded before one is selected. The button states are worked out last, after the calls
// that switch single buttons on or off.
BOOL CDeviceAssignDlg::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    Register(this, &CMainFrame::m_pDeviceAssignDlg);
    LOGFONT lf{};
    lf.lfHeight = 13;
    lf.lfWeight = FW_NORMAL;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Verdana");
    // WM_SETFONT hands over the handle and not a copy, so the font is a member that lives as long
    // as the controls using it.
    m_font.CreateFontIndirect(&lf);
    // The pictures are drawn on a solid ground, hence one set on the list's back colour and one on
    // the highlight colour for selected rows, in both sizes.
    MakeCameraImages(m_images, 17, theListBackColour[0]);
    MakeCameraImages(m_selImages, 17, GetSysColor(COLOR_HIGHLIGHT));
    MakeCameraImages(m_imagesLarge, 32, theListBackColour[0]);
    MakeCameraImages(m_selImagesLarge, 32, GetSysColor(COLOR_HIGHLIGHT));
    for (CCellListCtrl* l : {&m_listCameras, &m_listDevices}) {
        l->SubclassDlgItem(l == &m_listCameras ? IDC_ASSIGN_CAMERA_LIST : IDC_ASSIGN_DEVICE_LIST, this);
        l->SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES);
        l->EnableToolTips(TRUE);
        l->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_font)), TRUE);
        l->SetBkColor(theListBackColour[0]);
        l->SetImageList(&m_images, LVSIL_SMALL);
    }
    m_listCameras.InsertColumn(0, Text(IDS_CHANNEL_NUMBER, "Ch."), LVCFMT_CENTER, 45);
    m_listCameras.InsertColumn(1, Text(IDS_ASSIGNING, "Assigning"), LVCFMT_CENTER, 50);
    m_listCameras.InsertColumn(2, Text(IDS_CAMERA_NAME, "Camera Name"), LVCFMT_LEFT, 169);
    m_listDevices.InsertColumn(0, "Model", LVCFMT_LEFT, 210);
    m_listDevices.InsertColumn(1, "IP Address", LVCFMT_LEFT, 124);
    m_listDevices.InsertColumn(2, "Mac Address", LVCFMT_LEFT, 138);
    m_busyBar.SubclassDlgItem(IDC_ASSIGN_BUSY, this);
    LoadCameraItems();
    // With no channels the selection becomes -1, which leaves the channel buttons closed.
    SelectChannel(m_arrCameras.empty() ? -1 : 0);
    m_arrFound.clear();
    m_listDevices.SetItemCount(0);
    // The vendor box has no entries yet, so VendorFilter gives -1 during this first call.
    OnRefresh();
    SendMessage(WM_ASSIGN_DEVICESELECTED);
    FillViewBoxes();
    InitBusyBar();
    // The filter and the list's view mode are open once filled; "Refresh"
    // opens when a search ends, "Webpage" follows the channel selection.
    Enable(IDC_ASSIGN_REFRESH, false);
    Enable(IDC_ASSIGN_WEBPAGE, false);
    SendMessage(WM_ASSIGN_CAMERASELECTED);
    return TRUE;
}

// The page leaves the frame's slot first, so that the frame no longer finds it there while its
// arrays are emptied.
void CDeviceAssignDlg::OnDestroy() {
    Unregister(this, &CMainFrame::m_pDeviceAssignDlg);
    KillTimer(kBusyTimer);
    m_arrCameras.clear();
    m_arrFound.clear();
    CPropertyPage::OnDestroy();
    // A camera discovery helper that reported and shows no window is ended.
    if (theMainFrame && theMainFrame->m_hSenderWnd) {
        const HWND sender = theMainFrame->m_hSenderWnd;
        // The helper is spared only if its window both exists and is visible; a handle to a window
        // that is gone counts as hidden.
        if (!(::IsWindow(sender) && ::IsWindowVisible(sender))) {
            TerminateProcessByName(kCameraSearch.processName);
            ::Sleep(HelperRestartPause());
        }
    }
}

// Fills the three boxes and applies the first view mode. The position in a view box carries the
// meaning: 0 is small and 1 is large.
void CDeviceAssignDlg::FillViewBoxes() {
    for (UINT box : {IDC_ASSIGN_CAMERA_VIEW, IDC_ASSIGN_DEVICE_VIEW}) {
        auto* combo = static_cast<CComboBox*>(GetDlgItem(box));
        combo->ResetContent();
        combo->AddString("Small Icon");
        combo->AddString("Large Icon");
        combo->SetCurSel(0);
    }
    auto* filter = static_cast<CComboBox*>(GetDlgItem(IDC_ASSIGN_VENDOR));
    filter->ResetContent();
    // VendorFilter returns the bare position in this box, so the order of the texts has to agree
    // with the kFilter constants.
    for (const char* text : kVendorFilterTexts) filter->AddString(text);
    // SetCurSel sends no CBN_SELCHANGE, so choosing the entry here does not set off OnRefresh.
    filter->SetCurSel(kFilterNone);
    ApplyCameraViewMode();
    ApplyDeviceViewMode();
}

// Both modes use the small image list, because a list in report view takes its row pictures from
// there. Large therefore means 32-pixel pictures in the same columns, not another view.
void CDeviceAssignDlg::ApplyViewMode(UINT box, CCellListCtrl& list) {
    auto* combo = static_cast<CComboBox*>(GetDlgItem(box));
    const bool large = combo && combo->GetCurSel() == 1;
    list.SetImageList(large ? &m_imagesLarge : &m_images, LVSIL_SMALL);
    list.Invalidate();
}

void CDeviceAssignDlg::ApplyCameraViewMode() {
    ApplyViewMode(IDC_ASSIGN_CAMERA_VIEW, m_listCameras);
    m_listCameras.SetItemCount(static_cast<int>(m_arrCameras.size()));
}

void CDeviceAssignDlg::ApplyDeviceViewMode() {
    ApplyViewMode(IDC_ASSIGN_DEVICE_VIEW, m_listDevices);
    m_listDevices.SetItemCount(static_cast<int>(m_arrFound.size()));
}

// Gives -1 when the box is missing or has no selection, so callers must not use the result as an
// index unchecked.
int CDeviceAssignDlg::VendorFilter() const {
    auto* combo = static_cast<CComboBox*>(const_cast<CDeviceAssignDlg*>(this)->GetDlgItem(IDC_ASSIGN_VENDOR));
    return combo ? combo->GetCurSel() : -1;
}

// Replaces m_arrCameras with the rows of this recorder and then tells the list the new count. The
// list may not exist yet, hence the test of its window.
void CDeviceAssignDlg::LoadCameraItems() {
    CCameraAssignment rows(SetupDatabase());
    rows.LoadCameraItems(_NVRInfo.NVRID, _NVRInfo.NumberOfCameras, m_arrCameras);
    if (m_listCameras.GetSafeHwnd()) m_listCameras.SetItemCount(static_cast<int>(m_arrCameras.size()));
}

// A row outside the array becomes -1, meaning no channel. The message is sent in that case too, so
// the buttons close when the selection is lost.
void CDeviceAssignDlg::SelectChannel(int row) {
    m_nSelectedCamera = (row >= 0 && row < static_cast<int>(m_arrCameras.size())) ? row : -1;
    if (m_listCameras.GetSafeHwnd() && m_nSelectedCamera >= 0)
        m_listCameras.SetItemState(m_nSelectedCamera, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    SendMessage(WM_ASSIGN_CAMERASELECTED);
}

void CDeviceAssignDlg::Enable(UINT id, bool on) {
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on);
}

// Closes the five channel buttons first and then opens those that fit the row, so an early return
// leaves them closed. An occupied channel can be deleted or edited; a free one can be filled by
// hand or, with a found device selected, by assigning.
LRESULT CDeviceAssignDlg::UpdateCameraButtons(WPARAM, LPARAM) {
    for (UINT id : {IDC_ASSIGN_ASSIGN, IDC_ASSIGN_DELETE, IDC_ASSIGN_EDIT, IDC_ASSIGN_MANUAL_ADD, IDC_ASSIGN_WEBPAGE})
        Enable(id, false);
    if (m_nSelectedCamera < 0 || m_nSelectedCamera >= static_cast<int>(m_arrCameras.size())) return 0;
    const CAMERA_MAPPING_INFO& row = m_arrCameras[static_cast<size_t>(m_nSelectedCamera)];
    if (row.Mapped) {
        Enable(IDC_ASSIGN_DELETE, true);
        Enable(IDC_ASSIGN_EDIT, true);
        // The vendor code comes from the database for the row's device; code 3 keeps the button
        // closed.
        Enable(IDC_ASSIGN_WEBPAGE, CCameraAssignment(SetupDatabase()).VendorCodeOfDevice(row.DeviceID) != 3);
    } else {
        Enable(IDC_ASSIGN_MANUAL_ADD, true);
        Enable(IDC_ASSIGN_ASSIGN, m_nSelectedDevice >= 0);
    }
    return 0;
}

// Applies the same condition to the Assign button as UpdateCameraButtons, for the case where the
// device selection changed and the channel did not. A free channel with m_nSelectedDevice at -1
// leaves it closed.
LRESULT CDeviceAssignDlg::UpdateAssignButton(WPARAM, LPARAM) {
    const bool freeChannel = m_nSelectedCamera >= 0 && m_nSelectedCamera < static_cast<int>(m_arrCameras.size()) &&
                             !m_arrCameras[static_cast<size_t>(m_nSelectedCamera)].Mapped;
    Enable(IDC_ASSIGN_ASSIGN, freeChannel && m_nSelectedDevice >= 0);
    return 0;
}

// Answers a list's request for one cell. The colours are set before the row is checked, so a row
// beyond the array still gets valid colours, just no text or picture.
LRESULT CDeviceAssignDlg::OnCellInfo(WPARAM wParam, LPARAM lParam) {
    auto* c = reinterpret_cast<CListCellInfo*>(lParam);
    if (!c) return 0;
    c->m_clrText = GetSysColor(COLOR_WINDOWTEXT);
    c->m_clrBack = theListBackColour[0];
    c->m_clrHotText = c->m_clrSelText = c->m_clrFocusText = GetSysColor(COLOR_HIGHLIGHTTEXT);
    c->m_clrSelBack = c->m_clrSelBackNoFocus = c->m_clrFocusBack = GetSysColor(COLOR_HIGHLIGHT);
    const int row = c->GetItem();
    // wParam carries the list's window handle as a 32-bit value. A handle other than the device
    // list's is taken as the camera list.
    const bool devices = HwndFromValue(static_cast<uint32_t>(wParam)) == m_listDevices.GetSafeHwnd();
    auto* viewBox = static_cast<CComboBox*>(GetDlgItem(devices ? IDC_ASSIGN_DEVICE_VIEW : IDC_ASSIGN_CAMERA_VIEW));
    const bool large = viewBox && viewBox->GetCurSel() == 1;
    CImageList* images = large ? &m_imagesLarge : &m_images;
    CImageList* selImages = large ? &m_selImagesLarge : &m_selImages;
    if (devices) {
        if (row < 0 || row >= static_cast<int>(m_arrFound.size())) return 0;
        const DISCOVERED_DEVICE_INFO& d = m_arrFound[static_cast<size_t>(row)];
        switch (c->GetSubItem()) {
        case 0:
            c->m_strText = d.Label;
            c->m_nImage = 0;
            c->m_pImageList = images;
            c->m_pSelImageList = selImages;
            break;
        case 1: c->m_strText = d.Address; break;
        case 2: c->m_strText = d.MAC; break;
        default: break;
        }
        c->m_strToolTip = c->m_strText;
        return 0;
    }
    if (row < 0 || row >= static_cast<int>(m_arrCameras.size())) return 0;
    const CAMERA_MAPPING_INFO& m = m_arrCameras[static_cast<size_t>(row)];
    switch (c->GetSubItem()) {
    case 0:
        c->m_strText.Format("%d", static_cast<int>(m.CameraMappingNumber));
        c->m_nTextFormat = DT_CENTER;
        break;
    case 1:
        // This column shows occupation by picture alone: a mapped channel gets the camera centred
        // in the cell and a free one stays blank.
        if (m.Mapped) {
            c->m_nImage = 0;
            c->m_pImageList = images;
            c->m_pSelImageList = selImages;
            c->m_bImageCentered = TRUE;
            c->m_bImageNoSelection = TRUE;
        }
        break;
    case 2: c->m_strText = m.Name; break;
    default: break;
    }
    c->m_strToolTip = c->m_strText;
    return 0;
}

// Stores the clicked row as it comes, without a range check, which is why the methods that use the
// two selections test their bounds again.
LRESULT CDeviceAssignDlg::OnCellClick(WPARAM wParam, LPARAM lParam) {
    auto* click = reinterpret_cast<CELLLIST_CLICKINFO*>(lParam);
    if (!click) return 0;
    if (HwndFromValue(static_cast<uint32_t>(wParam)) == m_listDevices.GetSafeHwnd()) {
        m_nSelectedDevice = click->nItem;
        SendMessage(WM_ASSIGN_DEVICESELECTED);
    } else {
        m_nSelectedCamera = click->nItem;
        SendMessage(WM_ASSIGN_CAMERASELECTED);
    }
    return 0;
}

void CDeviceAssignDlg::ShowError(const CString& text) {
    CString title;
    title.LoadString(IDS_PROGRAM_TITLE);
    ::MessageBox(GetSafeHwnd(), text, title, MB_OK | MB_ICONERROR);
}

// Common end of the changes to a channel. The caller has to put the new row into m_arrCameras
// beforehand, because the lists, the other pages and the buttons are brought up to date from here.
void CDeviceAssignDlg::AfterChange(const std::vector<SetupChangeNotice>& notices) {
    SendSetupNotices(notices);
    if (m_listCameras.GetSafeHwnd()) m_listCameras.SetItemCount(static_cast<int>(m_arrCameras.size()));
    if (theMainFrame) {
        theMainFrame->RefreshRecordingPages();
        theMainFrame->RefreshSchedulePage();
    }
    SendMessage(WM_ASSIGN_CAMERASELECTED);
}

// Puts an existing device on the selected free channel. The request is taken by value, so filling
// in recorder and channel does not touch the caller's copy. An occupied or missing channel gives
// false without a message; a failed write shows one.
bool CDeviceAssignDlg::AssignSelectedChannel(CameraAssignRequest request) {
    if (m_nSelectedCamera < 0 || m_nSelectedCamera >= static_cast<int>(m_arrCameras.size()) ||
        m_arrCameras[static_cast<size_t>(m_nSelectedCamera)].Mapped)
        return false;
    request.nvrId = _NVRInfo.NVRID;
    // Rows count from 0 and channels from 1, so row 3 stands for channel 4.
    request.channel = m_nSelectedCamera + 1;
    CCameraAssignment rows(SetupDatabase());
    CAMERA_MAPPING_INFO row{};
    std::vector<SetupChangeNotice> notices;
    bool assigned = false;
    {
        CProcessingBox box;
        assigned = rows.AssignCamera(request, row, notices);
    }
    if (!assigned) {
        ShowError(rows.LastError());
        return false;
    }
    // The row is replaced only after success, so a failed assignment leaves the list as it was.
    m_arrCameras[static_cast<size_t>(m_nSelectedCamera)] = row;
    AfterChange(notices);
    return true;
}

// Sibling of AssignSelectedChannel for a device that has no row yet. Errors are returned in the
// error text instead of being shown, which leaves the message to the caller, and deviceId is set
// only on success.
bool CDeviceAssignDlg::AssignNewDevice(const DEVICE_ROW_INFO& device, LONG cameraCount, const CString& name,
                                       const CString& camera, const CString& sensor, const CString& relay,
                                       LONG& deviceId, CString& error) {
    error.Empty();
    if (m_nSelectedCamera < 0 || m_nSelectedCamera >= static_cast<int>(m_arrCameras.size()) ||
        m_arrCameras[static_cast<size_t>(m_nSelectedCamera)].Mapped) {
        error = "Select a free channel first.";
        return false;
    }
    CameraAssignRequest request;
    request.nvrId = _NVRInfo.NVRID;
    request.channel = m_nSelectedCamera + 1;
    request.mappingName = name;
    request.cameraEntry = camera;
    request.sensorEntry = sensor;
    request.relayEntry = relay;
    CCameraAssignment rows(SetupDatabase());
    CAMERA_MAPPING_INFO row{};
    std::vector<SetupChangeNotice> notices;
    bool assigned = false;
    {
        CProcessingBox box;
        assigned = rows.AssignNewDevice(device, cameraCount, request, row, notices);
    }
    if (!assigned) {
        error = rows.LastError();
        return false;
    }
    // The id is not filled in above, so this passes on what the call left in the request.
    deviceId = request.deviceId;
    m_arrCameras[static_cast<size_t>(m_nSelectedCamera)] = row;
    AfterChange(notices);
    return true;
}

// Takes the values from the edit dialog and writes them to the selected channel, which must be
// occupied. The changed flags travel with the entries, so EditAssignment can tell a new choice
// from one that was merely displayed.
bool CDeviceAssignDlg::SaveEditedDevice(const CEditDeviceDlg& dialog, CString& error) {
    error.Empty();
    if (m_nSelectedCamera < 0 || m_nSelectedCamera >= static_cast<int>(m_arrCameras.size()) ||
        !m_arrCameras[static_cast<size_t>(m_nSelectedCamera)].Mapped) {
        error = "The channel has no camera.";
        return false;
    }
    // This is a copy, and the result goes to a separate row, so the array entry stays untouched if
    // the write fails.
    const CAMERA_MAPPING_INFO row = m_arrCameras[static_cast<size_t>(m_nSelectedCamera)];
    CameraEditRequest edit;
    edit.mappingName = dialog.m_edited.Name;
    edit.cameraChanged = dialog.m_bCameraChanged;
    // The camera list's "Camera %d" is the device's camera of that number.
    edit.cameraEntry = CDeviceCatalog(SetupDatabase())
                           .CameraNameOf(row.DeviceID, MappingEntryNumber(dialog.m_strCameraEntry, "Camera "));
    edit.sensorChanged = dialog.m_bSensorChanged;
    edit.sensorEntry = dialog.m_strSensorEntry;
    edit.relayChanged = dialog.m_bRelayChanged;
    edit.relayEntry = dialog.m_strRelayEntry;
    CCameraAssignment rows(SetupDatabase());
    CAMERA_MAPPING_INFO out{};
    std::vector<SetupChangeNotice> notices;
    if (!rows.EditAssignment(row, edit, out, notices, &dialog.m_edited, dialog.m_bNotified)) {
        error = rows.LastError();
        return false;
    }
    m_arrCameras[static_cast<size_t>(m_nSelectedCamera)] = out;
    AfterChange(notices);
    return true;
}

// Checks the selection again although the button is closed for occupied channels, because the
// index could be -1 or out of range. The buttons are worked out anew after the dialog, whatever
// its result.
void CDeviceAssignDlg::OnManualAdd() {
    if (m_nSelectedCamera < 0 || m_nSelectedCamera >= static_cast<int>(m_arrCameras.size()) ||
        m_arrCameras[static_cast<size_t>(m_nSelectedCamera)].Mapped)
        return;
    CAddDeviceDlg dialog(this);
    dialog.SetOwnerPage(this);
    dialog.DoModal();
    SendMessage(WM_ASSIGN_CAMERASELECTED);
}

// Needs a free channel and a found device, each within its array. The dialog gets the device entry
// and the channel number, counted from 1.
void CDeviceAssignDlg::OnAssign() {
    if (m_nSelectedCamera < 0 || m_nSelectedCamera >= static_cast<int>(m_arrCameras.size()) ||
        m_arrCameras[static_cast<size_t>(m_nSelectedCamera)].Mapped || m_nSelectedDevice < 0 ||
        m_nSelectedDevice >= static_cast<int>(m_arrFound.size()))
        return;
    CNewAddDeviceDlg dialog(this);
    dialog.SetDiscoveredDevice(this, m_arrFound[static_cast<size_t>(m_nSelectedDevice)], m_nSelectedCamera + 1);
    dialog.DoModal();
    SendMessage(WM_ASSIGN_CAMERASELECTED);
}

void CDeviceAssignDlg::OnEdit() {
    if (m_nSelectedCamera < 0 || m_nSelectedCamera >= static_cast<int>(m_arrCameras.size())) return;
    // A copy, since the array entry can be replaced by SaveEditedDevice while the dialog is open.
    const CAMERA_MAPPING_INFO row = m_arrCameras[static_cast<size_t>(m_nSelectedCamera)];
    if (!row.Mapped) return;
    CDeviceCatalog catalog(SetupDatabase());
    if (!catalog.LoadDevice(row.DeviceID, m_deviceRow)) {
        // An empty error text means that the lookup itself did not fail but found no device, so a
        // message of our own is shown.
        ShowError(catalog.LastError().IsEmpty() ? CString("The channel's device is gone.") : catalog.LastError());
        return;
    }
    // The dialog edits the name of the channel, so it replaces the device's own name here;
    // SaveEditedDevice reads it back from m_edited.Name. snprintf cuts a long name to the size of
    // the field.
    std::snprintf(m_deviceRow.Name, sizeof m_deviceRow.Name, "%s", row.Name);
    LONG camera = 0, sensor = 0, relay = 0;
    catalog.ChannelMapping(row.DeviceID, row.CameraID, row.CameraMappingNumber, camera, sensor, relay);
    CEditDeviceDlg dialog(this);
    dialog.SetDevice(this, m_deviceRow, camera, sensor, relay);
    dialog.m_nChannel = row.CameraMappingNumber;
    dialog.DoModal();
    SendMessage(WM_ASSIGN_CAMERASELECTED);
}

// Asks first and then frees the selected channel. The notices gathered are sent even if the
// removal failed.
void CDeviceAssignDlg::OnDelete() {
    if (m_nSelectedCamera < 0 || m_nSelectedCamera >= static_cast<int>(m_arrCameras.size())) return;
    CAMERA_MAPPING_INFO& row = m_arrCameras[static_cast<size_t>(m_nSelectedCamera)];
    if (!row.Mapped) return;
    CString question, title;
    question.Format("%s %s?", Text(IDS_REMOVE_DEVICE, "Are you sure to remove the device named").GetString(),
                    row.Name);
    title.LoadString(IDS_PROGRAM_TITLE);
    if (::MessageBox(GetSafeHwnd(), question, title, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
    CCameraAssignment rows(SetupDatabase());
    bool wholeDevice = false;
    std::vector<SetupChangeNotice> notices;
    // A removed camera does not take its line out of the list: the row becomes a free channel
    // under the same number, so positions and channel numbers stay in step.
    if (rows.RemoveAssignment(row, wholeDevice, notices))
        row = CCameraAssignment::FreeChannel(_NVRInfo.NVRID, row.CameraMappingNumber);
    else
        ShowError(rows.LastError());
    AfterChange(notices);
}

// Builds the address from the device's stored connection and port and opens it with the shell. A
// device whose address cannot be loaded ends the method without a message.
void CDeviceAssignDlg::OnWebpage() {
    if (m_nSelectedCamera < 0 || m_nSelectedCamera >= static_cast<int>(m_arrCameras.size())) return;
    const CAMERA_MAPPING_INFO& row = m_arrCameras[static_cast<size_t>(m_nSelectedCamera)];
    if (!row.Mapped) return;
    CCameraAssignment rows(SetupDatabase());
    CString connection;
    LONG port = 0;
    if (!rows.LoadDeviceAddress(row.DeviceID, connection, port)) return;
    const DWORD vendor = rows.VendorCodeOfDevice(row.DeviceID);
    // An empty result has two causes, told apart by a second call with a plain host and port 80.
    // If that one is empty as well, the vendor has no web page; otherwise the stored connection is
    // at fault.
    const CString url = DeviceWebAddress(vendor, connection, port);
    if (url.IsEmpty()) {
        // Vendors without a web page open nothing; a bad address says so.
        if (!DeviceWebAddress(vendor, "host", 80).IsEmpty()) {
            CString text;
            text.Format("The device's address cannot be opened as a web page: %s", connection.GetString());
            ShowError(text);
        }
        return;
    }
    if (!ShellExecuteSucceeded(::ShellExecute(GetSafeHwnd(), "open", url, nullptr, nullptr, SW_SHOWNORMAL))) {
        ShowError("The web page could not be opened: " + url);
        return;
    }
    // Set only after the shell has accepted the address, so a failed attempt does not replace the
    // last one opened.
    m_strLastWebAddress = url;
}

// ---- the found-device list -----------------------------------------------------

void CDeviceAssignDlg::InitBusyBar() {
    // The range 500 to 600 belongs to the shift that OnTimer adds to m_nBarPos; both places have
    // to change together.
    m_busyBar.SetRange32(500, 500 + kSweepLimit);
    m_busyBar.SetPos(500);
    m_busyBar.SetStep(2);
    m_busyBar.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_font)), TRUE);
    SetDlgItemText(IDC_ASSIGN_DEVICE_COUNT, "");
    UpdateCountLabel(true);
}

// The number is taken from m_arrFound, so this has to follow a change of the array.
void CDeviceAssignDlg::UpdateCountLabel(bool keepEmpty) {
    SetDlgItemText(IDC_ASSIGN_DEVICE_COUNT, FoundCountText(m_arrFound.size(), keepEmpty));
}

// The bar and the count label occupy the same spot in the dialog, so one is hidden while the other
// shows. "Refresh" stays closed until EndBusyState.
void CDeviceAssignDlg::StartDiscoveryBusy() {
    m_busyBar.ShowWindow(SW_SHOW);
    if (CWnd* label = GetDlgItem(IDC_ASSIGN_DEVICE_COUNT)) label->ShowWindow(SW_HIDE);
    Enable(IDC_ASSIGN_REFRESH, false);
    SetTimer(kBusyTimer, 55, nullptr);
    m_bBusyShown = true;
}

// Counts a finished search in addition to ending the busy state. OnRefresh calls EndBusyState
// directly, so a restart does not add to the count.
void CDeviceAssignDlg::EndDiscovery() {
    ++m_nDiscoveryEnds;
    EndBusyState();
}

// Undoes StartDiscoveryBusy and may also be called when no search is running, as OnRefresh does
// before it starts one.
void CDeviceAssignDlg::EndBusyState() {
    KillTimer(kBusyTimer);
    if (CWnd* label = GetDlgItem(IDC_ASSIGN_DEVICE_COUNT)) label->ShowWindow(SW_SHOW);
    if (m_busyBar.GetSafeHwnd()) m_busyBar.ShowWindow(SW_HIDE);
    Enable(IDC_ASSIGN_REFRESH, true);
    m_bBusyShown = false;
}

// Moves the bar back and forth. The direction turns at the ends before the step is taken: 98 going
// up becomes 100, and the next tick turns and gives 98 again. At 2 per tick of 55 ms, one sweep of
// 50 ticks takes about 2.75 seconds.
void CDeviceAssignDlg::OnTimer(UINT_PTR) {
    m_nBarPos = std::clamp(m_nBarPos, 0, kSweepLimit);
    if (m_nBarPos >= kSweepLimit) m_bBarUp = false;
    if (m_nBarPos <= 0) m_bBarUp = true;
    m_nBarPos += m_bBarUp ? 2 : -2;
    m_busyBar.SetPos(m_nBarPos + 500);
}

// Empties the found list and starts the searches that belong to the chosen vendor; the button and
// a change of the vendor box both lead here. Without a main frame the list is emptied and no
// search starts.
void CDeviceAssignDlg::OnRefresh() {
    // These flags are set while a result is being added. Emptying the arrays at that moment would
    // pull the list from under the method that is filling it.
    if (m_bKtncBusy || m_bActiBusy || m_bCameraBusy) return;
    EndBusyState();
    m_arrFound.clear();
    m_axis.clear();
    m_sony.clear();
    m_upnp.clear();
    // The old index would point into an emptied array; the message below then closes the Assign
    // button.
    m_nSelectedDevice = -1;
    UpdateCountLabel(true);
    m_listDevices.SetItemCount(0);
    SendMessage(WM_ASSIGN_DEVICESELECTED);
    const FilterSearches start = SearchesOfFilter(VendorFilter());
    if (!theMainFrame) return;
    if (start.camera) theMainFrame->StartSonyCameraDiscovery();
    if (start.busy) StartDiscoveryBusy();
    if (start.upnp) theMainFrame->StartUPnPDiscovery();
    if (start.ktnc) theMainFrame->StartKtncDiscovery();
    if (start.acti) theMainFrame->StartActiDiscovery();
}

// Takes an entry into the list unless its MAC text is already there or its model fails the catalog
// check. The comparison is exact, so a difference in letter case makes two entries. True means
// that the list has grown.
bool CDeviceAssignDlg::AddFoundEntry(const DISCOVERED_DEVICE_INFO& entry, CatalogCheck check) {
    for (const DISCOVERED_DEVICE_INFO& listed : m_arrFound)
        if (std::strcmp(listed.MAC, entry.MAC) == 0) return false;
    if (check != CatalogCheck::None) {
        // An unknown model gives a negative id and is refused under both checks. Id 0 makes the
        // difference: it passes with ZeroOrMore and fails with AboveZero.
        const LONG id = CDeviceCatalog(SetupDatabase()).ModelIdByName(entry.Label);
        if (id < 0 || (check == CatalogCheck::AboveZero && id == 0)) return false;
    }
    m_arrFound.push_back(entry);
    if (m_listDevices.GetSafeHwnd()) m_listDevices.SetItemCount(static_cast<int>(m_arrFound.size()));
    return true;
}

// Keeps the raw result in m_axis even when it yields no entry. The model is not looked up in the
// catalog for this vendor.
void CDeviceAssignDlg::AddAxisDevice(tagSearchResultInfo info) {
    m_axis.push_back(info);
    // With neither an address nor a serial number there is nothing to identify the device by.
    if (!info.IPAddress[0] && !info.SerialNumber[0]) return;
    DISCOVERED_DEVICE_INFO entry{};
    if (MakeAxisFoundEntry(info, entry) && AddFoundEntry(entry, CatalogCheck::None)) UpdateCountLabel(false);
}

// The filter is read when the result arrives, not when the search began, so a late answer is not
// listed after the user has switched to another vendor. The raw result is kept in either case.
void CDeviceAssignDlg::AddSonyDevice(tagDiscoveredCameraInfo info) {
    m_sony.push_back(info);
    const int filter = VendorFilter();
    if (filter != kFilterSony && filter != kFilterAll) return;
    // Holds off OnRefresh until the entry has been dealt with; the flag must be cleared on the way
    // out, or later refreshes would do nothing.
    m_bCameraBusy = true;
    DISCOVERED_DEVICE_INFO entry{};
    if (MakeSonyFoundEntry(info, entry) && AddFoundEntry(entry, CatalogCheck::ZeroOrMore)) UpdateCountLabel(false);
    m_bCameraBusy = false;
}

// The filter goes into MakeUPnPFoundEntry, which decides whether the device belongs to the chosen
// vendor, so there is no test of it here.
void CDeviceAssignDlg::AddUPnPDevice(tagUPnPDeviceInfo info) {
    m_upnp.push_back(info);
    DISCOVERED_DEVICE_INFO entry{};
    if (MakeUPnPFoundEntry(info, VendorFilter(), entry) && AddFoundEntry(entry, CatalogCheck::ZeroOrMore))
        UpdateCountLabel(false);
}

// Stricter than the Sony and UPnP paths: the model needs a catalog id above 0. The raw result is
// not kept.
void CDeviceAssignDlg::AddKtncDevice(tagKtncDeviceInfo info) {
    const int filter = VendorFilter();
    if (filter != kFilterKtnc && filter != kFilterAll) return;
    m_bKtncBusy = true;
    DISCOVERED_DEVICE_INFO entry{};
    if (MakeKtncFoundEntry(info, entry)) AddFoundEntry(entry, CatalogCheck::AboveZero);
    m_bKtncBusy = false;
}

// The message carries no data; the results are fetched from the frame. They are taken even when
// the filter does not match, and are then dropped without being listed.
LRESULT CDeviceAssignDlg::OnActiDiscovered(WPARAM, LPARAM) {
    if (!theMainFrame) return 0;
    m_bActiBusy = true;
    const int filter = VendorFilter();
    for (const tagActiDiscoveryResult& r : theMainFrame->TakeActiResults()) {
        DISCOVERED_DEVICE_INFO entry{};
        if ((filter == kFilterActi || filter == kFilterAll) && MakeActiFoundEntry(r, entry))
            AddFoundEntry(entry, CatalogCheck::AboveZero);
    }
    // Under "All" the UPnP search's end ends the busy state.
    if (filter != kFilterAll) EndBusyState();
    // The thread is closed after its results have been taken and while m_bActiBusy still blocks a
    // refresh, so a new search cannot start before the old one is put away.
    theMainFrame->CloseActiDiscoveryThread();
    m_bActiBusy = false;
    return 0;
}
