// The map viewer's own recordset class: [Camera] without its Favorite
// column. Every other table is read through the client's classes.
#pragma once

#include <db/afxdb.h>

namespace brisvane {

// [Camera]: CameraID, DeviceID, CameraNumber, Name, Description.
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

}  // namespace brisvane
