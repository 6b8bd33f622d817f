// File and folder dialogs: drawn with the toolkit's own dialogs, or answered
// by the test hook.
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLineEdit>

#include <memory>

#include <mutex>

#include "mfc/filedlg.h"
#include "mfc/resource.h"
#include "ui/ui.h"

using namespace zyv::ui;

namespace {
// Shows file and folder choosers and returns the picked paths, or lets an installed hook answer in
// their place. Both dialog entry points build a request and test g_hook under g_mu. They then go
// to Ask or run a toolkit dialog that blocks until it is closed. CFileDialog gathers its m_ofn
// fields into the request, and either way the paths end up in m_chosen, which the path getters
// read. While a drawn dialog is open, two helpers find it among the top-level widgets to type into
// it or cancel it.
std::mutex g_mu;
// The hook and its context belong together, so both are read and replaced under g_mu.
zyv::FileDialogHook g_hook = nullptr;
void* g_ctx = nullptr;

// True means at least one path came back, so callers may use paths.front() without a further
// check.
bool Ask(const zyv::FileDialogRequest& rq, std::vector<std::string>& paths) {
    zyv::FileDialogHook hook;
    void* ctx;
    {
        // The pair is copied under the lock and the hook is called after it is released. The mutex
        // is not recursive, so a hook that calls SetFileDialogHook would otherwise deadlock.
        std::lock_guard<std::mutex> lock(g_mu);
        hook = g_hook;
        ctx = g_ctx;
    }
    paths.clear();
    if (hook) return hook(ctx, rq, paths) && !paths.empty();
    return false;
}

// "Name|*.a;*.b|" pairs -> the toolkit's "Name (*.a *.b)" filters.
QStringList QtFilters(const std::string& pipes) {
    // "Audio|*.wav;*.mp3|All|*.*|" splits into five parts, the last one empty, and gives "Audio
    // (*.wav *.mp3)" and "All (*.*)".
    QStringList parts = Q(pipes.c_str()).split(QLatin1Char('|'));
    QStringList out;
    // Needing i + 1 in range drops an unpaired last piece, such as the empty one after a closing
    // '|'.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) break;
        QString pat = parts[i + 1];
        pat.replace(QLatin1Char(';'), QLatin1Char(' '));
        // A name that already shows its patterns ("Video (*.avi)") keeps them once.
        QString shown = parts[i];
        // The separators are made alike before the comparison: "Video (*.avi;*.mpg)" becomes
        // "Video (*.avi *.mpg)", which already ends in its patterns.
        shown.replace(QLatin1Char(';'), QLatin1Char(' '));
        if (shown.endsWith(QStringLiteral("(%1)").arg(pat))) out << shown;
        else out << QStringLiteral("%1 (%2)").arg(parts[i], pat);
    }
    return out;
}
// The drawn file dialog on the screen, if any.
QFileDialog* ShownFileDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<QFileDialog*>(w); f && f->isVisible()) return f;
    return nullptr;
}
}  // namespace

namespace zyv::ui {
// For the folder browser: whether a test hook answers, and asking it.
bool FileDialogHooked() {
    std::lock_guard<std::mutex> lock(g_mu);
    return g_hook != nullptr;
}
bool AskFileDialogHook(const zyv::FileDialogRequest& rq, std::vector<std::string>& paths) { return Ask(rq, paths); }
}  // namespace zyv::ui

namespace zyv {
// Returns the old hook, and its context through previousContext, so that a caller can put both
// back later.
FileDialogHook SetFileDialogHook(FileDialogHook hook, void* context, void** previousContext) {
    std::lock_guard<std::mutex> lock(g_mu);
    FileDialogHook old = g_hook;
    if (previousContext) *previousContext = g_ctx;
    g_hook = hook;
    g_ctx = hook ? context : nullptr;
    return old;
}

// True means a dialog was found, even when name is null and nothing was typed.
bool TypeIntoShownFileDialog(const char* folder, const char* name) {
    QFileDialog* fd = ShownFileDialog();
    if (!fd) return false;
    // Both paths are made absolute first, so a different spelling of the current folder does not
    // cause a directory change.
    if (folder && fd->directory().absolutePath() != QDir(Q(folder)).absolutePath()) fd->setDirectory(Q(folder));
    if (auto* edit = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); edit && name) {
        // QLineEdit reports textChanged only when the text differs. Clearing first makes a
        // repeated name reach the dialog's handlers again.
        edit->clear();
        edit->setText(Q(name));
    }
    return true;
}

bool CancelShownFileDialog(const char* pngPath) {
    QFileDialog* fd = ShownFileDialog();
    if (!fd) return false;
    // The picture must be taken before reject(), which hides the dialog and ends its exec().
    if (pngPath) fd->grab().save(QString::fromUtf8(pngPath));
    fd->reject();
    return true;
}

// path is written only on success; a cancelled dialog leaves the caller's string as it was.
bool BrowseForFolder(HWND owner, const char* title, const char* initialFolder, std::string& path) {
    FileDialogRequest rq{"folder", title ? title : "", initialFolder ? initialFolder : "", "", 0, HWND()};
    std::vector<std::string> paths;
    bool hooked;
    {
        std::lock_guard<std::mutex> lock(g_mu);
        hooked = g_hook != nullptr;
    }
    if (hooked) {
        // A hook that declines counts as cancel; the drawn dialog is not tried after it.
        if (!Ask(rq, paths)) return false;
        path = paths.front();
        return true;
    }
    if (!EnsureApp()) return false;
    QFileDialog d(WidgetOf(owner) ? WidgetOf(owner)->window() : nullptr, Q(title), Q(initialFolder));
    d.setFileMode(QFileDialog::Directory);
    d.setOption(QFileDialog::ShowDirsOnly);
    // The toolkit's own dialog is a QFileDialog widget on the screen, which is what
    // ShownFileDialog looks for.
    d.setOption(QFileDialog::DontUseNativeDialog);
    // With an owner only that window is blocked; without one the whole application is.
    d.setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    DrainScope drain;
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return false;
    path = S(d.selectedFiles().front());
    return true;
}
}  // namespace zyv

IMPLEMENT_DYNAMIC(CFileDialog, CDialog)

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName, DWORD dwFlags,
                         LPCTSTR lpszFilter, CWnd* pParentWnd, DWORD, BOOL)
    : m_bOpenFileDialog(bOpenFileDialog) {
    m_pParentWnd = pParentWnd;
    m_ofn.lStructSize = sizeof(m_ofn);
    m_ofn.Flags = dwFlags;
    // m_ofn points into this object: the file name buffer here and m_defExt below, so the caller's
    // strings need not outlive the constructor.
    m_ofn.lpstrFile = m_fileBuf;
    m_ofn.nMaxFile = sizeof(m_fileBuf);
    // Filter indexes count from 1; DoModal subtracts 1 to index its list.
    m_ofn.nFilterIndex = 1;
    if (lpszFileName) zyv::Utf8CopyToField(m_fileBuf, lpszFileName);
    if (lpszDefExt) {
        m_defExt = lpszDefExt;
        m_ofn.lpstrDefExt = m_defExt.GetString();
    }
    if (lpszFilter) m_filterText = lpszFilter;  // kept in the '|' form
}

CFileDialog::~CFileDialog() = default;

INT_PTR CFileDialog::DoModal() {
    m_chosen.clear();
    std::string filter;
    if (m_ofn.lpstrFilter) {
        // NUL-separated pairs set by the caller directly.
        for (const char* p = m_ofn.lpstrFilter; *p; p += std::strlen(p) + 1) {
            // "Wave\0*.wav\0\0" becomes "Wave|*.wav|", the same form as m_filterText, so one
            // parser serves both sources.
            filter += p;
            filter += '|';
        }
    } else {
        filter = m_filterText.GetString();
    }
    // As the system's dialog does: a file name without a folder of its own
    // (a pattern such as "*.wav" too) opens in the initial folder.
    std::string initial = m_ofn.lpstrFile ? m_ofn.lpstrFile : "";
    const std::string folder = m_ofn.lpstrInitialDir ? m_ofn.lpstrInitialDir : "";
    if (!folder.empty() && initial.find_first_of("/\\") == std::string::npos) {
        const bool ends = folder.back() == '/' || folder.back() == '\\';
        initial = initial.empty() ? folder : folder + (ends ? "" : "/") + initial;
    }
    zyv::FileDialogRequest rq{m_bOpenFileDialog ? "open" : "save",
                              m_ofn.lpstrTitle ? m_ofn.lpstrTitle : "",
                              initial.c_str(),
                              filter.c_str(),
                              m_ofn.Flags,
                              HWND()};
    std::vector<std::string> paths;
    bool hooked;
    {
        std::lock_guard<std::mutex> lock(g_mu);
        hooked = g_hook != nullptr;
    }
    if (hooked) {
        if (!Ask(rq, paths)) return IDCANCEL;
    } else {
        if (!EnsureApp()) return IDCANCEL;
        HWND owner = PreModal();
        QFileDialog d(WidgetOf(owner) ? WidgetOf(owner)->window() : nullptr, Q(rq.title));
        d.setOption(QFileDialog::DontUseNativeDialog);
        d.setAcceptMode(m_bOpenFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        d.setFileMode(!m_bOpenFileDialog                     ? QFileDialog::AnyFile
                      : (m_ofn.Flags & OFN_ALLOWMULTISELECT) ? QFileDialog::ExistingFiles
                                                             : QFileDialog::ExistingFile);
        if (!(m_ofn.Flags & OFN_OVERWRITEPROMPT)) d.setOption(QFileDialog::DontConfirmOverwrite);
        QStringList f = QtFilters(filter);
        if (!f.isEmpty()) {
            d.setNameFilters(f);
            // An index outside the list is ignored, and the dialog keeps its own choice of filter.
            if (m_ofn.nFilterIndex >= 1 && static_cast<int>(m_ofn.nFilterIndex) <= f.size())
                d.selectNameFilter(f[static_cast<int>(m_ofn.nFilterIndex) - 1]);
        }
        if (!m_defExt.IsEmpty()) d.setDefaultSuffix(Q(m_defExt.GetString()));
        if (!initial.empty()) d.selectFile(Q(initial.c_str()));
        d.setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
        // Set before any signal is connected, so OnInitDialog already finds the starting folder.
        m_currentFolder = S(d.directory().absolutePath()).c_str();
        // The program's template goes below the standard controls; the
        // dialog hears of folder, name and entry changes.
        std::unique_ptr<CDialog> below;
        // Only templates named by an integer id are built; a string name is passed over.
        if ((m_ofn.Flags & OFN_ENABLETEMPLATE) && m_ofn.lpTemplateName && IS_INTRESOURCE(m_ofn.lpTemplateName)) {
            const UINT id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(m_ofn.lpTemplateName));
            below = std::make_unique<CDialog>(id, nullptr);
            if (below->Create(id, nullptr)) {
                if (QWidget* w = WidgetOf(below->m_hWnd)) {
                    const QSize size = w->size();  // the template's, its controls placed by hand
                    w->setParent(&d, Qt::Widget);
                    w->setMinimumSize(size);
                    // The template takes a new last row across all columns of the dialog's grid.
                    if (auto* grid = qobject_cast<QGridLayout*>(d.layout()))
                        grid->addWidget(w, grid->rowCount(), 0, 1, grid->columnCount());
                    w->show();
                }
                // Set before OnInitDialog so that the override can reach the template's controls.
                // The button texts are applied after it because it may call SetControlText.
                m_pTemplateWnd = below.get();
                OnInitDialog();
                if (!m_okText.IsEmpty()) d.setLabelText(QFileDialog::Accept, Q(m_okText.GetString()));
                if (!m_cancelText.IsEmpty()) d.setLabelText(QFileDialog::Reject, Q(m_cancelText.GetString()));
            } else {
                below.reset();
            }
        }
        QObject::connect(&d, &QFileDialog::directoryEntered, [this](const QString& dir) {
            m_currentFolder = S(dir).c_str();
            OnFolderChange();
        });
        QObject::connect(&d, &QFileDialog::currentChanged, [this, &d](const QString& path) {
            m_currentFolder = S(d.directory().absolutePath()).c_str();
            const std::string p = S(path);
            OnItemChange(p.c_str());
        });
        // A name in the file name box comes from the list's selection or
        // the keyboard; one that names a file of the folder is the entry
        // under the cursor too.
        if (auto* edit = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            QObject::connect(edit, &QLineEdit::textChanged, [this, &d](const QString& text) {
                // The name and folder are stored before OnFileNameChange runs, so the handler
                // reads the new values.
                m_typedName = S(text).c_str();
                m_currentFolder = S(d.directory().absolutePath()).c_str();
                OnFileNameChange();
                const QString path = d.directory().absoluteFilePath(text);
                if (!text.isEmpty() && QFileInfo(path).isFile()) {
                    const std::string p = S(path);
                    OnItemChange(p.c_str());
                }
            });
        DrainScope drain;
        const int answer = d.exec();
        // The template's widget is now a child of d, whose destructor would delete it. It is
        // destroyed here first, whether the answer was accept or cancel.
        if (below) {
            m_pTemplateWnd = nullptr;
            below->DestroyWindow();
            below.reset();
        }
        if (answer != QDialog::Accepted) return IDCANCEL;
        for (const QString& s : d.selectedFiles()) paths.push_back(S(s));
        if (paths.empty()) return IDCANCEL;
    }
    for (std::string& p : paths) {
        // A saved name without a dot gets the default extension: "/a.b/song" with "wav" becomes
        // "/a.b/song.wav", since only the part after the last slash is tested. "take.1" stays as
        // it is.
        if (!m_bOpenFileDialog && !m_defExt.IsEmpty()) {
            size_t slash = p.find_last_of('/');
            std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
            if (name.find('.') == std::string::npos) p += "." + std::string(m_defExt.GetString());
        }
        m_chosen.emplace_back(p.c_str());
    }
    // m_chosen has an entry here, because both branches above return IDCANCEL when there are no
    // paths.
    zyv::Utf8CopyToField(m_fileBuf, m_chosen.front().GetString());
    CString name = GetFileName();
    // For "/music/song.wav" the length 15 less the name's 8 gives offset 7. The dot at 4 puts the
    // extension at 7 + 4 + 1 = 12. A name without a dot gives 0.
    m_ofn.nFileOffset = static_cast<WORD>(m_chosen.front().GetLength() - name.GetLength());
    int dot = name.ReverseFind('.');
    m_ofn.nFileExtension = dot < 0 ? 0 : static_cast<WORD>(m_ofn.nFileOffset + dot + 1);
    return IDOK;
}

// The texts are only stored; DoModal puts them on the buttons after OnInitDialog, when a template
// was created.
void CFileDialog::SetControlText(int nID, LPCSTR lpsz) {
    if (nID == IDOK) m_okText = lpsz;
    if (nID == IDCANCEL) m_cancelText = lpsz;
}

CString CFileDialog::GetPathName() const { return m_chosen.empty() ? CString() : m_chosen.front(); }
CString CFileDialog::GetFileName() const {
    CString p = GetPathName();
    int s = p.ReverseFind('/');
    return s < 0 ? p : p.Mid(s + 1);
}
CString CFileDialog::GetFileExt() const {
    CString n = GetFileName();
    int d = n.ReverseFind('.');
    return d < 0 ? CString() : n.Mid(d + 1);
}
// Cuts at the last dot only, so "a.b.wav" gives "a.b".
CString CFileDialog::GetFileTitle() const {
    CString n = GetFileName();
    int d = n.ReverseFind('.');
    return d < 0 ? n : n.Left(d);
}
CString CFileDialog::GetFolderPath() const {
    CString p = GetPathName();
    int s = p.ReverseFind('/');
    // A file in the root, "/a.wav", gives "/" rather than an empty folder; a path with no slash
    // gives an empty string.
    return s <= 0 ? CString(s == 0 ? "/" : "") : p.Left(s);
}
POSITION CFileDialog::GetStartPosition() const {
    // A position is the index plus 1, so that the first entry differs from the null that ends the
    // walk.
    return m_chosen.empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<uintptr_t>(1));
}
CString CFileDialog::GetNextPathName(POSITION& pos) const {
    // A null position wraps round to the largest size_t and is caught by the range check. With two
    // files, position 1 returns the first and moves to 2, which returns the second and becomes
    // null.
    size_t i = static_cast<size_t>(reinterpret_cast<uintptr_t>(pos)) - 1;
    if (i >= m_chosen.size()) {
        pos = nullptr;
        return CString();
    }
    pos = i + 1 < m_chosen.size() ? reinterpret_cast<POSITION>(static_cast<uintptr_t>(i + 2)) : nullptr;
    return m_chosen[i];
}
