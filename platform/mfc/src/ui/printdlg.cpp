// The print dialog: drawn with the toolkit's own print dialog, or answered by
// the test hook.
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>
#include <QtPrintSupport/QPrinterInfo>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "mfc/printdlg.h"
#include "ui/ui.h"

// Runs the print dialog and turns its answer into a device mode and, unless only setup was asked
// for, a device context to print on. DoModal lists the printers and then asks either the installed
// hook or the Qt dialog; both paths meet again in a chosen name and a copy count that go into
// m_devMode. The hook and its context are shared by the whole process and guarded by one mutex.
// m_dc owns the device context and m_pd.hDC only repeats its handle, so the two are reset
// together.
IMPLEMENT_DYNAMIC(CPrintDialog, CDialog)

namespace {
std::mutex g_mu;
zyv::PrintDialogHook g_hook = nullptr;
void* g_ctx = nullptr;

void CopyName(char* dst, const std::string& name) { zyv::Utf8CopyToField(dst, CCHDEVICENAME, name.c_str()); }
}  // namespace

namespace zyv {

// Hook and context are swapped under one lock, so a reader cannot pair a new hook with an old
// context. The old hook is returned and the old context goes to previousContext, which lets a
// caller put both back.
PrintDialogHook SetPrintDialogHook(PrintDialogHook hook, void* context, void** previousContext) {
    std::lock_guard<std::mutex> lock(g_mu);
    PrintDialogHook old = g_hook;
    if (previousContext) *previousContext = g_ctx;
    g_hook = hook;
    g_ctx = context;
    return old;
}

// The default printer goes first because DoModal takes the front entry as its preset, and the loop
// skips it so that it is not listed twice: with B as default, A, B, C becomes B, A, C.
std::vector<std::string> AvailablePrinters() {
    std::vector<std::string> out;
    if (!ui::EnsureApp()) return out;
    const QString def = QPrinterInfo::defaultPrinterName();
    if (!def.isEmpty()) out.push_back(def.toStdString());
    for (const QString& n : QPrinterInfo::availablePrinterNames())
        if (n != def) out.push_back(n.toStdString());
    if (const char* f = std::getenv("ZYV_PRINT_TO_PDF"); f && *f) out.push_back("PDF");
    return out;
}

}  // namespace zyv

CPrintDialog::CPrintDialog(BOOL bPrintSetupOnly, DWORD dwFlags, CWnd* pParentWnd) {
    m_pParentWnd = pParentWnd;
    m_pd.lStructSize = sizeof(m_pd);
    m_pd.Flags = dwFlags | (bPrintSetupOnly ? PD_PRINTSETUP : PD_RETURNDC);
    m_devMode.dmFields = DM_ORIENTATION | DM_COPIES;
    m_devMode.dmOrientation = DMORIENT_PORTRAIT;
    m_devMode.dmCopies = 1;
}

CPrintDialog::~CPrintDialog() {
    m_pd.hDC = HDC();
    if (m_dc.GetSafeHdc()) m_dc.DeleteDC();
}

INT_PTR CPrintDialog::DoModal() {
    // A dialog object can be run again, so the context, handles and file name of the previous run
    // are dropped before anything can return early.
    if (m_dc.GetSafeHdc()) m_dc.DeleteDC();
    m_pd.hDC = HDC();
    m_pd.hDevMode = nullptr;
    m_outputFile.clear();
    const std::vector<std::string> printers = zyv::AvailablePrinters();
    if (printers.empty()) return IDCANCEL;  // no printer to choose
    const BOOL setupOnly = (m_pd.Flags & PD_PRINTSETUP) != 0;
    zyv::PrintDialogHook hook;
    void* ctx;
    {
        // The pair is copied under the lock and called after its release, so a hook may itself
        // call SetPrintDialogHook without blocking on this mutex.
        std::lock_guard<std::mutex> lock(g_mu);
        hook = g_hook;
        ctx = g_ctx;
    }
    std::string chosen;
    int copies = 1;
    if (hook) {
        zyv::PrintDialogRequest rq{printers, m_pd.Flags, setupOnly};
        zyv::PrintDialogAnswer answer;
        if (!hook(ctx, rq, answer)) return IDCANCEL;
        bool offered = false;
        // The hook must answer with a name exactly as it was offered; any other name ends the
        // dialog as if it had been cancelled.
        for (const std::string& p : printers) offered = offered || p == answer.printer;
        if (!offered) return IDCANCEL;
        chosen = answer.printer;
        copies = answer.copies > 0 ? answer.copies : 1;
    } else {
        if (!zyv::ui::EnsureApp()) return IDCANCEL;
        QPrinter printer(QPrinter::HighResolution);
        if (printers.front() != "PDF") printer.setPrinterName(QString::fromStdString(printers.front()));
        QPrintDialog dialog(&printer, m_pParentWnd ? zyv::ui::WidgetOf(m_pParentWnd->GetSafeHwnd()) : nullptr);
        QAbstractPrintDialog::PrintDialogOptions options;
        // The Win32 flags switch features off while the Qt options switch them on, so each test is
        // inverted.
        if (!(m_pd.Flags & PD_NOSELECTION)) options |= QAbstractPrintDialog::PrintSelection;
        if (!(m_pd.Flags & PD_NOPAGENUMS)) options |= QAbstractPrintDialog::PrintPageRange;
        if (!(m_pd.Flags & PD_HIDEPRINTTOFILE)) options |= QAbstractPrintDialog::PrintToFile;
        options |= QAbstractPrintDialog::PrintShowPageSize;
        dialog.setOptions(options);
        if (dialog.exec() != QDialog::Accepted) return IDCANCEL;
        if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
            m_outputFile = printer.outputFileName().toStdString();
            chosen = "PDF";
        } else {
            chosen = printer.printerName().toStdString();
        }
        copies = printer.copyCount() > 0 ? printer.copyCount() : 1;
    }
    CopyName(m_devMode.dmDeviceName, chosen);
    m_devMode.dmCopies = short(copies);
    // This points into the dialog object itself, so it is valid only while the dialog lives and
    // must not be freed by the caller.
    m_pd.hDevMode = &m_devMode;
    if (!setupOnly) {
        const BOOL made = m_outputFile.empty() ? m_dc.CreatePrinterDC(&m_devMode)
                                               : m_dc.CreatePdfDC(m_outputFile.c_str(), &m_devMode);
        if (!made) return IDCANCEL;
        m_pd.hDC = m_dc.GetSafeHdc();
    }
    return IDOK;
}
