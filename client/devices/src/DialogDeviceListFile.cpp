// The device-list export and import dialogs.
#include <devices/DialogDeviceListFile.h>

#include "AdminUi.h"
#include "DbUse.h"
#include "DevicesUi.h"

#include <devices/DialogDVRProperty.h>
#include <devices/DialogDeviceManager.h>
#include <devices/ModelCatalogue.h>

#include <clientdb/connect.h>
#include <mfc/filedlg.h>
#include <mfc/msgbox.h>
#include <mfc/resource.h>
#include <shell/Helpers.h>
#include <shell/UserCache.h>
#include <videowall/WallHost.h>
#include <shell/resource.h>
#include <zyvcommon/Console.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace devices {
// Reduces the catalogue built from the loaded model specifications to the id and label pairs that
// ReadImportFile takes.
std::vector<tagImportModel> LoadPluginModelList() {
    std::vector<tagImportModel> out;
    for (const tagModelListEntry& m : BuildModelList(LoadedModelSpecs())) {
        tagImportModel x{};
        x.ModelID = m.ModelID;
        // Copies the full width of the target label, so the source field must be at least as wide.
        std::memcpy(x.Label, m.Label, sizeof x.Label);
        out.push_back(x);
    }
    return out;
}
}  // namespace devices

namespace {

using namespace zyv::res;
using devices::LoadText;

constexpr UINT kDialogIcon = 858;

// Builds the controls common to both dialogs from two vertical offsets. Export passes listTop 7
// and fileTop 180, so the list starts at 23, its buttons at 157 and the path edit at 196. Import
// passes 46 and 7, which puts the file block on top: path edit at 23, list at 62, its buttons at
// 196.
std::vector<DlgItem> ListControls(UINT listHeader, UINT fileHeader, UINT path, short listTop, short fileTop) {
    return {Control("", listHeader, "Static", SS_LEFT, 7, listTop, 286, 12),
            Control("", IDC_DL_LIST, "SysListView32",
                    LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDATA | WS_BORDER | WS_TABSTOP, 7,
                    short(listTop + 16), 286, 130),
            PushButton("Выбрать все", IDC_DL_SELECT_ALL, 7, short(listTop + 150), 60, 14),
            PushButton("Отменить выбор", IDC_DL_DESELECT_ALL, 71, short(listTop + 150), 60, 14),
            PushButton("Свойства", IDC_DL_PROPERTIES, 135, short(listTop + 150), 50, 14),
            Control("", fileHeader, "Static", SS_LEFT, 7, fileTop, 286, 12),
            EditText(path, 7, short(fileTop + 16), 228, 13, ES_AUTOHSCROLL | ES_READONLY | WS_BORDER),
            PushButton("Файл...", IDC_DL_FILE, 243, short(fileTop + 15), 50, 14)};
}

// Built on the first call, which Registrar makes during static initialisation; the static keeps
// the registered address valid.
const Source& Resources() {
    static const Source s{
        {
            {IDS_FI_FILE_HEADER, " Импортировать файл"},
            {IDS_FI_LIST_HEADER, " Импортировать список устройств"},
            {IDS_FE_FILE_HEADER, " Экспортировать файл"},
            {IDS_FE_LIST_HEADER, " Экспортировать список устройств"},
            {IDS_FE_FILE_EXISTS, "Данная папка уже содержит файл с именем '%s'.\n\nВыберите другое имя."},
            {IDS_FE_NO_FILE, "Найдите имя экспортированного файла."},
            {IDS_FI_NO_MODEL,
             "В базе данных нет зарегистрированного устройства, соответствующего модели, поддерживающей 'Weskomar "
             "CMS'."},
            {IDS_FI_BAD_VERSION, "Версия базы данных не поддерживает функцию импорта базы данных."},
            {IDS_FI_NOT_OPENED, "База данных не поддерживает функцию импорта базы данных."},
            {IDS_FE_FAILED, "Не удалось записать файл экспорта:\n%s"},
            {IDS_FI_NOT_STORED, "Не удалось сохранить устройства:\n%s"},
            {IDS_FE_NO_PASSWORD,
             "Пароли этих устройств не удалось прочитать ключом этой установки; в файл они записаны без "
             "пароля:\n%s"},
            {IDS_FI_NO_PASSWORD,
             "Пароли этих устройств зашифрованы ключом другой установки и не могут быть прочитаны. Устройства "
             "сохранены без пароля; введите пароль в свойствах устройства:\n%s"},
        },
        {
            [] {
                // Built by a lambda called on the spot, because the shared controls come as a
                // finished vector to which the dialog's own two buttons are then appended.
                DlgTemplate t{IDD_FILE_EXPORT, "Экспорт файла", DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                              0, 0, 300, 250, "MS Sans Serif", 8,
                              ListControls(IDC_FE_LIST_HEADER, IDC_FE_FILE_HEADER, IDC_FE_PATH, 7, 180)};
                // IDOK is mapped to OnExportButton, so this button does not close the dialog by
                // itself; the handler decides when EndDialog is called.
                t.items.push_back(DefPushButton("Экспорт", IDOK, 189, 229, 50, 14));
                t.items.push_back(PushButton("Отмена", IDCANCEL, 243, 229, 50, 14));
                return t;
            }(),
            [] {
                DlgTemplate t{IDD_FILE_IMPORT, "Импорт", DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 300,
                              250, "MS Sans Serif", 8,
                              ListControls(IDC_FI_LIST_HEADER, IDC_FI_FILE_HEADER, IDC_FI_PATH, 46, 7)};
                t.items.push_back(DefPushButton("Импорт", IDOK, 189, 229, 50, 14));
                t.items.push_back(PushButton("Отмена", IDCANCEL, 243, 229, 50, 14));
                return t;
            }(),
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

// Reads at most n bytes, so a field filled to its last byte without a terminator is still read
// within bounds.
std::string Field(const char* f, size_t n) { return std::string(f, strnlen(f, n)); }

// Attaches the fader object to a control that the dialog template already created, so it can run
// only once the dialog's controls exist.
void SetHeader(CStaticFader& header, CWnd* parent, UINT id, UINT text) {
    header.SubclassDlgItem(id, parent);
    header.SetBackgroundColour(RGB(128, 128, 128));
    header.SetMainTextColour(RGB(255, 255, 255));
    header.SetDrawShadow(false);
    header.SetDrawBorder(false);
    header.SetAlignLeft();
    header.SetStaticTimer(false);
    header.Display2(LoadText(text), "", 0, false, 13, FW_NORMAL);
}

}  // namespace

// ---- the list both dialogs share ---------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialogDeviceListBase, CDialog)
ON_MESSAGE(WM_QUICKLIST_GETLISTITEMDATA, OnGetListItemData)
ON_MESSAGE(WM_QUICKLIST_CLICK, OnListClick)
ON_MESSAGE(WM_UPDATEPROPERTIESBUTTON, OnUpdatePropertiesButton)
ON_BN_CLICKED(IDC_DL_SELECT_ALL, OnSelectAll)
ON_BN_CLICKED(IDC_DL_DESELECT_ALL, OnDeselectAll)
ON_BN_CLICKED(IDC_DL_PROPERTIES, OnProperties)
ON_WM_QUERYDRAGICON()
END_MESSAGE_MAP()

void CDialogDeviceListBase::SetUpList(UINT nFileHeader, UINT nFileText, UINT nListHeader, UINT nListText) {
    // Called from OnInitDialog of both dialogs after CDialog::OnInitDialog, since it attaches to
    // controls by id. The derived class passes its own header ids and texts; the rest is the same
    // for both.
    admin::SetDialogIcon(*this);
    for (CImageList* list : {&m_imagesNormal, &m_imagesSelected}) {
        // Skips a list that already exists or can't be created, so a second opening of the same
        // object does not add the icons twice.
        if (list->GetSafeHandle() || !list->Create(17, 17, ILC_COLOR32 | ILC_MASK, 2, 1)) continue;
        // One list is backed by the window colour and the other by the highlight colour, so the
        // transparent parts of an icon match an ordinary and a highlighted row.
        list->SetBkColor(GetSysColor(list == &m_imagesNormal ? COLOR_WINDOW : COLOR_HIGHLIGHT));
        // The order fixes the image indices: the first icon becomes 0 for an unmarked entry and
        // the second 1 for a marked one, as OnGetListItemData chooses them.
        for (UINT id : {140u, 142u})
            if (HICON icon = ::LoadIcon(nullptr, MAKEINTRESOURCE(id))) {
                list->Add(icon);
                ::DestroyIcon(icon);
            }
    }
    // The control has to be attached before the calls below, which go to its window.
    m_list.SubclassDlgItem(IDC_DL_LIST, this);
    m_list.SetImageList(&m_imagesNormal, LVSIL_SMALL);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES);
    // Column 0 shows the name and column 1 the description; OnGetListItemData answers by these
    // positions.
    m_list.InsertColumn(0, LoadText(425), LVCFMT_LEFT, 160);
    m_list.InsertColumn(1, LoadText(426), LVCFMT_LEFT, 218);
    m_list.EnableToolTips(TRUE);
    admin::MakeDialogFont(m_font, FW_NORMAL);
    // The control does not take ownership of the font, so m_font has to live as long as the list
    // uses it.
    m_list.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_font)), TRUE);
    m_list.SetBkColor(GetSysColor(COLOR_WINDOW));
    SetHeader(m_fileHeader, this, nFileHeader, nFileText);
    SetHeader(m_listHeader, this, nListHeader, nListText);
    // No row is current at the start. The message then brings the properties button into line with
    // that.
    m_nSelected = -1;
    SendMessage(WM_UPDATEPROPERTIESBUTTON);
}

// The list is owner-data: it holds a row count and asks for cell contents when it draws. Setting
// the count also repaints, so callers use this after changing a mark even when the number of
// entries is the same. Before the window exists it does nothing.
void CDialogDeviceListBase::RefreshListCount() {
    if (m_list.GetSafeHwnd()) m_list.SetItemCount(static_cast<int>(m_entries.size()));
}

void CDialogDeviceListBase::Warn(const CString& text) {
    ::MessageBox(m_hWnd, text, LoadText(IDS_APP_TITLE), MB_OK | MB_ICONWARNING);
}

// Answers the list's request for one cell. The colours are set before the range check, so a cell
// outside the entries still gets them.
LRESULT CDialogDeviceListBase::OnGetListItemData(WPARAM wParam, LPARAM lParam) {
    auto* cell = reinterpret_cast<CQuickList::CListItemData*>(lParam);
    if (!cell || wParam != IDC_DL_LIST) return 0;
    devices::SetCellColours(*cell);
    const int row = cell->GetItem();
    // The count held by the list and the size of m_entries can differ for a moment while entries
    // are being replaced, so the row is checked before it is used as an index.
    if (row < 0 || row >= static_cast<int>(m_entries.size())) return 0;
    const devices::tagDeviceListEntry& e = m_entries[static_cast<size_t>(row)];
    if (cell->GetSubItem() == 0) {
        cell->m_text = Field(e.info.Name, sizeof e.info.Name).c_str();
        // The icon shows whether the entry is marked for export or import. That is separate from
        // the highlighted row, which m_nSelected follows.
        cell->m_image.m_imageID = e.selected ? 1 : 0;
        cell->m_image.m_imageList = &m_imagesNormal;
        cell->m_image.m_selectedImageList = &m_imagesSelected;
    } else if (cell->GetSubItem() == 1) {
        cell->m_text = Field(e.info.Description, sizeof e.info.Description).c_str();
    } else {
        cell->m_text = "";
    }
    return 0;
}

// One click does two things: it makes the row current for the properties button and flips its
// mark. With 5 entries, rows 0 to 4 are accepted; 5 or a negative number, such as a click outside
// the rows, becomes -1 and flips nothing.
LRESULT CDialogDeviceListBase::OnListClick(WPARAM wParam, LPARAM lParam) {
    if (wParam != IDC_DL_LIST || !lParam) return 0;
    const int row = *reinterpret_cast<const int*>(lParam);
    m_nSelected = row >= 0 && row < static_cast<int>(m_entries.size()) ? row : -1;
    SendMessage(WM_UPDATEPROPERTIESBUTTON);
    // XOR with true toggles: the first click on an unmarked entry marks it, the next one unmarks
    // it.
    if (m_nSelected >= 0) m_entries[static_cast<size_t>(m_nSelected)].selected ^= true;
    RefreshListCount();
    return 0;
}

LRESULT CDialogDeviceListBase::OnUpdatePropertiesButton(WPARAM, LPARAM) {
    // Follows the current row and not the marks, so marking all entries does not enable the button
    // by itself.
    if (CWnd* b = GetDlgItem(IDC_DL_PROPERTIES)) b->EnableWindow(m_nSelected >= 0);
    return 0;
}

void CDialogDeviceListBase::OnSelectAll() {
    // Changes the marks and leaves m_nSelected alone, so the properties button keeps its state.
    for (devices::tagDeviceListEntry& e : m_entries) e.selected = true;
    RefreshListCount();
}

void CDialogDeviceListBase::OnDeselectAll() {
    for (devices::tagDeviceListEntry& e : m_entries) e.selected = false;
    RefreshListCount();
}

void CDialogDeviceListBase::OnProperties() {
    // The index is checked again here, because m_entries can be refilled after the click that set
    // it.
    if (m_nSelected < 0 || m_nSelected >= static_cast<int>(m_entries.size())) return;
    CDialogDVRProperty2* dlg = new CDialogDVRProperty2;
    dlg->SetEntry(m_entries[static_cast<size_t>(m_nSelected)]);
    dlg->DoModal();
    delete dlg;
}

// Runs the file dialog for both directions. On Cancel it returns false and leaves the path, name,
// extension and edit box as they were, so an earlier choice stays in force.
bool CDialogDeviceListBase::ChooseFile(BOOL bOpen, UINT nPathEdit) {
    CString start;
    GetDlgItemText(nPathEdit, start);
    // Opening demands an existing file. Saving asks for no overwrite confirmation here, because
    // OnExportButton refuses an existing name itself.
    CFileDialog dlg(bOpen, "mdb", "*.mdb", OFN_HIDEREADONLY | (bOpen ? OFN_FILEMUSTEXIST : 0u), "mdb|*.mdb|", this);
    // The dialog structure keeps only a pointer to this text, so the string must stay alive until
    // DoModal returns.
    const CString folder = start.IsEmpty() ? GetInstallPath() : start;
    dlg.m_ofn.lpstrInitialDir = folder.GetString();
    if (dlg.DoModal() != IDOK) return false;
    m_strPath = dlg.GetPathName();
    m_strFileName = dlg.GetFileName();
    m_strExt = dlg.GetFileExt();
    SetDlgItemText(nPathEdit, m_strPath);
    return true;
}

HCURSOR CDialogDeviceListBase::OnQueryDragIcon() {
    return reinterpret_cast<HCURSOR>(::LoadIcon(nullptr, MAKEINTRESOURCE(kDialogIcon)));
}

// ---- export ---------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialogFileExport, CDialogDeviceListBase)
ON_BN_CLICKED(IDC_DL_FILE, OnFileButton)
ON_BN_CLICKED(IDOK, OnExportButton)
END_MESSAGE_MAP()

BOOL CDialogFileExport::OnInitDialog() {
    CDialog::OnInitDialog();
    SetUpList(IDC_FE_FILE_HEADER, IDS_FE_FILE_HEADER, IDC_FE_LIST_HEADER, IDS_FE_LIST_HEADER);
    // Clears what an earlier run left behind, so that OnExportButton asks for a file name again.
    m_strPath = m_strFileName = m_strExt = "";
    SetDlgItemText(IDC_FE_PATH, "");
    // Fills the entries together with the models and firmware that WriteExportFile needs later.
    // The dialog opens even without a database, and the count is refreshed either way.
    if (CDatabase* db = shell::SetupDb()) devices::LoadExportSource(*db, m_entries, m_models, m_firmware);
    RefreshListCount();
    return TRUE;
}

void CDialogFileExport::OnFileButton() { ChooseFile(FALSE, IDC_FE_PATH); }

// The early checks leave the dialog open so that another name can be chosen. Once a write has been
// tried, the dialog closes whether it worked or not, after a message about any failure or missing
// passwords.
void CDialogFileExport::OnExportButton() {
    if (m_strPath.IsEmpty() || m_strFileName.IsEmpty()) {
        Warn(LoadText(IDS_FE_NO_FILE));
        GetDlgItem(IDC_DL_FILE)->SetFocus();
        return;
    }
    std::error_code ec;
    // If the check itself fails it counts as "not there" and does not throw; a real problem with
    // the path then shows up in the steps that follow.
    if (std::filesystem::exists(m_strPath.GetString(), ec)) {
        CString text;
        text.Format(LoadText(IDS_FE_FILE_EXISTS), m_strFileName.GetString());
        Warn(text);
        GetDlgItem(IDC_DL_FILE)->SetFocus();
        return;
    }
    // A file another program made meanwhile is never overwritten: the next free numbered name.
    const std::string path = devices::FreeExportPath(m_strPath.GetString());
    // The text stands for the case where FreeExportPath returns nothing: WriteExportFile is then
    // not called and could not set a reason of its own.
    std::string error = "no free file name";
    bool written = false;
    if (!path.empty()) {
        // A numbered name was taken, so the members and the edit box are changed to name the file
        // that is really written.
        if (path != m_strPath.GetString()) {
            m_strPath = path.c_str();
            m_strFileName = std::filesystem::path(path).filename().string().c_str();
            SetDlgItemText(IDC_FE_PATH, m_strPath);
        }
        // Writing uses one entry of the settings' password array, while the import dialog hands
        // the whole array to ReadImportFile.
        const std::string password = clientdb::LoadDatabaseSettings().passwords[2];
        written = devices::WriteExportFile(path, password, m_entries, m_models, m_firmware, error);
    }
    if (written) {
        CConsole::Trace("Success\n");
        // Devices written without the password they have here.
        std::string names;
        // An entry is named when three things hold: it is marked, its password could not be read,
        // and m_firmware has a record for its model. A marked entry with ModelID 12 is thus left
        // out of the message if no firmware record carries ModelID 12.
        for (const devices::tagDeviceListEntry& e : m_entries) {
            const bool hasFirmware = std::any_of(m_firmware.begin(), m_firmware.end(),
                                                 [&](const devices::tagExportFirmware& f) { return f.ModelID == e.info.ModelID; });
            if (e.selected && e.passwordUnreadable && hasFirmware) names += std::string(e.info.Name) + "\n";
        }
        if (!names.empty()) {
            CString text;
            text.Format(LoadText(IDS_FE_NO_PASSWORD), names.c_str());
            Warn(text);
        }
    } else {
        CConsole::Trace("%s\n", error.c_str());
        CString text;
        text.Format(LoadText(IDS_FE_FAILED), error.c_str());
        Warn(text);
    }
    EndDialog(IDOK);
}

// ---- import ---------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialogFileImport, CDialogDeviceListBase)
ON_BN_CLICKED(IDC_DL_FILE, OnFileButton)
ON_BN_CLICKED(IDOK, OnImportButton)
END_MESSAGE_MAP()

BOOL CDialogFileImport::OnInitDialog() {
    CDialog::OnInitDialog();
    SetUpList(IDC_FI_FILE_HEADER, IDS_FI_FILE_HEADER, IDC_FI_LIST_HEADER, IDS_FI_LIST_HEADER);
    m_strPath = m_strFileName = m_strExt = "";
    SetDlgItemText(IDC_FI_PATH, "");
    // The import list starts empty; entries come in once a file has been chosen.
    m_entries.clear();
    RefreshListCount();
    // Read once per opening and used again for each file chosen while the dialog is up.
    m_pluginModels = devices::LoadPluginModelList();
    return TRUE;
}

void CDialogFileImport::OnFileButton() {
    // If the file dialog is cancelled, the entries from the file opened before stay listed.
    if (ChooseFile(TRUE, IDC_FI_PATH)) OpenImportFile(m_strPath);
}

void CDialogFileImport::OpenImportFile(const CString& path) {
    // The selection goes first, then the entries: the old index must not outlive the rows it
    // pointed to, and the properties button is disabled with it. If there is no database, the list
    // stays empty.
    m_nSelected = -1;
    SendMessage(WM_UPDATEPROPERTIESBUTTON);
    m_entries.clear();
    RefreshListCount();
    CDatabase* db = shell::SetupDb();
    if (!db) return;
    clientdb::DatabaseSettings settings = clientdb::LoadDatabaseSettings();
    // Fills m_kind and m_entries and reports how far it got. Each result other than Listed has its
    // own warning.
    const devices::ImportResult r =
        devices::ReadImportFile(path.GetString(), settings.passwords, m_pluginModels, *db, m_kind, m_entries);
    switch (r) {
    case devices::ImportResult::NotOpened: Warn(LoadText(IDS_FI_NOT_OPENED)); break;
    case devices::ImportResult::BadVersion: Warn(LoadText(IDS_FI_BAD_VERSION)); break;
    case devices::ImportResult::NoModel: Warn(LoadText(IDS_FI_NO_MODEL)); break;
    case devices::ImportResult::Listed: break;
    }
    // Refreshed after every outcome, so the list shows just what m_entries now holds.
    RefreshListCount();
}

// Stores the entries, adds the stored ones to the device manager and reports the rest. The dialog
// closes at the end in every case, including the one without a database.
void CDialogFileImport::OnImportButton() {
    CDatabase* db = shell::SetupDb();
    if (db) {
        // The devices are stored under the first site found for the user who is logged in.
        const int site = devices::FirstSiteOfUser(*db, _UserInfo.UserID);
        std::vector<tagDeviceInfo> stored;
        std::vector<std::string> failed, withoutPassword;
        // Receives the whole list and sorts the outcome into three: records stored, names that
        // failed, and names stored without a password.
        devices::StoreImportedEntries(*db, m_entries, site, stored, failed, withoutPassword);
        // The manager shows its own vector and does not reread the database here, so the stored
        // records are appended to it. Its list learns of the new rows only through the count
        // update.
        if (m_pOwner) {
            for (const tagDeviceInfo& d : stored) m_pOwner->Devices().push_back(d);
            m_pOwner->UpdateDeviceListCount();
        }
        // An empty list shows no box, so an import without problems closes silently and one with
        // both kinds of trouble shows two messages in turn.
        auto report = [&](UINT id, const std::vector<std::string>& list) {
            if (list.empty()) return;
            std::string names;
            for (const std::string& n : list) names += n + "\n";
            CString text;
            text.Format(LoadText(id), names.c_str());
            Warn(text);
        };
        report(IDS_FI_NOT_STORED, failed);
        report(IDS_FI_NO_PASSWORD, withoutPassword);
    }
    EndDialog(IDOK);
}
