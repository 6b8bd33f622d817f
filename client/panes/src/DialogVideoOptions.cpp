#include <panes/DialogVideoOptions.h>

#include "DbUse.h"

#include <shell/UserCache.h>

void CDialogVideoOptions::SetCamera(int nDeviceID, int nModelID, int nCameraNumber) {
    m_nModelID = nModelID;
    m_nCameraNumber = nCameraNumber;
    m_VideoOpt.UserID = _UserInfo.UserID;
    m_nCameraID = -1;
    if (nCameraNumber != 0) {
        CString filter;
        filter.Format("[DeviceID] = %d AND [CameraNumber] = %d", nDeviceID, nCameraNumber);
        bool found = false;
        CDatabase* db = shell::SetupDb();
        shell::UseRecordset<CRSCamera>(db, filter, nullptr, [&](CRSCamera& rs) {
            if (!rs.IsEOF()) {
                m_nCameraID = rs.m_CameraID;
                found = true;
            }
        });
        // 301: the database holds no cameras (285 was shown when it could not be opened).
        if (!found && db) shell::ShowStringBox(301);
    }
    m_VideoOpt.CameraID = m_nCameraID;
}

void CDialogVideoOptions::OpenForMonitor(CWndMonitor* pMonitor, int nMonitorIndex, int nValue) {
    m_pMonitor = pMonitor;
    m_nMonitorIndex = nMonitorIndex;
    m_nValue = nValue;
    // Video format, resolution, frame rate and quality.
    for (int id : {1282, 1280, 1278, 1279})
        if (CWnd* list = GetDlgItem(id)) list->SendMessage(CB_RESETCONTENT);
}
