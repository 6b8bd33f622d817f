// The frame's part that the panes' benchmarks leave out: a host that answers
// every request with nothing.
#pragma once

#include <alarms/AlarmPaneHost.h>

class NoHost : public CAlarmPaneHost {
public:
    void ShowTrayNotification(const char*) override {}
    void ShowAlarmControl(const tagAlarmControlRequest&) override {}
    void UpdateAlarmControl(const tagAlarmControlRequest&) override {}
    CString GetEventItemName(int) override { return "Движение"; }
    int NextPhoneThreadIndex() override { return -1; }
    DWORD GetPhoneThreadId(int) override { return 0; }
    HWND GetPopupPaneWindow() override { return HWND{}; }
    BOOL OpenEventViewer(const tagPlugInDeviceInfo&, const tagSmallCameraInfo&) override { return FALSE; }
    void CloseMonitors(int, tagMonitorCommandNode*) override {}
    bool SendInstantPlayerRequest(const tagInstantPlayerRequest&) override { return false; }
    void ShowHistory() override {}
};
