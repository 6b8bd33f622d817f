// The folder browser: item lists over paths, the browser's window and its
// callback, the filter site, and the drawn browser (a lazily filled tree of
// folders with its status line, edit box and buttons).
#include <QtCore/QPointer>
#include <QtGui/QPixmap>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <unordered_map>

#include "mfc/shlobj.h"
#include "ui/ui.h"

namespace fs = std::filesystem;
using namespace zyv::ui;

// Runs one modal choice of a folder or file and returns the result as an item list, which here
// holds just a path. SHBrowseForFolder keeps the state in a Browser on its stack, enters it in
// g_browsers under a message-only window, and runs either the Qt dialog or the file dialog hook.
// Messages to that window and the exported browser functions find the state again through the map,
// and later selection changes pass through Select, which can tell the callback. Listings come from
// List, which asks the filter installed through Site. Both ways of running end in Accept, which
// decides whether an answer closes the browser.
struct ITEMIDLIST {
    std::string path;
};

namespace zyv::ui {
bool FileDialogHooked();
bool AskFileDialogHook(const zyv::FileDialogRequest& rq, std::vector<std::string>& paths);
}  // namespace zyv::ui

namespace {

// Works on the text alone, so symbolic links are not resolved and the path need not exist:
// "/a/b/../c/" becomes "/a/c". The loop drops trailing slashes but keeps a lone "/". Selections
// and tree paths are compared as strings, so both sides must be in this form.
std::string Normal(const std::string& p) {
    if (p.empty()) return p;
    std::error_code ec;
    fs::path n = fs::path(p).lexically_normal();
    std::string s = n.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    (void)ec;
    return s;
}

// The error_code overload keeps a failed lookup from throwing; such a path counts as absent.
bool Exists(const std::string& p) {
    std::error_code ec;
    return !p.empty() && fs::exists(p, ec);
}

bool IsDir(const std::string& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

std::string NameOf(const std::string& p) {
    // The general rule would give an empty name for the root, since nothing follows its only
    // slash.
    if (p == "/") return "/";
    size_t s = p.find_last_of('/');
    return s == std::string::npos ? p : p.substr(s + 1);
}

// One folder of the file system, as the filter sees it. Lives on the stack
// of a listing; references are not counted.
class FsFolder final : public IShellFolder {
public:
    explicit FsFolder(std::string path) : m_path(std::move(path)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IShellFolder) {
            *out = static_cast<IShellFolder*>(this);
            // No AddRef is needed for the pointer handed out: the count is fixed, and the object's
            // life is bound to its scope, not to its references.
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE ParseDisplayName(HWND, void*, LPCSTR name, ULONG* eaten, LPITEMIDLIST* ppidl,
                                               ULONG* attributes) override {
        if (!ppidl || !name) return E_POINTER;
        // A name with a leading slash is taken as a full path, any other as relative to this
        // folder. ILCreateFromPath then refuses what does not exist, so a parsed item named
        // something real at that moment. The caller owns it.
        std::string p = name[0] == '/' ? std::string(name) : m_path + "/" + name;
        *ppidl = ILCreateFromPath(p.c_str());
        if (!*ppidl) return E_FAIL;
        if (eaten) *eaten = static_cast<ULONG>(std::strlen(name));
        if (attributes) *attributes = (IsDir((*ppidl)->path) ? SFGAO_FOLDER : 0) | SFGAO_FILESYSTEM;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAttributesOf(UINT cidl, LPCITEMIDLIST* apidl, SFGAOF* rgf) override {
        if (!rgf || (cidl && !apidl)) return E_POINTER;
        // Starts from every attribute known here and takes away what some item lacks, so the
        // answer holds for all items together: a folder and a file leave only SFGAO_FILESYSTEM.
        // The final AND also limits it to the bits the caller asked for.
        SFGAOF all = SFGAO_FOLDER | SFGAO_FILESYSTEM;
        for (UINT i = 0; i < cidl; ++i) {
            if (!apidl[i] || !Exists(apidl[i]->path)) return E_FAIL;
            if (!IsDir(apidl[i]->path)) all &= ~SFGAO_FOLDER;
        }
        *rgf &= all;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDisplayNameOf(LPCITEMIDLIST pidl, SHGDNF flags, STRRET* name) override {
        if (!pidl || !name) return E_POINTER;
        // The full path is given only for SHGDN_FORPARSING without SHGDN_INFOLDER; other
        // combinations give the last part, so "/srv/data" yields "data".
        std::string t = (flags & SHGDN_FORPARSING) && !(flags & SHGDN_INFOLDER) ? pidl->path : NameOf(pidl->path);
        // A name that does not fit with its terminating zero fails rather than being cut, since a
        // shortened path could name something else.
        if (t.size() >= sizeof(name->cStr)) return E_FAIL;
        name->uType = STRRET_CSTR;
        std::memcpy(name->cStr, t.c_str(), t.size() + 1);
        return S_OK;
    }

private:
    std::string m_path;
};

struct Browser;

// The site the callback gets with BFFM_IUNKNOWN: it takes the filter.
class Site final : public IFolderFilterSite {
public:
    explicit Site(Browser* b) : m_b(b) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IFolderFilterSite) {
            *out = static_cast<IFolderFilterSite*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    // Reaching zero deletes nothing, because the site is a member of Browser. A callback must not
    // use the pointer after the browse has ended, whatever references it still holds.
    ULONG STDMETHODCALLTYPE Release() override { return --m_refs; }  // owned by the browse
    HRESULT STDMETHODCALLTYPE SetFilter(IUnknown* punk) override;

private:
    Browser* m_b;
    std::atomic<ULONG> m_refs{1};
};

// State of one browse, living on the stack of SHBrowseForFolder. The widget pointers are set only
// while the drawn dialog runs and stay null under the hook, so code shared by both must test them.
// The site keeps this object's address, so a Browser must stay where it was built.
struct Browser {
    HWND h;
    BROWSEINFO* bi = nullptr;
    std::string root = "/";
    std::string selection;
    std::string status;
    std::string okText = "OK";
    bool okEnabled = true;
    IFolderFilter* filter = nullptr;  // one reference, released when the browse ends
    Site site{this};
    // drawn
    QDialog* dlg = nullptr;
    QTreeWidget* tree = nullptr;
    QLabel* statusLabel = nullptr;
    QLineEdit* edit = nullptr;
    QPushButton* ok = nullptr;
    // Set while the code itself changes the tree, so that the currentItemChanged handler does not
    // take the change for the user's and notify the callback.
    bool filling = false;
};

// QueryInterface supplies the reference that the Browser keeps. The old filter is released only
// after the new one was obtained, so a refused object leaves the old one in place. A null punk
// removes the filter.
HRESULT Site::SetFilter(IUnknown* punk) {
    IFolderFilter* f = nullptr;
    if (punk && FAILED(punk->QueryInterface(IID_IFolderFilter, reinterpret_cast<void**>(&f)))) return E_NOINTERFACE;
    if (m_b->filter) m_b->filter->Release();
    m_b->filter = f;
    return S_OK;
}

// Entries point to stack objects, so SHBrowseForFolder must erase its entry before it returns.
std::unordered_map<uint32_t, Browser*> g_browsers;  // user-interface thread only

Browser* FindBrowser(HWND h) {
    auto it = g_browsers.find(HwndToValue(h));
    return it == g_browsers.end() ? nullptr : it->second;
}

// Without a callback the answer is 0, which Accept reads after a failed validation as leave to
// close the browser.
int Callback(Browser* b, UINT msg, LPARAM lp) {
    if (!b->bi->lpfn) return 0;
    return b->bi->lpfn(b->h, msg, lp, b->bi->lParam);
}

// Returns bare names, sorted by byte value, without those that start with a dot. A folder that is
// missing or can't be opened gives an empty list, and an error while stepping on ends the list
// with the names found so far.
std::vector<std::string> List(Browser* b, const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    if (!IsDir(folder)) return out;
    bool files = (b->bi->ulFlags & BIF_BROWSEINCLUDEFILES) != 0;
    FsFolder sf(folder);
    DWORD enumFlags = SHCONTF_FOLDERS | (files ? SHCONTF_NONFOLDERS : 0);
    if (b->filter) {
        // The filter works on a copy, so if GetEnumFlags fails, the flags chosen above remain in
        // force.
        DWORD f = enumFlags;
        HWND none;
        if (SUCCEEDED(b->filter->GetEnumFlags(&sf, nullptr, &none, &f))) enumFlags = f;
        // A filter may narrow the listing, but it can't bring in files when the caller did not ask
        // for them with BIF_BROWSEINCLUDEFILES.
        if (!files) enumFlags &= ~static_cast<DWORD>(SHCONTF_NONFOLDERS);
    }
    ITEMIDLIST parent{folder};
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        bool dir = it->is_directory(ec);
        if (dir ? !(enumFlags & SHCONTF_FOLDERS) : !(enumFlags & SHCONTF_NONFOLDERS)) continue;
        if (b->filter) {
            ITEMIDLIST item{Normal(it->path().string())};
            // S_FALSE hides the item; a filter that cannot decide (a failure) leaves it shown.
            if (b->filter->ShouldShow(&sf, &parent, &item) == S_FALSE) continue;
        }
        out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// ---- the drawn tree ----
QTreeWidgetItem* MakeItem(const std::string& path, const std::string& label) {
    auto* it = new QTreeWidgetItem(QStringList(Q(label.c_str())));
    // Qt::UserRole holds the full path, and the role after it is the mark that Fill has already
    // listed this item.
    it->setData(0, Qt::UserRole, Q(path.c_str()));
    // The children are not known yet, so the folder shows an expander at once; Fill takes it away
    // if the listing turns out empty.
    if (IsDir(path)) it->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return it;
}

void Fill(Browser* b, QTreeWidgetItem* it) {
    if (it->data(0, Qt::UserRole + 1).toBool()) return;
    // The mark is set before listing, so a nested call for the same item, say through a filter
    // that reaches back into the browser, can't add the children twice. It also means that a
    // folder is read once per item and not refreshed on later expansion.
    it->setData(0, Qt::UserRole + 1, true);
    std::string path = S(it->data(0, Qt::UserRole).toString());
    for (const std::string& n : List(b, path)) it->addChild(MakeItem(path == "/" ? "/" + n : path + "/" + n, n));
    if (it->childCount() == 0) it->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

// The tree item of a path under the root, filling the folders on the way.
QTreeWidgetItem* ItemOf(Browser* b, const std::string& path, bool expand) {
    if (!b->tree || b->tree->topLevelItemCount() == 0) return nullptr;
    QTreeWidgetItem* it = b->tree->topLevelItem(0);
    std::string cur = b->root;
    if (path != cur) {
        // The slash in the prefix keeps "/srvx" from passing as a child of "/srv"; the root "/"
        // already ends in one.
        std::string prefix = cur == "/" ? "/" : cur + "/";
        if (path.compare(0, prefix.size(), prefix) != 0) return nullptr;
        std::string rest = path.substr(prefix.size());
        size_t pos = 0;
        while (it && pos <= rest.size()) {
            size_t slash = rest.find('/', pos);
            std::string part = rest.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
            // Children exist only after Fill, so each level must be listed before it is searched.
            Fill(b, it);
            if (expand) it->setExpanded(true);
            QTreeWidgetItem* next = nullptr;
            for (int i = 0; i < it->childCount(); ++i)
                if (S(it->child(i)->text(0)) == part) next = it->child(i);
            it = next;
            if (slash == std::string::npos) break;
            pos = slash + 1;
        }
    }
    if (it && expand) {
        Fill(b, it);
        it->setExpanded(true);
    }
    return it;
}

// Makes path the selection and tells the callback.
bool Select(Browser* b, const std::string& raw, bool notify) {
    std::string path = Normal(raw);
    if (!Exists(path)) return false;
    // Set before the tree and the callback are touched, so that code called from here, such as
    // BrowserSelection in the callback, sees the new value.
    b->selection = path;
    if (b->tree) {
        b->filling = true;
        if (QTreeWidgetItem* it = ItemOf(b, path, false)) {
            if (it->parent()) it->parent()->setExpanded(true);
            b->tree->setCurrentItem(it);
            b->tree->scrollToItem(it);
        }
        b->filling = false;
    }
    if (notify) {
        // The item lives only for the length of the call. A callback that wants to keep it must
        // copy it with ILClone.
        ITEMIDLIST item{path};
        Callback(b, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(&item));
    }
    return true;
}

LRESULT CALLBACK BrowserProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Browser* b = FindBrowser(h);
    // The window is in the map only between its creation and its removal by SHBrowseForFolder;
    // messages outside that time get the default handling.
    if (!b) return ::DefWindowProc(h, msg, wp, lp);
    switch (msg) {
    case BFFM_SETSTATUSTEXTA:
        b->status = lp ? reinterpret_cast<const char*>(lp) : "";
        if (b->statusLabel) b->statusLabel->setText(Q(b->status.c_str()));
        return 0;
    case BFFM_ENABLEOK:
        b->okEnabled = lp != 0;
        if (b->ok) b->ok->setEnabled(b->okEnabled);
        return 0;
    case BFFM_SETSELECTIONA:
    case BFFM_SETEXPANDED: {
        if (!lp) return 0;
        // A non-zero wParam says that lParam is a path string, zero that it is an item list.
        std::string p = wp ? std::string(reinterpret_cast<const char*>(lp)) : reinterpret_cast<LPCITEMIDLIST>(lp)->path;
        if (msg == BFFM_SETEXPANDED) {
            if (b->tree) ItemOf(b, Normal(p), true);
            return Exists(Normal(p));
        }
        // A selection made by the program is told to the callback too.
        return Select(b, p, true);
    }
    case BFFM_SETOKTEXT:
        b->okText = lp ? reinterpret_cast<const char*>(lp) : "";
        if (b->ok) b->ok->setText(Q(b->okText.c_str()));
        return 0;
    default: return ::DefWindowProc(h, msg, wp, lp);
    }
}

const char kBrowserClass[] = "ZyvFolderBrowser";

HWND MakeWindow() {
    // The class is registered on the first call only, and a failure is remembered too, so later
    // browses then give up without another try.
    static bool registered = [] {
        WNDCLASS wc{};
        wc.lpfnWndProc = &BrowserProc;
        wc.lpszClassName = kBrowserClass;
        return RegisterClass(&wc) != 0;
    }();
    if (!registered) return HWND();
    return CreateWindowEx(0, kBrowserClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}

// Resolves the operator's answer to an item; the callback decides about a
// name that is no item (BIF_VALIDATE). 1: done with *out, 0: keep asking,
// -1: give up.
int Accept(Browser* b, const std::string& typed, LPITEMIDLIST* out) {
    std::string p = typed.empty() ? b->selection : typed;
    if (!typed.empty() && typed[0] != '/') p = b->selection + "/" + typed;
    p = Normal(p);
    bool wantsDir = !(b->bi->ulFlags & BIF_BROWSEINCLUDEFILES);
    if (!Exists(p) || (wantsDir && !IsDir(p))) {
        // Without BIF_VALIDATE a bad typed name keeps the browser open, but a selection that has
        // become unusable ends it, as there is no name to correct. With the flag, a non-zero
        // answer from the callback keeps it open and zero closes it.
        if (!(b->bi->ulFlags & BIF_VALIDATE)) return typed.empty() ? -1 : 0;
        return Callback(b, BFFM_VALIDATEFAILEDA, reinterpret_cast<LPARAM>(typed.c_str())) ? 0 : -1;
    }
    if (p != b->selection) Select(b, p, true);
    // Tested after Select because the callback may use BFFM_ENABLEOK while it is told of the new
    // selection, and so refuse this very item.
    if (!b->okEnabled) return 0;
    *out = ILCreateFromPath(p.c_str());
    return *out ? 1 : -1;
}

class BrowserDialog : public QDialog {
public:
    BrowserDialog(QWidget* parent, Browser* b) : QDialog(parent), m_b(b) {}
    // Result 0 does neither, so the dialog stays open for another answer. Closing goes through the
    // base class, as calling accept() here would start the check again.
    void accept() override {
        std::string typed = m_b->edit ? S(m_b->edit->text().trimmed()) : std::string();
        int r = Accept(m_b, typed, &chosen);
        if (r == 1) QDialog::accept();
        else if (r < 0) QDialog::reject();
    }
    LPITEMIDLIST chosen = nullptr;

private:
    Browser* m_b;
};

LPITEMIDLIST RunDrawn(Browser* b) {
    QWidget* owner = WidgetOf(b->bi->hwndOwner) ? WidgetOf(b->bi->hwndOwner)->window() : nullptr;
    BrowserDialog d(owner, b);
    d.setWindowTitle(QStringLiteral("Обзор папок"));
    auto* lay = new QVBoxLayout(&d);
    if (b->bi->lpszTitle && *b->bi->lpszTitle) {
        auto* t = new QLabel(Q(b->bi->lpszTitle), &d);
        t->setWordWrap(true);
        lay->addWidget(t);
    }
    if (b->bi->ulFlags & BIF_STATUSTEXT) {
        b->statusLabel = new QLabel(&d);
        lay->addWidget(b->statusLabel);
    }
    b->tree = new QTreeWidget(&d);
    b->tree->setHeaderHidden(true);
    b->tree->setMinimumSize(300, 260);
    lay->addWidget(b->tree);
    if (b->bi->ulFlags & BIF_EDITBOX) {
        b->edit = new QLineEdit(&d);
        lay->addWidget(b->edit);
    }
    auto* box = new QDialogButtonBox(&d);
    b->ok = box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    b->ok->setDefault(true);
    box->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    lay->addWidget(box);
    QObject::connect(box, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    QTreeWidgetItem* top = MakeItem(b->root, b->root == "/" ? "/" : NameOf(b->root));
    b->tree->addTopLevelItem(top);
    // The expansion signal is not connected yet, so the top level has to be filled by hand.
    Fill(b, top);
    top->setExpanded(true);
    QObject::connect(b->tree, &QTreeWidget::itemExpanded, &d, [b](QTreeWidgetItem* it) { Fill(b, it); });
    QObject::connect(b->tree, &QTreeWidget::currentItemChanged, &d, [b](QTreeWidgetItem* it, QTreeWidgetItem*) {
        if (!it || b->filling) return;
        std::string p = S(it->data(0, Qt::UserRole).toString());
        // An item that is already selected is not reported a second time.
        if (p != b->selection) Select(b, p, true);
    });
    b->dlg = &d;
    // Silent, because the callback should get the site and BFFM_INITIALIZED before its first
    // BFFM_SELCHANGED, which is sent below.
    Select(b, b->selection, false);
    Callback(b, BFFM_IUNKNOWN, reinterpret_cast<LPARAM>(static_cast<IUnknown*>(&b->site)));
    // The filter came after the first folders were listed: list them again.
    if (b->filter) {
        // Removing the old top item changes the current item; without the guard the handler could
        // overwrite the selection.
        b->filling = true;
        delete b->tree->takeTopLevelItem(0);
        top = MakeItem(b->root, b->root == "/" ? "/" : NameOf(b->root));
        b->tree->addTopLevelItem(top);
        Fill(b, top);
        top->setExpanded(true);
        b->filling = false;
    }
    Callback(b, BFFM_INITIALIZED, 0);
    {
        ITEMIDLIST item{b->selection};
        Callback(b, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(&item));
    }
    d.setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    DrainScope drain;
    int r = d.exec();
    // The widgets die with the dialog when this function returns, while the Browser lives on, so
    // its pointers are cleared first. With dlg null, BrowserFinish also refuses further calls.
    b->dlg = nullptr;
    b->tree = nullptr;
    b->statusLabel = nullptr;
    b->edit = nullptr;
    b->ok = nullptr;
    if (r != QDialog::Accepted) {
        if (d.chosen) ILFree(d.chosen);
        return nullptr;
    }
    return d.chosen;
}

// Sends the callback the same opening sequence as the drawn browser, then puts each answer of the
// hook through Accept. The request is rebuilt every round so that it carries the selection as the
// callback may have changed it.
LPITEMIDLIST RunHooked(Browser* b) {
    Callback(b, BFFM_IUNKNOWN, reinterpret_cast<LPARAM>(static_cast<IUnknown*>(&b->site)));
    Callback(b, BFFM_INITIALIZED, 0);
    {
        ITEMIDLIST item{b->selection};
        Callback(b, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(&item));
    }
    // The hook is asked again while the browser stays open (a refused name,
    // OK disabled), a bounded number of times.
    for (int round = 0; round < 16; ++round) {
        zyv::FileDialogRequest rq{
            "folder", b->bi->lpszTitle ? b->bi->lpszTitle : "", b->selection.c_str(), "", b->bi->ulFlags, b->h};
        std::vector<std::string> paths;
        if (!AskFileDialogHook(rq, paths)) return nullptr;
        const std::string& p = paths.front();
        // An answer equal to the selection is passed on as empty, just like OK pressed with
        // nothing typed.
        std::string typed = Normal(p) == b->selection ? std::string() : p;
        LPITEMIDLIST out = nullptr;
        int r = Accept(b, typed, &out);
        if (r == 1) return out;
        if (r < 0) return nullptr;
    }
    return nullptr;
}

}  // namespace

// ---- item lists ----
LPITEMIDLIST ILCreateFromPath(LPCSTR path) {
    if (!path || !*path) return nullptr;
    std::string p = Normal(path);
    if (p.empty() || p[0] != '/' || !Exists(p)) return nullptr;
    return new ITEMIDLIST{p};
}
// Copies the path without looking at the disk, so an item can still be cloned after its folder is
// gone.
LPITEMIDLIST ILClone(LPCITEMIDLIST pidl) { return pidl ? new ITEMIDLIST{pidl->path} : nullptr; }
void ILFree(LPITEMIDLIST pidl) { delete pidl; }
// The cast back to ITEMIDLIST is needed to run the string's destructor, so only item lists may be
// passed here; null does nothing.
void CoTaskMemFree(void* pv) { delete static_cast<ITEMIDLIST*>(pv); }

// The buffer must hold MAX_PATH characters. It is emptied first, so on failure the caller finds an
// empty string and not old contents.
BOOL SHGetPathFromIDList(LPCITEMIDLIST pidl, LPSTR path) {
    if (!path) return FALSE;
    path[0] = 0;
    if (!pidl || pidl->path.size() >= MAX_PATH) return FALSE;
    std::memcpy(path, pidl->path.c_str(), pidl->path.size() + 1);
    return TRUE;
}

namespace {
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
// Matches without recursion: on a mismatch it returns to the latest '*' and lets that take one
// character more. For "a.tar.gz" and "*.gz" the first dot fits, "t" against "g" fails, and the
// star grows until the second dot. Characters are single bytes, so a '?' covers one byte of a
// UTF-8 letter, and case is ignored for A to Z only.
bool Match(const char* s, const char* se, const char* p, const char* pe) {
    const char *star = nullptr, *back = nullptr;
    while (s < se) {
        if (p < pe && (*p == '?' || Lower(*p) == Lower(*s))) {
            ++s;
            ++p;
        } else if (p < pe && *p == '*') {
            star = p++;
            back = s;
        } else if (star) {
            p = star + 1;
            s = ++back;
        } else {
            return false;
        }
    }
    while (p < pe && *p == '*') ++p;
    return p == pe;
}
}  // namespace

// The spec is a list divided by semicolons, as in "*.txt; *.log", and one fitting pattern is
// enough. Spaces around a pattern are dropped and empty patterns skipped, so an empty spec matches
// nothing.
BOOL PathMatchSpecA(LPCSTR file, LPCSTR spec) {
    if (!file || !spec) return FALSE;
    const char* se = file + std::strlen(file);
    for (const char* p = spec;;) {
        while (*p == ' ') ++p;
        const char* e = std::strchr(p, ';');
        if (!e) e = p + std::strlen(p);
        const char* te = e;
        while (te > p && te[-1] == ' ') --te;
        if (te > p && Match(file, se, p, te)) return TRUE;
        if (!*e) return FALSE;
        p = e + 1;
    }
}

HRESULT StrRetToBuf(STRRET* pstr, LPCITEMIDLIST, LPSTR buf, UINT cchBuf) {
    if (!pstr || !buf || cchBuf == 0) return E_POINTER;
    size_t n = std::strlen(pstr->cStr);
    // Needs room for the terminating zero as well: a name of 10 bytes wants a buffer of at least
    // 11. On failure the buffer is left untouched.
    if (n >= cchBuf) return E_FAIL;
    std::memcpy(buf, pstr->cStr, n + 1);
    return S_OK;
}

HRESULT SHGetDesktopFolder(IShellFolder** ppshf) {
    if (!ppshf) return E_POINTER;
    // One object serves all callers for the life of the program, which is why its uncounted
    // references do no harm.
    static FsFolder desktop("/");
    *ppshf = &desktop;
    return S_OK;
}

LPITEMIDLIST SHBrowseForFolder(LPBROWSEINFO bi) {
    if (!bi || !OnUiThread()) return nullptr;
    // Read once, so that the whole browse goes one way. A hooked browse does not call EnsureApp,
    // as it draws nothing itself.
    bool hooked = FileDialogHooked();
    if (!hooked && !EnsureApp()) return nullptr;
    Browser b;
    b.bi = bi;
    if (bi->pidlRoot) b.root = bi->pidlRoot->path;
    b.selection = b.root;
    b.h = MakeWindow();
    if (!b.h) return nullptr;
    g_browsers[HwndToValue(b.h)] = &b;
    LPITEMIDLIST out = hooked ? RunHooked(&b) : RunDrawn(&b);
    // Erased before the window is destroyed, so messages sent during destruction no longer reach
    // this Browser.
    g_browsers.erase(HwndToValue(b.h));
    DestroyWindow(b.h);
    if (b.filter) b.filter->Release();
    b.filter = nullptr;
    if (out && bi->pszDisplayName) {
        std::string n = NameOf(out->path);
        zyv::Utf8CopyToField(bi->pszDisplayName, MAX_PATH, n.c_str());
        bi->iImage = IsDir(out->path) ? 0 : 1;
    }
    return out;
}

namespace zyv {
bool BrowserSelect(HWND browser, const char* path) {
    // The thread is tested before the lookup, because the map has no lock. The functions below do
    // the same and return false or an empty value for another thread or an unknown window.
    Browser* b = OnUiThread() ? FindBrowser(browser) : nullptr;
    return b && path && Select(b, path, true);
}
std::string BrowserSelection(HWND browser) {
    Browser* b = OnUiThread() ? FindBrowser(browser) : nullptr;
    return b ? b->selection : std::string();
}
std::string BrowserStatusText(HWND browser) {
    Browser* b = OnUiThread() ? FindBrowser(browser) : nullptr;
    return b ? b->status : std::string();
}
std::string BrowserOkText(HWND browser) {
    Browser* b = OnUiThread() ? FindBrowser(browser) : nullptr;
    return b ? b->okText : std::string();
}
bool BrowserOkEnabled(HWND browser) {
    Browser* b = OnUiThread() ? FindBrowser(browser) : nullptr;
    return b && b->okEnabled;
}
bool BrowserFinish(HWND browser, bool ok, const char* pngPath) {
    Browser* b = OnUiThread() ? FindBrowser(browser) : nullptr;
    if (!b || !b->dlg) return false;
    QPointer<QDialog> d = b->dlg;
    std::string png = pngPath ? pngPath : "";
    // Queued, so the dialog closes from its own event loop and a callback that calls this can
    // return first. True therefore means only that the request was posted; accept() may still keep
    // the dialog open. The picture is taken before closing, while the dialog is still shown.
    QMetaObject::invokeMethod(
        d.data(),
        [d, ok, png] {
            if (!d) return;
            if (!png.empty()) d->grab().save(Q(png.c_str()), "PNG");
            if (ok) d->accept();
            else d->reject();
        },
        Qt::QueuedConnection);
    return true;
}
std::vector<std::string> BrowserListing(HWND browser, const char* folder) {
    Browser* b = OnUiThread() ? FindBrowser(browser) : nullptr;
    if (!b || !folder) return {};
    // Goes through the same flags and filter as the tree, but reads the disk afresh and is not
    // limited to folders under the root.
    return List(b, Normal(folder));
}
}  // namespace zyv
