/*
 * Shows a camera's video settings, lets the user change them, stores them per user and camera, and
 * sends them to the device. SetCamera supplies the database key, then OpenForMonitor ties the
 * dialog to a tile's session and requests the current settings. The reply arrives in
 * OnGetVideoInfo, which copies it into m_VideoOpt, refills the lists and enables what the model
 * allows. List changes only alter m_VideoOpt until Apply saves it and passes it on. The choices
 * come from the tile's model spec, filtered by the Matching functions.
 */
#include <panes/DialogVideoOptions.h>

#include "DbUse.h"

#include <panes/PtzButtons.h>
#include <shell/Helpers.h>
#include <shell/UserCache.h>

#include <videowall/WndMonitor.h>
#include <zyvcodec/ZyvCodec.h>
#include <zyvcommon/Console.h>

namespace {

// Zero in the option means it fits any value, but zero in the filter is no wildcard: Goes(0, 5)
// and Goes(3, 3) are true, Goes(3, 0) is false.
bool Goes(int own, int value) { return own == 0 || own == value; }

// Collects the options that pass the test, in spec order, and skips indexes for which pick gives
// null. The vector holds borrowed pointers, so callers must not delete them.
template <class Pick>
std::vector<const CZyvModelVideoOption*> Matching(int count, Pick pick,
                                                  bool (*test)(const CZyvModelVideoOption&, const VideoOptionFilter&),
                                                  const VideoOptionFilter& f) {
    std::vector<const CZyvModelVideoOption*> v;
    for (int i = 0; i < count; ++i)
        if (const CZyvModelVideoOption* o = pick(i); o && test(*o, f)) v.push_back(o);
    return v;
}

}  // namespace

// The filter's own resolution is left out of the test on purpose of the result: the list must
// offer every resolution that fits the other settings, not just the current one. The two functions
// below leave out their own value in the same way.
std::vector<const CZyvModelVideoOption*> MatchingResolutions(const CZyvModelVideoSpec& spec,
                                                             const VideoOptionFilter& f) {
    return Matching(
        spec.GetCountResolution(), [&](int i) { return spec.GetResoltuion(i); },
        [](const CZyvModelVideoOption& o, const VideoOptionFilter& f) {
            return Goes(o.GetZyvCodecID(), f.format) && Goes(o.GetZyvVMID(), f.vmid) &&
                   Goes(o.GetModelVQID(), f.quality) && Goes(o.GetModelVFID(), f.framerate);
        },
        f);
}
std::vector<const CZyvModelVideoOption*> MatchingFramerates(const CZyvModelVideoSpec& spec,
                                                            const VideoOptionFilter& f) {
    return Matching(
        spec.GetCountFramerate(), [&](int i) { return spec.GetFramerate(i); },
        [](const CZyvModelVideoOption& o, const VideoOptionFilter& f) {
            return Goes(o.GetZyvCodecID(), f.format) && Goes(o.GetZyvVMID(), f.vmid) &&
                   Goes(o.GetModelVRID(), f.resolution) && Goes(o.GetModelVQID(), f.quality);
        },
        f);
}
std::vector<const CZyvModelVideoOption*> MatchingQualities(const CZyvModelVideoSpec& spec, const VideoOptionFilter& f) {
    return Matching(
        spec.GetCountQuality(), [&](int i) { return spec.GetQuality(i); },
        [](const CZyvModelVideoOption& o, const VideoOptionFilter& f) {
            return Goes(o.GetZyvCodecID(), f.format) && Goes(o.GetZyvVMID(), f.vmid) &&
                   Goes(o.GetModelVRID(), f.resolution) && Goes(o.GetModelVFID(), f.framerate);
        },
        f);
}

// Returns the number of rows written, so 0 means nothing was stored. A null database or a negative
// camera ID gives 0 before any recordset is opened.
int SaveVideoOpt2(CDatabase* db, const VideoOpt2Values& v) {
    if (!db || v.CameraID < 0) return 0;
    CString filter;
    filter.Format("[UserID] = %d AND [CameraID] = %d", v.UserID, v.CameraID);
    // Shared by the insert and update paths, so both store the same columns. UserID and CameraID
    // are not set here because they form the key and are needed only for a new row.
    auto set = [&](CRSVideoOpt2& rs) {
        rs.m_ResolutionValue = v.ResolutionValue;
        rs.m_QualityValue = v.QualityValue;
        rs.m_FrameRateValue = v.FrameRateValue;
        rs.m_BitRateValue = v.BitRateValue;
        rs.m_ATC = v.ATC;
        rs.m_VideoFormatValue = v.VideoFormatValue;
        rs.m_CompressionValue = v.CompressionValue;
        rs.m_ModelID = v.ModelID;
    };
    int written = 0;
    shell::UseRecordset<CRSVideoOpt2>(db, filter, nullptr, [&](CRSVideoOpt2& rs) {
        if (rs.IsEOF()) {
            // AddNew clears the field members to null, so the key and the values must be assigned
            // after it and before Update.
            rs.AddNew();
            rs.m_UserID = v.UserID;
            rs.m_CameraID = v.CameraID;
            set(rs);
            written += rs.Update() ? 1 : 0;
            return;
        }
        // Every row with this key is updated, not just the first: three matching rows that all
        // update make the result 3. Each one needs its own Edit before the fields change, or
        // Update has nothing to write.
        for (; !rs.IsEOF(); rs.MoveNext()) {
            rs.Edit();
            set(rs);
            written += rs.Update() ? 1 : 0;
        }
    });
    return written;
}

// Ends the session registration while the object still exists, since the session's answers are
// delivered to its methods.
CDialogVideoOptions::~CDialogVideoOptions() { UnRegisteration(); }

BOOL CDialogVideoOptions::OnInitDialog() {
    CDialog::OnInitDialog();
    // The edits, the compression list and the ATC box stay hidden.
    for (UINT id : {1617u, 1618u, 1619u, 1620u, 1621u, IDC_VIDEO_COMPRESSION, 1627u, IDC_VIDEO_ATC})
        if (CWnd* w = GetDlgItem(id)) w->ShowWindow(SW_HIDE);
    // Keeps the label's original text, because FillOptions replaces it with the kind of the
    // quality options and OpenForMonitor puts it back for the next tile.
    if (CWnd* label = GetDlgItem(IDC_VIDEO_QUALITY_LABEL)) label->GetWindowText(m_strQualityLabel);
    return TRUE;
}

// Prepares the key under which Apply stores the options. The ID is set to -1 before the lookup, so
// with camera number 0 it stays negative and Apply skips the database.
void CDialogVideoOptions::SetCamera(int nDeviceID, int nModelID, int nCameraNumber) {
    m_nModelID = nModelID;
    m_nCameraNumber = nCameraNumber;
    m_VideoOpt.UserID = _UserInfo.UserID;
    m_nCameraID = -1;
    if (nCameraNumber != 0) LoadCameraByNumber(nDeviceID, nCameraNumber, &m_nCameraID, nullptr);
    m_VideoOpt.CameraID = m_nCameraID;
}

// The cast is unchecked, so the ID must belong to a combo box. The result is null when the dialog
// has no such control or no window.
CComboBox* CDialogVideoOptions::List(UINT id) { return static_cast<CComboBox*>(GetDlgItem(id)); }

// Can be called again for another tile: the old registration and list contents go first. An
// invalid session or a failed registration hides the dialog and returns FALSE. The monitor is
// stored early because ModelSpec, and through it FillFormats, depends on it.
BOOL CDialogVideoOptions::OpenForMonitor(CWndMonitor* pMonitor, int nMonitorIndex, int nValue) {
    m_pMonitor = pMonitor;
    m_nMonitorIndex = nMonitorIndex;
    m_nValue = nValue;
    if (CWnd* label = GetDlgItem(IDC_VIDEO_QUALITY_LABEL)) label->SetWindowText(m_strQualityLabel);
    UnRegisteration();
    for (UINT id :
         {IDC_VIDEO_FORMAT, IDC_VIDEO_RESOLUTION, IDC_VIDEO_FRAMERATE, IDC_VIDEO_QUALITY, IDC_VIDEO_COMPRESSION})
        if (CComboBox* list = List(id)) list->ResetContent();
    CZyvSession* session = pMonitor ? pMonitor->GetSession() : nullptr;
    if (!CZyvSession::IsValidSession(session)) {
        Cancel();
        return FALSE;
    }
    // Cleared for each opening, so that a successful OnSetVideoInfo cannot enable the lists before
    // this tile's settings have been read.
    m_bInfoAnswered = false;
    // The filter and channel are set before registering, and registration must succeed before
    // GetVideoInfo asks for the settings.
    SetFilter(kVideoOptionsFilter);
    SetChannel(pMonitor->GetChannel());
    if (Registeration(session) != ZYV_OK) {
        Cancel();
        return FALSE;
    }
    FillFormats();
    GetVideoInfo();
    for (UINT id :
         {IDC_VIDEO_FORMAT, IDC_VIDEO_RESOLUTION, IDC_VIDEO_QUALITY, IDC_VIDEO_FRAMERATE, IDC_VIDEO_COMPRESSION})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(FALSE);
    if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(FALSE);
    return TRUE;
}

// Detaches from the tile as well as hiding, unlike OnCancel. With the monitor null, ModelSpec
// returns null, so FillOptions and EnableLists do nothing from then on.
void CDialogVideoOptions::Cancel() {
    UnRegisteration();
    m_pMonitor = nullptr;
    if (GetSafeHwnd()) ShowWindow(SW_HIDE);
}

// Looked up anew on each call instead of being cached, so callers have to test for null every
// time.
CZyvModelSpec* CDialogVideoOptions::ModelSpec() const { return FindTileModelSpec(m_pMonitor); }

// Appends without clearing, so the list must be emptied beforehand, as OpenForMonitor does.
void CDialogVideoOptions::FillFormats() {
    CZyvModelSpec* spec = ModelSpec();
    CComboBox* list = List(IDC_VIDEO_FORMAT);
    if (!spec || !list) return;
    const CZyvModelVideoSpec& v = spec->GetVideoSpec();
    if (!v.IsGetVideoOptionCodec(m_VideoOpt.VideoFormatValue)) return;
    for (int i = 0; i < v.GetCountCodecID(); ++i) {
        const char* name = CZyvCodec::CodecID2String(v.GetCodecID(i));
        const int at = list->AddString(name ? name : "");
        // The codec ID travels as item data, at the index AddString returned, so SelectByData and
        // OnCommand never depend on the text or its position.
        list->SetItemData(at, DWORD_PTR(v.GetCodecID(i)));
    }
}

namespace {
// Clears the selection first, so a value that is not in the list leaves it blank instead of
// showing an old choice. The first matching entry wins.
void SelectByData(CComboBox* list, int value) {
    if (!list) return;
    list->SetCurSel(-1);
    for (int i = 0; i < list->GetCount(); ++i)
        if (int(list->GetItemData(i)) == value) {
            list->SetCurSel(i);
            return;
        }
}
void Fill(CComboBox* list, const std::vector<const CZyvModelVideoOption*>& options) {
    if (!list) return;
    list->ResetContent();
    for (const CZyvModelVideoOption* o : options) {
        const int at = list->AddString(o->GetName());
        list->SetItemData(at, DWORD_PTR(o->GetID()));
    }
}
}  // namespace

// Rebuilds the three dependent lists from the settings in m_VideoOpt, then selects the current
// values. Selection comes last because refilling a list drops its selection. A list whose option
// the model cannot report for this format keeps its contents.
void CDialogVideoOptions::FillOptions() {
    CZyvModelSpec* spec = ModelSpec();
    if (!spec) return;
    const CZyvModelVideoSpec& v = spec->GetVideoSpec();
    const int format = m_VideoOpt.VideoFormatValue;
    const VideoOptionFilter f{format, m_nVMID, m_VideoOpt.ResolutionValue, m_VideoOpt.FrameRateValue,
                              m_VideoOpt.QualityValue};
    if (v.IsGetVideoOptionResolution(format)) Fill(List(IDC_VIDEO_RESOLUTION), MatchingResolutions(v, f));
    if (v.IsGetVideoOptionFramerate(format)) Fill(List(IDC_VIDEO_FRAMERATE), MatchingFramerates(v, f));
    if (v.IsGetVideoOptionQuality(format)) {
        const std::vector<const CZyvModelVideoOption*> q = MatchingQualities(v, f);
        Fill(List(IDC_VIDEO_QUALITY), q);
        for (const CZyvModelVideoOption* o : q) {
            // The label follows the kind of the options: string 781 for "Compression", 782 for
            // "Bitrate", 783 for anything else. The loop overwrites it each time, so the last
            // option decides, and with no options the label stays as it was.
            const UINT sid = o->GetKind() == "Compression" ? 781 : o->GetKind() == "Bitrate" ? 782 : 783;
            CString kind, text;
            kind.LoadString(sid);
            text.Format("%s :", (const char*)kind);
            if (CWnd* label = GetDlgItem(IDC_VIDEO_QUALITY_LABEL)) label->SetWindowText(text);
        }
    }
    SelectByData(List(IDC_VIDEO_FORMAT), format);
    SelectByData(List(IDC_VIDEO_RESOLUTION), m_VideoOpt.ResolutionValue);
    SelectByData(List(IDC_VIDEO_QUALITY), m_VideoOpt.QualityValue);
    SelectByData(List(IDC_VIDEO_FRAMERATE), m_VideoOpt.FrameRateValue);
}

// Enabling depends on the IsSet queries, whereas filling uses the IsGet ones, so a list can show a
// value the user cannot change. OK is enabled as soon as one of the four settings can be changed.
void CDialogVideoOptions::EnableLists() {
    CZyvModelSpec* spec = ModelSpec();
    if (!spec) return;
    const CZyvModelVideoSpec& v = spec->GetVideoSpec();
    const int format = m_VideoOpt.VideoFormatValue;
    const BOOL codec = v.IsSetVideoOptionCodec(format), resolution = v.IsSetVideoOptionResolution(format),
               quality = v.IsSetVideoOptionQuality(format), framerate = v.IsSetVideoOptionFramerate(format);
    const std::pair<UINT, BOOL> states[] = {{IDC_VIDEO_FORMAT, codec},
                                            {IDC_VIDEO_RESOLUTION, resolution},
                                            {IDC_VIDEO_QUALITY, quality},
                                            {IDC_VIDEO_FRAMERATE, framerate},
                                            {IDOK, codec || resolution || quality || framerate}};
    for (auto [id, on] : states)
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on);
}

void CDialogVideoOptions::OnGetVideoInfo(ZYV_RESULT result, int codec, int vmid, int resolution, int quality,
                                         int framerate) {
    CConsole::Trace("%d %d %d %d %d\n", codec, vmid, resolution, quality, framerate);
    if (!GetSafeHwnd()) return;
    // Set even for a failed reading, since it records that an answer came, not that it was good.
    m_bInfoAnswered = true;
    if (result != ZYV_OK) {
        // A failed reading carries no values: the lists stay as they were.
        EnableLists();
        return;
    }
    m_nVMID = vmid;
    m_VideoOpt.VideoFormatValue = codec;
    m_VideoOpt.ResolutionValue = resolution;
    m_VideoOpt.QualityValue = quality;
    m_VideoOpt.FrameRateValue = framerate;
    // The reply has no ATC or compression value, so both go back to their defaults rather than
    // keep those of an earlier tile.
    m_VideoOpt.ATC = 0;
    m_VideoOpt.CompressionValue = -1;
    FillOptions();
    EnableLists();
}

// After a refused change the settings are requested again, so the lists return to what the device
// really uses. After success the lists are enabled only if a reading has already arrived.
void CDialogVideoOptions::OnSetVideoInfo(ZYV_RESULT result) {
    if (result != ZYV_OK) GetVideoInfo();
    else if (GetSafeHwnd() && m_bInfoAnswered) EnableLists();
}

void CDialogVideoOptions::OnDisconnect(ZYV_RESULT) {
    // Cancel clears the monitor, so a further disconnect does nothing.
    if (m_pMonitor) Cancel();
}

void CDialogVideoOptions::Apply() {
    if (m_pMonitor) {
        // For a recorder of this vendor the model is that of the assigned camera, not of the
        // recorder itself, the same choice FindTileModelSpec makes.
        const bool nvr = m_pMonitor->IsNVR() && m_pMonitor->IsZyvVendor();
        m_VideoOpt.ModelID = nvr ? m_pMonitor->NVRAssignModelID() : m_pMonitor->GetModelID();
    }
    if (CWnd* atc = GetDlgItem(IDC_VIDEO_ATC)) m_VideoOpt.ATC = short(atc->SendMessage(BM_GETCHECK));
    // A camera without its Camera row has no key to keep its options under.
    m_VideoOpt.UserID = _UserInfo.UserID;
    if (m_VideoOpt.CameraID >= 0) {
        CDatabase* db = shell::SetupDb();
        // 436: no row could be written (285 was shown when the database could not be opened).
        if (db && SaveVideoOpt2(db, m_VideoOpt) == 0) shell::ShowStringBox(436);
    }
    // Runs whether or not the row was saved, so a database failure does not keep the change from
    // the device.
    SetVideoInfo(m_VideoOpt.VideoFormatValue, m_VideoOpt.ResolutionValue, m_VideoOpt.QualityValue,
                 m_VideoOpt.FrameRateValue);
}

// The base class is not called because it would end the dialog. Hiding keeps the window and the
// registration, so the answer to SetVideoInfo can still reach OnSetVideoInfo.
void CDialogVideoOptions::OnOK() {
    Apply();
    ShowWindow(SW_HIDE);
}

void CDialogVideoOptions::OnCancel() { ShowWindow(SW_HIDE); }

// Stores the item data of the chosen entry in m_VideoOpt and nothing more, except that a new
// format also refills the lists, as the fitting options depend on it. Without a selection, or for
// another control, the message goes to the base class.
BOOL CDialogVideoOptions::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) == CBN_SELCHANGE) {
        CComboBox* list = List(id);
        const int sel = list ? list->GetCurSel() : -1;
        if (sel >= 0) {
            const int value = int(list->GetItemData(sel));
            switch (id) {
            case IDC_VIDEO_FRAMERATE: m_VideoOpt.FrameRateValue = value; return TRUE;
            case IDC_VIDEO_QUALITY: m_VideoOpt.QualityValue = value; return TRUE;
            case IDC_VIDEO_RESOLUTION: m_VideoOpt.ResolutionValue = value; return TRUE;
            case IDC_VIDEO_COMPRESSION: m_VideoOpt.CompressionValue = value; return TRUE;
            case IDC_VIDEO_FORMAT:
                m_VideoOpt.VideoFormatValue = value;
                FillOptions();
                return TRUE;
            default: break;
            }
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}
