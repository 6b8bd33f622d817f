/*
 * Lets the user name, change and delete a camera's presets and guard tours in a modal window with
 * a list of numbered slots and a page for each of the two modes. The window and its pages each
 * register their own binding to the tile's session; requests go out through it and answers return
 * in the On... handlers. Counters and flags tell a binding which answers it is waiting for.
 * Choosing a row starts an edit on the current page, and the answer to a save or delete makes the
 * window read the list again and rebuild its rows.
 */
#include <panes/DialogPTZSettings.h>

#include <shell/Helpers.h>
#include <shell/UserCache.h>

#include <videowall/WndMonitor.h>
#include <zyvcommon/Console.h>

#include <mfc/msgbox.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr UINT kBusyTimer = 1;
constexpr UINT kBusyTick = 55;  // ms
// The bindings' filters: the settings window and the tour page, the preset page (with its picture).
constexpr int kSettingsFilter = 0x2000, kPresetPageFilter = 0x2002;
// The live picture of the preset page.
const RECT kPictureRect{5, 30, 275, 232};

CString Str(UINT id) {
    CString s;
    s.LoadString(id);
    return s;
}

// A warning owned by the dialog: the product title, the exclamation icon, OK.
void Warn(CWnd* owner, UINT id) { owner->MessageBox(Str(id), Str(105), MB_OK | MB_ICONEXCLAMATION); }

void Enable(CWnd* parent, UINT id, BOOL on) {
    if (CWnd* w = parent->GetDlgItem(id)) w->EnableWindow(on);
}

// A missing control reads as empty text, which the Save methods treat like an empty field.
CString Text(CWnd* parent, UINT id) {
    CString s;
    if (CWnd* w = parent->GetDlgItem(id)) w->GetWindowText(s);
    return s;
}

// The tile's binding and session still stand.
bool TileAlive(CWndMonitor* m) { return m && CZyvSession::IsValidSession(m->GetSession()); }

int VendorOf(CWndMonitor* m) {
    if (!m) return -1;
    // For a recorder that passes both tests the model comes from NVRAssignModelID instead of the
    // tile's own model ID. The result is -1 without a tile or a known model, which matches none of
    // the vendor codes compared below.
    const bool nvr = m->IsNVR() && m->IsZyvVendor();
    const int model = nvr ? m->NVRAssignModelID() : m->GetModelID();
    return model == kNoModelID ? -1 : GetModelVendorCode(model);
}

// The named entries of a preset list.
std::vector<std::pair<int, CString>> Named(CDequeue<ZYV_PTZ_PRESET>* list) {
    // Nameless entries are dropped, so their slots later count as free. The strnlen bound copes
    // with a name that fills its field without a terminator.
    std::vector<std::pair<int, CString>> v;
    for (int i = 0; list && i < list->GetCount(); ++i)
        if (const ZYV_PTZ_PRESET* p = list->GetAt(i); p && p->szName[0])
            v.emplace_back(p->nNumber, CString(std::string(p->szName, strnlen(p->szName, sizeof p->szName)).c_str()));
    return v;
}

// Moves a binding to the tile's session and channel. The old registration goes first, so this can
// be called again for another tile. Filter and channel are set before registering, and on a dead
// session the binding stays unregistered.
BOOL Bind(CZyvNotification* n, CWndMonitor* tile, int filter) {
    n->UnRegisteration();
    if (!TileAlive(tile)) return FALSE;
    n->SetFilter(filter);
    n->SetChannel(tile->GetChannel());
    return n->Registeration(tile->GetSession()) == ZYV_OK;
}

}  // namespace

// Makes one row per number from 1 to nMax and fills in the known names. With nMax 3 and the pairs
// {2, "Gate"} and {5, "Yard"} the rows are 1 empty, 2 "Gate", 3 empty; number 5 is out of range
// and dropped. If a number occurs twice, the later name wins. Row index plus one equals the slot
// number, and BeginEdit of the preset page relies on that.
std::vector<PtzSlot> BuildPtzSlots(int nMax, const std::vector<std::pair<int, CString>>& named) {
    std::vector<PtzSlot> rows;
    for (int n = 1; n <= nMax; ++n) rows.push_back({n, CString()});
    for (const auto& [number, name] : named)
        if (number >= 1 && number <= nMax) rows[size_t(number - 1)].strName = name;
    return rows;
}

// Appends a step unless its preset is already in the tour; a duplicate changes nothing, not even
// the times. Where the model has no individual view times, the new time is copied to the existing
// steps: with two steps at "5", adding one at "10" leaves three steps at "10".
void AddTourStep(std::vector<PtzTourStep>& steps, const PtzTourStep& step, bool individualViewTime) {
    for (const PtzTourStep& s : steps)
        if (s.nPreset == step.nPreset) return;
    if (!individualViewTime)
        for (PtzTourStep& s : steps) s.strViewTime = step.strViewTime;
    steps.push_back(step);
}

// Swaps a step with its neighbour, wrapping at the ends, and returns the step's new index so the
// selection can follow it. With A, B, C, moving index 0 up swaps it with index 2, giving C, B, A
// and returning 2. A bad index or a single step changes nothing and returns the index as given.
int MoveTourStep(std::vector<PtzTourStep>& steps, int index, bool up) {
    const int n = int(steps.size());
    if (index < 0 || index >= n || n < 2) return index;
    const int other = up ? (index == 0 ? n - 1 : index - 1) : (index == n - 1 ? 0 : index + 1);
    std::swap(steps[size_t(index)], steps[size_t(other)]);
    return other;
}

// ---- the window ----------------------------------------------------------------

void RunPtzSettings(CWnd* pParent, CWndMonitor* pMonitor, int nMode) {
    auto dialog = std::make_unique<CDialogPTZSettings>(pParent);
    // The binding is made before any window exists, so a tile without a valid session opens no
    // dialog.
    if (!dialog->OpenForMonitor(nMode, pMonitor)) return;
    dialog->DoModal();
}

// Covers a dialog that was bound by OpenForMonitor but never got a window, where WM_DESTROY cannot
// release the binding.
CDialogPTZSettings::~CDialogPTZSettings() { UnRegisteration(); }

BOOL CDialogPTZSettings::OpenForMonitor(int nMode, CWndMonitor* pMonitor) {
    m_pMonitor = pMonitor;
    m_nMode = nMode;
    m_bBusy = FALSE;
    if (!Bind(this, pMonitor, kSettingsFilter)) {
        m_pMonitor = nullptr;
        return FALSE;
    }
    return TRUE;
}

void CDialogPTZSettings::ReadSpec() {
    // Without a model spec both setup rights are off, while the two maximums keep their earlier
    // values.
    m_bPresetSetup = m_bTourSetup = FALSE;
    CZyvModelSpec* spec = FindTileModelSpec(m_pMonitor);
    if (!spec) return;
    const CZyvModelPTZSpec& p = spec->GetPTZSpec();
    m_bPresetSetup = p.EnablePreset() && p.EnablePresetSetup();
    m_bTourSetup = p.EnableTour() && p.EnableTourSetup();
    m_nMaxPreset = p.GetMaxPreset();
    m_nMaxTour = p.GetMaxTour();
}

BOOL CDialogPTZSettings::OnInitDialog() {
    CDialog::OnInitDialog();
    m_list.SubclassDlgItem(IDC_PTZSET_LIST, this);
    m_tree.SubclassDlgItem(IDC_PTZSET_TREE, this);
    m_progress.SubclassDlgItem(IDC_PTZSET_PROGRESS, this);
    m_progress.SetRange(0, short(m_nUpper));
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    m_list.InsertColumn(0, "No.", LVCFMT_LEFT, 50);
    m_list.InsertColumn(1, Str(425), LVCFMT_LEFT, 240);
    m_pPresetPage = std::make_unique<CDialogPTZPresetPositions>(this);
    m_pPresetPage->Create(CDialogPTZPresetPositions::IDD, this);
    m_pTourPage = std::make_unique<CDialogPTZGuardTour>(this);
    m_pTourPage->Create(CDialogPTZGuardTour::IDD, this);
    for (CWnd* page : {(CWnd*)m_pPresetPage.get(), (CWnd*)m_pTourPage.get()}) {
        CRect r;
        page->GetWindowRect(&r);
        // Both pages share the same place to the right of the list. They stay hidden until Reload
        // shows the one for the current mode.
        page->SetWindowPos(nullptr, 300, 8, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        page->ShowWindow(SW_HIDE);
    }
    // The tree below depends on the setup flags this reads.
    ReadSpec();
    // The mode list: the modes the model lets the client set up.
    if (CTreeCtrl* tree = &m_tree) {
        HTREEITEM root = tree->InsertItem(Str(760));
        HTREEITEM presets = m_bPresetSetup ? tree->InsertItem(Str(772), root) : nullptr;
        HTREEITEM tours = m_bTourSetup ? tree->InsertItem(Str(759), root) : nullptr;
        tree->Expand(root, TVE_EXPAND);
        // If the change is reported as TVN_SELCHANGED, SetMode ignores it because this mode is
        // already current. A mode the model does not let the client set up has no item, so nothing
        // is selected.
        if (HTREEITEM sel = m_nMode == PTZ_SETTINGS_PRESETS ? presets : tours) tree->SelectItem(sel);
    }
    Reload();
    UpdateDeleteButton();
    return TRUE;
}

// Asks for what the current mode needs. Presets take one answer. Tours take two: the preset list
// feeds the tour page's combo and the tour list fills the rows. The counter lets the handlers
// recognise answers this window asked for.
void CDialogPTZSettings::AskLists() {
    if (!m_pMonitor) return;
    ++m_nListsPending;
    GetPTZPresetInfo(0);
    if (m_nMode == PTZ_SETTINGS_TOURS) {
        ++m_nListsPending;
        GetPTZTourInfo();
    }
    ProgressStartBusy();
}

// Restarts the window for the current mode: asks for the lists, clears the edit state and opens
// the matching page. A page whose OpenForMonitor fails stays hidden.
void CDialogPTZSettings::Reload() {
    ProgressEndBusy();
    if (!m_pMonitor) return;
    AskLists();
    m_pPresetPage->ShowWindow(SW_HIDE);
    m_pTourPage->ShowWindow(SW_HIDE);
    if (CWnd* h = GetDlgItem(IDC_PTZSET_HEADER)) h->SetWindowText(Str(m_nMode == PTZ_SETTINGS_PRESETS ? 772 : 759));
    m_nEditAction = PTZ_EDIT_NONE;
    m_pPresetPage->m_nEditAction = m_pTourPage->m_nEditAction = PTZ_EDIT_NONE;
    if (m_nMode == PTZ_SETTINGS_PRESETS) {
        if (m_pTourPage->IsWindowVisible()) m_pTourPage->ClosePage();
        if (m_pPresetPage->OpenForMonitor(this, m_pMonitor)) m_pPresetPage->ShowWindow(SW_SHOW);
    } else {
        if (m_pPresetPage->IsWindowVisible()) m_pPresetPage->ClosePage();
        if (m_pTourPage->OpenForMonitor(this, m_pMonitor)) m_pTourPage->ShowWindow(SW_SHOW);
    }
    UpdateDeleteButton();
}

void CDialogPTZSettings::SetMode(int nMode) {
    if (nMode == m_nMode || (nMode != PTZ_SETTINGS_PRESETS && nMode != PTZ_SETTINGS_TOURS)) return;
    m_nMode = nMode;
    // The rows belong to the mode being left. They and the selection go before the new lists are
    // requested, so an old name cannot be edited or deleted under the new mode.
    m_rows.clear();
    m_nSelectedRow = -1;
    m_list.SetItemCount(0);
    Reload();
}

void CDialogPTZSettings::ApplySlots(const std::vector<std::pair<int, CString>>& named) {
    ReadSpec();
    const int max = m_nMode == PTZ_SETTINGS_PRESETS ? m_nMaxPreset : m_nMaxTour;
    // A negative maximum keeps the present rows, while zero yields an empty list.
    if (max >= 0) m_rows = BuildPtzSlots(max, named);
    m_list.SetItemCount(int(m_rows.size()));
    ProgressEndBusy();
    UpdateDeleteButton();
}

void CDialogPTZSettings::OnGetPTZPresetInfo(ZYV_RESULT result, int tour, CDequeue<ZYV_PTZ_PRESET>* presets) {
    // Tour 0 stands for the camera's whole preset list. Any other number is a request for that
    // tour's steps, which the tour page handles itself.
    if (tour != 0 || m_nListsPending <= 0 || !GetSafeHwnd()) return;  // another binding's question
    --m_nListsPending;
    if (result != ZYV_OK) {
        ProgressEndBusy();
        return;
    }
    if (m_nMode == PTZ_SETTINGS_PRESETS) ApplySlots(Named(presets));
    else m_pTourPage->SetAvailablePresets(Named(presets));
}

void CDialogPTZSettings::OnGetPTZTourInfo(ZYV_RESULT result, CDequeue<ZYV_PTZ_TOUR>* tours) {
    if (m_nListsPending <= 0 || !GetSafeHwnd()) return;
    --m_nListsPending;
    // A tour list that arrives after a switch to presets is dropped here, or tour names would land
    // on preset rows.
    if (result != ZYV_OK || m_nMode != PTZ_SETTINGS_TOURS) {
        ProgressEndBusy();
        return;
    }
    std::vector<std::pair<int, CString>> named;
    for (int i = 0; tours && i < tours->GetCount(); ++i)
        if (const ZYV_PTZ_TOUR* t = tours->GetAt(i); t && t->szName[0])
            named.emplace_back(t->nNumber,
                               CString(std::string(t->szName, strnlen(t->szName, sizeof t->szName)).c_str()));
    ApplySlots(named);
}

// Reads just the list behind the rows. In tour mode, unlike AskLists, it leaves the preset choices
// of the tour page as they are.
void CDialogPTZSettings::ReadSlotsAgain() {
    if (!m_pMonitor) return;
    ++m_nListsPending;
    if (m_nMode == PTZ_SETTINGS_PRESETS) GetPTZPresetInfo(0);
    else GetPTZTourInfo();
    ProgressStartBusy();
}

// The result is not examined: the list is read again either way, so the rows show what the camera
// reports. Answers that come while this window is not busy, or is in the other mode, are ignored.
void CDialogPTZSettings::OnRemovePTZPreset(ZYV_RESULT) {
    if (!m_bBusy || m_nMode != PTZ_SETTINGS_PRESETS) return;
    ReadSlotsAgain();
    UpdateDeleteButton();
    m_pPresetPage->ResetPage();
}

void CDialogPTZSettings::OnRemovePTZTour(ZYV_RESULT) {
    if (!m_bBusy || m_nMode != PTZ_SETTINGS_TOURS) return;
    ReadSlotsAgain();
    UpdateDeleteButton();
    m_pTourPage->ResetPage();
}

void CDialogPTZSettings::OnDisconnect(ZYV_RESULT) {
    if (!m_pMonitor || !GetSafeHwnd()) return;
    // Clearing the tile first makes a repeated notification return at the top, and stops Reload
    // and ReadSlotsAgain from sending further requests.
    m_pMonitor = nullptr;
    ProgressEndBusy();
    m_pPresetPage->ClosePage();
    m_pTourPage->ClosePage();
    UnRegisteration();
    EndDialog(IDCANCEL);
}

// Turns a click into an edit. A slot without a name is free and starts an add; a named one starts
// a change. An index outside the rows, such as -1, clears the selection and resets the page.
void CDialogPTZSettings::SelectRow(int nRow) {
    m_nSelectedRow = nRow >= 0 && nRow < int(m_rows.size()) ? nRow : -1;
    if (const PtzSlot* slot = SelectedSlot()) {
        m_nEditAction = slot->strName.IsEmpty() ? PTZ_EDIT_ADD : PTZ_EDIT_EDIT;
        if (m_nMode == PTZ_SETTINGS_PRESETS) m_pPresetPage->BeginEdit(m_nEditAction);
        else m_pTourPage->BeginEdit(m_nEditAction);
    } else {
        m_nEditAction = PTZ_EDIT_NONE;
        if (m_nMode == PTZ_SETTINGS_PRESETS) m_pPresetPage->ResetPage();
        else m_pTourPage->ResetPage();
    }
    UpdateDeleteButton();
}

void CDialogPTZSettings::UpdateDeleteButton() {
    const PtzSlot* slot = SelectedSlot();
    Enable(this, IDC_PTZSET_DELETE, slot && !slot->strName.IsEmpty());
    // In tour mode the page's name field follows the selected slot, so a list that has been read
    // again also refreshes the name shown there.
    if (slot && m_nMode == PTZ_SETTINGS_TOURS && m_pTourPage && m_pTourPage->GetSafeHwnd())
        m_pTourPage->SetDlgItemText(IDC_PTZPAGE_NAME, slot->strName);
}

void CDialogPTZSettings::DeleteSelected() {
    const PtzSlot* slot = SelectedSlot();
    if (!slot || slot->strName.IsEmpty()) return;
    if (m_nMode == PTZ_SETTINGS_PRESETS) {
        ZYV_PTZ_PRESET p{};
        p.nNumber = slot->nNumber;
        zyv::Utf8CopyToField(p.szName, slot->strName);
        RemovePTZPreset(p);
    } else {
        ZYV_PTZ_TOUR t{};
        t.nNumber = slot->nNumber;
        zyv::Utf8CopyToField(t.szName, slot->strName);
        RemovePTZTour(t);
    }
    // This also sets m_bBusy, which the remove handlers check before they read the list again.
    ProgressStartBusy();
}

void CDialogPTZSettings::Refresh() { ReadSlotsAgain(); }

// Shows that an answer is awaited. The bar runs back and forth on a timer and measures no real
// progress. Calling it again while busy restarts the bar from zero.
void CDialogPTZSettings::ProgressStartBusy() {
    CConsole::Trace("##### ProgressStartBusy \n");
    m_nProgress = 0;
    m_bUp = true;
    if (m_progress.GetSafeHwnd()) m_progress.SetPos(0);
    if (GetSafeHwnd()) SetTimer(kBusyTimer, kBusyTick);
    m_bBusy = TRUE;
}

void CDialogPTZSettings::ProgressEndBusy() {
    CConsole::Trace("##### ProgressEndBusy \n");
    if (GetSafeHwnd()) KillTimer(kBusyTimer);
    if (m_progress.GetSafeHwnd()) m_progress.SetPos(0);
    m_bBusy = FALSE;
}

BOOL CDialogPTZSettings::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
    case IDC_PTZSET_DELETE: DeleteSelected(); return TRUE;
    case IDC_PTZSET_REFRESH: Refresh(); return TRUE;
    case IDC_PTZSET_CLOSE: EndDialog(IDCANCEL); return TRUE;
    default: return CDialog::OnCommand(wParam, lParam);
    }
}

LRESULT CDialogPTZSettings::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_TIMER:
        if (wParam == kBusyTimer) {
            // The position may overshoot by a step and is pulled back on the next tick. If
            // m_nUpper were 100 and m_nStep 30, 90 would go to 120, then be clamped to 100, turn
            // round and drop to 70.
            m_nProgress = std::clamp(m_nProgress, 0, m_nUpper);
            if (m_nProgress >= m_nUpper) m_bUp = false;
            if (m_nProgress <= 0) m_bUp = true;
            m_nProgress += m_bUp ? m_nStep : -m_nStep;
            if (m_progress.GetSafeHwnd()) m_progress.SetPos(m_nProgress);
            return 0;
        }
        break;
    case WM_QUICKLIST_GETLISTITEMDATA: {
        auto* d = reinterpret_cast<CQuickList::CListItemData*>(lParam);
        // The list holds no text of its own and asks for each cell when it draws. The range check
        // covers a request for a row that m_rows does not have.
        if (d && d->GetItem() >= 0 && d->GetItem() < int(m_rows.size())) {
            const PtzSlot& s = m_rows[size_t(d->GetItem())];
            if (d->GetSubItem() == 0) d->m_text.Format("%d", s.nNumber);
            else d->m_text = s.strName;
        }
        return 0;
    }
    case WM_QUICKLIST_CLICK: {
        auto* hit = reinterpret_cast<CQuickList::CListHitInfo*>(lParam);
        SelectRow(hit ? hit->m_item : -1);
        return 0;
    }
    case WM_NOTIFY: {
        const auto* nm = reinterpret_cast<const NMHDR*>(lParam);
        if (nm && nm->idFrom == IDC_PTZSET_TREE && nm->code == TVN_SELCHANGED) {
            const CString text = m_tree.GetSafeHwnd() ? m_tree.GetItemText(m_tree.GetSelectedItem()) : CString();
            // The item's label is the only link between a tree item and its mode, so these string
            // IDs must match those used in OnInitDialog.
            if (text == Str(772)) SetMode(PTZ_SETTINGS_PRESETS);
            else if (text == Str(759)) SetMode(PTZ_SETTINGS_TOURS);
            return 0;
        }
        break;
    }
    // Ends the notifications while the window still exists, so no handler works on destroyed
    // controls.
    case WM_DESTROY: UnRegisteration(); break;
    default: break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

// ---- the preset page -----------------------------------------------------------

BOOL CDialogPTZPresetPositions::OnInitDialog() {
    CDialog::OnInitDialog();
    m_ptz.Bind(this);
    for (UINT id : {UINT(IDC_PTZ_PRESET), 1345u, 1587u})
        if (CWnd* w = GetDlgItem(id)) w->ShowWindow(SW_HIDE);
    ResetPage();
    return TRUE;
}

BOOL CDialogPTZPresetPositions::OpenForMonitor(CDialogPTZSettings* pOwner, CWndMonitor* pMonitor) {
    // The tile is stored before ResetPage, which builds the position text from it.
    m_pMonitor = pMonitor;
    m_pOwner = pOwner;
    m_nEditAction = PTZ_EDIT_NONE;
    ResetPage();
    // The page needs its own registration as well as the live picture. If either fails the binding
    // is undone and the page stays unopened.
    if (!Bind(this, pMonitor, kPresetPageFilter) || !EnableVideoRender(kPictureRect, this)) {
        UnRegisteration();
        m_pMonitor = nullptr;
        return FALSE;
    }
    return TRUE;
}

void CDialogPTZPresetPositions::ResetPage() {
    m_ptz.DisableAll();
    Enable(this, IDC_PTZPAGE_APPLY, FALSE);
    // OnInitDialog calls this before a tile is set; the position text is then left alone.
    if (m_pMonitor) {
        CString pos;
        pos.Format("%s.%s", m_pMonitor->m_info.DeviceInfo.Name, m_pMonitor->m_info.szCameraName);
        SetDlgItemText(IDC_PTZPAGE_POSITION, pos);
    }
    SetDlgItemText(IDC_PTZPAGE_NAME, "");
    Enable(this, IDC_PTZPAGE_NAME, FALSE);
}

void CDialogPTZPresetPositions::EnableControls() {
    BOOL allowed = _UserInfo.UserGroupID == kAdministratorsGroupID;
    if (!allowed && m_pMonitor) {
        BOOL a = FALSE, b = FALSE, c = FALSE, d = FALSE;
        GetUserChannelRights(m_pMonitor->m_info.nDeviceID, m_pMonitor->m_info.nCameraNumber, &allowed, &a, &b, &c, &d);
    }
    if (CZyvModelSpec* spec = FindTileModelSpec(m_pMonitor)) m_ptz.EnableOffered(spec->GetPTZSpec(), allowed);
    Enable(this, IDC_PTZPAGE_APPLY, TRUE);
    Enable(this, IDC_PTZPAGE_NAME, TRUE);
    // Exceptions come after the general enabling, since they take controls away again. Vendor 15
    // gets a fixed name, and for vendor 6 an existing preset can be neither renamed nor applied.
    const int vendor = VendorOf(m_pMonitor);
    if (vendor == 15) Enable(this, IDC_PTZPAGE_NAME, FALSE);
    if (vendor == 6 && m_nEditAction == PTZ_EDIT_EDIT) {
        Enable(this, IDC_PTZPAGE_APPLY, FALSE);
        Enable(this, IDC_PTZPAGE_NAME, FALSE);
    }
}

void CDialogPTZPresetPositions::BeginEdit(int nAction) {
    m_nEditAction = nAction;
    const int speed = m_ptz.m_sliderSpeed.GetPos();
    EnableControls();
    const PtzSlot* slot = m_pOwner ? m_pOwner->SelectedSlot() : nullptr;
    const int vendor = VendorOf(m_pMonitor);
    CString name, group;
    // Vendor 15 names a preset by its number, so slot 7 gets the name "7". Vendor 6 leaves both
    // texts blank. Other vendors show the add or edit caption, and an edit starts from the present
    // name.
    if (vendor == 15 && slot) name.Format("%d", slot->nNumber);
    else if (vendor != 6) {
        group = Str(nAction == PTZ_EDIT_ADD ? 761 : 762);
        if (nAction == PTZ_EDIT_EDIT && slot) name = slot->strName;
    }
    SetDlgItemText(IDC_PTZPAGE_GROUP, group);
    SetDlgItemText(IDC_PTZPAGE_NAME, name);
    if (CWnd* edit = GetDlgItem(IDC_PTZPAGE_NAME)) edit->SetFocus();
    // Editing an existing preset also sends command 19 with its number. Row index 4 gives 5, the
    // slot's nNumber.
    if (nAction == PTZ_EDIT_EDIT && m_pOwner) ControlPTZ(19, speed + 1, m_pOwner->m_nSelectedRow + 1);
}

// Translates a button's code into the session's command. Codes above 18 and those without a
// translation are dropped. Speed is shifted by one: slider position 0 becomes 1, and the -1 passed
// on release becomes 0.
void CDialogPTZPresetPositions::Steer(int nCommand, int nSpeed) {
    const int code = ZyvPtzCommandOf(nCommand);
    if (code < 0 || nCommand > 18) return;
    ControlPTZ(code, nSpeed + 1, 0);
}

BOOL CDialogPTZPresetPositions::PreTranslateMessage(MSG* pMsg) {
    if (!pMsg) return FALSE;
    if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE)) return TRUE;
    if (const UINT id = m_ptz.ButtonOf(pMsg->hwnd)) {
        // As in the control window, the raw press and release are used so that a command goes out
        // at both moments. Here they go through this page's own binding instead of the main
        // window.
        if (pMsg->message == WM_LBUTTONDOWN) Steer(PtzPressCode(id), m_ptz.m_sliderSpeed.GetPos());
        else if (pMsg->message == WM_LBUTTONUP && PtzReleaseCode(id) >= 0) Steer(PtzReleaseCode(id), -1);
    }
    return CDialog::PreTranslateMessage(pMsg);
}

void CDialogPTZPresetPositions::Save() {
    const PtzSlot* slot = m_pOwner ? m_pOwner->SelectedSlot() : nullptr;
    if (!slot) return;
    const CString name = Text(this, IDC_PTZPAGE_NAME);
    if (name.IsEmpty()) {
        Warn(this, 763);
        SetDlgItemText(IDC_PTZPAGE_NAME, "");
        if (CWnd* edit = GetDlgItem(IDC_PTZPAGE_NAME)) edit->SetFocus();
        return;
    }
    ZYV_PTZ_PRESET p{};
    p.nNumber = slot->nNumber;
    zyv::Utf8CopyToField(p.szName, name);
    p.nViewTime = 0;
    // OnSetPTZPreset drops answers unless this is set, so it has to be set before the request goes
    // out.
    m_bSavePending = true;
    SetPTZPreset(p);
    // A slot was found above, so m_pOwner cannot be null here.
    m_pOwner->ProgressStartBusy();
}

void CDialogPTZPresetPositions::OnSetPTZPreset(ZYV_RESULT) {
    if (!m_bSavePending) return;  // another binding's save
    m_bSavePending = false;
    // Done whatever the result was: the new list shows whether the name was stored, and its answer
    // ends the busy display.
    if (m_pOwner) m_pOwner->ReadSlotsAgain();
}

// Ends the edit on both sides, since the owner keeps its own copy of the action. The page is
// unregistered afterwards, so OpenForMonitor must run before it is used again.
void CDialogPTZPresetPositions::ClosePage() {
    m_nEditAction = PTZ_EDIT_NONE;
    if (m_pOwner) {
        m_pOwner->m_nEditAction = PTZ_EDIT_NONE;
        m_pOwner->UpdateDeleteButton();
    }
    ShowWindow(SW_HIDE);
    UnRegisteration();
}

LRESULT CDialogPTZPresetPositions::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (KeepSliderPosition(this, message, wParam, {IDC_PTZ_SPEED})) return 0;
    switch (message) {
    case WM_PTZPAGECLOSE: ClosePage(); return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_PTZPAGE_APPLY) {
            Save();
            return 0;
        }
        if (LOWORD(wParam) == 1345) {
            // Posted instead of called, so the page closes after the button's command has been
            // handled.
            PostMessage(WM_PTZPAGECLOSE);
            return 0;
        }
        break;
    case WM_DESTROY: UnRegisteration(); break;
    default: break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

// ---- the guard tour page ------------------------------------------------------

BOOL CDialogPTZGuardTour::OnInitDialog() {
    CDialog::OnInitDialog();
    m_listSteps.SubclassDlgItem(IDC_TOUR_STEPS, this);
    m_listSteps.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    m_listSteps.InsertColumn(0, Str(425), LVCFMT_LEFT, 190);
    // The column takes its title from control 1607, so the two labels agree.
    m_listSteps.InsertColumn(1, Text(this, 1607), LVCFMT_LEFT, 100);
    if (CComboBox* times = static_cast<CComboBox*>(GetDlgItem(IDC_TOUR_VIEWTIME))) {
        // Save turns these texts into numbers with atoi, so entries must remain plain digits.
        for (const char* t : {"3", "5", "7", "10", "20", "30", "40", "50", "60"}) times->AddString(t);
        times->SetCurSel(0);
    }
    for (UINT id : {1345u, UINT(IDC_PTZPAGE_GROUP)})
        if (CWnd* w = GetDlgItem(id)) w->ShowWindow(SW_HIDE);
    ResetPage();
    return TRUE;
}

BOOL CDialogPTZGuardTour::OpenForMonitor(CDialogPTZSettings* pOwner, CWndMonitor* pMonitor) {
    m_nEditAction = PTZ_EDIT_NONE;
    ResetPage();
    m_pMonitor = pMonitor;
    m_pOwner = pOwner;
    if (!Bind(this, pMonitor, kSettingsFilter)) {
        m_pMonitor = nullptr;
        return FALSE;
    }
    return TRUE;
}

void CDialogPTZGuardTour::ResetPage() {
    for (UINT id : {IDC_TOUR_PRESETS, IDC_TOUR_VIEWTIME, IDC_TOUR_ADD, IDC_TOUR_UP, IDC_TOUR_DOWN, IDC_TOUR_REMOVE,
                    IDC_PTZPAGE_APPLY, IDC_PTZPAGE_NAME})
        Enable(this, id, FALSE);
    SetDlgItemText(IDC_PTZPAGE_NAME, "");
    // Steps and selection go before ShowSteps, which takes the item count and the button states
    // from them.
    m_steps.clear();
    m_nSelectedStep = -1;
    ShowSteps();
    for (UINT id : {IDC_TOUR_PRESETS, IDC_TOUR_VIEWTIME})
        if (CComboBox* c = static_cast<CComboBox*>(GetDlgItem(id))) c->SetCurSel(0);
}

void CDialogPTZGuardTour::EnableEditing() {
    // Each edit starts with no steps. For an existing tour they are filled in when the request
    // made by BeginEdit is answered.
    m_steps.clear();
    ShowSteps();
    for (UINT id : {IDC_TOUR_PRESETS, IDC_TOUR_VIEWTIME, IDC_TOUR_ADD, IDC_PTZPAGE_APPLY, IDC_PTZPAGE_NAME})
        Enable(this, id, TRUE);
    for (UINT id : {IDC_TOUR_UP, IDC_TOUR_DOWN, IDC_TOUR_REMOVE}) Enable(this, id, m_nSelectedStep >= 0);
    for (UINT id : {IDC_TOUR_PRESETS, IDC_TOUR_VIEWTIME})
        if (CComboBox* c = static_cast<CComboBox*>(GetDlgItem(id))) c->SetCurSel(0);
    if (VendorOf(m_pMonitor) == 8) Enable(this, IDC_PTZPAGE_NAME, FALSE);
}

void CDialogPTZGuardTour::BeginEdit(int nAction) {
    m_nEditAction = nAction;
    EnableEditing();
    const PtzSlot* slot = m_pOwner ? m_pOwner->SelectedSlot() : nullptr;
    CString name, group;
    // Vendor 8 identifies tours by number: its name field is locked by EnableEditing, shows
    // whatever name the slot has, and gets no caption.
    if (VendorOf(m_pMonitor) != 8) {
        group = Str(nAction == PTZ_EDIT_ADD ? 761 : 762);
        if (nAction == PTZ_EDIT_EDIT && slot) name = slot->strName;
    } else if (slot) {
        name = slot->strName;
    }
    SetDlgItemText(IDC_PTZPAGE_GROUP, group);
    SetDlgItemText(IDC_PTZPAGE_NAME, name);
    if (CWnd* edit = GetDlgItem(IDC_PTZPAGE_NAME)) edit->SetFocus();
    if (nAction == PTZ_EDIT_EDIT && slot && slot->nNumber >= 0) {
        // Marks the coming answer as this page's own. The tour's number is the argument, and since
        // slots start at 1 it cannot be mistaken for 0, the whole preset list.
        m_bStepsPending = true;
        GetPTZPresetInfo(slot->nNumber);
        if (m_pOwner) m_pOwner->ProgressStartBusy();
    }
}

void CDialogPTZGuardTour::SetAvailablePresets(const std::vector<std::pair<int, CString>>& presets) {
    // AddStep uses the combo's index to look up the preset number here, so the combo must keep the
    // entries in this same order.
    m_available = presets;
    if (CComboBox* c = static_cast<CComboBox*>(GetDlgItem(IDC_TOUR_PRESETS))) {
        c->ResetContent();
        for (const auto& p : presets) c->AddString(p.second);
        c->SetCurSel(0);
    }
}

void CDialogPTZGuardTour::OnGetPTZPresetInfo(ZYV_RESULT result, int tour, CDequeue<ZYV_PTZ_PRESET>* presets) {
    // Tour 0 answers carry the camera's preset list and belong to the settings window.
    if (tour == 0 || !m_bStepsPending || !GetSafeHwnd()) return;
    // Any answer ends the wait: a failed one leaves the tour without steps.
    m_bStepsPending = false;
    if (m_pOwner) m_pOwner->ProgressEndBusy();
    m_steps.clear();
    if (result != ZYV_OK) {
        ShowSteps();
        return;
    }
    const PtzSlot* slot = m_pOwner ? m_pOwner->SelectedSlot() : nullptr;
    // Steps are accepted only for a selected slot that has a name; a free slot shows none.
    if (slot && !slot->strName.IsEmpty())
        for (int i = 0; presets && i < presets->GetCount(); ++i)
            if (const ZYV_PTZ_PRESET* p = presets->GetAt(i)) {
                CString time;
                // The time becomes text like the combo's entries, but it may be a value the combo
                // does not offer, such as 15.
                time.Format("%d", p->nViewTime);
                m_steps.push_back(
                    {p->nNumber, CString(std::string(p->szName, strnlen(p->szName, sizeof p->szName)).c_str()), time});
            }
    ShowSteps();
}

// Call this after a change to m_steps or the selection. It gives the list its new length and,
// during an edit, enables the move and remove buttons only while a step is selected.
void CDialogPTZGuardTour::ShowSteps() {
    if (m_listSteps.GetSafeHwnd()) m_listSteps.SetItemCount(int(m_steps.size()));
    for (UINT id : {IDC_TOUR_UP, IDC_TOUR_DOWN, IDC_TOUR_REMOVE})
        if (m_nEditAction != PTZ_EDIT_NONE) Enable(this, id, m_nSelectedStep >= 0);
}

void CDialogPTZGuardTour::AddStep() {
    CComboBox* presets = static_cast<CComboBox*>(GetDlgItem(IDC_TOUR_PRESETS));
    CComboBox* times = static_cast<CComboBox*>(GetDlgItem(IDC_TOUR_VIEWTIME));
    const int p = presets ? presets->GetCurSel() : -1, t = times ? times->GetCurSel() : -1;
    // An empty combo reports -1, so nothing is added until the preset list has arrived.
    if (p < 0 || t < 0 || p >= int(m_available.size())) return;
    CString name, time;
    presets->GetLBText(p, name);
    times->GetLBText(t, time);
    CZyvModelSpec* spec = FindTileModelSpec(m_pMonitor);
    // Without a model spec this is false, and the new time is then given to the other steps too.
    const bool individual = spec && spec->GetPTZSpec().EnableIndividualViewTime();
    AddTourStep(m_steps, {m_available[size_t(p)].first, name, time}, individual);
    ShowSteps();
}

void CDialogPTZGuardTour::MoveStep(bool up) {
    if (m_nSelectedStep < 0) return;
    // The selection moves along with the step, so repeated clicks carry the same step further.
    m_nSelectedStep = MoveTourStep(m_steps, m_nSelectedStep, up);
    ShowSteps();
}

void CDialogPTZGuardTour::RemoveStep() {
    if (m_nSelectedStep < 0 || m_nSelectedStep >= int(m_steps.size())) return;
    m_steps.erase(m_steps.begin() + m_nSelectedStep);
    // No step stays selected after a removal, so the next one cannot be removed by a second click.
    m_nSelectedStep = -1;
    ShowSteps();
}

// Checks in order: a selected slot, a name unless the vendor numbers its tours, and at least one
// step. A failed check sends nothing and leaves the entries in place for another try.
void CDialogPTZGuardTour::Save() {
    const PtzSlot* slot = m_pOwner ? m_pOwner->SelectedSlot() : nullptr;
    if (!slot) return;
    const bool numbered = VendorOf(m_pMonitor) == 8;
    CString name = Text(this, IDC_PTZPAGE_NAME);
    if (!numbered && name.IsEmpty()) {
        Warn(this, 764);
        SetDlgItemText(IDC_PTZPAGE_NAME, "");
        if (CWnd* edit = GetDlgItem(IDC_PTZPAGE_NAME)) edit->SetFocus();
        return;
    }
    if (m_steps.empty()) {
        Warn(this, 798);
        return;
    }
    // The number replaces whatever the field shows, so tour 3 is stored under the name "3".
    if (numbered) name.Format("%d", slot->nNumber);
    ZYV_PTZ_TOUR tour{};
    tour.nNumber = slot->nNumber;
    zyv::Utf8CopyToField(tour.szName, name);
    std::vector<ZYV_PTZ_PRESET> steps;
    // Steps are sent in the order of the list, so moving a step up or down changes the tour
    // itself.
    for (const PtzTourStep& s : m_steps) {
        ZYV_PTZ_PRESET p{};
        p.nNumber = s.nPreset;
        zyv::Utf8CopyToField(p.szName, s.strName);
        p.nViewTime = atoi(s.strViewTime);
        steps.push_back(p);
    }
    // Set before the request, because OnSetPTZTour ignores answers without it.
    m_bSavePending = true;
    SetPTZTour(tour, steps);
    if (m_pOwner) m_pOwner->ProgressStartBusy();
}

void CDialogPTZGuardTour::OnSetPTZTour(ZYV_RESULT) {
    if (!m_bSavePending) return;
    m_bSavePending = false;
    // A failed save also leads here; the list that is read again shows the stored state.
    if (m_pOwner) m_pOwner->ReadSlotsAgain();
}

void CDialogPTZGuardTour::ClosePage() {
    m_nEditAction = PTZ_EDIT_NONE;
    if (m_pOwner) {
        m_pOwner->m_nEditAction = PTZ_EDIT_NONE;
        m_pOwner->UpdateDeleteButton();
    }
    // The action is already PTZ_EDIT_NONE, so ShowSteps empties the list without touching the
    // buttons.
    m_steps.clear();
    ShowSteps();
    ShowWindow(SW_HIDE);
    UnRegisteration();
}

BOOL CDialogPTZGuardTour::PreTranslateMessage(MSG* pMsg) {
    // Without this, Enter or Escape would reach the page as an OK or Cancel command while the user
    // is typing a name.
    if (pMsg && pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE)) return TRUE;
    return CDialog::PreTranslateMessage(pMsg);
}

LRESULT CDialogPTZGuardTour::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PTZPAGECLOSE: ClosePage(); return 0;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_TOUR_ADD: AddStep(); return 0;
        case IDC_TOUR_UP: MoveStep(true); return 0;
        case IDC_TOUR_DOWN: MoveStep(false); return 0;
        case IDC_TOUR_REMOVE: RemoveStep(); return 0;
        case IDC_PTZPAGE_APPLY: Save(); return 0;
        // Posted so that the command finishes before the page is hidden and unregistered.
        case 1345: PostMessage(WM_PTZPAGECLOSE); return 0;
        default: break;
        }
        break;
    case WM_QUICKLIST_GETLISTITEMDATA: {
        auto* d = reinterpret_cast<CQuickList::CListItemData*>(lParam);
        // As in the settings window, the cells are filled on request: column 0 is the preset's
        // name, column 1 its view time.
        if (d && d->GetItem() >= 0 && d->GetItem() < int(m_steps.size())) {
            const PtzTourStep& s = m_steps[size_t(d->GetItem())];
            d->m_text = d->GetSubItem() == 0 ? s.strName : s.strViewTime;
        }
        return 0;
    }
    case WM_QUICKLIST_CLICK: {
        auto* hit = reinterpret_cast<CQuickList::CListHitInfo*>(lParam);
        // A click outside the steps deselects, and ShowSteps then disables the move and remove
        // buttons.
        m_nSelectedStep = hit && hit->m_item >= 0 && hit->m_item < int(m_steps.size()) ? hit->m_item : -1;
        ShowSteps();
        return 0;
    }
    case WM_DESTROY: UnRegisteration(); break;
    default: break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}
