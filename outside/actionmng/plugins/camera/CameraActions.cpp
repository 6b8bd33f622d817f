// ZyvActCamera: the actions that reach a camera through the device plug-in
// manager. Snapshot (type 3): a notification of the action's device and
// channel joins the session the wall already has for it (or opens one of its
// own), the first picture it decodes is taken, converted and encoded as JPEG
// on a worker thread and written to StillPath. Go to preset (type 6): PtzCommand, PtzArg1
// and PtzArg2 go to the device as a PTZ command once the session is connected;
// device plug-ins answer only a refused command, so a command handed on that
// is not refused within kPtzSettleMs counts as done. Both end within their
// wait: a camera that never connects or never sends a picture is a failure.
#include "JpegWriter.h"

#include <actionmng/ActionMng.h>

#include <mfc/afxwin.h>
#include <zyvcommon/Console.h>
#include <zyvcommon/Buffer.h>
#include <zyvdpm/ZyvDPM.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <vector>

namespace {

const UINT_PTR kPollTimer = 0x61;
const UINT kPollMs = 40;

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class CCameraActions;

// One running camera action: its hidden window (the render's host and the
// poll timer), its notification and the record it reports with.
class CCameraJob : public CWnd {
public:
    class Binding : public CZyvNotification {
    public:
        explicit Binding(CCameraJob* job) : m_job(job) {}
        void OnRequireAuthentication(CString& user, CString& password) override {
            user = m_job->m_param.UserName;
            password = m_job->m_param.Password;
        }
        void OnRequirePort(unsigned short* ports, int count) override {
            const unsigned short more[] = {m_job->m_param.Port2, m_job->m_param.Port3, m_job->m_param.Port4};
            for (int i = 0; i < count && i < 3; ++i) ports[i] = more[i];
        }
        void OnConnect(ZYV_RESULT r) override {
            if (r != ZYV_OK) m_job->m_failed = r;
        }
        void OnDisconnect(ZYV_RESULT r) override { m_job->m_failed = r ? r : ZYV_ERR_FAIL; }
        void OnLiveVideoStart(ZYV_RESULT r) override {
            if (r != ZYV_OK) m_job->m_failed = r;
        }
        void OnControlPTZ(ZYV_RESULT r) override { m_job->OnPtzAnswer(r); }

    private:
        CCameraJob* m_job;
    };

    CCameraJob(CCameraActions* owner, uint64_t serial, const ACTION_PARAM& p, IZyvActionPlugin::ReportFn report,
               void* ctx)
        : m_owner(owner), m_param(p), m_report(report), m_ctx(ctx), m_binding(this), m_serial(serial) {}
    ~CCameraJob() override {
        m_binding.DisableVideoRender();
        m_binding.UnRegisteration();
    }

    // 0 when the job runs (it then reports once and deletes itself).
    int Start(int waitMs);
    uint64_t Serial() const { return m_serial; }
    void OnPtzAnswer(ZYV_RESULT r) {
        if (m_param.ActionType != 6 || m_done) return;
        Finish(r == ZYV_OK ? 0 : ACTION_RESULT_FAILED, r);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_TIMER && wParam == kPollTimer) {
            Poll();
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    // Ends the job without a report; now: deleted at once (not from its own
    // window's procedure), else once the current message is done.
    void Drop(bool now = false);

private:
    void Poll();
    void Finish(int result, ZYV_RESULT why);
    void TakeStill();

    CCameraActions* m_owner;
    ACTION_PARAM m_param;
    IZyvActionPlugin::ReportFn m_report;
    void* m_ctx;
    Binding m_binding;
    int64_t m_deadline = 0;
    ZYV_RESULT m_failed = ZYV_OK;
    bool m_ptzSent = false;
    bool m_settling = false;  // the command went; a refusal would come now
    bool m_done = false;
    uint64_t m_serial;
};

class CCameraActions : public IZyvActionPlugin {
public:
    const char* GetName() const override { return "camera"; }
    bool Serves(int type) const override { return type == 3 || type == 6; }
    int Run(ACTION_PARAM& p, ReportFn report, void* ctx) override {
        if (p.ActionType == 3 && p.StillPath.IsEmpty()) {
            // An e-mail without attachment: nothing to take, the mail follows.
            ACTION_RESULT_INFO info;
            report(ctx, 0, p, &info);
            return 0;
        }
        auto* job = new CCameraJob(this, ++m_serial, p, report, ctx);
        const int rc = job->Start(p.ActionType == 3 ? kSnapshotWaitMs : kPtzWaitMs);
        if (rc != 0) {
            job->DestroyWindow();
            delete job;
            return rc;
        }
        m_jobs[job->Serial()] = job;
        return 0;
    }
    void Shutdown() override {
        std::map<uint64_t, CCameraJob*> jobs;
        jobs.swap(m_jobs);
        for (auto& j : jobs) j.second->Drop(true);
    }
    void Forget(CCameraJob* j) { m_jobs.erase(j->Serial()); }
    // The job of that serial while it runs (user-interface thread).
    CCameraJob* Find(uint64_t serial) const {
        auto it = m_jobs.find(serial);
        return it == m_jobs.end() ? nullptr : it->second;
    }

    static constexpr int kSnapshotWaitMs = 10000;
    static constexpr int kPtzWaitMs = 10000;
    static constexpr int kPtzSettleMs = 1500;

private:
    std::map<uint64_t, CCameraJob*> m_jobs;  // by serial, user-interface thread
    uint64_t m_serial = 0;
};

int CCameraJob::Start(int waitMs) {
    if (!CreateEx(0, "ZyvWnd", "ZyvActCamera", WS_POPUP, 0, 0, 64, 48, HWND(), nullptr)) return ACTION_RESULT_FAILED;
    m_binding.SetChannel(m_param.ChannelNumber);
    m_binding.SetFilter(m_param.ActionType == 3 ? (ZYV_FILTER_STATUS | ZYV_FILTER_VIDEO | ZYV_FILTER_CONNECT)
                                                : (ZYV_FILTER_STATUS | ZYV_FILTER_CONNECT));
    const ZYV_RESULT r = m_binding.Registeration(m_param.ModelID, m_param.Connection, m_param.Port, 1);
    if (r != ZYV_OK) {
        CConsole::Trace("Action camera: device %s cannot be reached [ 0x%08x ]\n", m_param.DeviceName.GetString(),
                        static_cast<unsigned>(r));
        return static_cast<int>(r);
    }
    if (m_param.ActionType == 3 && !m_binding.EnableVideoRender(RECT{0, 0, 64, 48}, this)) return ACTION_RESULT_FAILED;
    m_deadline = NowMs() + waitMs;
    ::SetTimer(GetSafeHwnd(), kPollTimer, kPollMs, nullptr);
    return 0;
}

void CCameraJob::Poll() {
    if (m_done) return;
    if (m_failed != ZYV_OK) return Finish(ACTION_RESULT_FAILED, m_failed);
    if (m_param.ActionType == 3) {
        TakeStill();
    } else if (!m_ptzSent && m_binding.GetConnectionFlag() == ZYV_CONN_CONNECTED) {
        m_ptzSent = true;
        const ZYV_RESULT r = m_binding.ControlPTZ(m_param.PtzCommand, m_param.PtzArg1, m_param.PtzArg2);
        if (r != ZYV_OK) return Finish(ACTION_RESULT_FAILED, r);
        m_deadline = NowMs() + CCameraActions::kPtzSettleMs;
        m_settling = true;
    }
    if (m_settling && NowMs() >= m_deadline) return Finish(0, ZYV_OK);
    if (!m_done && NowMs() >= m_deadline) Finish(ACTION_RESULT_FAILED, ZYV_ERR_FAIL);
}

void CCameraJob::TakeStill() {
    // Waits for the first picture decoded; its conversion, the encoding and
    // the write go to a worker (a large picture would hold up the
    // user-interface thread), the report crosses back and the job ends there.
    // Meanwhile the job stays joined, so that the picture is kept, and known
    // to its plug-in, which ends it should the manager go first; no further
    // pictures reach it, so the still is the one of this moment however long
    // the workers take.
    if (m_binding.GetDiagResolution().cx <= 0) return;
    CActionMng* mng = CActionMng::Running();
    if (!mng) return Drop();
    m_binding.SetFilter(ZYV_FILTER_STATUS | ZYV_FILTER_CONNECT);
    m_done = true;
    ::KillTimer(GetSafeHwnd(), kPollTimer);
    CCameraActions* owner = m_owner;
    const uint64_t serial = m_serial;
    mng->Work([this, owner, serial, mng] {
        CZyvTime t;
        BITMAPINFOHEADER header{};
        CBuffer bits;
        ACTION_RESULT_INFO info;
        int err = ENODATA;
        if (m_binding.SnapShot(&t, &header, &bits) == ZYV_OK) {
            err = zyvact::WriteJpeg(header, static_cast<const BYTE*>(bits.GetBuffer()), m_param.StillPath);
            info.snapshot1 = header.biWidth;
            info.snapshot2 = header.biHeight;
            info.stillTime = t.GetLocalTime();
            if (err != 0) {
                info.status = (err == ENOSPC || err == EDQUOT) ? ACTION_STATUS_STORAGE_FULL : 0;
                CConsole::Trace("Action snapshot: the still %s cannot be written (%d)\n", m_param.StillPath.GetString(),
                                err);
            }
        } else {
            CConsole::Trace("Action camera 3: %s channel %d failed [ 0x%08x ]\n", m_param.DeviceName.GetString(),
                            m_param.ChannelNumber, static_cast<unsigned>(ZYV_ERR_FAIL));
        }
        ACTION_PARAM p = m_param;
        m_report(m_ctx, err == 0 ? 0 : ACTION_RESULT_FAILED, p, &info);
        mng->Ui([owner, serial] {
            if (CCameraJob* job = owner->Find(serial)) job->Drop();
        });
    });
}

void CCameraJob::Finish(int result, ZYV_RESULT why) {
    if (m_done) return;
    m_done = true;
    if (result != 0)
        CConsole::Trace("Action camera %d: %s channel %d failed [ 0x%08x ]\n", m_param.ActionType,
                        m_param.DeviceName.GetString(), m_param.ChannelNumber, static_cast<unsigned>(why));
    ACTION_RESULT_INFO info;
    ACTION_PARAM p = m_param;
    IZyvActionPlugin::ReportFn report = m_report;
    void* ctx = m_ctx;
    Drop();
    report(ctx, result, p, p.ActionType == 3 ? &info : nullptr);
}

void CCameraJob::Drop(bool now) {
    m_done = true;
    m_owner->Forget(this);
    ::KillTimer(GetSafeHwnd(), kPollTimer);
    m_binding.DisableVideoRender();
    m_binding.UnRegisteration();
    auto end = [this] {
        DestroyWindow();
        delete this;
    };
    CActionMng* mng = CActionMng::Running();
    if (now || !mng || !mng->Ui(end)) end();
}

CCameraActions g_plugin;

}  // namespace

extern "C" IZyvActionPlugin* GetZyvActionInterface() { return &g_plugin; }
