// A tile's snapshots, print and sends.
#include <playershell/WndPlayerMonitor.h>

#include <playershell/SenderRules.h>
#include <playershell/TileHost.h>
#include <playershell/resource.h>
#include <playeradapters/DebugTrace.h>

#include <clientdb/snapshotfile.h>
#include <mfc/msgbox.h>
#include <mfc/printdlg.h>
#include <win/files.h>
#include <win/utf8text.h>

#include <cstring>
#include <ctime>
#include <memory>

namespace {
CDebugTrace s_trace;

// Creates every missing level of the folder.
void MakeFolders(const std::string& folder) {
    // The added slash makes the loop reach the last level too: "C:/A/B" is tested as "C:", "C:/A"
    // and "C:/A/B". Only forward slashes separate levels, so callers must convert backslashes
    // first.
    const std::string probe = folder + "/";
    for (size_t i = 1; i < probe.size(); ++i) {
        if (probe[i] != '/') continue;
        const std::string part = probe.substr(0, i);
        if (GetFileAttributes(part.c_str()) == INVALID_FILE_ATTRIBUTES) CreateDirectory(part.c_str(), nullptr);
    }
}

CString Str(UINT id) {
    CString s;
    s.LoadString(id);
    return s;
}
}  // namespace

// Adds a slash only where the folder does not end in one; an empty install folder gives "/Temp".
CString CWndPlayerMonitor::TempFolder() const {
    CString folder = talplayer::GetTileHost()->GetInstallFolder();
    if (folder.IsEmpty() || (folder.Right(1) != "/" && folder.Right(1) != "\\")) folder += "/";
    return folder + "Temp";
}

CString CWndPlayerMonitor::SnapshotName() const {
    return CString(talplayer::SnapshotBaseName(std::string(m_strDevice.GetString()),
                                               std::string(m_strCamera.GetString()), m_tFrame)
                       .c_str());
}

CString CWndPlayerMonitor::SnapshotTime() const { return talplayer::SnapshotTimeText(m_tFrame).c_str(); }

CString CWndPlayerMonitor::SourceText() const {
    CString text;
    text.Format("%s.%s", m_strDevice.GetString(), m_strCamera.GetString());
    return text;
}

// Converts the last decoded picture to 32-bit BGRA. The header is written only after the
// conversion succeeds, but the buffer may already be resized when FALSE is returned. A 704 by 480
// picture takes 1351680 bytes.
BOOL CWndPlayerMonitor::GetDecodedPictureRgb(BITMAPINFOHEADER* header, std::vector<BYTE>* bits) {
    CZyvPicturePtr picture = m_codec.GetLastDecode();
    if (!picture || !header || !bits) return FALSE;
    const int w = picture->GetWidth(), h = picture->GetHeight();
    if (w <= 0 || h <= 0) return FALSE;
    bits->resize(static_cast<size_t>(w) * h * 4);  // every pixel is written below
    CZyvColorSpace converter;
    if (!converter.ToBGRA(*picture, bits->data(), w * 4, w, h, TRUE)) return FALSE;
    std::memset(header, 0, sizeof *header);
    header->biSize = 40;
    header->biWidth = w;
    // A positive height marks the rows as bottom-up, matching the order asked of the converter.
    header->biHeight = h;
    header->biPlanes = 1;
    header->biBitCount = 32;
    header->biCompression = BI_RGB;
    header->biSizeImage = static_cast<DWORD>(w) * 4 * h;
    return TRUE;
}

// Converts, stamps and writes the picture as one file, and returns whether the write succeeded. A
// format other than 0 or 1 records an empty path and fails. The kind only decides whether the
// pixels are kept afterwards.
BOOL CWndPlayerMonitor::SaveSnapshot(int kind, int format, const CString& folderIn, const CString& name,
                                     const CString& timeText) {
    std::string folder(folderIn.GetString());
    for (char& c : folder)
        if (c == '\\') c = '/';
    const char* ext = format == 0 ? ".BMP" : format == 1 ? ".JPG" : nullptr;
    const std::string path = ext ? folder + "/" + name.GetString() + ext : std::string();
    // Recorded before the write, so a failed save also replaces the path of the snapshot before
    // it.
    talplayer::GetTileHost()->SetLastSnapshotFile(path.c_str());
    if (!ext) return FALSE;
    // Without a decoded picture there is nothing to write.
    if (!m_bRenderCreated || !GetDecodedPictureRgb(&m_snapHeader, &m_snapBits)) {
        CDebugTrace::Trace(s_trace, "No picture to save.");
        return FALSE;
    }
    MakeFolders(folder);
    // The time is drawn into the pixels before they are written, so the file and a print made from
    // the same buffer both carry it.
    clientdb::StampSnapshotText(m_snapHeader, m_snapBits.data(), m_snapBits.size(), timeText, true);
    const BOOL ok = format == 0
                        ? clientdb::WriteSnapshotBmp(m_snapHeader, m_snapBits.data(), m_snapBits.size(), path.c_str())
                        : clientdb::SaveSnapshotJpeg(m_snapHeader, m_snapBits.data(), path.c_str());
    // OnPrint still needs the pixels and header for the page and clears them itself. For the other
    // kinds they are dropped here, whether or not the write succeeded.
    if (kind != SNAPSHOT_PRINT) {
        m_snapBits.clear();
        std::memset(&m_snapHeader, 0, sizeof m_snapHeader);
    }
    return ok;
}

// The notice appears only when the file was written.
void CWndPlayerMonitor::OnSnapshot() {
    talplayer::CTileHost* host = talplayer::GetTileHost();
    if (SaveSnapshot(SNAPSHOT_USER, host->GetSnapshotFormat(), host->GetSnapshotFolder(), SnapshotName(),
                     SnapshotTime()))
        host->ShowNotice(Str(IDS_SNAPSHOT_NOTICE));
}

void CWndPlayerMonitor::OnPrint() {
    // Taken once, because m_tFrame can move on while the print dialog is open, and the delete
    // below must name the same file that was saved.
    const CString folder = TempFolder(), name = SnapshotName(), timeText = SnapshotTime();
    if (SaveSnapshot(SNAPSHOT_PRINT, 0, folder, name, timeText)) {
        PRINTDLG defaults{};
        // Asked first, so without a default printer the user gets a message instead of the print
        // dialog.
        if (!AfxGetPrinterDeviceDefaults(&defaults)) {
            AfxMessageBox(Str(IDS_NO_DEFAULT_PRINTER), MB_OK);
        } else {
            CPrintDialog dlg(FALSE, PD_NOSELECTION | PD_NOPAGENUMS | PD_USEDEVMODECOPIESANDCOLLATE | PD_HIDEPRINTTOFILE,
                             this);
            CDC dc;
            // The printer context is fetched only after OK, and a null one makes Attach fail, so
            // nothing is printed.
            if (dlg.DoModal() == IDOK && dc.Attach(dlg.GetPrinterDC())) {
                const clientdb::SnapshotPrintForm form{"Talvora - Printing", "Time", "Camera", 1152};
                clientdb::PrintSnapshotPage(dc, m_snapHeader, m_snapBits.data(), form, timeText, SourceText(),
                                            "Talvora Print");
                dc.Detach();  // the context is the dialog's
            }
        }
        // The file this print wrote goes, whatever the dialog's answer.
        DeleteFile((std::string(folder.GetString()) + "/" + name.GetString() + ".BMP").c_str());
    }
    // Reached after a failed save or a cancelled dialog too, so no path leaves the picture's
    // memory held.
    m_snapBits.clear();
    std::memset(&m_snapHeader, 0, sizeof m_snapHeader);
}

// Fills the snapshot record even when saving fails, with bSaved telling which. The file name is
// stored without its extension, so nFormat is needed to rebuild the path.
BOOL CWndPlayerMonitor::MakeMailSnapshot() {
    std::memset(&m_snapshot, 0, sizeof m_snapshot);
    const CString folder = TempFolder(), name = SnapshotName(), timeText = SnapshotTime();
    const int format = talplayer::GetTileHost()->GetSnapshotFormat();
    const BOOL ok = SaveSnapshot(SNAPSHOT_SEND, format, folder, name, timeText);
    m_snapshot.bSaved = ok ? 1 : 0;
    m_snapshot.nFormat = format;
    zyv::Utf8CopyToField(m_snapshot.szFolder, folder);
    zyv::Utf8CopyToField(m_snapshot.szFileName, name);
    zyv::Utf8CopyToField(m_snapshot.szTime, timeText);
    return ok;
}

void CWndPlayerMonitor::OnSendFtp() {
    talplayer::CTileHost* host = talplayer::GetTileHost();
    tagFtpInfo row;
    host->LoadDefaultFtp(&row);
    // The default row is tested first, so without an FTP target no temporary file is written.
    if (!row.Default || !MakeMailSnapshot()) return;
    auto job = std::make_unique<tagFtpJob>();
    std::memset(job.get(), 0, sizeof *job);
    job->Ftp = row;
    job->Snapshot = m_snapshot;
    // The job has its own copy by now, so clearing the local one does not affect the upload.
    std::memset(row.Password, 0, sizeof row.Password);
    // Ownership moves only when the job was accepted; otherwise the unique_ptr frees it here.
    if (host->PostFtpJob(job.get())) job.release();
}

void CWndPlayerMonitor::OnSendEMail() {
    talplayer::CTileHost* host = talplayer::GetTileHost();
    tagEMailInfo row;
    host->LoadDefaultEMail(&row);
    if (!row.Default || !MakeMailSnapshot()) return;
    auto job = std::make_unique<tagEMailJob>();
    std::memset(job.get(), 0, sizeof *job);
    job->nKind = kEMailFromTile;
    zyv::Utf8CopyToField(job->szSubject, Str(IDS_MAIL_MANUAL));
    // This is the time of sending, while the time inside the snapshot record is that of the frame.
    zyv::Utf8CopyToField(job->szTime, talplayer::SnapshotTimeText(std::time(nullptr)).c_str());
    zyv::Utf8CopyToField(job->szSource, SourceText());
    job->bAttach = 1;
    job->EMail = row;
    job->Snapshot = m_snapshot;
    if (host->PostEMailJob(job.get())) job.release();
}
