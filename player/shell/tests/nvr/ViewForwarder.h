// What the frame does with the SDK's results, for a view without the frame:
// the open session's and the local file player's (session 0) replies,
// failures and stream packets, and the session's notifications, go to the
// view.
#pragma once

#include <playershell/TalPlayerView.h>

#include <zyvisdk/ZyviDelivery.h>

class CViewForwarder : public CZyviMessageHandler {
public:
    CTalPlayerView* view = nullptr;
    int session = 0;
    void OnZyviMessage(int s, int code, int result, void* data) override {
        if ((s != session && s != 0) || !view) return;
        if (result == 1) view->OnNvrReply(code, data);
        else view->OnNvrFailure(code, result, data);
    }
    void OnZyviNotify(int s, int code, void* data) override {
        if (s == session && view) view->OnNvrNotify(code, data);
    }
    void OnZyviStream(int s, int code, void* data) override {
        if ((s == session || s == 0) && view) view->OnNvrStream(code, data);
    }
};
