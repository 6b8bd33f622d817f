// The disk-space warning.
#include <videowall/DialogDiskSpaceWarning.h>

#include <mfc/resource.h>
#include <win/files.h>

#include <cstring>
#include <string>

bool IsDiskSpaceLow(uint64_t total, uint64_t used, bool measured) {
    // A drive that cannot be measured counts as full: nothing is stored then.
    if (!measured || total == 0) return true;
    return used * 100 / total >= 90;
}

bool GetDiskUsage(const char* folder, uint64_t* total, uint64_t* used) {
    *total = *used = 0;
    if (!folder || !*folder) return false;
    ULARGE_INTEGER avail{}, t{}, f{};
    if (!GetDiskFreeSpaceExA(folder, &avail, &t, &f)) return false;
    *total = t.QuadPart;
    *used = t.QuadPart >= f.QuadPart ? t.QuadPart - f.QuadPart : 0;
    return true;
}

namespace {
const zyv::res::Source& Resources() {
    static const zyv::res::Source source = {
        {},
        {{1141,
          "Dialog",
          DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
          0,
          0,
          240,
          70,
          "MS Sans Serif",
          8,
          {zyv::res::CText("", 1653, 7, 10, 226, 24), zyv::res::DefPushButton("OK", IDOK, 95, 46, 50, 14)}}},
    };
    return source;
}
}  // namespace

void RegisterDiskSpaceWarningResources() {
    static bool done = false;
    if (done) return;
    done = true;
    zyv::res::Register(&Resources());
}

CDialogDiskSpaceWarning::CDialogDiskSpaceWarning(CWnd* parent, const char* folder)
    : CDialog(IDD, parent), m_pParent(parent) {
    if (folder) {
        std::strncpy(m_szFolder, folder, sizeof m_szFolder - 1);
    }
}

CString CDialogDiskSpaceWarning::GetWarningText() const {
    CString text;
    text.Format("Disk Space is not enough. Delete image under %s", m_szFolder);
    return text;
}

BOOL CDialogDiskSpaceWarning::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_TEXT, GetWarningText());
    return TRUE;
}

void CDialogDiskSpaceWarning::PostNcDestroy() { delete this; }
