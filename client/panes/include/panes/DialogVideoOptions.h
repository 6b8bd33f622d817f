// The video options window (dialog 955, "Видео опции"): the stream settings
// of one camera while it is watched. The main frame owns one, created hidden
// with it; a grid binds it to a tile and shows it.
#pragma once

#include <mfc/afxwin.h>

class CWndMonitor;

class CDialogVideoOptions : public CDialog {
public:
    enum { IDD = 955 };
    explicit CDialogVideoOptions(CWnd* pParent = nullptr) : CDialog(IDD, pParent) {}

    // Keeps the model id and camera number, takes the logged-in user and
    // looks the camera's CameraID up (-1 when not found; camera number 0
    // gives -1 without a query).
    void SetCamera(int nDeviceID, int nModelID, int nCameraNumber);
    // Binds the window to the tile (its window, its index in the grid and
    // the value its request carried) and empties the option lists, which the
    // camera's reply fills.
    void OpenForMonitor(CWndMonitor* pMonitor, int nMonitorIndex, int nValue);

    // The options record: the fields of a VideoOpt2 row.
    struct {
        int UserID, CameraID, ResolutionValue, QualityValue, FrameRateValue, BitRateValue;
        short ATC;
        int VideoFormatValue, CompressionValue, ModelID;
    } m_VideoOpt{};
    int m_nModelID = -1;
    int m_nCameraNumber = -1;
    int m_nCameraID = -1;
    int m_nVMID = -1;
    CWndMonitor* m_pMonitor = nullptr;
    int m_nMonitorIndex = -1;
    int m_nValue = 0;
};
