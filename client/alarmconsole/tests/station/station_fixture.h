// The alarm control station on the alarm pane's fixture: the real pane with
// its journal and setup database (one NVR whose camera 1 is "Ворота"), a
// pane host that hands the pane's requests to a real station made
// offscreen, and a station host that gives the pane, the sender threads a
// test starts and the user's snapshot folder. Stills are JPEG files the
// pane's still update names in the alarm's journal row.
#pragma once

#include "actions_fixture.h"
#include "picture_check.h"

#include <alarmconsole/AlarmControlPages.h>
#include <alarmconsole/AlarmStill.h>
#include <alarmconsole/DialogAlarmControl.h>
#include <clientdb/snapshotfile.h>

#include <mfc/winuser.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace stationtest {

namespace fs = std::filesystem;
using alarmtest::kDevice;

// The pane's requests go to the station, as the frame hands them on.
class StationPaneHost : public alarmtest::RecordingHost {
public:
    void ShowAlarmControl(const tagAlarmControlRequest& r) override {
        RecordingHost::ShowAlarmControl(r);
        if (!station) return;
        station->SetAlarm(&r);
        station->ShowWindow(SW_SHOW);
        station->ExpandDetailPanel();
    }
    void UpdateAlarmControl(const tagAlarmControlRequest& r) override {
        RecordingHost::UpdateAlarmControl(r);
        if (station) station->UpdateAlarm(&r);
    }
    CDialogAlarmControl* station = nullptr;
};

class TestStationHost : public CAlarmStationHost {
public:
    CDialogDockWindow2* GetAlarmPane() override { return pane; }
    DWORD GetFtpSenderThreadId() override { return ftpThread; }
    DWORD GetEMailSenderThreadId() override { return mailThread; }
    CString GetSnapshotFolder() override { return folder; }
    int GetSnapshotFormat() override { return format; }
    CDialogDockWindow2* pane = nullptr;
    DWORD ftpThread = 0, mailThread = 0;
    CString folder;
    int format = 1;
};

// A picture of one colour (0xRRGGBB), 24 bits, bottom-up.
inline tagStillPicture SolidPicture(int w, int h, DWORD rgb) {
    tagStillPicture p;
    p.Header.biSize = 40;
    p.Header.biWidth = w;
    p.Header.biHeight = h;
    p.Header.biPlanes = 1;
    p.Header.biBitCount = 24;
    p.Header.biSizeImage = static_cast<DWORD>(DibRowBytes(w, 24) * static_cast<size_t>(h));
    p.Bits.assign(p.Header.biSizeImage, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            BYTE* px = p.Bits.data() + static_cast<size_t>(y) * DibRowBytes(w, 24) + static_cast<size_t>(x) * 3;
            px[0] = static_cast<BYTE>(rgb & 0xFF);
            px[1] = static_cast<BYTE>((rgb >> 8) & 0xFF);
            px[2] = static_cast<BYTE>((rgb >> 16) & 0xFF);
        }
    return p;
}

// Whether a 0xAARRGGBB pixel is near a 0xRRGGBB colour (JPEG moves colours a little).
inline bool Near(DWORD argb, DWORD rgb, int tolerance = 40) {
    for (int shift : {0, 8, 16}) {
        const int a = static_cast<int>((argb >> shift) & 0xFF), b = static_cast<int>((rgb >> shift) & 0xFF);
        if (std::abs(a - b) > tolerance) return false;
    }
    return true;
}

constexpr DWORD kBlue = 0x0000FF, kRed = 0xFF0000;

// The request of a live tile showing the device's camera, with the names its
// block carries.
inline std::unique_ptr<tagAlarmControlRequest> TileRequest(int device, int camera, const char* deviceName = "",
                                                           const char* cameraName = "") {
    auto r = std::make_unique<tagAlarmControlRequest>();
    std::memset(r.get(), 0, sizeof *r);
    r->nKind = kRequestTile;
    tagMonitorConnectionInfo tile;
    std::memset(&tile, 0, sizeof tile);
    tile.nDeviceID = device;
    tile.nCameraNumber = camera;
    std::snprintf(tile.DeviceInfo.Name, sizeof tile.DeviceInfo.Name, "%s", deviceName);
    std::snprintf(tile.szCameraName, sizeof tile.szCameraName, "%s", cameraName);
    std::memcpy(r->Block, &tile, sizeof r->Block);
    return r;
}

// The request of a normal device event.
inline std::unique_ptr<tagAlarmControlRequest> EventRequest(int code, int device, int channel,
                                                            const char* deviceName = "", const char* channelText = "",
                                                            int deviceTime = 0) {
    auto r = std::make_unique<tagAlarmControlRequest>();
    std::memset(r.get(), 0, sizeof *r);
    r->nKind = kRequestEvent;
    tagDeviceEventInfo ev;
    std::memset(&ev, 0, sizeof ev);
    ev.nEventCode = code;
    ev.nDeviceID = device;
    ev.nChannel = channel;
    ev.nDeviceTime = deviceTime;
    std::snprintf(ev.szDeviceName, sizeof ev.szDeviceName, "%s", deviceName);
    std::snprintf(ev.szChannelText, sizeof ev.szChannelText, "%s", channelText);
    std::memcpy(r->EventRecord, &ev, sizeof ev);
    return r;
}

class StationTest : public alarmtest::ActionsTest {
protected:
    void SetUp() override {
        ActionsTest::SetUp();
        if (HasFatalFailure()) return;
        // A device model whose pictures the writers take (vendor code 0).
        Db().ExecuteSQL("UPDATE Device SET ModelID = 32257 WHERE DeviceID = 10");
        _DeviceCache[0].ModelID = 0x7E01;
        // The fixture's motion item (17) as an EventItem row, for the panel's type line.
        Db().ExecuteSQL("INSERT INTO EventItem (EventItemID, Name, Description, Mode) VALUES (17, 'Движение', '', 0)");
        SetAlarmPaneHost(&paneHost_);
        stationHost_.pane = &Pane();
        stationHost_.folder = (install_ + "Снимки").c_str();
        SetAlarmStationHost(&stationHost_);
        station_ = std::make_unique<CDialogAlarmControl>();
        ASSERT_TRUE(station_->Create(CDialogAlarmControl::IDD, nullptr));
        station_->ShowWindow(SW_HIDE);
        paneHost_.station = station_.get();
    }
    void TearDown() override {
        paneHost_.station = nullptr;
        if (station_ && station_->GetSafeHwnd()) station_->DestroyWindow();
        station_.reset();
        SetAlarmStationHost(nullptr);
        ActionsTest::TearDown();
    }

    // Raises an alarm of motion on camera 1 through the pane; its list entry.
    CDialogDockWindow2::AlarmEntry& Raise(int pcTime) {
        Send(Alarm(17, 1, pcTime, "Ворота"));
        return Pane().m_dataAlarmList[0];
    }
    // Writes the still of the entry (a JPEG, or the name given) into the
    // folder and names it in the alarm's row, as the pane's still update does.
    fs::path AttachStill(const CDialogDockWindow2::AlarmEntry& e, const tagStillPicture& p, int64_t stillTime,
                         const std::string& subFolder = "PopupVideo", const char* ext = ".jpg") {
        const fs::path folder = fs::path(install_) / subFolder;
        fs::create_directories(folder);
        const fs::path file = folder / ("PopupVideo" + std::to_string(e.info.AlarmEventID) + ext);
        if (std::string(ext) == ".bmp" || std::string(ext) == ".BMP")
            EXPECT_TRUE(clientdb::WriteSnapshotBmp(p.Header, p.Bits.data(), p.Bits.size(), file.c_str()));
        else EXPECT_TRUE(clientdb::SaveSnapshotJpeg(p.Header, p.Bits.data(), file.c_str()));
        EXPECT_TRUE(Pane().UpdateAlarmStillImage(e, kDevice, 1, stillTime, file.c_str()));
        return file;
    }
    // Opens the station for the pane's list row (0 the newest).
    void OpenStation(int row) {
        Pane().SendMessage(WM_QUICKLIST_CLICK, 0, reinterpret_cast<LPARAM>(&row));
        Pane().SendMessage(WM_COMMAND, CDialogDockWindow2::IDC_ALARM_CONTROL);
    }
    void Click(CWnd* page, UINT id) { page->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    static std::string Text(CWnd* w) {
        CString s;
        if (w) w->GetWindowText(s);
        return s.GetString();
    }
    static std::string Selected(CComboBox& c) {
        CString s;
        if (c.GetCurSel() != CB_ERR) c.GetLBText(c.GetCurSel(), s);
        return s.GetString();
    }

    StationPaneHost paneHost_;
    TestStationHost stationHost_;
    std::unique_ptr<CDialogAlarmControl> station_;
};

}  // namespace stationtest
