// The playback view of a benchmark: a frame window holding it, the SDK with
// its file player and the forwarding of its results to the view.
#pragma once

#include "../tests/nvr/ViewForwarder.h"

#include <playershell/TalPlayerView.h>

#include <zyvisdk/ZyviSDK.h>

#include <mfc/app.h>
#include <mfc/frame.h>

struct BenchView {
    CFrameWnd* host = nullptr;
    CTalPlayerView* view = nullptr;
    CZyviSDK* sdk = nullptr;
    CViewForwarder forward;

    BenchView(int width, int height) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);  // windows without a display, as the tests make them
        AfxWinInit();
        host = new CFrameWnd;
        host->Create(nullptr, "Player", WS_OVERLAPPEDWINDOW, CRect(0, 0, width, height));
        view = new CTalPlayerView;
        view->Create(nullptr, "view", WS_CHILD | WS_VISIBLE, CRect(0, 0, width, height), host, 0xE900);
        static_cast<CView*>(view)->OnInitialUpdate();
        view->SetCommandWait(10);
        sdk = CSingleTone<CZyviSDK>::Create();
        sdk->SetParentWnd(host->m_hWnd);
        sdk->InitSDKOption(1, 1);
        forward.view = view;
        sdk->AddHandler(&forward);
    }
    ~BenchView() {
        if (forward.session) sdk->Disconnect(forward.session);
        sdk->RemoveHandler(&forward);
        CSingleTone<CZyviSDK>::Destroy();
        view->StopTiles();
        host->DestroyWindow();
    }
    BenchView(const BenchView&) = delete;
    BenchView& operator=(const BenchView&) = delete;
};
