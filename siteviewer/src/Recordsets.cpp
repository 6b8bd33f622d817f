/*
 * Reads camera rows through an MFC dynaset; the field count of 5 set in the constructor must equal
 * the number of RFX calls that bind columns to members.
 */
#include <siteviewer/Recordsets.h>

namespace brisvane {

CRSCamera::CRSCamera(CDatabase* db) : CRecordset(db) {
    m_nDefaultType = dynaset;
    m_nFields = 5;
}

CRSCamera::~CRSCamera() { Close(); }

void CRSCamera::DoFieldExchange(CFieldExchange* pFX) {
    pFX->SetFieldType(CFieldExchange::outputColumn);
    RFX_Long(pFX, "[CameraID]", m_CameraID);
    RFX_Long(pFX, "[DeviceID]", m_DeviceID);
    RFX_Int(pFX, "[CameraNumber]", m_CameraNumber);
    RFX_Text(pFX, "[Name]", m_Name);
    RFX_Text(pFX, "[Description]", m_Description);
}

}  // namespace brisvane
