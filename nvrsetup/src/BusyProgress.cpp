/*
 * Draws a bar of blocks that shows either progress or an endless busy movement. A worker thread
 * advances the model once per period and posts a message, and the window's own thread then
 * repaints from a copy of the model. The mutex guards the model between the two threads, while
 * colours and gap stay outside it. Whatever stops the worker must not hold that mutex, because the
 * worker needs it to finish its step. Other windows can drive the control through the BPM_
 * messages, which end in the same setters.
 */
#include <quorlan/BusyProgress.h>

#include <mfc/gdi.h>
#include <mfc/paint.h>

#include <chrono>

namespace {
// The worker's repaint request (the step itself ran on the worker).
constexpr UINT WM_BAR_STEPPED = WM_USER + 100;
}  // namespace

// A backward run starts one past the end, so that the first Step lands on the last block: with 10
// blocks position 10 becomes 9. Every other case starts at 0 and moves forward.
void CBusyProgressModel::Reset() {
    if (mode == BPC_MODE_BUSY && busyType == BPC_BUSY_WRAP_BACKWARD) {
        position = busyFill == BPC_FILL_SMOOTH ? runLength : blocks;
        direction = -1;
    } else {
        position = 0;
        direction = 1;
    }
}

// The wrap cases set the position just outside the range, because the shared addition at the end
// brings it back in. Going forward with L = 5, 4 becomes -1 and then 0; going backward, 0 becomes
// 5 and then 4. Bouncing turns the direction at either end before moving, so 4 is followed by 3.
void CBusyProgressModel::Step() {
    if (mode & BPC_MODE_BUSY) {
        const int L = busyFill == BPC_FILL_SINGLE ? blocks : busyFill == BPC_FILL_SMOOTH ? runLength : 0;
        if (busyType == BPC_BUSY_BOUNCE) {
            if (position >= L - 1) direction = -1;
            else if (position <= 0) direction = 1;
        } else if (busyType == BPC_BUSY_WRAP_FORWARD) {
            if (position == L - 1) position = -1;
        } else if (busyType == BPC_BUSY_WRAP_BACKWARD) {
            if (position == 0) position = L;
        }
    }
    position += direction;
}

// Returns 1 for a full block, 0 for a plain one, 2 for the block filled in part (partialFraction
// then says how far) and -1 for a block that is not drawn. With a range of 0 to 100, 10 blocks and
// position 35, c is 3.5: blocks 0 to 2 are full, block 3 is half filled and the rest are plain.
int CBusyProgressModel::BlockLook(int i, double* partialFraction) const {
    *partialFraction = 0;
    if (mode & BPC_MODE_BUSY) {
        if (busyFill == BPC_FILL_SINGLE) return i == position ? 1 : 0;
        if (busyFill != BPC_FILL_SMOOTH) return -1;
    }
    const double L = (mode & BPC_MODE_BUSY) ? runLength : static_cast<double>(high - low);
    // An empty range would otherwise divide by zero.
    if (L <= 0) return 0;
    const double c = position / L * blocks;
    const int whole = static_cast<int>(c);
    const int d = whole - 1;
    if (i <= d) return 1;
    if (i == d + 1 && c - whole > 0) {
        *partialFraction = c - whole;
        return 2;
    }
    return 0;
}

BEGIN_MESSAGE_MAP(CBusyProgressCtrl, CStatic)
ON_WM_PAINT()
ON_MESSAGE(WM_BAR_STEPPED, OnStepped)
END_MESSAGE_MAP()

CBusyProgressCtrl::CBusyProgressCtrl(int blocks, int position) {
    m_model.blocks = blocks;
    m_model.position = position;
    m_model.RecomputeRun();
}

// A std::thread that is still joinable when destroyed terminates the program, so the worker is
// joined first.
CBusyProgressCtrl::~CBusyProgressCtrl() { End(); }

BOOL CBusyProgressCtrl::SubclassBar(UINT nID, CWnd* pParent) { return SubclassDlgItem(nID, pParent); }

void CBusyProgressCtrl::SetNumBlocks(int n) {
    {
        std::lock_guard<std::mutex> g(m_mu);
        // At least one block is kept, since painting and stepping work with the block count.
        m_model.blocks = n > 0 ? n : 1;
        m_model.RecomputeRun();
    }
    if (GetSafeHwnd()) Invalidate();
}

void CBusyProgressCtrl::SetRange(int low, int high) {
    std::lock_guard<std::mutex> g(m_mu);
    m_model.low = low;
    m_model.high = high;
}

void CBusyProgressCtrl::SetMode(int mode) {
    // Stops the worker before the lock is taken. End joins a thread that itself locks m_mu in Run,
    // so calling it under the lock would wait forever.
    End();
    std::lock_guard<std::mutex> g(m_mu);
    if (m_model.mode == BPC_MODE_BUSY || m_model.mode == BPC_MODE_PROGRESS) m_model.mode = mode;
    if (mode == BPC_MODE_PROGRESS) m_model.direction = 1;
}

void CBusyProgressCtrl::SetBusyType(int type) {
    std::lock_guard<std::mutex> g(m_mu);
    m_model.busyType = type;
    // The wrap types have a fixed direction; a bounce keeps the current one until it reaches an
    // end.
    if (m_model.mode & BPC_MODE_BUSY) {
        if (type == BPC_BUSY_WRAP_FORWARD) m_model.direction = 1;
        if (type == BPC_BUSY_WRAP_BACKWARD) m_model.direction = -1;
    }
}

void CBusyProgressCtrl::SetBusyFill(int fill) {
    std::lock_guard<std::mutex> g(m_mu);
    if (!(m_model.mode & BPC_MODE_BUSY)) return;
    m_model.busyFill = fill;
    m_model.Reset();
    if (fill == BPC_FILL_SMOOTH) m_model.RecomputeRun();
}

void CBusyProgressCtrl::SetGranularity(int g) {
    std::lock_guard<std::mutex> lock(m_mu);
    m_model.granularity = g;
    if (m_model.mode & BPC_MODE_BUSY) {
        m_model.Reset();
        m_model.RecomputeRun();
    }
}

void CBusyProgressCtrl::SetColours(COLORREF face, COLORREF edge, COLORREF hiliteFace, COLORREF hiliteEdge) {
    m_face = face;
    m_edge = edge;
    m_hiliteFace = hiliteFace;
    m_hiliteEdge = hiliteEdge;
    if (GetSafeHwnd()) Invalidate();
}

void CBusyProgressCtrl::Reset() {
    std::lock_guard<std::mutex> g(m_mu);
    m_model.Reset();
}

// Returns a copy, so that one paint sees a single state even while the worker steps on.
CBusyProgressModel CBusyProgressCtrl::Model() const {
    std::lock_guard<std::mutex> g(m_mu);
    return m_model;
}

void CBusyProgressCtrl::Start() {
    {
        std::lock_guard<std::mutex> g(m_mu);
        // The lock covers this test alone and is released before End joins the old worker.
        if (!(m_model.mode & BPC_MODE_BUSY)) return;
    }
    End();
    m_bRunning = true;
    m_worker = std::thread([this] { Run(); });
}

// May be called repeatedly or without a worker. The flag is cleared before the join, because Run
// leaves its loops by looking at it.
void CBusyProgressCtrl::End() {
    m_bRunning = false;
    if (m_worker.joinable()) m_worker.join();
}

void CBusyProgressCtrl::Run() {
    const HWND hwnd = GetSafeHwnd();
    while (m_bRunning.load()) {
        {
            std::lock_guard<std::mutex> g(m_mu);
            m_model.Step();
        }
        // Posted and not sent: a sent message would wait for the window's thread, which may itself
        // be waiting in End for this worker.
        if (hwnd) ::PostMessage(hwnd, WM_BAR_STEPPED, 0, 0);
        // Sleep one period in short slices, so that End returns promptly.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_nSpeed.load());
        while (m_bRunning.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void CBusyProgressCtrl::SetPos(int position) {
    {
        std::lock_guard<std::mutex> g(m_mu);
        m_model.position = position;
    }
    if (GetSafeHwnd()) Invalidate(FALSE);
}

void CBusyProgressCtrl::StepIt() {
    {
        std::lock_guard<std::mutex> g(m_mu);
        m_model.Step();
    }
    if (GetSafeHwnd()) Invalidate(FALSE);
}

LRESULT CBusyProgressCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Relies on the BPM_ ids lying in one unbroken range from BPM_SETNUMBLOCKS to BPM_USESYSCOL.
    // BPM_STEPIT is left out because StepIt already repaints.
    if (message >= BPM_SETNUMBLOCKS && message <= BPM_USESYSCOL && message != BPM_STEPIT) {
        OnSetting(message, wParam, lParam);
        return 0;
    }
    if (message == BPM_STEPIT) {
        StepIt();
        return 0;
    }
    return CStatic::WindowProc(message, wParam, lParam);
}

void CBusyProgressCtrl::OnSetting(UINT id, WPARAM w, LPARAM l) {
    const int v = static_cast<int>(w);
    const COLORREF c = static_cast<COLORREF>(w);
    switch (id) {
    case BPM_SETNUMBLOCKS: SetNumBlocks(v); break;
    case BPM_SETPOS: SetPos(v); break;
    case BPM_SETGAP: SetGap(v); break;
    case BPM_SETSPEED: SetSpeed(v); break;
    case BPM_SETRANGE: SetRange(v, static_cast<int>(l)); break;
    case BPM_SETMODE: SetMode(v); break;
    case BPM_STARTBUSY: Start(); break;
    case BPM_ENDBUSY: End(); break;
    case BPM_SETBUSYTYPE: SetBusyType(v); break;
    case BPM_SETBUSYFILL: SetBusyFill(v); break;
    case BPM_SETGRANULARITY: SetGranularity(v); break;
    case BPM_SETCOLBKG:
        m_background = c;
        m_bSystemBackground = false;
        break;
    case BPM_SETCOLBLOCKFACE: m_face = c; break;
    case BPM_SETCOLBLOCKEDGE: m_edge = c; break;
    case BPM_SETCOLBLOCKFACEHI: m_hiliteFace = c; break;
    case BPM_SETCOLBLOCKEDGEHI: m_hiliteEdge = c; break;
    case BPM_RESET: Reset(); break;
    case BPM_USESYSCOL: m_bSystemBackground = w != 0; break;
    default: break;
    }
    // Several setters, such as SetRange and SetMode, do not repaint by themselves, so one repaint
    // here covers each message. The background need not be erased because OnPaint fills the whole
    // client area.
    if (GetSafeHwnd()) Invalidate(FALSE);
}

LRESULT CBusyProgressCtrl::OnStepped(WPARAM, LPARAM) {
    Invalidate(FALSE);
    return 0;
}

void CBusyProgressCtrl::OnPaint() {
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    const CBusyProgressModel m = Model();
    dc.FillSolidRect(&rc, m_bSystemBackground ? ::GetSysColor(COLOR_BTNFACE) : m_background);
    const int gap = m_nGap;
    // The width stays fractional so that rounding does not add up along the bar. With 206 pixels,
    // 10 blocks and a gap of 2 it is 18.6, which puts block 1 at 20 and block 2 at 41.
    const double width = m.blocks ? static_cast<double>(rc.Width() - m.blocks * gap) / m.blocks : 0;
    for (int i = 0; i < m.blocks; ++i) {
        const int x = rc.left + static_cast<int>(i * (width + gap));
        CRect block(x, rc.top, x + static_cast<int>(width), rc.bottom);
        double part = 0;
        const int look = m.BlockLook(i, &part);
        if (look < 0) continue;
        dc.FillSolidRect(&block, look == 1 ? m_hiliteEdge : m_edge);
        CRect inner = block;
        inner.DeflateRect(1, 1);
        dc.FillSolidRect(&inner, look == 1 ? m_hiliteFace : m_face);
        if (look == 2) {
            CRect p = inner;
            // The part is measured on the full block width, but the inner area is two pixels
            // narrower, so the fill is capped at its right edge.
            p.right = std::min<LONG>(inner.right, inner.left + static_cast<LONG>(part * width));
            dc.FillSolidRect(&p, m_hiliteFace);
        }
    }
}
