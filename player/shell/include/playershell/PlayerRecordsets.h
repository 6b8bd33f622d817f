// The player's own recordset classes: the tables where the player binds other
// columns than the client's classes of the same names (clientdb/recordsets.h).
// Every other table is read through the client's class. Each binds its
// columns in the order below to m_<column>, opens as a dynaset and names its
// table as default SQL.
#pragma once

#include <db/afxdb.h>

namespace talplayer {

// [Camera]: CameraID, DeviceID, CameraNumber, Name, Description (Favorite not bound).
class CRSCamera : public CRecordset {
    DECLARE_DYNAMIC_RECORDSET(CRSCamera)
public:
    explicit CRSCamera(CDatabase* db);
    ~CRSCamera() override;
    CString GetDefaultConnect() override { return "ODBC;"; }
    CString GetDefaultSQL() override { return "[Camera]"; }
    void DoFieldExchange(CFieldExchange* pFX) override;
    LONG m_CameraID = 0, m_DeviceID = 0;
    int m_CameraNumber = 0;
    CString m_Name, m_Description;
};

// [SubSiteDevice]: the first eight columns.
class CRSSubSiteDevice : public CRecordset {
    DECLARE_DYNAMIC_RECORDSET(CRSSubSiteDevice)
public:
    explicit CRSSubSiteDevice(CDatabase* db);
    ~CRSSubSiteDevice() override;
    CString GetDefaultConnect() override { return "ODBC;"; }
    CString GetDefaultSQL() override { return "[SubSiteDevice]"; }
    void DoFieldExchange(CFieldExchange* pFX) override;
    LONG m_SubSiteDeviceID = 0, m_SiteID = 0, m_DeviceID = 0;
    CString m_DeviceName;
    LONG m_CameraID = 0;
    int m_CameraNumber = 0;
    CString m_CameraName;
    int m_TreeStatusDevice = 0;
};

// [SubSiteScreenLayout]: the first four columns.
class CRSSubSiteScreenLayout : public CRecordset {
    DECLARE_DYNAMIC_RECORDSET(CRSSubSiteScreenLayout)
public:
    explicit CRSSubSiteScreenLayout(CDatabase* db);
    ~CRSSubSiteScreenLayout() override;
    CString GetDefaultConnect() override { return "ODBC;"; }
    CString GetDefaultSQL() override { return "[SubSiteScreenLayout]"; }
    void DoFieldExchange(CFieldExchange* pFX) override;
    LONG m_SubSiteScreenLayoutID = 0, m_SiteID = 0, m_ScreenLayoutID = 0;
    CString m_ScreenLayoutName;
};

// [EMail]: every column.
class CRSEMail : public CRecordset {
    DECLARE_DYNAMIC_RECORDSET(CRSEMail)
public:
    explicit CRSEMail(CDatabase* db);
    ~CRSEMail() override;
    CString GetDefaultConnect() override { return "ODBC;"; }
    CString GetDefaultSQL() override { return "[EMail]"; }
    void DoFieldExchange(CFieldExchange* pFX) override;
    LONG m_EMailID = 0, m_UserID = 0;
    CString m_Name, m_Description;
    BOOL m_Default = FALSE;
    CString m_FromAddress, m_ToAddress;
};

// [Ftp]: every column. PortNumber is read whole (a 16-bit binding refuses
// the ports above 32,767 that the column holds); users take its low 16 bits.
class CRSFtp : public CRecordset {
    DECLARE_DYNAMIC_RECORDSET(CRSFtp)
public:
    explicit CRSFtp(CDatabase* db);
    ~CRSFtp() override;
    CString GetDefaultConnect() override { return "ODBC;"; }
    CString GetDefaultSQL() override { return "[Ftp]"; }
    void DoFieldExchange(CFieldExchange* pFX) override;
    LONG m_FtpID = 0, m_UserID = 0;
    CString m_Name, m_Description;
    BOOL m_Default = FALSE;
    CString m_NetworkAddress, m_UserName;
    BOOL m_Anonymous = FALSE;
    CString m_Password;
    LONG m_PortNumber = 0;
    CString m_UploadPath, m_DownloadPath;
    BOOL m_PassiveMode = FALSE, m_TemporaryFile = FALSE;
    int m_Timeout = 0;
};

}  // namespace talplayer

#include <clientdb/records.h>

namespace talplayer {

// The player's read-only form of the window-placement store: storing
// placements is the client's work (the player sends its placement to it).
class CRSCtrlWindowPos {
public:
    // Keeps the connection and its connection string.
    void Init(CDatabase* db, const CString& connect);
    // TRUE when the user's first ScreensInfo row was read (the record is cleared first).
    BOOL ReadScreensInfo(int userId, tagScreensInfo* info);
    // TRUE when a row of (user, screens id, window type) was read; otherwise
    // FALSE with the record cleared and MonitorDBClk -1.
    BOOL ReadWindowPosInfo(int userId, int screensId, int windowType, tagWindowPosInfo* info);

private:
    CDatabase* m_pDb = nullptr;
    CString m_strConnect;
};

}  // namespace talplayer
