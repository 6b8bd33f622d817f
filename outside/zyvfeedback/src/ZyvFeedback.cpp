/*
 * Turns an unhandled exception into an optional text report on disk. Activate registers a
 * process-wide filter that carries no object pointer, so on a fault it looks the service up
 * through the singleton, formats the exception and calls HandleFault, which builds the text, asks
 * the prompt handler and writes the file. Handlers are stored as bare pointers with their
 * contexts, so both must stay usable while they are set.
 */
#include <zyvfeedback/ZyvFeedback.h>

#include <win/crash.h>
#include <win/roots.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace {

LONG WINAPI CrashFilter(EXCEPTION_POINTERS* info) {
    // Uses the base lookup and checks for null, because CZyvFeedback::GetInstance would go on to
    // call Create in the middle of a crash.
    CZyvFeedback* service = CSingleTone<CZyvFeedback>::GetInstance();
    if (service && service->IsActive()) {
        char fault[96];
        std::snprintf(fault, sizeof fault, "exception 0x%08X at %p",
                      info && info->ExceptionRecord ? (unsigned)info->ExceptionRecord->ExceptionCode : 0u,
                      info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionAddress : nullptr);
        service->HandleFault(fault);
    }
    // The process goes on dying of its signal (or the sanitizers report it).
    return EXCEPTION_CONTINUE_SEARCH;
}

std::string ProgramName() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("program") : exe.filename().string();
}

}  // namespace

CZyvFeedback* CZyvFeedback::GetInstance() {
    CZyvFeedback* p = CSingleTone<CZyvFeedback>::GetInstance();
    return p ? p : CSingleTone<CZyvFeedback>::Create();
}

CZyvFeedback::~CZyvFeedback() { Deactivate(); }

BOOL CZyvFeedback::Activate() {
    if (m_bActive) return TRUE;
    SetUnhandledExceptionFilter(CrashFilter);
    m_bActive = TRUE;
    return TRUE;
}

void CZyvFeedback::Deactivate() {
    if (!m_bActive) return;
    SetUnhandledExceptionFilter(nullptr);
    m_bActive = FALSE;
}

void CZyvFeedback::SetSoftwareInfoHandler(ZyvFeedbackSoftwareInfoHandler handler, void* context) {
    m_infoHandler = handler;
    m_infoContext = context;
}

void CZyvFeedback::SetUIHandler(ZyvFeedbackUIHandler handler, void* context) {
    m_uiHandler = handler;
    m_uiContext = context;
}

std::string CZyvFeedback::BuildReport(const std::string& fault) const {
    std::string report = "[Fault]\n" + fault + "\n\n";
    if (m_infoHandler) {
        CString info;
        m_infoHandler(info, m_infoContext);
        report += info.GetString();
    }
    return report;
}

std::string CZyvFeedback::HandleFault(const std::string& fault) {
    std::string report = BuildReport(fault);
    // The information handler has already run by now, even if the answer is no; any value other
    // than 1 counts as not sent.
    if (!m_uiHandler || m_uiHandler(m_uiContext) != 1) return "";
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::path(zyv::RuntimeRoot()) / "Feedback";
    // The error code is not checked here: a folder that can't be made shows up as a failed open
    // below, which returns "".
    std::filesystem::create_directories(dir, ec);
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[40];
    // Local time: 15 July 2026, 10:30:05 gives " [ 20260715_10_30_05 ].txt", 26 characters plus
    // the terminator.
    std::strftime(stamp, sizeof stamp, " [ %Y%m%d_%H_%M_%S ].txt", &tm);
    std::filesystem::path file = dir / (ProgramName() + stamp);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) return "";
    out << report;
    return out ? file.string() : std::string();
}
