// The device manager: its device list, the commands on a device and the
// discovery pane fed by the frame's searches.
#include <devices/DialogDeviceManager.h>

#include "AdminUi.h"
#include "DbUse.h"
#include "DevicesUi.h"
#include "DeviceInfoTable.h"

#include <devices/DeviceStore.h>
#include <devices/DialogAddDevice.h>
#include <devices/DialogDVRProperty.h>
#include <devices/ModelCatalogue.h>
#include <devices/DialogCameraSettings.h>
#include <devices/DialogEditCustomCaption.h>
#include <devices/DialogDeviceListFile.h>

#include <clientdb/credentials.h>
#include <mfc/msgbox.h>
#include <mfc/resource.h>
#include <shell/ActiSearch.h>
#include <shell/DiscoveryControls.h>
#include <shell/FrameRecords.h>
#include <shell/Helpers.h>
#include <shell/MainFrame.h>
#include <shell/UserCache.h>
#include <shell/resource.h>
#include <wendabri/Wendabri.h>
#include <zyvcommon/Console.h>
#include <zyvdpm/ZyvDPM.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>

namespace devices {

// Gives the text of one cell of the 22-column device list. The column numbers are the contract
// with InsertDeviceColumns and the saved layout, so a change here has to be made there too. An
// unknown column gives empty text.
std::string DeviceCellText(const tagDeviceInfo& d, int column) {
    auto text = [](const char* f, size_t n) { return std::string(f, strnlen(f, n)); };
// A macro, because sizeof must see the array member itself; passed to a function, the array would
// decay to a pointer and lose its width.
#define ZYV_TEXT(f) text(f, sizeof f)
    switch (column) {
    case 0: return ZYV_TEXT(d.Name);
    case 1: return ZYV_TEXT(d.Description);
    case 2: return ZYV_TEXT(d.ModelName);
    case 3: return ZYV_TEXT(d.FirmwareName);
    case 4: return std::to_string(d.NumberOfChannels);
    case 5: return ZYV_TEXT(d.SerialNumber);
    case 6: return ZYV_TEXT(d.ConnectionType);
    case 7: return ZYV_TEXT(d.Connection);
    case 8: return std::to_string(d.Port);
    case 9: return ZYV_TEXT(d.UserName);
    case 10: {
        // One star per character, not per byte.
        std::string stars;
        // UTF-8 continuation bytes have the bit pattern 10xxxxxx and are skipped. A two-byte
        // character C3 A9 gives one star: C3 masks to C0 and counts, A9 masks to 80 and does not.
        for (unsigned char c : ZYV_TEXT(d.Password))
            if ((c & 0xC0) != 0x80) stars += '*';
        return stars;
    }
    case 11: return ZYV_TEXT(d.AdministratorOfDevice);
    case 12: return ZYV_TEXT(d.ContactPhoneNumber);
    default:
        // The offsets turn the column into an array index: 13 reads Location[0] and 17
        // Location[4], while 18 reads Notes[0] and 21 Notes[3].
        if (column >= 13 && column <= 17) return ZYV_TEXT(d.Location[column - 13]);
        if (column >= 18 && column <= 21) return ZYV_TEXT(d.Notes[column - 18]);
        return "";
    }
#undef ZYV_TEXT
}

// The results are positions in the image lists, which OnInitDialog fills in the order of
// kKindIcons. Kinds 0 and 4 share an image, and an unknown kind gives -1, which the callers must
// handle.
int DeviceKindImage(int modelID) {
    switch (GetModelKind(modelID)) {
    case 1: return 0;
    case 3: return 1;
    case 0:
    case 4: return 2;
    case 2: return 3;
    default: return -1;
    }
}

// Without a selection everything is off. With one, three of the commands are on, and the last flag
// depends on the model: it is off for one known only through a plug-in.
DeviceButtons DeviceButtonsFor(int selected, bool pluginVendorModel) {
    if (selected < 0) return {false, false, false, false};
    return {true, true, true, !pluginVendorModel};
}

}  // namespace devices

namespace {

using namespace zyv::res;

// The position in this array is the image index that DeviceKindImage returns, so the order must
// not change on its own.
const UINT kKindIcons[] = {162, 855, 857, 861};
constexpr UINT kManagerIcon = 858;
// The bar timer moves the progress bar; the timeout timer below ends a search that has not ended
// by itself.
constexpr UINT_PTR kBarTimer = 1;
constexpr UINT_PTR kTimeoutTimer = 2;

// Built on the first call, made by Registrar during static initialisation, and kept for the life
// of the program because its address is registered.
const Source& Resources() {
    static const Source s{
        {
            {IDS_DM_CONFIRM_DELETE, "Вы уверены, что хотите удалить устройство под именем %s? "},
            {IDS_DM_NO_DEVICE_LIST, "База данных не содержит списка устройств."},
            {IDS_DM_CAMERA, "Камера"},
            {IDS_DM_ADDRESS, "IP-адрес"},
            {IDS_DM_MAC, "MAC-адрес"},
            {IDS_DM_MODEL, "Модель"},
            {IDS_DM_MANUFACTURER, "Производитель"},
            {IDS_DM_SMALL_ICON, "Маленький значок"},
            {IDS_DM_LARGE_ICON, "Большой значок"},
            {IDS_DM_NO_DEVICE_FOUND, "No device found."},
            {IDS_DM_FLEXWATCH_BUSY,
             "Automated camera detection program is already running from another application. \nPlease close the "
             "detection program on another application and try again."},
        },
        {
            {IDD_DEVICE_MANAGER,
             "Диспетчер устройств",
             DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
             0,
             0,
             587,
             296,
             "MS Sans Serif",
             9,
             {Control("", IDC_DM_FRAME, "Static", SS_BLACKFRAME, 7, 7, 378, 242),
              Control("", IDC_DM_DEVICES, "SysListView32",
                      LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDATA | WS_BORDER | WS_TABSTOP, 7, 7,
                      378, 242),
              DefPushButton("Добавить", IDC_DM_ADD, 7, 255, 50, 14),
              PushButton("Изменить", IDC_DM_EDIT, 61, 255, 50, 14),
              PushButton("Удалить", IDC_DM_DELETE, 115, 255, 50, 14),
              PushButton("Свойства", IDC_DM_PROPERTIES, 169, 255, 50, 14),
              PushButton("Настройка камеры...", IDC_DM_CAMERAS, 223, 255, 80, 14),
              PushButton("Изменить подпись", IDC_DM_CAPTIONS, 307, 255, 78, 14),
              PushButton("Импорт", IDC_DM_IMPORT, 7, 275, 50, 14),
              PushButton("Экспорт", IDC_DM_EXPORT, 61, 275, 50, 14), ComboBox(IDC_DM_MANUFACTURER, 393, 7, 130, 100),
              PushButton("Обновить", IDC_DM_REFRESH, 529, 7, 51, 14), ComboBox(IDC_DM_ICONSIZE, 393, 25, 130, 100),
              Control("", IDC_DM_FOUND, "SysListView32",
                      LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP, 393, 43, 187, 206),
              LText("Static", IDC_DM_COUNT, 393, 257, 130, 10),
              Control("", IDC_DM_BUSY, "msctls_progress32", 0, 393, 257, 130, 10),
              PushButton("Применить", IDC_DM_APPLY, 529, 255, 51, 14), PushButton("Закрыть", IDOK, 529, 275, 51, 14)}},
        },
        {},
        {},
        {},
        {}};
    return s;
}
struct Registrar {
    Registrar() { Register(&Resources()); }
} s_registrar;

using devices::LoadText;

// Names of the manufacturer combo's fixed table.
const char* const kManufacturerNames[] = {"None", "Weskomar"};

// Bounded by the field's width, for fields that are filled without a terminator.
std::string Field(const char* p, size_t width) { return std::string(p, strnlen(p, width)); }

// True when a loaded plug-in knows the model while its vendor code is 0.
bool IsPluginVendorModel(int modelID) {
    // The mask covers bits 15 to 23, so any of them set means a non-zero vendor code. Model 0x0123
    // masks to 0 and goes on to the plug-ins; 0x8001 masks to 0x8000 and is turned away at once.
    if ((modelID & 0xFF8000) != 0) return false;
    CZyvDPM* dpm = CSingleTone<CZyvDPM>::GetInstance();
    if (!dpm) return false;
    for (int i = 0; i < dpm->GetCount(); ++i)
        if (CZyvDP* dp = dpm->GetAt(i); dp && dp->GetDPModelSpec().Get(modelID)) return true;
    return false;
}

}  // namespace

BEGIN_MESSAGE_MAP(CDialogDeviceManager, CDialog)
ON_BN_CLICKED(IDC_DM_ADD, OnAddDevice)
ON_BN_CLICKED(IDC_DM_EDIT, OnEditDevice)
ON_BN_CLICKED(IDC_DM_PROPERTIES, OnDeviceProperties)
ON_BN_CLICKED(IDC_DM_APPLY, OnRegisterDiscovered)
ON_MESSAGE(WM_EDITDEVICE, OnEditDeviceMessage)
ON_MESSAGE(WM_SORTLIST_ACTIVATE, OnDiscoveryActivate)
ON_BN_CLICKED(IDC_DM_DELETE, OnDeleteDevice)
ON_BN_CLICKED(IDC_DM_CAPTIONS, OnEditCustomCaption)
ON_BN_CLICKED(IDC_DM_CAMERAS, OnCameraSettings)
ON_BN_CLICKED(IDC_DM_IMPORT, OnImport)
ON_BN_CLICKED(IDC_DM_EXPORT, OnExport)
ON_BN_CLICKED(IDOK, OnCloseButton)
ON_BN_CLICKED(IDC_DM_REFRESH, OnRefresh)
ON_CBN_SELCHANGE(IDC_DM_MANUFACTURER, OnManufacturerChanged)
ON_CBN_SELCHANGE(IDC_DM_ICONSIZE, OnIconSizeChanged)
ON_MESSAGE(WM_QUICKLIST_GETLISTITEMDATA, OnGetDeviceItemData)
ON_MESSAGE(WM_QUICKLIST_CLICK, OnDeviceListClick)
ON_MESSAGE(WM_QUICKLIST_DBLCLK, OnDeviceListDblClick)
ON_MESSAGE(WM_DEVICESELCHANGED, OnDeviceSelChanged)
ON_MESSAGE(WM_SORTLIST_SELCHANGED, OnDiscoverySelChanged)
ON_MESSAGE(WM_KTNCDEVICEFOUND, OnKtncMessage)
ON_MESSAGE(WM_ACTISEARCHDONE, OnActiSearchDone)
ON_MESSAGE(WM_NVRSEARCHDONE, OnNvrSearchDone)
ON_WM_TIMER()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_QUERYDRAGICON()
END_MESSAGE_MAP()

CDialogDeviceManager::CDialogDeviceManager()
    : CDialog(IDD_DEVICE_MANAGER), m_hIcon(::LoadIcon(nullptr, MAKEINTRESOURCE(kManagerIcon))) {
    // The column records are plain data and start zeroed. The font made next is shared by both
    // lists, so it has to outlive their windows.
    std::memset(m_columns, 0, sizeof m_columns);
    admin::MakeDialogFont(m_listFont, FW_NORMAL);
}

HCURSOR CDialogDeviceManager::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(m_hIcon); }

CDialogDeviceManager::~CDialogDeviceManager() {
    // The window is destroyed here, while the object is still a full CDialogDeviceManager, so that
    // WM_DESTROY reaches this class's OnDestroy and the members it saves are still alive.
    if (m_hWnd) DestroyWindow();
    // The next opening reads its rows into this memory.
    shell::CDeviceInfoTable::GiveBack(std::move(m_devices));
}

BOOL CDialogDeviceManager::CreateManager(CWnd* pParent) { return Create(IDD_DEVICE_MANAGER, pParent); }

BOOL CDialogDeviceManager::OnInitDialog() {
    CDialog::OnInitDialog();
    // Registers this dialog with the frame; OnDestroy takes the pointer back.
    if (_pMainFrame) _pMainFrame->m_pDialogDeviceManager = this;
    if (m_hIcon) {
        SetIcon(m_hIcon, TRUE);
        SetIcon(m_hIcon, FALSE);
    }
    // A window created again from the same object starts from a clean layout and not from the
    // widths of the last one. The layout must be loaded before InsertDeviceColumns, which reads
    // it.
    std::memset(m_columns, 0, sizeof m_columns);
    LoadColumnLayout();
    auto fill = [](CImageList& list, int size) {
        // A list that already exists keeps its icons, so creating the window again does not add
        // them a second time and shift the indices.
        if (list.GetSafeHandle() || !list.Create(size, size, ILC_COLOR32 | ILC_MASK, 0, 1)) return;
        for (UINT id : kKindIcons)
            if (HICON icon = ::LoadIcon(nullptr, MAKEINTRESOURCE(id))) {
                list.Add(icon);
                ::DestroyIcon(icon);
            }
    };
    fill(m_imagesNormal, 17);
    fill(m_imagesSelected, 17);
    fill(m_imagesSmall, 17);
    fill(m_imagesLarge, 32);
    // From here on m_listDevices works on the template's control; the calls below need that
    // window.
    m_listDevices.SubclassDlgItem(IDC_DM_DEVICES, this);
    m_listDevices.SetImageList(&m_imagesNormal, LVSIL_SMALL);
    m_listDevices.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES);
    // The font before the columns: each heading is measured once, as it is
    // inserted, and not all of them again for a new font.
    m_listDevices.EnableToolTips(TRUE);
    m_listDevices.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_listFont)), TRUE);
    devices::InsertDeviceColumns(m_listDevices, m_columns);
    m_listDevices.SetBkColor(GetSysColor(COLOR_WINDOW));
    UpdateButtons();
    // The combo offers just the fixed names. Other manufacturer names can still be searched, since
    // SelectManufacturer takes any text.
    if (CComboBox* combo = static_cast<CComboBox*>(GetDlgItem(IDC_DM_MANUFACTURER)))
        for (const char* name : kManufacturerNames) combo->AddString(name);
    if (CComboBox* combo = static_cast<CComboBox*>(GetDlgItem(IDC_DM_ICONSIZE))) {
        combo->AddString(LoadText(IDS_DM_SMALL_ICON));
        combo->AddString(LoadText(IDS_DM_LARGE_ICON));
    }
    m_listFound.SubclassDlgItem(IDC_DM_FOUND, this);
    m_listFound.SetImageList(&m_imagesLarge, LVSIL_NORMAL);
    m_listFound.SetImageList(&m_imagesSmall, LVSIL_SMALL);
    m_listFound.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES | LVS_EX_GRIDLINES);
    m_listFound.EnableToolTips(TRUE);
    m_listFound.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_listFont)), TRUE);
    CString headings;
    // The format is a caption and a width for each column. The order is used elsewhere:
    // SelectedDiscovered reads the address from column 2 and the MAC from column 3, and
    // AddDiscovered passes its texts in this order.
    headings.Format("%s, 80;%s, 110;%s, 89;%s, 99", LoadText(IDS_DM_MANUFACTURER).GetString(),
                    LoadText(IDS_DM_MODEL).GetString(), LoadText(IDS_DM_ADDRESS).GetString(),
                    LoadText(IDS_DM_MAC).GetString());
    m_listFound.SetHeadings(headings);
    // Loaded after the headings exist. OnDestroy saves the counterpart with SaveColumnInfo.
    m_listFound.LoadColumnInfo();
    m_listFound.SetBkColor(GetSysColor(COLOR_WINDOW));
    m_progress.SubclassDlgItem(IDC_DM_BUSY, this);
    m_progress.SetRange(0, 100);
    m_bBusy = FALSE;
    // Comes last because it clears the found list, hides the progress bar and loads the devices,
    // so the controls must be attached by then.
    ResetDiscovery();
    return TRUE;
}

// Swallows WM_KEYDOWN for the dialog and its children, which also keeps Enter and Esc from closing
// it. Combinations with Alt arrive as WM_SYSKEYDOWN and pass through.
BOOL CDialogDeviceManager::PreTranslateMessage(MSG* pMsg) {
    // The keyboard neither moves the selections nor presses buttons.
    if (pMsg->message == WM_KEYDOWN && (pMsg->hwnd == m_hWnd || ::IsChild(m_hWnd, pMsg->hwnd))) return TRUE;
    return CDialog::PreTranslateMessage(pMsg);
}

// ---- the device list ------------------------------------------------------------------

void CDialogDeviceManager::LoadColumnLayout() {
    CDatabase* db = shell::SetupDb();
    // The list has room for its 22 columns; further rows are not read.
    if (db && devices::LoadListLayout<CRSDeviceList>(db, m_columns, devices::kDeviceColumns) == 0)
        shell::ShowStringBox(IDS_DM_NO_DEVICE_LIST);
}

// Returns false both without a database and when the save fails, but shows the message only for
// the failed save.
bool CDialogDeviceManager::WriteColumnLayout() {
    CDatabase* db = shell::SetupDb();
    if (!db) return false;
    if (devices::SaveListLayout<CRSDeviceList>(db, m_columns, devices::kDeviceColumns)) return true;
    shell::ShowStringBox(IDS_DM_NO_DEVICE_LIST);
    return false;
}

// Adds the database's devices to m_devices; it does not replace what is there. ResetDiscovery
// calls it as the window is set up, and a further call on the same window would list the devices
// twice.
void CDialogDeviceManager::LoadDevices() {
    CDatabase* db = shell::SetupDb();
    if (!db) return;
    // Device, Model and Firmware read once each; the look-ups' messages for
    // a missing model (its channel count) and a missing firmware.
    // The passwords stay sealed: the list shows stars of the few rows on
    // screen, and a device's own dialogs get its password when they open.
    shell::CDeviceInfoTable table;
    // A failed load leaves the list and the kept passwords as they are.
    if (!table.Load(db, true)) return;
    shell::SealedPasswords stored;
    std::vector<tagDeviceInfo> rows = table.TakeResolved(&stored);
    // The sealed texts are joined in one string and found by offset. The base is taken before the
    // new text is appended: with 300 characters already there, a password at 20 to 60 in the new
    // text is kept as 320 to 360.
    const size_t base = m_sealedText.size();
    std::vector<StoredPassword> added;
    added.reserve(rows.size());
    // Bounded by the shorter of the two, since rows and passwords are matched by index. A row with
    // an empty range gets no entry, and FindPassword then returns null for it.
    for (size_t i = 0; i < rows.size() && i < stored.size(); ++i)
        if (stored.End(i) > stored.Begin(i))
            added.push_back(StoredPassword{rows[i].DeviceID, base + stored.Begin(i), base + stored.End(i)});
    m_sealedText += stored.Text();
    KeepPasswords(std::move(added));
    // The first load takes over the rows without copying them; a later one appends.
    if (m_devices.empty()) m_devices = std::move(rows);
    else m_devices.insert(m_devices.end(), rows.begin(), rows.end());
    UpdateDeviceListCount();
}

// A binary search, so m_passwords must be sorted by device id, as KeepPasswords leaves it. The
// pointer returned is good until the vector next changes.
CDialogDeviceManager::StoredPassword* CDialogDeviceManager::FindPassword(int nDeviceID) {
    auto it = std::lower_bound(m_passwords.begin(), m_passwords.end(), nDeviceID,
                               [](const StoredPassword& p, int id) { return p.deviceID < id; });
    return it != m_passwords.end() && it->deviceID == nDeviceID ? &*it : nullptr;
}

// Merges new entries and restores the two rules FindPassword depends on: ascending device ids and
// one entry per id.
void CDialogDeviceManager::KeepPasswords(std::vector<StoredPassword> added) {
    if (m_passwords.empty()) m_passwords = std::move(added);
    else m_passwords.insert(m_passwords.end(), added.begin(), added.end());
    // The rows come in key order mostly; the sort keeps equal keys in the
    // order taken, and of those the last taken stays.
    const auto byId = [](const StoredPassword& a, const StoredPassword& b) { return a.deviceID < b.deviceID; };
    // The check saves the sort in the common case of rows already in order.
    if (!std::is_sorted(m_passwords.begin(), m_passwords.end(), byId))
        std::stable_sort(m_passwords.begin(), m_passwords.end(), byId);
    const auto sameId = [](const StoredPassword& a, const StoredPassword& b) { return a.deviceID == b.deviceID; };
    // Running unique from the back keeps the last entry of each id and packs the kept ones at the
    // end. For ids 3, 5 (older), 5 (newer) it keeps 3 and the newer 5 in the last two places;
    // base() points at the 3, and what lies before it is erased.
    auto firstKept = std::unique(m_passwords.rbegin(), m_passwords.rend(), sameId).base();
    m_passwords.erase(m_passwords.begin(), firstKept);
}

// The list is owner-data, so it knows its rows only by this count. Each change to the size of
// m_devices has to be followed by this call.
void CDialogDeviceManager::UpdateDeviceListCount() {
    if (m_listDevices.GetSafeHwnd()) m_listDevices.SetItemCount(static_cast<int>(m_devices.size()));
}

// Answers the list's request for one cell while it draws, so it runs often and should stay cheap.
// That is why PasswordStars remembers its counts.
LRESULT CDialogDeviceManager::OnGetDeviceItemData(WPARAM wParam, LPARAM lParam) {
    auto* cell = reinterpret_cast<CQuickList::CListItemData*>(lParam);
    if (!cell) return 0;
    devices::SetCellColours(*cell);
    if (wParam != IDC_DM_DEVICES) return 0;
    const int row = cell->GetItem();
    // The row is checked because the list may still ask by an old count just after m_devices has
    // changed.
    if (row < 0 || row >= static_cast<int>(m_devices.size())) return 0;
    const tagDeviceInfo& d = m_devices[static_cast<size_t>(row)];
    // Column 10 takes its own way: rows loaded from the database carry no opened password, so
    // DeviceCellText alone would show nothing for them.
    cell->m_text =
        (cell->GetSubItem() == 10 ? PasswordStars(d) : devices::DeviceCellText(d, cell->GetSubItem())).c_str();
    if (cell->GetSubItem() == 0) {
        const int image = devices::DeviceKindImage(d.ModelID);
        // An unknown kind gives -1, which is no image index, so such a device shows the first
        // icon.
        cell->m_image.m_imageID = image < 0 ? 0 : image;
        cell->m_image.m_imageList = &m_imagesNormal;
        cell->m_image.m_selectedImageList = &m_imagesSelected;
    }
    return 0;
}

LRESULT CDialogDeviceManager::OnDeviceListClick(WPARAM wParam, LPARAM lParam) {
    if (wParam != IDC_DM_DEVICES || !lParam) return 0;
    const int row = *reinterpret_cast<const int*>(lParam);
    // A row past the end becomes -1, and a negative row is kept as it is. The code that uses the
    // selection treats any negative number as none.
    m_nSelectedDevice = row < static_cast<int>(m_devices.size()) ? row : -1;
    SendMessage(WM_DEVICESELCHANGED);
    return 0;
}

LRESULT CDialogDeviceManager::OnDeviceListDblClick(WPARAM wParam, LPARAM lParam) {
    if (wParam != IDC_DM_DEVICES || !lParam) return 0;
    const int row = *reinterpret_cast<const int*>(lParam);
    m_nSelectedDevice = row < static_cast<int>(m_devices.size()) ? row : -1;
    // Editing goes through a message and ends in OnEditDevice, which checks the selection itself.
    SendMessage(WM_EDITDEVICE);
    return 0;
}

LRESULT CDialogDeviceManager::OnEditDeviceMessage(WPARAM, LPARAM) {
    OnEditDevice();
    return 0;
}

LRESULT CDialogDeviceManager::OnDeviceSelChanged(WPARAM, LPARAM) {
    UpdateButtons();
    return 0;
}

void CDialogDeviceManager::UpdateButtons() {
    // Tested here as well, because the selection can lag behind a change in m_devices. The result
    // also guards the indexing below: && stops before the element is read when nothing is
    // selected.
    const bool selected = m_nSelectedDevice >= 0 && m_nSelectedDevice < static_cast<int>(m_devices.size());
    const devices::DeviceButtons b = devices::DeviceButtonsFor(
        selected ? m_nSelectedDevice : -1,
        selected && IsPluginVendorModel(m_devices[static_cast<size_t>(m_nSelectedDevice)].ModelID));
    auto enable = [&](UINT id, bool on) {
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on ? TRUE : FALSE);
    };
    enable(IDC_DM_EDIT, b.edit);
    enable(IDC_DM_DELETE, b.remove);
    enable(IDC_DM_PROPERTIES, b.properties);
    enable(IDC_DM_CAMERAS, b.cameras);
}

// Asks whether the filter matches at least one row of the recordset RS. A database error counts as
// no row, so both show the nMissing message; without a database it returns false without a
// message.
template <class RS>
bool CDialogDeviceManager::RowFound(const CString& filter, const std::string& param, UINT nMissing) {
    CDatabase* db = shell::SetupDb();
    if (!db) return false;
    bool found = false;
    RS rs(db);
    try {
        rs.m_strFilter = filter;
        // The text is bound to the filter's "?" and not written into the SQL, so a quote in a name
        // does no harm. FirmwareRowExists passes an empty text because its filter has no
        // placeholder.
        if (!param.empty()) rs.AddFilterParam(CString(param.c_str()));
        rs.Open();
        found = !rs.IsEOF();
    } catch (CException* e) {
        e->Delete();
    }
    if (!found) shell::ShowStringBox(nMissing);
    return found;
}

bool CDialogDeviceManager::DeviceRowExists(const tagDeviceInfo& d) {
    CString filter;
    // Id and name must both match, so a device renamed since the list was read is reported as
    // missing and not changed under its old name.
    filter.Format("[DeviceID] = %d AND [Name] = ?", d.DeviceID);
    return RowFound<CRSDevice>(filter, Field(d.Name, sizeof d.Name), 296);
}

bool CDialogDeviceManager::DeviceHasCameras(int nDeviceID) {
    CDatabase* db = shell::SetupDb();
    if (!db) return false;
    bool found = false;
    CString filter;
    filter.Format("[DeviceID] = %d", nDeviceID);
    // The flag stays false unless the callback sees a row, so the message also appears if the
    // query could not be run.
    shell::UseRecordset<CRSCamera>(db, filter, nullptr, [&](CRSCamera& rs) { found = !rs.IsEOF(); });
    if (!found) shell::ShowStringBox(301);
    return found;
}

bool CDialogDeviceManager::ModelRowExists(const tagDeviceInfo& d) {
    CString filter;
    filter.Format("[ModelID] = %d AND [ModelName] = ?", d.ModelID);
    return RowFound<CRSModel>(filter, Field(d.ModelName, sizeof d.ModelName), 305);
}

bool CDialogDeviceManager::FirmwareRowExists(const tagDeviceInfo& d) {
    CString filter;
    // Both keys are numbers, so they go straight into the filter and no parameter is bound.
    filter.Format("[ModelID] = %d AND [FirmwareID] = %d", d.ModelID, d.FirmwareID);
    return RowFound<CRSFirmware>(filter, "", 295);
}

// The gate for editing and properties. It copies the selected device to d and checks its device,
// camera, model and firmware rows in that order. The chain stops at the first failure, so the user
// sees one message and not four.
bool CDialogDeviceManager::SelectedDevicePasses(tagDeviceInfo& d) {
    if (m_nSelectedDevice < 0 || m_nSelectedDevice >= static_cast<int>(m_devices.size())) return false;
    d = m_devices[static_cast<size_t>(m_nSelectedDevice)];
    if (!(DeviceRowExists(d) && DeviceHasCameras(d.DeviceID) && ModelRowExists(d) && FirmwareRowExists(d)))
        return false;
    // The password is opened last and only in the caller's copy; the record in m_devices stays
    // without it.
    OpenPassword(d);
    return true;
}

// Fills d.Password from the sealed text if the record has none. It needs only DeviceID and
// Password of d to be set, which PasswordStars and DevicePassword make use of. A device without a
// stored password is left with an empty field.
void CDialogDeviceManager::OpenPassword(tagDeviceInfo& d) {
    // A password already in the record wins over the sealed one.
    if (d.Password[0]) return;
    const StoredPassword* found = FindPassword(d.DeviceID);
    if (!found) return;
    // The offsets kept by LoadDevices cut this device's text out of the joined string. The opened
    // text is wiped as soon as it has been copied into the field.
    std::string plain = clientdb::OpenCredential(m_sealedText.substr(found->begin, found->end - found->begin));
    zyv::Utf8CopyToField(d.Password, plain.c_str());
    clientdb::WipeCredential(plain);
}

// Works out the stars for a row without keeping its password open. A password in the record is
// counted directly; otherwise the sealed one is opened once and just its length is remembered.
std::string CDialogDeviceManager::PasswordStars(const tagDeviceInfo& d) {
    if (d.Password[0]) return devices::DeviceCellText(d, 10);
    StoredPassword* found = FindPassword(d.DeviceID);
    if (!found) return "";
    // A negative value means not counted yet. Without this memory every repaint of the cell would
    // open the password again.
    if (found->stars < 0) {
        // A scratch record with the two fields that OpenPassword reads. The rest is left unset and
        // must not be used.
        tagDeviceInfo opened;
        opened.DeviceID = d.DeviceID;
        opened.Password[0] = 0;
        OpenPassword(opened);
        found->stars = static_cast<int>(devices::DeviceCellText(opened, 10).size());
        // The opened copy has served its purpose once the length is known, so it is wiped at once.
        clientdb::WipeCredential(opened.Password, sizeof opened.Password);
    }
    return std::string(static_cast<size_t>(found->stars), '*');
}

// Returns the password of the device at this list position, or empty text for an index out of
// range. The caller receives plain text and is responsible for it; the local copy is wiped before
// the return.
std::string CDialogDeviceManager::DevicePassword(size_t index) {
    if (index >= m_devices.size()) return "";
    tagDeviceInfo d;
    d.DeviceID = m_devices[index].DeviceID;
    std::memcpy(d.Password, m_devices[index].Password, sizeof d.Password);
    OpenPassword(d);
    std::string plain(d.Password, strnlen(d.Password, sizeof d.Password));
    clientdb::WipeCredential(d.Password, sizeof d.Password);
    return plain;
}

void CDialogDeviceManager::OnAddDevice() {
    auto* dlg = new CDialogAddDevice;
    // FALSE marks a device entered by hand; OnRegisterDiscovered passes TRUE and adds the found
    // record.
    dlg->SetOwner(this, FALSE);
    dlg->DoModal();
    delete dlg;
}

void CDialogDeviceManager::OnEditDevice() {
    tagDeviceInfo d;
    // Nothing opens unless the checks pass; they have then already shown their message. The dialog
    // works with this copy, which holds the opened password.
    if (!SelectedDevicePasses(d)) return;
    auto* dlg = new CDialogEditDevice;
    dlg->SetDevice(this, d);
    dlg->DoModal();
    delete dlg;
}

void CDialogDeviceManager::OnDeviceProperties() {
    tagDeviceInfo d;
    if (!SelectedDevicePasses(d)) return;
    auto* dlg = new CDialogDVRProperty(nullptr);
    dlg->SetOwnerAndDevice(this, d);
    dlg->DoModal();
    delete dlg;
}

const tagDiscoveredDevice* CDialogDeviceManager::SelectedDiscovered() {
    // Checked against the visible list, because the selection index counts its rows and not the
    // elements of m_found.
    if (m_nSelectedFound < 0 || m_nSelectedFound >= m_listFound.GetItemCount()) return nullptr;
    // The record is looked up by the MAC and address shown in the row. The two containers need not
    // be in the same order, so the row number can't serve as an index into m_found.
    return devices::FindDiscoveredRow(m_found, m_listFound.GetItemText(m_nSelectedFound, 3).GetString(),
                                      m_listFound.GetItemText(m_nSelectedFound, 2).GetString());
}

void CDialogDeviceManager::OnRegisterDiscovered() {
    const tagDiscoveredDevice* found = SelectedDiscovered();
    if (!found) return;
    // Copied because the pointer leads into m_found. The modal dialog pumps messages, and a result
    // arriving meanwhile can make the vector move its elements.
    const tagDiscoveredDevice row = *found;
    auto* dlg = new CDialogAddDevice;
    dlg->SetOwner(this, TRUE);
    dlg->SetDiscoveredDevice(row);
    dlg->DoModal();
    delete dlg;
}

LRESULT CDialogDeviceManager::OnDiscoveryActivate(WPARAM wParam, LPARAM) {
    // Activating a row selects it first, so that OnRegisterDiscovered finds it as it would after a
    // click on the button.
    m_nSelectedFound = static_cast<int>(wParam);
    OnRegisterDiscovered();
    return 0;
}

// Deletes from the database first and changes the lists in memory only after that has worked, so
// that a failure leaves the screen in step with the stored data.
void CDialogDeviceManager::OnDeleteDevice() {
    if (m_nSelectedDevice < 0 || m_nSelectedDevice >= static_cast<int>(m_devices.size())) return;
    // A copy, since the question box below pumps messages and the values are needed after it.
    const tagDeviceInfo d = m_devices[static_cast<size_t>(m_nSelectedDevice)];
    // Checked before the question, so the user is not asked to confirm the deletion of a device
    // that has already gone.
    if (!DeviceRowExists(d) || !DeviceHasCameras(d.DeviceID)) return;
    CString question;
    question.Format(LoadText(IDS_DM_CONFIRM_DELETE), Field(d.Name, sizeof d.Name).c_str());
    if (::MessageBox(m_hWnd, question, LoadText(IDS_APP_TITLE), MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
    CDatabase* db = shell::SetupDb();
    if (!db) return;
    // The device goes with its cameras and site entries, or not at all.
    switch (devices::DeleteDevice(*db, d.DeviceID, d.Name)) {
    // The only case that goes on; the others report and return with the lists unchanged.
    case devices::StoreResult::Stored: break;
    case devices::StoreResult::NotFound: shell::ShowStringBox(296); return;
    case devices::StoreResult::Failed: shell::ShowStringBox(IDS_NO_ODBC_DRIVER); return;
    }
    // The pointer is turned back into a position for erase. The sealed text itself stays in
    // m_sealedText: cutting it out would shift the offsets of the other entries.
    if (const StoredPassword* gone = FindPassword(d.DeviceID))
        m_passwords.erase(m_passwords.begin() + (gone - m_passwords.data()));
    m_devices.erase(m_devices.begin() + m_nSelectedDevice);
    UpdateDeviceListCount();
    // After the erase the same index names the next device, which stays selected. Of 5 devices,
    // deleting row 2 selects the former row 3; deleting row 4 leaves index 4 with 4 rows, so the
    // selection is dropped and the buttons are updated.
    if (m_nSelectedDevice >= static_cast<int>(m_devices.size())) {
        m_nSelectedDevice = -1;
        SendMessage(WM_DEVICESELCHANGED);
    }
}

void CDialogDeviceManager::OnCameraSettings() {
    if (m_nSelectedDevice < 0 || m_nSelectedDevice >= static_cast<int>(m_devices.size())) return;
    auto* dlg = new CDialogCameraSettings;
    // Passes a pointer into m_devices and not a copy, so the vector must not grow or shrink while
    // this dialog is open. The database checks made before editing are not made here.
    dlg->SetOwnerAndDevice(this, &m_devices[static_cast<size_t>(m_nSelectedDevice)]);
    dlg->DoModal();
    delete dlg;
}

void CDialogDeviceManager::OnEditCustomCaption() {
    auto* dlg = new CDialogEditCustomCaption;
    dlg->DoModal();
    delete dlg;
}

void CDialogDeviceManager::OnCloseButton() {
    if (_pMainFrame) {
        // Ends a FlexWatch search still under way. The frame is then told of the change with
        // SendMessage, so it has dealt with it before the dialog ends.
        if (_pMainFrame->m_pFlexWatch) _pMainFrame->m_pFlexWatch->CancelFindServer();
        _pMainFrame->SendMessage(WM_MAPOPTIONSCHANGED, 0, 0);  // the setup changed
    }
    EndDialog(IDOK);
}

void CDialogDeviceManager::OnClose() {
    // Stops the KT&C search before the default handling; the other searches are stopped in
    // OnDestroy.
    if (_pMainFrame) _pMainFrame->StopKtncDiscovery();
    CDialog::OnClose();
}

// Runs while the child windows still exist, which is what makes it possible to read the column
// widths. It stops the searches first, then saves both layouts, and calls the base class last.
void CDialogDeviceManager::OnDestroy() {
    // Ends the two timers and resets the controls while the window is still there.
    if (m_bBusy) ProgressEndBusy();
    if (_pMainFrame) {
        _pMainFrame->StopNvrSearch();
        _pMainFrame->KillUpnpSearchHelper();
        _pMainFrame->KillCameraDiscoveryHelper();
        _pMainFrame->CloseActiDiscoveryThread();
        if (_pMainFrame->m_pFlexWatch) _pMainFrame->m_pFlexWatch->CancelFindServer();
    }
    if (m_listDevices.GetSafeHwnd()) {
        // Takes over the widths as the user left them; WriteColumnLayout then stores the whole
        // array.
        for (int i = 0; i < devices::kDeviceColumns; ++i) m_columns[i].Width = m_listDevices.GetColumnWidth(i);
        WriteColumnLayout();
    }
    if (m_listFound.GetSafeHwnd()) m_listFound.SaveColumnInfo();
    // Cleared only if it still points here, so that a manager opened later is not cut off from the
    // frame.
    if (_pMainFrame && _pMainFrame->m_pDialogDeviceManager == this) _pMainFrame->m_pDialogDeviceManager = nullptr;
    CDialog::OnDestroy();
}

// ---- discovery ---------------------------------------------------------------------------

void CDialogDeviceManager::ResetDiscovery() {
    // Puts the discovery pane into its starting state: no selection, nothing found, no search
    // running. It starts no search of its own.
    m_nSelectedFound = -1;
    if (CWnd* w = GetDlgItem(IDC_DM_APPLY)) w->EnableWindow(FALSE);
    if (CWnd* w = GetDlgItem(IDC_DM_REFRESH)) w->EnableWindow(TRUE);
    if (CWnd* w = GetDlgItem(IDC_DM_COUNT)) {
        w->SetWindowText("");
        w->ShowWindow(SW_SHOW);
    }
    m_progress.ShowWindow(SW_HIDE);
    m_bBusy = FALSE;
    m_found.clear();
    m_modelIds.clear();
    m_listFound.DeleteAllItems();
    UpdateFoundCount(true);
    // Setting the selection from code sends no CBN_SELCHANGE, so no search begins here. The
    // matching text is set by hand below, which lets OnManufacturerChanged recognise a real change
    // later.
    if (CComboBox* combo = static_cast<CComboBox*>(GetDlgItem(IDC_DM_MANUFACTURER))) combo->SetCurSel(0);
    m_strManufacturer = "None";
    if (CComboBox* combo = static_cast<CComboBox*>(GetDlgItem(IDC_DM_ICONSIZE))) combo->SetCurSel(0);
    // Called directly for the same reason: SetCurSel does not trigger it. The mode is then set to
    // 1, the value for small icons.
    OnIconSizeChanged();
    m_nIconMode = 1;
    LoadDevices();
}

void CDialogDeviceManager::OnIconSizeChanged() {
    CComboBox* combo = static_cast<CComboBox*>(GetDlgItem(IDC_DM_ICONSIZE));
    if (!combo || combo->GetCurSel() < 0) return;
    CString text;
    combo->GetLBText(combo->GetCurSel(), text);
    // The mode comes from the shown text: 1 for small icons, 2 for large ones, 0 for anything
    // else. The texts are the same resources the combo was filled from.
    const int mode = text == LoadText(IDS_DM_SMALL_ICON) ? 1 : text == LoadText(IDS_DM_LARGE_ICON) ? 2 : 0;
    if (mode == m_nIconMode) return;
    m_nIconMode = mode;
    // Both sizes go into the small-image slot, because that is the one a report view draws from;
    // large icons are simply a bigger list put there.
    m_listFound.SetImageList(mode == 1 ? &m_imagesSmall : mode == 2 ? &m_imagesLarge : nullptr, LVSIL_SMALL);
    m_listFound.Invalidate();
}

void CDialogDeviceManager::UpdateFoundCount(bool keepEmpty) {
    // The callers pass true when a list has just been cleared and false once results or the end of
    // a search give the count a meaning.
    const std::string text = devices::FoundCountText(m_found.size(), keepEmpty, LoadText(IDS_DM_NO_DEVICE_FOUND));
    if (CWnd* w = GetDlgItem(IDC_DM_COUNT)) w->SetWindowText(text.c_str());
}

// Searches again for the current manufacturer, which choosing the same combo entry does not do.
void CDialogDeviceManager::OnRefresh() { StartDiscovery(); }

void CDialogDeviceManager::OnManufacturerChanged() {
    CComboBox* combo = static_cast<CComboBox*>(GetDlgItem(IDC_DM_MANUFACTURER));
    if (!combo || combo->GetCurSel() < 0) return;
    CString text;
    combo->GetLBText(combo->GetCurSel(), text);
    // Choosing the entry already in force starts nothing, so running results are kept.
    if (text == m_strManufacturer) return;
    m_strManufacturer = text;
    StartDiscovery();
}

// Lets other code choose the manufacturer by name. It does not move the combo and starts a search
// even if the name is unchanged.
void CDialogDeviceManager::SelectManufacturer(const CString& text) {
    m_strManufacturer = text;
    StartDiscovery();
}

// Stops what is running, clears the results and then starts the searches for the current
// manufacturer. The order matters: a search left running could add its finds to the new list.
void CDialogDeviceManager::StartDiscovery() {
    if (m_bBusy) ProgressEndBusy();
    CMainFrame* frame = _pMainFrame;
    if (frame) frame->StopKtncDiscovery();
    m_nSelectedFound = -1;
    if (CWnd* w = GetDlgItem(IDC_DM_APPLY)) w->EnableWindow(FALSE);
    m_found.clear();
    // The remembered ids are dropped with the results, so a model added to the database since the
    // last search is found by the next one.
    m_modelIds.clear();
    m_listFound.DeleteAllItems();
    m_listFound.Invalidate();
    UpdateFoundCount(true);
    // Without the frame there is nothing to search with; the list has still been cleared.
    if (!frame) return;
    frame->StopNvrSearch();
    frame->KillUpnpSearchHelper();
    frame->KillCameraDiscoveryHelper();
    frame->CloseActiDiscoveryThread();
    if (frame->m_pFlexWatch) frame->m_pFlexWatch->CancelFindServer();
    // DiscoverySteps decides from the manufacturer's name which searches run and in what order;
    // this loop just carries them out.
    for (devices::DiscoveryStep step : devices::DiscoverySteps(m_strManufacturer.GetString())) {
        switch (step) {
        case devices::DiscoveryStep::FlexWatchSearch:
            // If FlexWatch is not available the user is told and the loop goes on, since the break
            // leaves only the switch.
            if (frame->m_nFlexWatchInit == -1 || !frame->m_pFlexWatch) {
                AfxMessageBox(LoadText(IDS_DM_FLEXWATCH_BUSY), MB_OK);
            } else {
                // This step starts the bar itself, and only when its search can run. Other
                // searches get it through a separate BusyBar step.
                ProgressStartBusy();
                frame->m_pFlexWatch->FindServer();
            }
            break;
        case devices::DiscoveryStep::BusyBar: ProgressStartBusy(); break;
        case devices::DiscoveryStep::RecorderSearch: frame->StartNvrSearch(); break;
        case devices::DiscoveryStep::UpnpHelper: frame->LaunchUpnpSearchHelper(); break;
        case devices::DiscoveryStep::CameraHelper: frame->LaunchCameraDiscoveryHelper(); break;
        case devices::DiscoveryStep::KtncSearch: frame->StartKtncDiscovery(); break;
        case devices::DiscoveryStep::ActiSearch: frame->StartActiDiscoveryThread(); break;
        case devices::DiscoveryStep::HarvelleSearch: frame->m_NetFinder.StartSearch(); break;
        }
    }
}

void CDialogDeviceManager::ProgressStartBusy() {
    CConsole::Trace("##### ProgressStartBusy \n");
    m_progress.ShowWindow(SW_SHOW);
    // The count text and the progress bar occupy the same place in the dialog, so one is hidden
    // while the other shows.
    if (CWnd* w = GetDlgItem(IDC_DM_COUNT)) w->ShowWindow(SW_HIDE);
    if (CWnd* w = GetDlgItem(IDC_DM_REFRESH)) w->EnableWindow(FALSE);
    m_nBarPos = 0;
    m_bBarUp = true;
    m_progress.SetPos(0);
    // OnTimer moves the bar 2 units per tick, so a run from 0 to 100 takes 50 ticks of 55 ms,
    // about 2.75 seconds. It shows activity and not real progress.
    SetTimer(kBarTimer, 55);
    m_bBusy = TRUE;
    // How long a search may take depends on the manufacturer, so m_strManufacturer must be set
    // before this call.
    m_nTimeoutTimer = SetTimer(kTimeoutTimer, devices::DiscoveryTimeout(m_strManufacturer.GetString()));
}

void CDialogDeviceManager::ProgressEndBusy() {
    CConsole::Trace("##### ProgressEndBusy \n");
    // The timers go first, then the controls return to rest: final count shown, bar hidden,
    // refresh allowed. It does not stop the searches; that is left to the caller.
    KillTimer(kTimeoutTimer);
    KillTimer(kBarTimer);
    m_nTimeoutTimer = 0;
    UpdateFoundCount(false);
    if (CWnd* w = GetDlgItem(IDC_DM_COUNT)) w->ShowWindow(SW_SHOW);
    m_progress.ShowWindow(SW_HIDE);
    if (CWnd* w = GetDlgItem(IDC_DM_REFRESH)) w->EnableWindow(TRUE);
    m_bBusy = FALSE;
}

void CDialogDeviceManager::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent == kTimeoutTimer) {
        // A timer message already in the queue can still arrive after KillTimer, hence the test
        // before ending the search again.
        if (m_bBusy) ProgressEndBusy();
        if (_pMainFrame) {
            // Stops the helper that belongs to the current manufacturer; names not listed here
            // fall to the UPnP helper.
            if (m_strManufacturer == "Sony") _pMainFrame->KillCameraDiscoveryHelper();
            else if (m_strManufacturer == "KT&C") _pMainFrame->StopKtncDiscovery();
            else _pMainFrame->KillUpnpSearchHelper();
        }
    } else if (nIDEvent == kBarTimer) {
        // Clamps the position, then turns round at the ends: at 100 the next value is 98, at 0 it
        // is 2.
        m_nBarPos = m_nBarPos < 0 ? 0 : m_nBarPos > 100 ? 100 : m_nBarPos;
        if (m_nBarPos >= 100) m_bBarUp = false;
        if (m_nBarPos <= 0) m_bBarUp = true;
        m_nBarPos += m_bBarUp ? 2 : -2;
        m_progress.SetPos(m_nBarPos);
    }
    CDialog::OnTimer(nIDEvent);
}

// Bundles what the converters need to judge a find: the chosen manufacturer and three look-ups.
// Two of them hold a pointer to this dialog, so the context must not outlive it; the handlers
// build a new one for each record.
devices::DiscoveryContext CDialogDeviceManager::Context() {
    devices::DiscoveryContext c;
    c.selection = m_strManufacturer.GetString();
    // One look-up per label and search: the results of a search name the
    // same few models many times over.
    c.findModelId = [this](const std::string& label) {
        if (auto known = m_modelIds.find(label); known != m_modelIds.end()) return known->second;
        CDatabase* db = shell::SetupDb();
        // Without a database the answer is -1 and is not remembered, so a later find can still be
        // looked up.
        if (!db) return -1;
        const int id = devices::FindModelIdByLabel(*db, label);
        // Whatever the look-up returns is remembered until the next search clears the map, a
        // failed match included.
        m_modelIds.emplace(label, id);
        return id;
    };
    c.modelNameById = [](int id) {
        // Gives an empty name when there is no frame to ask.
        return std::string(_pMainFrame ? _pMainFrame->GetModelNameById(id).GetString() : "");
    };
    c.isKnownMac = [this](const std::string& mac) {
        // Compares with the rows found so far, which lets the converters recognise a device that
        // answers more than once.
        for (const tagDiscoveredDevice& r : m_found)
            if (mac == r.MACAddress) return true;
        return false;
    };
    return c;
}

// The one place where a find enters both the record vector and the visible list. They must be
// filled together, as SelectedDiscovered goes from the text of a row back to its record.
void CDialogDeviceManager::AddDiscovered(const tagDiscoveredDevice& row, bool updateCount) {
    m_found.push_back(row);
    m_listFound.AddItemImage(devices::DeviceKindImage(row.ModelID), row.Manufacturer, row.ModelText, row.IPAddress,
                             row.MACAddress);
    m_listFound.Invalidate();
    if (updateCount) UpdateFoundCount(false);
}

void CDialogDeviceManager::OnRecorderFound(const tagLanRecorderInfo* p) {
    tagDiscoveredDevice row;
    // The converter fills the row and says whether it is to be listed; a null record or a rejected
    // one leaves the pane unchanged. The other handlers below follow the same pattern.
    if (p && devices::FromRecorder(p->IP, sizeof p->IP, p->Port, p->MAC, sizeof p->MAC, static_cast<int>(p->Model),
                                   Context(), row))
        AddDiscovered(row, true);
}

void CDialogDeviceManager::OnSonyDeviceFound(const tagDiscoveredCameraInfo& info) {
    tagDiscoveredDevice row;
    if (devices::FromCameraDiscovery(info, Context(), row)) AddDiscovered(row, true);
}

void CDialogDeviceManager::OnUPnPDeviceFound(const tagUPnPDeviceInfo& info) {
    // Traces each answer before it is filtered, so rejected devices appear in the log too. Field
    // keeps the fixed-size texts within their bounds.
    CConsole::Trace("###strManufacturer = %s, IP = %s, ModelName = %s###\n",
                    Field(info.ManufacturerName, sizeof info.ManufacturerName).c_str(),
                    Field(info.PresentationURL, sizeof info.PresentationURL).c_str(),
                    Field(info.ModelName, sizeof info.ModelName).c_str());
    tagDiscoveredDevice row;
    // The count text changes when the search ends.
    if (devices::FromUpnp(info, Context(), row)) AddDiscovered(row, false);
}

void CDialogDeviceManager::OnUfmpDeviceFound(const tagSfiDeviceInfo* p, LONG lPort) {
    tagDiscoveredDevice row;
    // The port comes beside the record and not in it, so it is handed to the converter separately.
    if (p && devices::FromFlexWatch(*p, static_cast<int>(lPort), Context(), row)) AddDiscovered(row, true);
}

void CDialogDeviceManager::OnHarvelleDeviceFound(short, CHarvelleDeviceObject* pDevice) {
    tagDiscoveredDevice row;
    if (pDevice && devices::FromHarvelle(*pDevice, Context(), row)) AddDiscovered(row, true);
}

LRESULT CDialogDeviceManager::OnKtncMessage(WPARAM wParam, LPARAM) {
    // The message hands over a heap record. Taking it into the unique_ptr first frees it on every
    // way out, so the sender must allocate it with new and must not delete it.
    std::unique_ptr<tagKtncDeviceInfo> info(reinterpret_cast<tagKtncDeviceInfo*>(wParam));
    tagDiscoveredDevice row;
    if (info && devices::FromKtnc(*info, Context(), row)) AddDiscovered(row, true);
    return 0;
}

LRESULT CDialogDeviceManager::OnActiSearchDone(WPARAM wParam, LPARAM) {
    CMainFrame* frame = _pMainFrame;
    if (!frame) return 0;
    int count = 0;
    // The call gives up ownership of the array and sets count to its length; the array form of
    // unique_ptr releases it with delete[].
    std::unique_ptr<tagActiDeviceInfo[]> records(frame->TakeActiSearchResults(&count));
    // The count of the message and the array taken agree; the smaller wins.
    if (static_cast<int>(wParam) < count) count = static_cast<int>(wParam);
    // The pointer is tested in the loop, so a search without a result array simply adds nothing.
    for (int i = 0; records && i < count; ++i) {
        tagDiscoveredDevice row;
        if (devices::FromActi(records[i], Context(), row)) AddDiscovered(row, true);
    }
    // The bar is ended only if ACTi is still the chosen manufacturer. A late message from an
    // earlier search must not end the bar of the one now running.
    if (m_strManufacturer == "ACTi" && m_bBusy) ProgressEndBusy();
    // The thread is closed once its results have been taken over.
    frame->CloseActiDiscoveryThread();
    return 0;
}

// Signals the end of the search; the recorders themselves arrive one by one through
// OnRecorderFound. As with ACTi, the bar is left alone if another manufacturer has been chosen
// meanwhile.
LRESULT CDialogDeviceManager::OnNvrSearchDone(WPARAM, LPARAM) {
    // Both of the maker's recorder brands run this search.
    if ((m_strManufacturer == "Zyvora" || m_strManufacturer == "Ferrowyn") && m_bBusy) ProgressEndBusy();
    return 0;
}

LRESULT CDialogDeviceManager::OnDiscoverySelChanged(WPARAM wParam, LPARAM) {
    // A negative row means that nothing is selected, and the button is disabled with it.
    m_nSelectedFound = static_cast<int>(wParam);
    if (CWnd* w = GetDlgItem(IDC_DM_APPLY)) w->EnableWindow(m_nSelectedFound >= 0 ? TRUE : FALSE);
    return 0;
}

void CDialogDeviceManager::OnImport() {
    CDialogFileImport* dlg = new CDialogFileImport;
    // With the manager as owner, the import can append the devices it stored to this list.
    dlg->SetOwnerWnd(this);
    dlg->DoModal();
    delete dlg;
}

void CDialogDeviceManager::OnExport() {
    // The export dialog reads its devices from the database and not from this list.
    CDialogFileExport* dlg = new CDialogFileExport;
    dlg->SetOwnerWnd(this);
    dlg->DoModal();
    delete dlg;
}
