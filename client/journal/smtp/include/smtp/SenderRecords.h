// The records of the notification senders' jobs: the e-mail and FTP target
// rows, the picture a job carries and the two jobs. The client's senders and
// the player's take the same byte images (fixed sizes and offsets,
// little-endian, texts NUL-terminated in fixed arrays); a poster fills a job
// with zeros before it sets it.
#pragma once

#include <win/types.h>

#include <cstddef>

// One EMail row.
struct tagEMailInfo {
    int EMailID;
    int UserID;
    char Name[256];
    char Description[256];
    BYTE Default;
    char FromAddress[256];
    char ToAddress[256];  // separated by ';'
};
static_assert(sizeof(tagEMailInfo) == 1036, "tagEMailInfo size");
static_assert(offsetof(tagEMailInfo, Default) == 520 && offsetof(tagEMailInfo, FromAddress) == 521 &&
                  offsetof(tagEMailInfo, ToAddress) == 777,
              "tagEMailInfo layout");

// One Ftp row.
struct tagFtpInfo {
    int FtpID;
    int UserID;
    char Name[256];
    char Description[256];
    BYTE Default;
    char NetworkAddress[256];
    char UserName[256];
    BYTE Anonymous;
    char Password[256];  // as stored: sealed or, for an old row, plain
    int PortNumber;
    char UploadPath[256];
    char DownloadPath[256];
    BYTE PassiveMode;
    BYTE TemporaryFile;
    int Timeout;
};
static_assert(sizeof(tagFtpInfo) == 1816, "tagFtpInfo size");
static_assert(offsetof(tagFtpInfo, Anonymous) == 1033 && offsetof(tagFtpInfo, Password) == 1034 &&
                  offsetof(tagFtpInfo, PortNumber) == 1292 && offsetof(tagFtpInfo, UploadPath) == 1296 &&
                  offsetof(tagFtpInfo, PassiveMode) == 1808 && offsetof(tagFtpInfo, Timeout) == 1812,
              "tagFtpInfo layout");

// The picture file a job carries, as the poster saved it just before posting.
struct tagSnapshotFileInfo {
    BYTE bSaved;  // non-zero when the file was written
    BYTE pad[3];
    int nFormat;           // 0 bitmap (".BMP"), non-zero JPEG (".JPG")
    char szFolder[256];    // the file's folder
    char szFileName[256];  // base name, without folder and extension
    char szTime[256];      // the picture's time, "%Y/%m/%d %H:%M:%S"
};
static_assert(sizeof(tagSnapshotFileInfo) == 776, "tagSnapshotFileInfo size");
static_assert(offsetof(tagSnapshotFileInfo, nFormat) == 4 && offsetof(tagSnapshotFileInfo, szFolder) == 8 &&
                  offsetof(tagSnapshotFileInfo, szFileName) == 264 && offsetof(tagSnapshotFileInfo, szTime) == 520,
              "tagSnapshotFileInfo layout");

// An upload: the FTP target's row and the picture.
struct tagFtpJob {
    tagFtpInfo Ftp;
    tagSnapshotFileInfo Snapshot;
};
static_assert(sizeof(tagFtpJob) == 2592, "tagFtpJob size");
static_assert(offsetof(tagFtpJob, Ftp.Default) == 520 && offsetof(tagFtpJob, Ftp.NetworkAddress) == 521 &&
                  offsetof(tagFtpJob, Ftp.Anonymous) == 1033 && offsetof(tagFtpJob, Ftp.Password) == 1034 &&
                  offsetof(tagFtpJob, Ftp.PortNumber) == 1292 && offsetof(tagFtpJob, Ftp.UploadPath) == 1296 &&
                  offsetof(tagFtpJob, Ftp.PassiveMode) == 1808 && offsetof(tagFtpJob, Ftp.Timeout) == 1812 &&
                  offsetof(tagFtpJob, Snapshot) == 1816,
              "tagFtpJob layout");

// Who posted an e-mail job.
enum EMailJobKind { kEMailFromTile = 1, kEMailFromAlarmPane = 2, kEMailFromActionPage = 3 };

// A notification mail to every recipient of an e-mail target.
struct tagEMailJob {
    int nKind;               // EMailJobKind; any other value sends an empty message
    char szSubject[256];     // the tile: string 531
    char szTime[256];        // "%Y/%m/%d %H:%M:%S"
    char szSource[256];      // "%s.%s" of device and camera
    BYTE bIncludeMessage;    // put szMessage in the body
    char szMessage[256];
    BYTE bAttach;            // attach the picture
    BYTE pad1[2];
    tagEMailInfo EMail;      // the target's row
    BYTE bUseActionMessage;  // the alarm action's own message below is to be used
    BYTE MailMessageDefault;
    char MailSenderName[256];
    char MailSubject[256];
    char MailMessage[256];
    BYTE MailAttach;
    BYTE pad2;
    tagSnapshotFileInfo Snapshot;
};
static_assert(sizeof(tagEMailJob) == 3616, "tagEMailJob size");
static_assert(offsetof(tagEMailJob, szSubject) == 4 && offsetof(tagEMailJob, szTime) == 260 &&
                  offsetof(tagEMailJob, szSource) == 516 && offsetof(tagEMailJob, bIncludeMessage) == 772 &&
                  offsetof(tagEMailJob, szMessage) == 773 && offsetof(tagEMailJob, bAttach) == 1029 &&
                  offsetof(tagEMailJob, EMail) == 1032 && offsetof(tagEMailJob, EMail.FromAddress) == 1553 &&
                  offsetof(tagEMailJob, EMail.ToAddress) == 1809 && offsetof(tagEMailJob, bUseActionMessage) == 2068 &&
                  offsetof(tagEMailJob, MailSubject) == 2326 && offsetof(tagEMailJob, MailMessage) == 2582 &&
                  offsetof(tagEMailJob, MailAttach) == 2838 && offsetof(tagEMailJob, Snapshot) == 2840,
              "tagEMailJob layout");
