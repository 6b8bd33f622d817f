// The tile's preset video: when the logged-in user stored video options for
// the tile's camera, the channel is started with them (the manager asks the
// tile when it joins the camera's session).
#include <videowall/WndMonitor.h>

#include <videowall/WallHost.h>

#include <clientdb/recordsets.h>
#include <clientdb/userecordset.h>
#include <db/afxdb.h>
#include <mfc/msgbox.h>

#include <functional>

namespace {

// String 285 of the client.
const char kNoDriver[] = "Не установлен ODBC-драйвер для доступа.";

// The application's setup connection, opened with its connection string when
// it is closed; null (after string 285) when it cannot be opened, null
// without a word when there is no frame.
CDatabase* SetupDatabase() {
    CWallHost* host = GetWallHost();
    CDatabase* db = host ? host->GetSetupDatabase() : nullptr;
    if (!db) return nullptr;
    if (db->IsOpen()) return db;
    BOOL ok = FALSE;
    try {
        ok = db->OpenEx(host->GetSetupConnectString(), 0);
    } catch (CException* e) {
        e->Delete();
        ok = FALSE;
    }
    if (!ok) {
        AfxMessageBox(kNoDriver, MB_OK);
        return nullptr;
    }
    return db;
}

// Runs fn on the VideoOpt2 rows of the filter; false when the database or the
// table could not be read.
bool ReadVideoOptions(const CString& filter, const std::function<void(CRSVideoOpt2&)>& fn) {
    return clientdb::UseRecordset<CRSVideoOpt2>(SetupDatabase(), filter, nullptr, fn);
}

}  // namespace

BOOL CWndMonitor::HasVideoOptions(int userID, int cameraID) {
    CString filter;
    filter.Format("[UserID] = %d AND [CameraID] = %d", userID, cameraID);
    bool found = false;
    ReadVideoOptions(filter, [&](CRSVideoOpt2& rs) { found = !rs.IsEOF(); });
    return found ? TRUE : FALSE;
}

BOOL CWndMonitor::LoadVideoOptions(int userID, int cameraID) {
    CString filter;
    filter.Format("[UserID] = %d  AND [CameraID] = %d", userID, cameraID);
    bool any = false;
    ReadVideoOptions(filter, [&](CRSVideoOpt2& rs) {
        // The last row read stays.
        for (; !rs.IsEOF(); rs.MoveNext()) {
            tagVideoOpt2Info& o = m_videoOpt;
            o.VideoOpt2ID = rs.m_VideoOpt2ID;
            o.UserID = rs.m_UserID;
            o.CameraID = rs.m_CameraID;
            o.ResolutionValue = rs.m_ResolutionValue;
            o.QualityValue = rs.m_QualityValue;
            o.FrameRateValue = rs.m_FrameRateValue;
            o.BitRateValue = rs.m_BitRateValue;
            o.ATC = static_cast<int16_t>(rs.m_ATC);
            o.VideoFormatValue = rs.m_VideoFormatValue;
            o.CompressionValue = rs.m_CompressionValue;
            o.ModelID = rs.m_ModelID;
            any = true;
        }
    });
    return any ? TRUE : FALSE;
}

void CWndMonitor::OnRequirePresetVideoInfo(CZyvModelPresetVideoSpec* spec) {
    CWallHost* host = GetWallHost();
    if (!host || !spec) return;
    const int user = host->GetUserID();
    if (!HasVideoOptions(user, m_conn.cameraID)) return;
    // The row may have gone between the two reads: then nothing is set.
    if (!LoadVideoOptions(user, m_conn.cameraID)) return;
    const BOOL nvr = IsNVR() && IsZyvVendor();
    if (nvr) ApplyVideoOptions(spec, TRUE, NVRAssignModelID(), NVRAssignDP());
    else ApplyVideoOptions(spec, FALSE, GetModelID(), GetDP());
}

void CWndMonitor::ApplyVideoOptions(CZyvModelPresetVideoSpec* spec, BOOL nvr, int model, CZyvDP* dp) {
    if (!spec) return;
    // Options stored for another camera model behind the same NVR channel.
    if (nvr && model != m_videoOpt.ModelID) return;
    if (!dp || model == ZYV_MODELID_NONE) return;
    CZyvModelSpec* modelSpec = dp->GetDPModelSpec().Get(model);
    if (!modelSpec || !modelSpec->GetPresetVideoSpec().EnablePresetVideo()) return;
    spec->SetCodecID(m_videoOpt.VideoFormatValue);
    spec->SetResolutionID(m_videoOpt.ResolutionValue);
    spec->SetFramerateID(m_videoOpt.FrameRateValue);
    spec->SetQualityID(m_videoOpt.QualityValue);
}
