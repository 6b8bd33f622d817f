/*
 * Searches recorded segments for the local file page and sets up that page's controls. A query
 * reads the type, dates and duration from the page, turns them into a start and end time, scans
 * the recording folders through the catalog and fills the result tree. The selected index of the
 * type and duration boxes is used directly as a value or table position, so the order in which the
 * boxes are filled is part of the query's logic.
 */
#include <playershell/SegmentQuery.h>

#include <playershell/TalPlayerView.h>
#include <playershell/resource.h>

#include <mfc/controls.h>
#include <mfc/winuser.h>
#include <mfc/tabctrl.h>

#include <cstring>
#include <mfc/treectrl.h>

namespace {

time_t BeforeTheHour(time_t t) {
    struct tm parts{};
    localtime_r(&t, &parts);
    // In the last seconds before a full hour the time goes back to second 55: 10:59:58 becomes
    // 10:59:55, while 10:59:55 stays.
    return parts.tm_min == 59 && parts.tm_sec > 55 ? t - (parts.tm_sec - 55) : t;
}

}  // namespace

// Go-to runs forward from the given time, and a start in the future is refused. Last runs back
// from now. Other types keep both times as given. With a duration of 600, go-to 10:59:58 covers
// 10:59:55 to 11:09:55, as the end is counted from the adjusted start.
BOOL ComputeSegmentQueryRange(int type, time_t from, time_t to, int durationSeconds, time_t now, time_t* start,
                              time_t* end) {
    *start = from;
    *end = to;
    if (type == kQueryGoTo) {
        if (from > now) return FALSE;
        *start = BeforeTheHour(from);
        *end = *start + durationSeconds;
    } else if (type == kQueryLast) {
        *end = now;
        *start = BeforeTheHour(now - durationSeconds);
    }
    return TRUE;
}

BOOL RunSegmentQuery(CSegmentCatalog& catalog, CTreeCtrl& tree, const tagDeviceSelectInfo& selection, int type,
                     time_t start, time_t end) {
    // Old results are dropped before the camera check, so a failed query never leaves the previous
    // list on view.
    catalog.Clear();
    if (tree.m_hWnd) tree.DeleteAllItems();
    if (selection.CameraCount == 0) return FALSE;
    // Only the first selected camera is scanned.
    catalog.ScanRecordingFolders(static_cast<DWORD>(selection.DeviceID),
                                 static_cast<DWORD>(selection.Cameras[0].CameraID), start, end,
                                 type == kQueryAll ? TRUE : FALSE);
    return tree.m_hWnd && catalog.FillResultTree(tree);
}

time_t ReadDateAndTimePickers(CWnd* page, UINT dateId, UINT timeId) {
    SYSTEMTIME date{}, time{};
    CWnd* d = page ? page->GetDlgItem(dateId) : nullptr;
    CWnd* t = page ? page->GetDlgItem(timeId) : nullptr;
    // A missing control or a picker without a valid value gives 0, the same value that the callers
    // get for no time.
    if (!d || !t || d->SendMessage(DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&date)) != GDT_VALID ||
        t->SendMessage(DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time)) != GDT_VALID)
        return 0;
    struct tm parts{};
    parts.tm_year = date.wYear - 1900;
    parts.tm_mon = date.wMonth - 1;
    parts.tm_mday = date.wDay;
    parts.tm_hour = time.wHour;
    parts.tm_min = time.wMinute;
    parts.tm_sec = time.wSecond;
    parts.tm_isdst = -1;
    return mktime(&parts);
}

tagPlayerCameraBlock MakeCameraBlock(const tagDeviceSelectInfo& select) {
    tagPlayerCameraBlock block{};
    // At most 31 characters are copied. strncpy adds no terminator to a longer name, so the zeroed
    // block has to provide it.
    std::strncpy(block.DeviceName, select.Name, 31);
    // The block takes up to 16 cameras, and further selected ones are dropped.
    block.ChannelCount = select.CameraCount > 16 ? 16 : select.CameraCount;
    for (uint32_t i = 0; i < block.ChannelCount; ++i) {
        const tagSelectCamera& cam = select.Cameras[i];
        tagPlayerCameraEntry& e = block.Cameras[i];
        e.Value264 = cam.EntryIndex;
        e.Value0 = cam.CameraID;
        e.Channel = cam.CameraNumber;
        std::strncpy(e.Name, cam.Name, 31);
        e.ModelID = cam.ModelID;
    }
    return block;
}

// Returns 0 when no device is named or there is no view, 193 when the time range is refused, -1
// when no camera is selected, 5 when the tree was filled and 194 when it was not. The old results
// are gone in all of these cases.
int QueryPageSegments(CWnd* page, CSegmentCatalog& catalog, CTreeCtrl& tree, const tagDeviceSelectInfo& selection,
                      int durationSeconds) {
    catalog.Clear();
    if (tree.m_hWnd) tree.DeleteAllItems();
    CString device;
    page->GetDlgItemText(IDC_LP_DEVICE, device);
    CTalPlayerView* v = CTalPlayerView::Get();
    if (device.IsEmpty() || !v) return 0;
    auto* typeBox = static_cast<CComboBox*>(page->GetDlgItem(IDC_LP_TYPE));
    const int type = typeBox ? typeBox->GetCurSel() : 0;
    time_t start = 0, end = 0;
    if (!ComputeSegmentQueryRange(type, ReadDateAndTimePickers(page, IDC_LP_FROM_DATE, IDC_LP_FROM_TIME),
                                  ReadDateAndTimePickers(page, IDC_LP_TO_DATE, IDC_LP_TO_TIME), durationSeconds,
                                  std::time(nullptr), &start, &end))
        return 193;
    // Runs only after the range is accepted, so a refused time leaves the monitors and timeline as
    // they were.
    v->ClearMonitorsAndTimeline();
    if (!selection.CameraCount) return -1;
    return RunSegmentQuery(catalog, tree, selection, type, start, end) ? 5 : 194;
}

namespace {
// Never shown: the channel boxes, the file list and its buttons and texts.
constexpr UINT kNeverShown[] = {1480, 1482, 1338, 1333, 1335, 1483, 1484, 1485, 1486, 1526, 1527};
// Seconds for each entry of the duration box, in the order InitLocalFilePageControls adds them:
// index 3 is "03 " and gives 10800, three hours.
constexpr int kDurations[] = {600, 1800, 3600, 10800, 21600, 43200, 86400};

CString Text(UINT id) {
    CString s;
    s.LoadString(id);
    return s;
}
}  // namespace

void InitLocalFilePageControls(CWnd* page) {
    for (UINT id : kNeverShown)
        if (CWnd* c = page->GetDlgItem(id)) c->ShowWindow(SW_HIDE);
    for (UINT id = 1487; id <= 1503; ++id)
        if (CWnd* c = page->GetDlgItem(id)) c->ShowWindow(SW_HIDE);
    if (CWnd* device = page->GetDlgItem(IDC_LP_DEVICE)) device->SendMessage(EM_SETREADONLY, TRUE, 0);
    if (CWnd* type = page->GetDlgItem(IDC_LP_TYPE)) {
        // The order must follow the kQuery values, because QueryPageSegments takes the selected
        // index as the query type. The temporary text lives until SendMessage returns, and the box
        // keeps its own copy.
        for (UINT id : {352u, 353u, 164u, 165u})
            type->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<const char*>(Text(id))));
        type->SendMessage(CB_SETCURSEL, 0, 0);
    }
    if (CWnd* duration = page->GetDlgItem(IDC_LP_DURATION)) {
        // These seven entries, three here and four below, must stay in step with kDurations; a new
        // one needs a matching number of seconds.
        for (const char* n : {"10 ", "30 ", "60 "}) {
            const CString item = CString(n) + Text(169);
            duration->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<const char*>(item)));
        }
        for (const char* n : {"03 ", "06 ", "12 ", "24 "}) {
            const CString item = CString(n) + Text(343);
            duration->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<const char*>(item)));
        }
        duration->SendMessage(CB_SETCURSEL, 0, 0);
    }
}

bool IsLocalFilePageKeySwallowed(const MSG* msg) {
    if (!msg || msg->message != WM_KEYDOWN) return false;
    // Escape and Enter would otherwise reach the dialog's default handling and could close the
    // page.
    if (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN) return true;
    const bool letter = msg->wParam >= 'A' && msg->wParam <= 'Z';
    // The high bit of GetKeyState means that the key is held down. Letter key codes equal the
    // capital letters whatever the Shift state.
    return letter && ((GetKeyState(VK_CONTROL) & 0x8000) || (GetKeyState(VK_MENU) & 0x8000));
}

int LocalFilePageDurationSeconds(CWnd* page) {
    CWnd* duration = page ? page->GetDlgItem(IDC_LP_DURATION) : nullptr;
    const int item = duration ? static_cast<int>(duration->SendMessage(CB_GETCURSEL, 0, 0)) : -1;
    // No selection comes back as -1 and gives 0, as does a missing box, so the table is never read
    // outside its seven entries.
    return item >= 0 && item < 7 ? kDurations[item] : 0;
}
