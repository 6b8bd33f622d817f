// The finders the frame holds for the whole run and relays to the device
// manager while it is open: the LAN recorder search, the hosted discovery
// controls, the ACTi search thread and the two helper programs.
#include <shell/MainFrame.h>

#include <devices/DialogDeviceManager.h>
#include <shell/ActiSearch.h>
#include <shell/Programs.h>
#include <wendabri/Wendabri.h>
#include <zyvcommon/Console.h>

#include <win/cslock.h>
#include <win/sync.h>
#include <win/thread.h>

#include <cstring>
#include <memory>

namespace {

// Guards the frame's ACTi result array: the search thread installs it, the
// user-interface thread takes it.
CRITICAL_SECTION* ActiResultsLock() {
    // The static is initialised once, on the first call, and C++ makes a second thread arriving
    // meanwhile wait for it. The section is not deleted here, so a search thread that finishes
    // late still finds a valid lock.
    static CRITICAL_SECTION* cs = [] {
        auto* p = new CRITICAL_SECTION;
        InitializeCriticalSection(p);
        return p;
    }();
    return cs;
}

}  // namespace

// ---- LAN recorder search --------------------------------------------------------

int CMainFrame::CreateRecorderSearch() {
    // A later call reuses the existing object, but the window handle is passed on every time.
    if (!m_pRecorderSearch) m_pRecorderSearch = new CWendabri;
    m_pRecorderSearch->SetParentWnd(m_hWnd);
    return 1;
}

void CMainFrame::StartNvrSearch() {
    if (!m_pRecorderSearch) return;
    CConsole::Trace("### StartSearchNVR Start\n");
    // Each search opens its own socket again (the last one closed it).
    m_pRecorderSearch->Send();
    CConsole::Trace("### StartSearchNVR End\n");
}

void CMainFrame::StopNvrSearch() {
    if (!m_pRecorderSearch) return;
    CConsole::Trace("### StopSearchNVR Start\n");
    m_pRecorderSearch->Stop();
    CConsole::Trace("### StopSearchNVR End\n");
}

LRESULT CMainFrame::OnRecorderSearchMessage(WPARAM wParam, LPARAM lParam) {
    // wParam carries the address of the code rather than the code itself, so it has to be read
    // before this handler returns.
    const DWORD* pCode = reinterpret_cast<const DWORD*>(wParam);
    if (!pCode) return 0;
    if (*pCode == LANSEARCH_REPLY) {
        CConsole::Trace("### NVR Search Ack !!!\n");
        const tagLanRecorderInfo* p = reinterpret_cast<const tagLanRecorderInfo*>(lParam);
        if (!p) return 0;
        // The precisions cap how much of each text is read: at most 18 characters of the address
        // and 20 of the MAC, even if a field has no terminator.
        CConsole::Trace("IP : %.18s, MAC : %.20s, Model : %d, CameraCnt : %d, Port : %d\n", p->IP, p->MAC,
                        (int)p->Model, (int)p->CameraCnt, (int)p->Port);
        if (m_pDialogDeviceManager) m_pDialogDeviceManager->OnRecorderFound(p);
    } else if (*pCode == LANSEARCH_COMPLETE) {
        CConsole::Trace("### NVR Search Complete !!!\n");
        if (m_pRecorderSearch) m_pRecorderSearch->Cleanup();
        // Posted rather than sent, so this handler returns without waiting for the dialog.
        if (m_pDialogDeviceManager) m_pDialogDeviceManager->PostMessage(WM_NVRSEARCHDONE, 0, 0);
    }
    return 0;
}

LRESULT CMainFrame::OnRecorderSearchStatus(WPARAM, LPARAM) { return 0; }

LRESULT CMainFrame::OnUpnpSearchDone(WPARAM, LPARAM) {
    if (m_pDialogDeviceManager) m_pDialogDeviceManager->ProgressEndBusy();
    // The helper is ended whether or not a device manager is open to hear about it.
    KillUpnpSearchHelper();
    return 0;
}

// ---- hosted controls ----------------------------------------------------------------

void CMainFrame::CreateDiscoveryControls() {
    m_NetFinder.Create("", WS_CHILD, CRect(0, 0, 0, 0), this, IDC_STW_NETFINDER);
    // The object outlives a failed Create, so a later call tries again with the same one. Init
    // runs only once the control has a window.
    if (!m_pFlexWatch) m_pFlexWatch = new CSfi_discovery_nectrl1;
    if (m_pFlexWatch->Create("", WS_CHILD, CRect(0, 0, 0, 0), this, IDC_FLEXWATCH_DISCOVERY)) {
        m_nFlexWatchInit = InitFlexWatchControl(51001, 51000, 0);
        m_pFlexWatch->ShowWindow(SW_HIDE);
    }
}

LONG CMainFrame::InitFlexWatchControl(LONG lServerPort, LONG lClientPort, LONG lProvider) {
    if (!m_pFlexWatch || !m_pFlexWatch->m_hWnd) return 0;
    return m_pFlexWatch->Init(lServerPort, lClientPort, lProvider);
}

// Discovery is stopped first, then each window goes before the object behind it. m_NetFinder is a
// member of the frame, so only its window is destroyed here, while the FlexWatch object is
// heap-allocated and also deleted.
void CMainFrame::DestroyDiscoveryControls() {
    StopKtncDiscovery();
    if (m_pFlexWatch) {
        if (m_pFlexWatch->m_hWnd) m_pFlexWatch->DestroyWindow();
        delete m_pFlexWatch;
        m_pFlexWatch = nullptr;
    }
    if (m_NetFinder.m_hWnd) m_NetFinder.DestroyWindow();
}

void CMainFrame::StartKtncDiscovery() {
    if (!m_KtncCtrl.m_hWnd) return;
    CConsole::Trace("### KTnC Start\n");
    m_KtncCtrl.StartDiscovery();
    CConsole::Trace("### KTnC Start End\n");
}

void CMainFrame::StopKtncDiscovery() {
    if (!m_KtncCtrl.m_hWnd) return;
    CConsole::Trace("### KTnC Stop\n");
    m_KtncCtrl.StopDiscovery();
    CConsole::Trace("### KTnC Stop End\n");
}

LRESULT CMainFrame::OnHostedControlEvent(WPARAM wParam, LPARAM lParam) {
    const zyv::HostedEvent* e = reinterpret_cast<const zyv::HostedEvent*>(lParam);
    // Only dispatch id 1 is passed on; any other event is ignored.
    if (!e || e->dispid != 1) return 0;
    // The two readers make short argument lists harmless: with three arguments, text(4) gives ""
    // and number(9) gives 0, so the handlers below need no count.
    auto text = [&](size_t i) -> LPCSTR { return i < e->args.size() ? e->args[i].s.c_str() : ""; };
    auto number = [&](size_t i) -> LONG { return i < e->args.size() ? e->args[i].l : 0; };
    if (wParam == IDC_STW_NETFINDER) {
        OnNetFinderDeviceEvent((short)number(0), nullptr);
    } else if (wParam == IDC_FLEXWATCH_DISCOVERY) {
        OnSfiDeviceEvent(text(0), number(1), text(2), text(3), text(4), text(5), text(6), text(7), text(8), number(9),
                         number(10));
    }
    return 0;
}

void CMainFrame::OnNetFinderDeviceEvent(short nValue, void* pDispatch) {
    // A device manager that exists but is hidden gets nothing. The hosted event path passes a null
    // object, so the receiver has to work from nValue alone in that case.
    if (m_pDialogDeviceManager && m_pDialogDeviceManager->IsWindowVisible())
        m_pDialogDeviceManager->OnHarvelleDeviceFound(nValue, static_cast<CHarvelleDeviceObject*>(pDispatch));
}

void CMainFrame::OnSfiDeviceEvent(LPCSTR p1, LONG, LPCSTR p3, LPCSTR, LPCSTR p5, LPCSTR, LPCSTR, LPCSTR, LPCSTR,
                                  LONG p10, LONG) {
    // The first text has two uses: it is either the end-of-search mark, which adds no device, or
    // the MAC address copied below.
    if (p1 && strcmp(p1, "FindServerEnd") == 0) return;
    tagSfiDeviceInfo info;
    // Zeroing first is what terminates the texts: strncpy copies at most one byte less than the
    // field and adds no terminator to a longer source, so the last byte must already be 0.
    memset(&info, 0, sizeof(info));
    // Each text cut to its field, terminated.
    if (p3) strncpy(info.IPAddress, p3, sizeof(info.IPAddress) - 1);
    if (p5) strncpy(info.ModelName, p5, sizeof(info.ModelName) - 1);
    if (p1) strncpy(info.MACAddress, p1, sizeof(info.MACAddress) - 1);
    if (m_pDialogDeviceManager) m_pDialogDeviceManager->OnUfmpDeviceFound(&info, p10);
}

// ---- ACTi search --------------------------------------------------------------------

void CMainFrame::StartActiDiscoveryThread() {
    // The handle stays set after the thread has ended, so a further start does nothing until
    // CloseActiDiscoveryThread has cleared it.
    if (m_hActiSearchThread) return;
    // Counted before the thread exists, so that teardown cannot read 0 while a new thread is about
    // to use the frame. A failed CreateThread takes the count back.
    InterlockedIncrement(&m_lActiThreads);
    m_hActiSearchThread = CreateThread(nullptr, 0, ActiSearchThreadProc, this, 0, nullptr);
    if (!m_hActiSearchThread) InterlockedDecrement(&m_lActiThreads);
}

// Closing the handle does not stop the thread. It only lets StartActiDiscoveryThread start another
// one, and a search still running then makes the newcomer end at once through m_lActiSearchBusy.
void CMainFrame::CloseActiDiscoveryThread() {
    if (!m_hActiSearchThread) return;
    CloseHandle(m_hActiSearchThread);
    m_hActiSearchThread = nullptr;
}

// Takes ownership of pRecords, which must come from new[]. Passing null frees what is stored and
// sets the count to 0, which is how the other methods discard results.
void CMainFrame::StoreActiSearchResults(tagActiDeviceInfo* pRecords, int nCount) {
    CCriticalSectionLock lock(ActiResultsLock());
    delete[] m_pActiDeviceInfo;  // an earlier search's records nobody took
    m_pActiDeviceInfo = pRecords;
    m_nActiDeviceCount = pRecords ? nCount : 0;
}

// Hands the array over to the caller, who must delete[] it. Pointer and count are read and cleared
// under one lock, so they always match and a second call gets null with a count of 0.
tagActiDeviceInfo* CMainFrame::TakeActiSearchResults(int* pCount) {
    tagActiDeviceInfo* p = nullptr;
    int n = 0;
    {
        CCriticalSectionLock lock(ActiResultsLock());
        p = m_pActiDeviceInfo;
        n = m_nActiDeviceCount;
        m_pActiDeviceInfo = nullptr;
        m_nActiDeviceCount = 0;
    }
    if (pCount) *pCount = p ? n : 0;
    return p;
}

namespace {

// Runs one search for the frame; the caller counts the thread.
void RunActiSearch(CMainFrame* frame) {
    // One search at a time: a thread started while another searches ends.
    if (InterlockedExchange(&frame->m_lActiSearchBusy, 1) != 0) return;
    std::unique_ptr<tagActiSearchResult[]> results(new tagActiSearchResult[ACTI_MAX_RESULTS]);
    int count = 0;
    SearchActiDevices(results.get(), ACTI_MAX_RESULTS, &count);
    // Released as soon as the search itself is over, so another thread may search while this one
    // still converts its records.
    InterlockedExchange(&frame->m_lActiSearchBusy, 0);

    // An empty search posts no message and leaves any earlier, untaken records in place.
    if (count <= 0) return;
    auto* records = new tagActiDeviceInfo[count];
    for (int i = 0; i < count; ++i) MakeActiDeviceInfo(results[i], &records[i]);
    // The records must be stored before the message is posted, because its receiver expects to
    // find them there. From here on the frame owns them.
    frame->StoreActiSearchResults(records, count);
    // The device manager may close meanwhile: the frame's own thread looks it
    // up and tells it.
    if (!::PostMessage(frame->m_hWnd, WM_ACTISEARCHRESULTS, (WPARAM)count, 0))
        frame->StoreActiSearchResults(nullptr, 0);
}

}  // namespace

// The decrement must stay the last use of the frame: ReleaseIpcState waits for the count to reach
// 0 and then goes on with the teardown.
DWORD WINAPI ActiSearchThreadProc(LPVOID pParam) {
    CMainFrame* frame = static_cast<CMainFrame*>(pParam);
    if (!frame) return 0;
    RunActiSearch(frame);
    InterlockedDecrement(&frame->m_lActiThreads);
    return 0;
}

// Windows assigns the number at run time and returns the same one for the same string, so it is no
// compile-time constant and cannot serve as a case label.
const UINT WM_ACTISEARCHRESULTS = ::RegisterWindowMessage("TalvoraActiSearchResults");

LRESULT CMainFrame::OnActiSearchResults(WPARAM wParam, LPARAM) {
    // The window may have gone since the search thread posted its message, and the records would
    // then stay in memory with no one to ask for them.
    if (!m_pDialogDeviceManager || !m_pDialogDeviceManager->m_hWnd) {
        StoreActiSearchResults(nullptr, 0);  // nobody to take them
        return 0;
    }
    // Only the count travels with the message. The records wait in the frame until
    // TakeActiSearchResults is called.
    m_pDialogDeviceManager->PostMessage(WM_ACTISEARCHDONE, wParam, 0);
    return 0;
}

// ---- teardown -----------------------------------------------------------------------

void CMainFrame::ReleaseIpcState() {
    if (m_pRecorderSearch) {
        m_pRecorderSearch->Cleanup();
        delete m_pRecorderSearch;
        m_pRecorderSearch = nullptr;
    }
    DestroyDiscoveryControls();
    // A search still running uses the frame: it ends within its two receive
    // time-outs.
    for (int waited = 0; m_lActiThreads > 0 && waited < 4 * (int)GetActiReceiveTimeout() + 2000; waited += 20)
        Sleep(20);
    // The wait above sleeps in steps of 20 ms and is bounded: a receive time-out of 500 allows 4 *
    // 500 + 2000 = 4000 ms.
    CloseActiDiscoveryThread();
    // Done after the wait, since a search that ended during it may just have stored records.
    StoreActiSearchResults(nullptr, 0);
    _hPlayerWnd = HWND{};
    _hSiteMapWnd = HWND{};
    _hInstantPlayerWnd = HWND{};
}
