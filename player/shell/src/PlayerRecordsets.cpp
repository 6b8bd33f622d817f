/*
 * Binds database columns to the members of the player's recordsets and reads saved window
 * positions. For the recordsets, the constructor fixes the cursor type and the field count, and
 * the framework then calls the field exchange to move column values to and from the members. The
 * window position reader works differently: it keeps the database and connect string it was given
 * and hands each read to a short-lived store object from the client database library. Init must
 * therefore come before the reads.
 */
#include <playershell/PlayerRecordsets.h>

namespace talplayer {

// Defines the constructor and destructor of a recordset class. The fields argument must equal the
// number of RFX calls in that class's DoFieldExchange, as MFC sizes its field bookkeeping by
// m_nFields. Adding or removing a column means changing both.
#define ZYV_PLAYER_RS(cls, fields)             \
    cls::cls(CDatabase* db) : CRecordset(db) { \
        m_nDefaultType = dynaset;              \
        m_nFields = fields;                    \
    }                                          \
    cls::~cls() { Close(); }

ZYV_PLAYER_RS(CRSCamera, 5)
void CRSCamera::DoFieldExchange(CFieldExchange* pFX) {
    // The field type must be set before the first RFX call, as it tells the framework that the
    // calls which follow name result columns and not parameters.
    pFX->SetFieldType(CFieldExchange::outputColumn);
    RFX_Long(pFX, "[CameraID]", m_CameraID);
    RFX_Long(pFX, "[DeviceID]", m_DeviceID);
    RFX_Int(pFX, "[CameraNumber]", m_CameraNumber);
    RFX_Text(pFX, "[Name]", m_Name);
    RFX_Text(pFX, "[Description]", m_Description);
}

ZYV_PLAYER_RS(CRSSubSiteDevice, 8)
void CRSSubSiteDevice::DoFieldExchange(CFieldExchange* pFX) {
    pFX->SetFieldType(CFieldExchange::outputColumn);
    RFX_Long(pFX, "[SubSiteDeviceID]", m_SubSiteDeviceID);
    RFX_Long(pFX, "[SiteID]", m_SiteID);
    RFX_Long(pFX, "[DeviceID]", m_DeviceID);
    RFX_Text(pFX, "[DeviceName]", m_DeviceName);
    RFX_Long(pFX, "[CameraID]", m_CameraID);
    RFX_Int(pFX, "[CameraNumber]", m_CameraNumber);
    RFX_Text(pFX, "[CameraName]", m_CameraName);
    RFX_Int(pFX, "[TreeStatusDevice]", m_TreeStatusDevice);
}

ZYV_PLAYER_RS(CRSSubSiteScreenLayout, 4)
void CRSSubSiteScreenLayout::DoFieldExchange(CFieldExchange* pFX) {
    pFX->SetFieldType(CFieldExchange::outputColumn);
    RFX_Long(pFX, "[SubSiteScreenLayoutID]", m_SubSiteScreenLayoutID);
    RFX_Long(pFX, "[SiteID]", m_SiteID);
    RFX_Long(pFX, "[ScreenLayoutID]", m_ScreenLayoutID);
    RFX_Text(pFX, "[ScreenLayoutName]", m_ScreenLayoutName);
}

ZYV_PLAYER_RS(CRSEMail, 7)
void CRSEMail::DoFieldExchange(CFieldExchange* pFX) {
    pFX->SetFieldType(CFieldExchange::outputColumn);
    RFX_Long(pFX, "[EMailID]", m_EMailID);
    RFX_Long(pFX, "[UserID]", m_UserID);
    RFX_Text(pFX, "[Name]", m_Name);
    RFX_Text(pFX, "[Description]", m_Description);
    // The brackets matter here: DEFAULT is a reserved word in SQL and would not parse as a bare
    // column name.
    RFX_Bool(pFX, "[Default]", m_Default);
    RFX_Text(pFX, "[FromAddress]", m_FromAddress);
    RFX_Text(pFX, "[ToAddress]", m_ToAddress);
}

ZYV_PLAYER_RS(CRSFtp, 15)
void CRSFtp::DoFieldExchange(CFieldExchange* pFX) {
    pFX->SetFieldType(CFieldExchange::outputColumn);
    RFX_Long(pFX, "[FtpID]", m_FtpID);
    RFX_Long(pFX, "[UserID]", m_UserID);
    RFX_Text(pFX, "[Name]", m_Name);
    RFX_Text(pFX, "[Description]", m_Description);
    RFX_Bool(pFX, "[Default]", m_Default);
    RFX_Text(pFX, "[NetworkAddress]", m_NetworkAddress);
    RFX_Text(pFX, "[UserName]", m_UserName);
    RFX_Bool(pFX, "[Anonymous]", m_Anonymous);
    RFX_Text(pFX, "[Password]", m_Password);
    RFX_Long(pFX, "[PortNumber]", m_PortNumber);
    RFX_Text(pFX, "[UploadPath]", m_UploadPath);
    RFX_Text(pFX, "[DownloadPath]", m_DownloadPath);
    RFX_Bool(pFX, "[PassiveMode]", m_PassiveMode);
    RFX_Bool(pFX, "[TemporaryFile]", m_TemporaryFile);
    RFX_Int(pFX, "[Timeout]", m_Timeout);
}

}  // namespace talplayer

#include <clientdb/windowpos.h>

#include <cstring>

namespace talplayer {

// Keeps only the pointer, so the database object must outlive the reads made through this one.
void CRSCtrlWindowPos::Init(CDatabase* db, const CString& connect) {
    m_pDb = db;
    m_strConnect = connect;
}

// Clears the record before loading, so the caller's old content does not survive a failed read.
// The store is named with a leading :: because the plain name would mean this wrapper class
// itself.
BOOL CRSCtrlWindowPos::ReadScreensInfo(int userId, tagScreensInfo* info) {
    if (!info) return FALSE;
    std::memset(info, 0, sizeof *info);
    ::CRSCtrlWindowPos store;
    store.SetDatabase(m_pDb, m_strConnect);
    return store.LoadScreensInfo(userId, info) ? TRUE : FALSE;
}

BOOL CRSCtrlWindowPos::ReadWindowPosInfo(int userId, int screensId, int windowType, tagWindowPosInfo* info) {
    if (!info) return FALSE;
    std::memset(info, 0, sizeof *info);
    // Set after the clearing and before the load, so this field starts at -1 where the others
    // start at 0.
    info->MonitorDBClk = -1;
    ::CRSCtrlWindowPos store;
    store.SetDatabase(m_pDb, m_strConnect);
    return store.LoadWindowPosInfo(userId, screensId, windowType, info) ? TRUE : FALSE;
}

}  // namespace talplayer
