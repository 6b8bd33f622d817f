/*
 * Shows the progress dialog and drives the patching from its timer. OnInitDialog loads the
 * package, makes the runner and starts the timer last; a tick that finds an item saves its
 * definition to disk, runs the patcher on that file and drops the item. The tick that finds the
 * list empty ends the dialog. OnDestroy stops the timer before it destroys the runner. The busy
 * flag keeps a tick from starting while an earlier one is still inside a patcher.
 */
#include <fenwaly/ModelPatchDlg.h>

#include <zyvcommon/FileOperation.h>
#include <zyvcommon/Path.h>

#include <mfc/resource.h>

namespace {

// The program's icon (128): a database drum with a green patch mark, drawn
// here as 32 x 32 pixels.
const std::vector<unsigned char>& ProgramIconBytes() {
    // Made once and kept to the end of the program, because the registered source holds a pointer
    // to these bytes.
    static const std::vector<unsigned char> bytes = [] {
        const int n = 32;
        std::vector<uint32_t> px(n * n, 0xFFFFFF);
        auto put = [&](int x, int y, uint32_t c) {
            if (x >= 0 && x < n && y >= 0 && y < n) px[y * n + x] = c;
        };
        for (int y = 6; y <= 26; ++y)
            for (int x = 4; x <= 21; ++x)
                put(x, y, (y == 6 || y == 11 || y == 16 || y == 21 || y == 26) ? 0x1F3F7F : 0x6F9FDF);
        for (int y = 6; y <= 26; ++y) {
            put(4, y, 0x1F3F7F);
            put(21, y, 0x1F3F7F);
        }
        // A plus of two bars crossing at 24, 21; painted after the drum, whose lower right corner
        // it covers.
        for (int y = 14; y <= 28; ++y)
            for (int x = 18; x <= 30; ++x)
                if ((x >= 22 && x <= 26) || (y >= 19 && y <= 23)) put(x, y, 0x2F9F3F);
        return zyv::res::BitmapFile24(n, n, px);
    }();
    return bytes;
}

}  // namespace

void RegisterModelPatchResources() {
    static const zyv::res::Source source = {
        {},
        {{CModelPatchDlg::IDD,
          "Model Patch Program",
          DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
          0,
          0,
          210,
          31,
          "MS Shell Dlg",
          9,
          {zyv::res::LText("", CModelPatchDlg::IDC_FILE_NAME, 7, 7, 196, 8),
           zyv::res::LText("82%", CModelPatchDlg::IDC_PERCENT, 187, 16, 16, 8),
           {"msctls_progress32", CModelPatchDlg::IDC_PROGRESS, "", WS_CHILD | WS_VISIBLE | WS_BORDER | PBS_SMOOTH, 7,
            16, 170, 8}}}},
        {},
        {},
        {{CModelPatchDlg::IDI_PROGRAM, ProgramIconBytes().data(), ProgramIconBytes().size()}},
    };
    // The constructor of every dialog object comes through here; the flag keeps the source from
    // being registered twice.
    static bool done = false;
    if (!done) zyv::res::Register(&source);
    done = true;
}

BEGIN_MESSAGE_MAP(CModelPatchDlg, CDialog)
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CModelPatchDlg::CModelPatchDlg(CWnd* parent) : CDialog(IDD, parent) {
    RegisterModelPatchResources();
    m_strPackagePath = nsPath::GetModuleFileNameA().GetStr(0);
}

CModelPatchDlg::~CModelPatchDlg() = default;

BOOL CModelPatchDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_hIcon = ::LoadIcon(nullptr, MAKEINTRESOURCE(IDI_PROGRAM));
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    m_pRunner = std::make_unique<CPatchRunner>();
    auto* progress = static_cast<CProgressCtrl*>(GetDlgItem(IDC_PROGRESS));
    if (progress) {
        progress->SetRange32(0, 100);
        progress->SetPos(0);
    }
    SetDlgItemText(IDC_FILE_NAME, "");
    SetDlgItemText(IDC_PERCENT, "");
    if (!m_package.LoadFromFile(m_strPackagePath) || m_package.GetCount() == 0) {
        EndDialog(IDCANCEL);  // nothing is written
        return TRUE;
    }
    m_nPos = 0;
    m_nUpper = static_cast<int>(m_package.GetCount());
    if (progress) progress->SetRange32(0, m_nUpper);
    SetTimer(kPatchTimer, 10, nullptr);
    return TRUE;
}

// Minimised, the dialog shows its icon centred in its client area.
void CModelPatchDlg::OnPaint() {
    if (!IsIconic()) {
        CDialog::OnPaint();
        return;
    }
    // Must be made even for this little drawing: it marks the window as painted, or Windows would
    // go on sending WM_PAINT.
    CPaintDC dc(this);
    zyv::DrawIconCentred(this, dc, m_hIcon);
}

HCURSOR CModelPatchDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

// Enter and Escape do not close the dialog: it closes when the work is done.
BOOL CModelPatchDlg::PreTranslateMessage(MSG* pMsg) {
    // Passes by the base class, which would turn Enter and Escape into dialog commands; the key
    // still goes to the control with the focus.
    if (pMsg->message == WM_KEYDOWN) return FALSE;
    return CDialog::PreTranslateMessage(pMsg);
}

// Needs a list with an item in it. The item is dropped whether or not it could be saved, so the
// list shrinks with each call and the dialog comes to its end.
void CModelPatchDlg::PatchFirstItem() {
    CPatchPackage::Item* item = m_package.GetFirst();
    // The packer's names begin with a backslash, so none is added.
    const CString target = nsPath::GetCurrentDirectoryA().GetStr(0) + item->name;
    CFileOperation files;
    nsPath::CPath folder = nsPath::CPath(target).GetPath();
    folder.RemoveBackslash();
    bool ready = files.CheckPath(folder.GetStr(0)) != 0 || files.CreatePath(folder.GetStr(0));
    // The patcher reads the file from disk, hence it runs only after a good save. The empty option
    // makes the setup patcher take the current folder.
    if (ready && files.CheckPath(folder.GetStr(0)) == 2 && item->definition.Save(target) == kDefinitionOk)
        m_pRunner->Run(m_package.IsSetupDbTarget() ? 0 : 1, target, "");
    m_package.RemoveFirst();
    m_strLastFileName = nsPath::CPath(target).GetName();
    SetDlgItemText(IDC_FILE_NAME, m_strLastFileName);
    ++m_nPos;
}

void CModelPatchDlg::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent != kPatchTimer || m_bBusy) return;
    m_bBusy = true;
    // Taken before patching, so the last item's 100% stays until the next tick: 3 items show 33%,
    // 66% and 100%, and the fourth tick closes.
    const bool done = m_package.GetCount() == 0;
    if (done) m_nPos = m_nUpper;
    else PatchFirstItem();
    if (auto* progress = static_cast<CProgressCtrl*>(GetDlgItem(IDC_PROGRESS))) progress->SetPos(m_nPos);
    m_strLastPercent.Format("%3d%%", m_nUpper ? m_nPos * 100 / m_nUpper : 100);
    SetDlgItemText(IDC_PERCENT, m_strLastPercent);
    m_bBusy = false;
    if (done) EndDialog(IDOK);
}

void CModelPatchDlg::OnDestroy() {
    KillTimer(kPatchTimer);
    m_pRunner.reset();
    SetIcon(nullptr, TRUE);
    SetIcon(nullptr, FALSE);
    if (m_hIcon) ::DestroyIcon(m_hIcon);
    m_hIcon = nullptr;
    CDialog::OnDestroy();
}
