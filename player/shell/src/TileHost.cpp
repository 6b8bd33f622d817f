/*
 * Gives the tiles what they need from the application: folders, the snapshot format, tray notices,
 * the default FTP and mail rows, and the sender threads. Tiles reach it through GetTileHost, which
 * returns an installed host or else the built-in one. To send, a tile loads the default row,
 * builds a job and posts it, and a true answer passes the job's ownership on. The only state kept
 * here is the pointer to the installed host.
 */
#include <playershell/TileHost.h>

#include <playershell/MainFrame.h>
#include <playershell/PlayerRecordsets.h>
#include <playershell/SenderThreads.h>
#include <playershell/TalPlayer.h>

#include <clientdb/userecordset.h>
#include <win/utf8text.h>

#include <cstring>

namespace talplayer {

namespace {

// Holds no data of its own. Each call looks up the application or frame again, so current settings
// are returned and a missing object gives a default or no action.
class PlayerTileHost : public CTileHost {
public:
    CString GetInstallFolder() override { return PlayerApp() ? PlayerApp()->m_strInstallFolder : CString(); }
    CString GetSnapshotFolder() override {
        return PlayerApp() ? PlayerApp()->m_caches.m_snapshot.FolderName : CString();
    }
    // Without an application the format is 1, which SaveSnapshot writes as a .JPG file.
    int GetSnapshotFormat() override { return PlayerApp() ? PlayerApp()->m_caches.m_snapshot.FileFormat : 1; }
    void ShowNotice(const CString& text) override {
        if (CMainFrame* f = CMainFrame::Get()) f->ShowTrayNotice(text);
    }
    void SetLastSnapshotFile(const CString& path) override {
        if (CMainFrame* f = CMainFrame::Get()) f->m_strLastSnapshotFile = path;
    }
    // The row is cleared before anything can fail. With no database or no matching record Default
    // therefore stays 0, and that is the field the tile tests before sending.
    void LoadDefaultFtp(tagFtpInfo* row) override {
        std::memset(row, 0, sizeof *row);
        CTalPlayerApp* app = PlayerApp();
        if (!app || !app->EnsureSetupDatabase()) return;
        clientdb::UseRecordset<CRSFtp>(&app->m_dbSetup, Filter(app->m_nUserID), nullptr, [&](CRSFtp& rs) {
            // An empty result leaves the cleared row as it is. Otherwise only the current record
            // is read, even if several are marked as default.
            if (rs.IsEOF()) return;
            row->FtpID = rs.m_FtpID;
            row->UserID = rs.m_UserID;
            zyv::Utf8CopyToField(row->Name, rs.m_Name);
            zyv::Utf8CopyToField(row->Description, rs.m_Description);
            row->Default = rs.m_Default ? 1 : 0;
            zyv::Utf8CopyToField(row->NetworkAddress, rs.m_NetworkAddress);
            zyv::Utf8CopyToField(row->UserName, rs.m_UserName);
            row->Anonymous = rs.m_Anonymous ? 1 : 0;
            zyv::Utf8CopyToField(row->Password, rs.m_Password);
            row->PortNumber = rs.m_PortNumber;
            zyv::Utf8CopyToField(row->UploadPath, rs.m_UploadPath);
            zyv::Utf8CopyToField(row->DownloadPath, rs.m_DownloadPath);
            row->PassiveMode = rs.m_PassiveMode ? 1 : 0;
            row->TemporaryFile = rs.m_TemporaryFile ? 1 : 0;
            row->Timeout = rs.m_Timeout;
        });
    }
    // Follows the same rule as the FTP row: a zero Default tells the caller that there is no
    // address to send to.
    void LoadDefaultEMail(tagEMailInfo* row) override {
        std::memset(row, 0, sizeof *row);
        CTalPlayerApp* app = PlayerApp();
        if (!app || !app->EnsureSetupDatabase()) return;
        clientdb::UseRecordset<CRSEMail>(&app->m_dbSetup, Filter(app->m_nUserID), nullptr, [&](CRSEMail& rs) {
            if (rs.IsEOF()) return;
            row->EMailID = rs.m_EMailID;
            row->UserID = rs.m_UserID;
            zyv::Utf8CopyToField(row->Name, rs.m_Name);
            zyv::Utf8CopyToField(row->Description, rs.m_Description);
            row->Default = rs.m_Default ? 1 : 0;
            zyv::Utf8CopyToField(row->FromAddress, rs.m_FromAddress);
            zyv::Utf8CopyToField(row->ToAddress, rs.m_ToAddress);
        });
    }
    // True means the thread has taken the job and the caller must let go of it. False means that
    // nothing was queued and the caller still has to free it.
    bool PostFtpJob(tagFtpJob* job) override {
        CMainFrame* f = CMainFrame::Get();
        if (!f || !f->GetFtpThread()) return false;
        f->GetFtpThread()->PostJob(job, true);
        return true;
    }
    bool PostEMailJob(tagEMailJob* job) override {
        CMainFrame* f = CMainFrame::Get();
        if (!f || !f->GetEMailThread()) return false;
        f->GetEMailThread()->PostJob(job, true);
        return true;
    }

private:
    // For user 7 this gives "[UserID] = 7 AND [Default] = TRUE". The id is formatted as an
    // integer, so no quoting is needed.
    static CString Filter(int userId) {
        CString f;
        f.Format("[UserID] = %d AND [Default] = TRUE", userId);
        return f;
    }
};

CTileHost* s_pHost = nullptr;

}  // namespace

// The built-in host is created at the first call and lives until the program ends, so the result
// is never null.
CTileHost* GetTileHost() {
    static PlayerTileHost own;
    return s_pHost ? s_pHost : &own;
}

// The pointer is borrowed, so the host must outlive its use here. Passing null brings the built-in
// host back.
void SetTileHost(CTileHost* host) { s_pHost = host; }

}  // namespace talplayer
