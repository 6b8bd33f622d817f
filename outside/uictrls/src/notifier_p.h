// The desktop side of the pop-up notifier: notices handed to the session's
// notification service.
#pragma once

#include "uictrls/notifier.h"

struct CTaskbarNotifier::Desktop {
    // clickedMessage is posted to the window when the operator clicks the
    // notice the service shows.
    Desktop(HWND window, UINT clickedMessage);
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;
    // Hands the text to the service, replacing our previous notice; false
    // when the session has no service (or it refuses).
    bool Notify(const CString& text, DWORD timeoutMs);
    // Takes our notice away.
    void Close();
    // Whether the last notice went to the service.
    bool Active() const;

    struct Impl;
    Impl* impl;
};
