// The animated busy bar of the waiting box: a row of blocks in which a
// highlighted block (or a growing run) moves, or which fills like a
// progress bar. The stepping runs on a worker thread of its own; the worker
// only changes the bar's position and posts a repaint to the window, so that
// ending the animation from the user-interface thread never waits on it.
#pragma once

#include <mfc/afxwin.h>
#include <mfc/controls.h>

#include <atomic>
#include <mutex>
#include <thread>

// Every setting also as a window message (wParam, lParam as named).
constexpr UINT BPM_SETNUMBLOCKS = WM_USER + 1;  // count
constexpr UINT BPM_SETPOS = WM_USER + 2;        // position
constexpr UINT BPM_SETGAP = WM_USER + 3;        // pixels
constexpr UINT BPM_SETSPEED = WM_USER + 4;      // milliseconds per step
constexpr UINT BPM_SETRANGE = WM_USER + 5;      // low, high
constexpr UINT BPM_SETMODE = WM_USER + 6;       // mode
constexpr UINT BPM_STARTBUSY = WM_USER + 7;
constexpr UINT BPM_ENDBUSY = WM_USER + 8;
constexpr UINT BPM_STEPIT = WM_USER + 9;
constexpr UINT BPM_SETBUSYTYPE = WM_USER + 10;     // type
constexpr UINT BPM_SETBUSYFILL = WM_USER + 11;     // fill
constexpr UINT BPM_SETGRANULARITY = WM_USER + 12;  // sub-steps per block
constexpr UINT BPM_SETCOLBKG = WM_USER + 13;       // colour
constexpr UINT BPM_SETCOLBLOCKFACE = WM_USER + 14;
constexpr UINT BPM_SETCOLBLOCKEDGE = WM_USER + 15;
constexpr UINT BPM_SETCOLBLOCKFACEHI = WM_USER + 16;
constexpr UINT BPM_SETCOLBLOCKEDGEHI = WM_USER + 17;
constexpr UINT BPM_RECALC = WM_USER + 18;
constexpr UINT BPM_RESET = WM_USER + 19;
constexpr UINT BPM_USESYSCOL = WM_USER + 20;  // flag

constexpr int BPC_MODE_BUSY = 1;
constexpr int BPC_MODE_PROGRESS = 2;
constexpr int BPC_BUSY_BOUNCE = 1;
constexpr int BPC_BUSY_WRAP_FORWARD = 2;
constexpr int BPC_BUSY_WRAP_BACKWARD = 4;
constexpr int BPC_FILL_SINGLE = 1;
constexpr int BPC_FILL_SMOOTH = 2;

// The bar's arithmetic, without a window.
struct CBusyProgressModel {
    int blocks = 10;
    int direction = 1;
    int position = 0;
    int mode = BPC_MODE_BUSY;
    int low = 0, high = 100;
    int busyType = BPC_BUSY_BOUNCE;
    int busyFill = BPC_FILL_SINGLE;
    int granularity = 5;
    int runLength = 50;

    void RecomputeRun() { runLength = granularity * blocks; }
    void Reset();
    void Step();
    // How block i is drawn: 0 plain, 1 highlighted, 2 plain with a partial
    // highlight of partialFraction of its width.
    int BlockLook(int i, double* partialFraction) const;
};

class CBusyProgressCtrl : public CStatic {
public:
    CBusyProgressCtrl(int blocks = 10, int position = 0);
    ~CBusyProgressCtrl() override;

    BOOL SubclassBar(UINT nID, CWnd* pParent);
    void SetNumBlocks(int n);
    void SetSpeed(int ms) { m_nSpeed = ms; }
    void SetRange(int low, int high);
    void SetMode(int mode);
    void SetBusyType(int type);
    void SetBusyFill(int fill);
    void SetGranularity(int g);
    void SetColours(COLORREF face, COLORREF edge, COLORREF hiliteFace, COLORREF hiliteEdge);
    void Reset();
    void SetPos(int position);
    void SetGap(int pixels) { m_nGap = pixels > 0 ? pixels : 0; }
    void StepIt();
    // Busy mode only: replaces a running worker.
    void Start();
    // Clears the running flag and waits for the worker.
    void End();
    bool IsRunning() const { return m_bRunning.load(); }
    CBusyProgressModel Model() const;

protected:
    afx_msg void OnPaint();
    afx_msg LRESULT OnStepped(WPARAM, LPARAM);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnSetting(UINT message, WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void Run();
    mutable std::mutex m_mu;
    CBusyProgressModel m_model;
    std::thread m_worker;
    std::atomic<bool> m_bRunning{false};
    std::atomic<int> m_nSpeed{100};
    int m_nGap = 1;
    COLORREF m_background = 0;
    bool m_bSystemBackground = true;
    COLORREF m_face = RGB(160, 190, 220), m_edge = RGB(50, 90, 135), m_hiliteFace = RGB(190, 220, 255),
             m_hiliteEdge = RGB(50, 90, 135);
};
