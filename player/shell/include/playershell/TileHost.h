// What a tile needs of the player around it for its snapshots, prints and
// sends: the user's settings and targets, the senders and the notices. The
// player's own host reads the application's caches and uses the main frame;
// tests give their own.
#pragma once

#include <playershell/PlayerRecords.h>

#include <mfc/cstring.h>

namespace talplayer {

class CTileHost {
public:
    virtual ~CTileHost() = default;
    virtual CString GetInstallFolder() = 0;  // ends with a separator
    virtual CString GetSnapshotFolder() = 0;
    virtual int GetSnapshotFormat() = 0;  // 0 BMP, 1 JPEG
    virtual void ShowNotice(const CString& text) = 0;
    // The path a tile last wrote for sending.
    virtual void SetLastSnapshotFile(const CString& path) = 0;
    // The user's default target rows (zeroed when there is none or the
    // database cannot be opened, after string 209 in a box).
    virtual void LoadDefaultFtp(tagFtpInfo* row) = 0;
    virtual void LoadDefaultEMail(tagEMailInfo* row) = 0;
    // Hands a job (allocated with new) to its sender; false when there is
    // none (the job is then the caller's).
    virtual bool PostFtpJob(tagFtpJob* job) = 0;
    virtual bool PostEMailJob(tagEMailJob* job) = 0;
};

// The host the tiles use: the player's own unless one was set.
CTileHost* GetTileHost();
void SetTileHost(CTileHost* host);

}  // namespace talplayer
