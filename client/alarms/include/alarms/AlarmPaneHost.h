// What the alarm pane asks of the main frame. The frame's own answer is the
// default; tests give their own host.
#pragma once

#include <alarms/AlarmRecords.h>
#include <mfc/cstring.h>
#include <win/types.h>

struct tagAlarmControlRequest;
struct tagPlugInDeviceInfo;
struct tagSmallCameraInfo;
struct tagMonitorCommandNode;
struct tagInstantPlayerRequest;

class CAlarmPaneHost {
public:
    virtual ~CAlarmPaneHost() = default;
    // The taskbar notifier (a non-empty text).
    virtual void ShowTrayNotification(const char* text) = 0;
    // The alarm control station loaded with the request and shown; refreshed.
    virtual void ShowAlarmControl(const tagAlarmControlRequest& request) = 0;
    virtual void UpdateAlarmControl(const tagAlarmControlRequest& request) = 0;
    // The Name of the event item's EventItem row; empty when none.
    virtual CString GetEventItemName(int nEventItemID) = 0;
    // The next telephone sender's index (-1: no telephone channel) and its thread (0: none).
    virtual int NextPhoneThreadIndex() = 0;
    virtual DWORD GetPhoneThreadId(int nIndex) = 0;
    // The pop-up video pane's window (null: none).
    virtual HWND GetPopupPaneWindow() = 0;
    // The instant viewer for the request and context (refused with its own
    // message when four are open).
    virtual BOOL OpenEventViewer(const tagPlugInDeviceInfo& request, const tagSmallCameraInfo& context) = 0;
    // WM_CLOSEMONITORS with the chain of close commands (the last built
    // first, linked to the older ones); the records stay the caller's.
    virtual void CloseMonitors(int nCount, tagMonitorCommandNode* pFirst) = 0;
    // The instant player's request (nothing while the program stops); true
    // when the instant player's window took it.
    virtual bool SendInstantPlayerRequest(const tagInstantPlayerRequest& request) = 0;
    // The journal window on its device-event page.
    virtual void ShowHistory() = 0;
};

// The host set by a test, else the main frame's (null without a frame).
void SetAlarmPaneHost(CAlarmPaneHost* host);
CAlarmPaneHost* GetAlarmPaneHost();
// The main frame's host (defined by the frame).
CAlarmPaneHost* FrameAlarmPaneHost();
