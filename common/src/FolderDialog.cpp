/*
 * Shows the shell's folder browser as a modal dialog, with a variant that hides files not matching
 * a pattern. The browse settings in m_bi are kept for the object's whole life and carry its
 * address, so the static callback can find the object and pass each browser message to an On
 * handler. Those handlers act through the Set and Enable methods, which send messages to
 * m_hWnd_Browse and do nothing while it is null. The filtered variant waits for the browser to
 * offer its interface, then plugs in a reference-counted filter that the browser queries item by
 * item.
 */
#include "zyvcommon/FolderDialog.h"

#include <cstring>

IMPLEMENT_DYNAMIC(CFolderDialog, CDialog)

BEGIN_MESSAGE_MAP(CFolderDialog, CDialog)
END_MESSAGE_MAP()

CFolderDialog::CFolderDialog(LPCTSTR lpszTitle, LPCTSTR lpszFolderName, CWnd* pParentWnd, UINT uFlags) {
    m_pParentWnd = pParentWnd;
    m_bi.hwndOwner = pParentWnd ? pParentWnd->GetSafeHwnd() : HWND();
    m_bi.pidlRoot = nullptr;
    // The shell writes the chosen item's display name here and expects room for MAX_PATH
    // characters. The buffer belongs to this object until the destructor.
    m_bi.pszDisplayName = new char[MAX_PATH];
    std::memset(m_bi.pszDisplayName, 0, MAX_PATH);
    // Only the pointer is kept, so the caller's title string must stay valid through every DoModal
    // call.
    m_bi.lpszTitle = lpszTitle;
    m_bi.ulFlags = uFlags;
    m_bi.lpfn = &CFolderDialog::BrowseCallbackProc;
    m_bi.lParam = reinterpret_cast<LPARAM>(this);
    if (lpszFolderName) zyv::Utf8CopyToField(m_szSelectedPath, lpszFolderName);
}

CFolderDialog::~CFolderDialog() {
    ILFree(const_cast<LPITEMIDLIST>(m_bi.pidlRoot));
    delete[] m_bi.pszDisplayName;
}

INT_PTR CFolderDialog::DoModal() {
    m_szFolderPath[0] = 0;
    // PreModal picks the owner window for this run, replacing the one from the constructor, and
    // must be paired with PostModal on every path.
    m_bi.hwndOwner = PreModal();
    INT_PTR result = IDCANCEL;
    if (LPITEMIDLIST item = SHBrowseForFolder(&m_bi)) {
        // An item without a file system path, such as a purely virtual folder, gives -1; a closed
        // or cancelled browser leaves IDCANCEL.
        result = SHGetPathFromIDList(item, m_szFolderPath) ? IDOK : -1;
        CoTaskMemFree(item);
    }
    PostModal();
    return result;
}

// Null drops the root, so browsing starts at the desktop again. Otherwise the old root is freed
// only once the new path has parsed, so a failed call leaves the previous root in force.
BOOL CFolderDialog::SetRootFolder(LPCTSTR lpszPath) {
    if (!lpszPath) {
        ILFree(const_cast<LPITEMIDLIST>(m_bi.pidlRoot));
        m_bi.pidlRoot = nullptr;
        return TRUE;
    }
    IShellFolder* desktop = nullptr;
    if (FAILED(SHGetDesktopFolder(&desktop)) || !desktop) return FALSE;
    LPITEMIDLIST pidl = nullptr;
    ULONG eaten = 0;
    HRESULT hr = desktop->ParseDisplayName(HWND(), nullptr, lpszPath, &eaten, &pidl, nullptr);
    desktop->Release();
    if (FAILED(hr) || !pidl) return FALSE;
    ILFree(const_cast<LPITEMIDLIST>(m_bi.pidlRoot));
    m_bi.pidlRoot = pidl;
    return TRUE;
}

// The caller's buffer must hold MAX_PATH characters, since no size is passed.
BOOL CFolderDialog::GetRootFolder(LPTSTR lpszPath) { return SHGetPathFromIDList(m_bi.pidlRoot, lpszPath); }

// The path is only stored here. It is applied when the next browser reports that it is
// initialized, so a call during a browse does not move the selection.
BOOL CFolderDialog::SetSelectedFolder(LPCTSTR lpszPath) {
    if (!lpszPath) {
        m_szSelectedPath[0] = 0;
        return TRUE;
    }
    zyv::Utf8CopyToField(m_szSelectedPath, lpszPath);
    return TRUE;
}

// lpData is the object address placed in m_bi.lParam. The result matters only for a failed
// validation, where nonzero keeps the browser open; the other messages return 0.
int CALLBACK CFolderDialog::BrowseCallbackProc(HWND hWnd, UINT uMsg, LPARAM lParam, LPARAM lpData) {
    auto* dlg = reinterpret_cast<CFolderDialog*>(lpData);
    if (!dlg) return 0;
    int result = 0;
    // A callback can set off another (a selection made in OnInitialized is
    // reported through OnSelChanged at once): the outer one keeps its window.
    HWND outer = dlg->m_hWnd_Browse;
    dlg->m_hWnd_Browse = hWnd;
    switch (uMsg) {
    case BFFM_INITIALIZED: dlg->OnInitialized(); break;
    case BFFM_SELCHANGED: dlg->OnSelChanged(reinterpret_cast<LPITEMIDLIST>(lParam)); break;
    case BFFM_VALIDATEFAILEDA: result = dlg->OnValidateFailed(reinterpret_cast<LPCTSTR>(lParam)); break;
    case BFFM_IUNKNOWN: dlg->OnIUnknown(reinterpret_cast<IUnknown*>(lParam)); break;
    default: break;
    }
    // If initialization selects a folder, the nested selection callback puts the same window back
    // here, and the outer callback then restores the value from before both.
    dlg->m_hWnd_Browse = outer;
    return result;
}

void CFolderDialog::OnInitialized() {
    if (m_szSelectedPath[0]) SetSelection(m_szSelectedPath);
}

void CFolderDialog::OnSelChanged(LPITEMIDLIST pItemIDList) {
    // The browser has a status line only when it was opened with BIF_STATUSTEXT.
    if (!(m_bi.ulFlags & BIF_STATUSTEXT)) return;
    char path[MAX_PATH] = {};
    if (SHGetPathFromIDList(pItemIDList, path)) SetStatusText(path);
}

int CFolderDialog::OnValidateFailed(LPCTSTR) {
    ::MessageBeep(MB_ICONERROR);
    return 1;  // the browser stays open
}

void CFolderDialog::OnIUnknown(IUnknown*) {}

void CFolderDialog::EnableOK(BOOL bEnable) {
    if (m_hWnd_Browse) ::SendMessage(m_hWnd_Browse, BFFM_ENABLEOK, 0, bEnable ? 1 : 0);
}
void CFolderDialog::SetSelection(LPITEMIDLIST pItemIDList) {
    // FALSE tells the browser that the last argument is an item list; the string overload passes
    // TRUE instead.
    if (m_hWnd_Browse) ::SendMessage(m_hWnd_Browse, BFFM_SETSELECTIONA, FALSE, reinterpret_cast<LPARAM>(pItemIDList));
}
void CFolderDialog::SetSelection(LPCTSTR lpszFolderPath) {
    if (m_hWnd_Browse) ::SendMessage(m_hWnd_Browse, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(lpszFolderPath));
}
void CFolderDialog::SetStatusText(LPCTSTR lpszText) {
    if (m_hWnd_Browse) ::SendMessage(m_hWnd_Browse, BFFM_SETSTATUSTEXTA, 0, reinterpret_cast<LPARAM>(lpszText));
}
void CFolderDialog::SetExpanded(LPITEMIDLIST pItemIDList) {
    if (m_hWnd_Browse) ::SendMessage(m_hWnd_Browse, BFFM_SETEXPANDED, FALSE, reinterpret_cast<LPARAM>(pItemIDList));
}
void CFolderDialog::SetExpanded(LPCTSTR lpszFolderPath) {
    if (m_hWnd_Browse) ::SendMessage(m_hWnd_Browse, BFFM_SETEXPANDED, TRUE, reinterpret_cast<LPARAM>(lpszFolderPath));
}
void CFolderDialog::SetOKText(LPCTSTR lpszText) {
    if (m_hWnd_Browse) ::SendMessage(m_hWnd_Browse, BFFM_SETOKTEXT, 0, reinterpret_cast<LPARAM>(lpszText));
}

// ---- the filter ----
HRESULT IMyFolderFilter::QueryInterface(REFIID riid, void** ppvObject) {
    if (!ppvObject) return E_FAIL;
    if (riid == IID_IUnknown || riid == IID_IFolderFilter) {
        *ppvObject = static_cast<IFolderFilter*>(this);
        AddRef();
        return S_OK;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
}

ULONG IMyFolderFilter::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_cRef)); }

ULONG IMyFolderFilter::Release() {
    // The count is kept in a local because the member no longer exists after the delete.
    LONG n = InterlockedDecrement(&m_cRef);
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
}

// S_OK shows the item and S_FALSE hides it.
HRESULT IMyFolderFilter::ShouldShow(IShellFolder* psf, LPCITEMIDLIST, LPCITEMIDLIST pidlItem) {
    if (!m_pszFilter) return E_FAIL;
    if (!psf) return E_POINTER;
    // The mask works both ways: it names the attributes asked about and comes back with only those
    // the item has.
    SFGAOF attributes = SFGAO_FOLDER;
    HRESULT hr = psf->GetAttributesOf(1, &pidlItem, &attributes);
    if (FAILED(hr)) return hr;
    // Folders pass whatever the pattern, otherwise the user could not reach matching files below
    // them.
    if (attributes & SFGAO_FOLDER) return S_OK;
    STRRET name{};
    hr = psf->GetDisplayNameOf(pidlItem, SHGDN_FORPARSING, &name);
    if (FAILED(hr)) return hr;
    char text[MAX_PATH] = {};
    hr = StrRetToBuf(&name, pidlItem, text, MAX_PATH);
    if (FAILED(hr)) return hr;
    // The match runs on the full parsing name. With "*.txt", C:\a\b.txt gives S_OK and C:\a\b.doc
    // gives S_FALSE.
    return PathMatchSpec(text, m_pszFilter) ? S_OK : S_FALSE;
}

// Files are requested as well as folders, so that ShouldShow gets to judge them.
HRESULT IMyFolderFilter::GetEnumFlags(IShellFolder*, LPCITEMIDLIST, HWND*, DWORD* pgrfFlags) {
    if (!pgrfFlags) return E_POINTER;
    *pgrfFlags = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS;
    return S_OK;
}

// ---- the filtered dialog ----
CFilteredFolderDialog::CFilteredFolderDialog(LPCTSTR lpszTitle, LPCTSTR lpszFolderName, CWnd* pParentWnd, UINT uFlags)
    : CFolderDialog(lpszTitle, lpszFolderName, pParentWnd, uFlags) {}

CFilteredFolderDialog::~CFilteredFolderDialog() { delete[] m_pszFilter; }

INT_PTR CFilteredFolderDialog::DoModal() {
    // The filter belongs to one browse: the browser releases (and so deletes)
    // it when it closes, and the next browse gets a new one.
    m_pFilter = nullptr;
    INT_PTR r = CFolderDialog::DoModal();
    m_pFilter = nullptr;
    return r;
}

void CFilteredFolderDialog::SetFilter(LPCTSTR pszFilter) {
    delete[] m_pszFilter;
    m_pszFilter = nullptr;
    if (!pszFilter) return;
    size_t n = std::strlen(pszFilter);
    // The extra byte is for the terminator: "*.txt" has length 5 and takes 6 bytes.
    m_pszFilter = new char[n + 1];
    std::memcpy(m_pszFilter, pszFilter, n + 1);
    if (m_pFilter) m_pFilter->m_pszFilter = m_pszFilter;
}

void CFilteredFolderDialog::OnIUnknown(IUnknown* pIUnknown) {
    // A filter is installed once per browse; DoModal clears m_pFilter beforehand so that the next
    // browser gets its own.
    if (!m_pFilter && pIUnknown) {
        IFolderFilterSite* site = nullptr;
        if (SUCCEEDED(pIUnknown->QueryInterface(IID_IFolderFilterSite, reinterpret_cast<void**>(&site))) && site) {
            auto* filter = new IMyFolderFilter;
            filter->AddRef();  // held while the site takes it
            // m_pFilter is a plain pointer without a reference of its own. If the site refuses the
            // filter, it stays null.
            if (SUCCEEDED(site->SetFilter(filter))) m_pFilter = filter;
            site->Release();
            filter->Release();  // the site keeps the only reference
        }
    }
    if (m_pFilter) m_pFilter->m_pszFilter = m_pszFilter;
}
