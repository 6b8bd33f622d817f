// The video options window (dialog 955, "Видео опции"): the stream settings
// of one camera while it is watched (format, resolution, frame rate and
// quality), kept per user and camera in VideoOpt2. The main frame owns one,
// created hidden with it; a grid binds it to a tile and shows it. The window
// has its own binding on the tile's session and channel.
#pragma once

#include <mfc/afxwin.h>
#include <zyvdpm/ZyvDPM.h>

class CWndMonitor;

constexpr UINT IDC_VIDEO_FORMAT = 1282, IDC_VIDEO_RESOLUTION = 1280, IDC_VIDEO_FRAMERATE = 1278,
               IDC_VIDEO_QUALITY = 1279, IDC_VIDEO_COMPRESSION = 1281, IDC_VIDEO_ATC = 1487,
               IDC_VIDEO_QUALITY_LABEL = 1626;
// The binding's filter: video options only.
constexpr int kVideoOptionsFilter = 512;

// The options of one list that go with the current values: an option goes
// with a value when its own id for that property is 0 or the value.
struct VideoOptionFilter {
    int format = 0, vmid = 0, resolution = 0, framerate = 0, quality = 0;
};
std::vector<const CZyvModelVideoOption*> MatchingResolutions(const CZyvModelVideoSpec& spec,
                                                             const VideoOptionFilter& f);
std::vector<const CZyvModelVideoOption*> MatchingFramerates(const CZyvModelVideoSpec& spec, const VideoOptionFilter& f);
std::vector<const CZyvModelVideoOption*> MatchingQualities(const CZyvModelVideoSpec& spec, const VideoOptionFilter& f);

class CDatabase;

// The values of one VideoOpt2 row of a user and a camera.
struct VideoOpt2Values {
    int UserID, CameraID, ResolutionValue, QualityValue, FrameRateValue, BitRateValue;
    short ATC;
    int VideoFormatValue, CompressionValue, ModelID;
};
// Keeps the values in the user's row of the camera: every row of
// "[UserID] = %d AND [CameraID] = %d" is edited, or one is added. The rows
// written; 0 when none could be (or the database failed). A camera without
// a CameraID (-1) has no row.
int SaveVideoOpt2(CDatabase* db, const VideoOpt2Values& v);

class CDialogVideoOptions : public CDialog, public CZyvNotification {
public:
    enum { IDD = 955 };
    explicit CDialogVideoOptions(CWnd* pParent = nullptr) : CDialog(IDD, pParent) {}
    ~CDialogVideoOptions() override;
    BOOL OnInitDialog() override;

    // Keeps the model id and camera number, takes the logged-in user and
    // looks the camera's CameraID up (-1 when not found; camera number 0
    // gives -1 without a query).
    void SetCamera(int nDeviceID, int nModelID, int nCameraNumber);
    // Binds the window to the tile: leaves any previous camera, empties the
    // lists, joins the tile's session and channel, lists the formats and asks
    // the camera for its values. FALSE (the window cancelled) when the tile
    // has no valid session or the binding fails.
    BOOL OpenForMonitor(CWndMonitor* pMonitor, int nMonitorIndex, int nValue);

    // Replies of the camera, to this binding only. A failed reading leaves
    // the lists as they were; a failed apply reads the values again.
    void OnGetVideoInfo(ZYV_RESULT result, int codec, int vmid, int resolution, int quality, int framerate) override;
    void OnSetVideoInfo(ZYV_RESULT result) override;
    // The camera's connection went: the window is cancelled.
    void OnDisconnect(ZYV_RESULT result) override;

    // OK: the VideoOpt2 row of the user and camera written (none for a
    // camera without a row in Camera) and the values sent to the camera.
    void Apply();

    // The options record: the fields of a VideoOpt2 row.
    VideoOpt2Values m_VideoOpt{};
    int m_nModelID = -1;
    int m_nCameraNumber = -1;
    int m_nCameraID = -1;
    int m_nVMID = -1;
    // The camera's values have been asked for this opening and answered: a
    // late answer to the previous opening's setting enables nothing before.
    bool m_bInfoAnswered = false;
    CWndMonitor* m_pMonitor = nullptr;
    int m_nMonitorIndex = -1;
    int m_nValue = 0;
    CString m_strQualityLabel;  // label 1626 as the template has it

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnCancel() override;

private:
    // The model description of the bound camera, null without one.
    CZyvModelSpec* ModelSpec() const;
    CComboBox* List(UINT id);
    void FillFormats();
    void FillOptions();
    void EnableLists();
    void Cancel();
};
