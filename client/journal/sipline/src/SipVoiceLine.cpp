/*
 * Places outgoing SIP calls and plays voice files into them while collecting the keys the far end
 * presses. Callers on other threads block in Play, GetKeys and EndCallSetup, while one line thread
 * runs the libre event loop and owns the sockets, sessions and timers. Callers reach that thread
 * by posting tasks; it answers by changing channel state under the line's lock and notifying
 * condition variables. The usual order is Start, OpenChannel, SetHook to 1, EndCallSetup, Dial,
 * then Play or GetKeys, the first of which places the call. SetHook to 0 ends it, and Close joins
 * the thread.
 */
#include <sipline/SipVoiceLine.h>

#include "SipText.h"
#include "VoiceFile.h"

#include <clientdb/credentials.h>
#include <zyvcodec/G711.h>
#include <zyvcommon/Console.h>
#include <win/wake.h>

#include <re.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace {

using std::chrono::milliseconds;

// The audio of a call: 20 ms frames of 160 samples at 8 kHz.
constexpr unsigned kFrameSamples = 160;
constexpr unsigned kFrameMs = 20;
// The payload type offered for telephone events.
constexpr char kEventPayloadType[] = "101";
// How much longer than its file a play may take before the line gives it up.
constexpr milliseconds kPlaySlack{15000};
// A key reading whose table sets no time of its own.
constexpr milliseconds kLongestKeyWait{60000};

// The library is initialised once per process, whatever number of lines is started. The result is
// kept, so every later Start sees the same error instead of trying again.
std::once_flag gLibreOnce;
int gLibreError = 0;

int InitLibre() {
    std::call_once(gLibreOnce, [] { gLibreError = libre_init(); });
    return gLibreError;
}

// A libre pl is a pointer and a length into the message buffer with no terminator, so its text has
// to be copied by length.
std::string Text(const struct pl& p) { return p.p ? std::string(p.p, p.l) : std::string(); }

std::string ErrorText(int err) { return std::strerror(err); }

// explicit_bzero is used because a plain memset on a string about to be cleared may be optimised
// away, leaving the password in memory.
void Wipe(std::string& s) {
    if (!s.empty()) explicit_bzero(s.data(), s.size());
    s.clear();
}

// Moves forward from Calling through Ringing (which may be skipped) to Answered, and to Ended from
// any of them. Going on or off hook returns it to Idle. An Ended call is not revived; a new one
// needs a new off-hook period.
enum class CallState { Idle, Calling, Ringing, Answered, Ended };

}  // namespace

// Channels and callbacks keep raw pointers into this object, so it must stay at one address until
// the line thread has been joined. Close sees to the join and the unique_ptr in CSipVoiceLine to
// the fixed address.
struct CSipVoiceLine::Impl {
    struct Channel {
        Impl* line = nullptr;
        int index = 0;

        // Guarded by the line's lock.
        bool open = false;
        bool offHook = false;
        bool stopped = false;  // StopChannel, until on hook
        bool busy = false;     // a play or key reading waits
        bool placed = false;   // this off-hook period's call was placed
        // SetHook raises this for callers at once, while lineCall follows when the line thread
        // gets to the call. Between the two, callbacks of the old call find the numbers different
        // and leave the new period's state alone.
        unsigned call = 0;     // the off-hook period; the line thread's objects belong to it when equal
        std::string dialled;
        CallState state = CallState::Idle;
        std::string keys;
        DWORD reasons = 0;
        bool playing = false;
        // Counts the plays asked for by callers. EndPlayLocked compares it with linePlayId, so the
        // end of an older play cannot be taken for the end of one still queued.
        unsigned playId = 0;
        DWORD playEnd = 0;
        std::condition_variable cv;

        // The line's thread only.
        unsigned lineCall = 0;
        std::string uri;
        struct sipsess* sess = nullptr;
        struct rtp_sock* rtp = nullptr;
        struct sdp_session* sdp = nullptr;
        struct sdp_media* media = nullptr;
        struct telev* tel = nullptr;
        struct tmr tick {};
        struct sa remote {};
        int audioPt = -1;
        bool alaw = false;
        int eventPt = -1;
        // True between the begin and the end of a telephone event; OnRtp uses it to count each key
        // press once.
        bool eventOpen = false;
        uint64_t answeredAt = 0;
        // tsBase is the RTP timestamp at the moment of the answer, and tsNext the one the next
        // frame will carry. Both count samples at 8 kHz and may wrap around.
        uint32_t tsBase = 0, tsNext = 0;
        // Shared with the file table, so a file closed during its play stays in memory until the
        // play lets go of it.
        std::shared_ptr<const std::vector<int16_t>> samples;
        size_t sent = 0;
        uint64_t playStart = 0;
        unsigned playMaxKeys = 0;
        unsigned linePlayId = 0;
        bool marker = false;
    };

    // None means that no registrar is set and calls need no registration. Pending lasts until the
    // first final answer or error; later refreshes can move between Registered and Refused.
    enum class Reg { None, Pending, Registered, Refused };

    explicit Impl(const clientdb::VoiceLineSettings& s) : settings(s) {
        for (int i = 0; i < kVoiceChannelCount; ++i) {
            channels[i].line = this;
            channels[i].index = i;
            // HangUpCall cancels this timer even on channels that never had a call, so it must be
            // initialised before the thread runs.
            tmr_init(&channels[i].tick);
        }
        tmr_init(&closeTimer);
    }

    clientdb::VoiceLineSettings settings;
    std::string account, cuser;

    // Guards the registration state, the file table and the shared part of each channel. It is not
    // recursive: HangUpCall, EndCall and AddKey take it themselves and must be called without it,
    // while functions ending in Locked expect it to be held.
    mutable std::mutex lock;
    std::condition_variable regCv;
    Reg reg = Reg::None;
    std::string regWhy;
    bool closing = false;
    std::string localAddress;
    std::array<Channel, kVoiceChannelCount> channels;
    std::map<int, std::shared_ptr<const std::vector<int16_t>>> files;
    int nextFile = 1;

    // The line thread's work queue.
    std::mutex taskLock;
    std::deque<std::function<void()>> tasks;
    // Cleared by Close after its own task is queued, so that nothing posted later waits for a
    // thread that is going away.
    bool accepting = false;
    std::unique_ptr<zyv::WakeDescriptor> wake;
    std::thread thread;

    // The line's thread only.
    struct sip* sip = nullptr;
    struct sipsess_sock* sock = nullptr;
    struct sipreg* regist = nullptr;
    struct dnsc* dnsc = nullptr;
    struct sa laddr {};
    struct tmr closeTimer {};
    bool sipClosed = false, sipExited = false;
    std::string route;

    Channel* ChannelOf(int device) {
        // Devices are numbered from 1 and channels from 0: device 1 is channels[0]. Device 0 and
        // the -1 of a failed OpenChannel therefore give null.
        const int i = device - 1;
        if (i < 0 || i >= kVoiceChannelCount) return nullptr;
        return &channels[i];
    }

    // ---- the work queue ----------------------------------------------------------------

    bool Post(std::function<void()> task) {
        // Callers may hold the line's lock here, so the order is lock first, then taskLock.
        // Nothing may take the line's lock while holding taskLock, or the two threads could
        // deadlock.
        std::lock_guard<std::mutex> g(taskLock);
        if (!accepting) return false;
        tasks.push_back(std::move(task));
        return wake && wake->Signal();
    }

    static void OnWake(int, void* arg) {
        auto* self = static_cast<Impl*>(arg);
        // The descriptor is drained before the queue is taken. A task posted after the swap
        // signals again and gets its own wake-up; draining after the swap could swallow that
        // signal and leave the task lying.
        if (!self->wake->Drain()) return;
        std::deque<std::function<void()>> run;
        {
            std::lock_guard<std::mutex> g(self->taskLock);
            // The whole batch is moved out so the tasks run without taskLock. They take the line's
            // lock, and callers can go on posting meanwhile. Tasks run in the order posted, which
            // SetHook and PlaceCallLocked rely on.
            run.swap(self->tasks);
        }
        for (auto& task : run) task();
    }

    // ---- start and end -----------------------------------------------------------------

    void Run(std::promise<std::string>* started) {
        // libre keeps its event loop per thread, so everything from Setup to Teardown has to run
        // between this call and re_thread_close on this same thread.
        re_thread_init();
        std::string why = Setup();
        if (!why.empty()) {
            // Undoes whatever part of Setup succeeded, since each pointer not reached is still
            // null. The promise is set last because Start then only has to join.
            Teardown();
            re_thread_close();
            started->set_value(why);
            return;
        }
        // The promise lives on Start's stack and is gone once Start returns, so it must not be
        // touched after this.
        started->set_value("");
        re_main(nullptr);
        Teardown();
        re_thread_close();
    }

    std::string Setup() {
        wake = std::make_unique<zyv::WakeDescriptor>();
        if (!wake->IsOpen() || fd_listen(wake->Fd(), FD_READ, OnWake, this) != 0) return "no event descriptor";
        {
            char domain[64] = {};
            // Finding no name servers is not an error: dnsc stays null and Setup goes on.
            struct sa servers[4];
            uint32_t count = 4;
            if (dns_srv_get(domain, sizeof domain, servers, &count) == 0 && count > 0)
                dnsc_alloc(&dnsc, nullptr, servers, count);
        }
        int err = settings.localAddress.empty() ? net_default_source_addr_get(AF_INET, &laddr)
                                                : sa_set_str(&laddr, settings.localAddress.c_str(), 0);
        if (err) return "the local address " + settings.localAddress + " is not usable";
        sa_set_port(&laddr, static_cast<uint16_t>(settings.localPort));
        err = sip_alloc(&sip, dnsc, 32, 32, 32, "Talvora", OnSipExit, this);
        if (err) return "the SIP stack cannot start (" + ErrorText(err) + ")";
        err = sip_transp_add(sip, SIP_TRANSP_UDP, &laddr);
        if (err) return "the SIP socket cannot be bound (" + ErrorText(err) + ")";
        // The address is read back from the socket so that LocalAddress reports what was really
        // bound. It is written under the lock because OpenChannel and LocalAddress read it from
        // other threads; OpenChannel refuses while it is empty.
        struct sa bound {};
        if (sip_transp_laddr(sip, &bound, SIP_TRANSP_UDP, nullptr) == 0) {
            char ip[64] = {};
            sa_ntop(&bound, ip, sizeof ip);
            std::lock_guard<std::mutex> g(lock);
            localAddress = std::string(ip) + ":" + std::to_string(sa_port(&bound));
        }
        err = sipsess_listen(&sock, sip, 32, OnIncoming, this);
        if (err) return "the SIP sessions cannot start (" + ErrorText(err) + ")";
        route = settings.proxy;  // the stack writes it as a loose route
        if (!settings.registrar.empty()) {
            {
                std::lock_guard<std::mutex> g(lock);
                // Set before the request goes out, so that a caller in EndCallSetup waits for the
                // answer instead of taking the line for one without a registrar.
                reg = Reg::Pending;
            }
            const char* routev[1] = {route.c_str()};
            err = sipreg_register(&regist, sip, settings.registrar.c_str(), account.c_str(),
                                  settings.displayName.empty() ? nullptr : settings.displayName.c_str(),
                                  account.c_str(), static_cast<uint32_t>(settings.registerExpires), cuser.c_str(),
                                  route.empty() ? nullptr : routev, route.empty() ? 0 : 1, 0, OnAuth, this, false,
                                  OnRegistered, this, nullptr, nullptr);
            if (err) return "the registration cannot be sent (" + ErrorText(err) + ")";
        }
        return "";
    }

    // The end of the line's work: every call ended, the registration
    // withdrawn; the thread ends once the far ends answered, or after ms.
    void Shutdown(DWORD ms) {
        // Sessions and the registration are released first because doing so sends the BYE, CANCEL
        // and un-REGISTER requests. The stack must still be open to carry them and to collect the
        // answers.
        for (Channel& c : channels) HangUpCall(c);
        regist = static_cast<struct sipreg*>(mem_deref(regist));
        sock = static_cast<struct sipsess_sock*>(mem_deref(sock));
        // Bounds the wait for those answers. If the stack finishes first, OnSipExit cancels the
        // timer; otherwise OnCloseTimer forces the close. Either way re_cancel lets Run leave
        // re_main.
        tmr_start(&closeTimer, ms, OnCloseTimer, this);
        sipClosed = true;
        sip_close(sip, false);  // OnSipExit once nothing is pending
    }

    static void OnSipExit(void* arg) {
        auto* self = static_cast<Impl*>(arg);
        self->sipExited = true;
        tmr_cancel(&self->closeTimer);
        re_cancel();
    }

    static void OnCloseTimer(void* arg) {
        auto* self = static_cast<Impl*>(arg);
        CConsole::Trace("The voice line ends without the far ends' last answers.\n");
        sip_close(self->sip, true);
        re_cancel();
    }

    void Teardown() {
        // Repeats the releases of Shutdown because a failed Setup comes here without it. After a
        // Shutdown they do nothing: mem_deref accepts null and returns null, which is what the
        // pointers were set to.
        for (Channel& c : channels) HangUpCall(c);
        regist = static_cast<struct sipreg*>(mem_deref(regist));
        sock = static_cast<struct sipsess_sock*>(mem_deref(sock));
        tmr_cancel(&closeTimer);
        // A closed stack that did not finish still holds itself; the one
        // reference left is its own.
        if (!sipClosed || sipExited) mem_deref(sip);
        sip = nullptr;
        dnsc = static_cast<struct dnsc*>(mem_deref(dnsc));
        if (wake && wake->IsOpen()) {
            // The descriptor leaves the event loop before it is closed, so the loop does not go on
            // watching a number the system may hand out again.
            fd_close(wake->Fd());
            wake->Close();
        }
    }

    // ---- registration ------------------------------------------------------------------

    static int OnAuth(char** username, char** password, const char*, void* arg) {
        auto* self = static_cast<Impl*>(arg);
        // Without a separate login name, the user part of the account is used, or the default name
        // Start chose when the account has none.
        const std::string& user = self->settings.authUser.empty() ? self->cuser : self->settings.authUser;
        // The password is opened only when a challenge asks for it. str_dup makes the copies the
        // stack takes over, and the local plain text is wiped whether or not copying worked.
        std::string plain = clientdb::OpenCredential(self->settings.password);
        if (plain.empty()) return EACCES;
        int err = str_dup(username, user.c_str());
        if (!err) err = str_dup(password, plain.c_str());
        Wipe(plain);
        return err;
    }

    static void OnRegistered(int err, const struct sip_msg* msg, void* arg) {
        auto* self = static_cast<Impl*>(arg);
        // Provisional answers decide nothing, so the state stays as it was until a final one
        // comes.
        if (!err && msg && msg->scode < 200) return;
        Reg state = Reg::Refused;
        std::string why;
        if (err) why = ErrorText(err);
        else if (msg->scode < 300) state = Reg::Registered;
        else why = std::to_string(msg->scode) + " " + Text(msg->reason);
        std::lock_guard<std::mutex> g(self->lock);
        // Registrations are refreshed again and again, so only a change of state or reason is
        // traced. A row of successful refreshes leaves a single line.
        if (state != self->reg || why != self->regWhy) {
            if (state == Reg::Registered)
                CConsole::Trace("The voice line's account %s is registered at %s.\n", self->account.c_str(),
                                self->settings.registrar.c_str());
            else
                CConsole::Trace("The voice line's account %s is not registered at %s: %s.\n", self->account.c_str(),
                                self->settings.registrar.c_str(), why.c_str());
        }
        self->reg = state;
        self->regWhy = why;
        self->regCv.notify_all();
    }

    // ---- calls (the line's thread) -----------------------------------------------------

    static void OnIncoming(const struct sip_msg* msg, void* arg) {
        // The line only calls out.
        sip_treply(nullptr, static_cast<Impl*>(arg)->sip, msg, 603, "Decline");
    }

    // The call's end seen by the channel (when the call is still its own).
    void EndCall(Channel& c, const std::string& why) {
        std::lock_guard<std::mutex> g(lock);
        // The caller has already gone on to another off-hook period; this call's end must not mark
        // the new one as ended.
        if (c.lineCall != c.call) return;
        if (c.state != CallState::Ended && !why.empty())
            CConsole::Trace("The voice line's call to %s ended: %s.\n", c.uri.c_str(), why.c_str());
        c.state = CallState::Ended;
        // A caller waiting in Play gets the dropped-line reason. A frame timer still running does
        // no harm, as OnTick returns once playing is false.
        EndPlayLocked(c, kVoiceTermLoopDrop);
        c.cv.notify_all();
    }

    void StartCall(Channel& c, unsigned call, const std::string& uri) {
        // Releases what an earlier call left on this channel. It must come before lineCall is set,
        // because HangUpCall clears that field.
        HangUpCall(c);
        c.lineCall = call;
        c.uri = uri;
        struct sa rtpAddr = laddr;
        // Each step below runs only while err is 0, so the first failure falls through to EndCall.
        // What was created by then stays with the channel until the next HangUpCall.
        int err = rtp_listen(&c.rtp, IPPROTO_UDP, &rtpAddr, static_cast<uint16_t>(settings.rtpPortMin),
                             static_cast<uint16_t>(settings.rtpPortMax), false, OnRtp, nullptr, &c);
        if (!err) err = sdp_session_alloc(&c.sdp, &laddr);
        if (!err) err = sdp_media_add(&c.media, c.sdp, "audio", sa_port(rtp_local(c.rtp)), "RTP/AVP");
        for (const std::string& codec : SipCodecList(settings.codecs)) {
            if (err) break;
            // 8 and 0 are the fixed RTP payload types of PCMA and PCMU. The order in the setting
            // becomes the order of preference in the offer.
            err = sdp_format_add(nullptr, c.media, false, codec == "PCMA" ? "8" : "0", codec.c_str(), 8000, 1,
                                 nullptr, nullptr, nullptr, false, nullptr);
        }
        if (!err)
            err = sdp_format_add(nullptr, c.media, false, kEventPayloadType, telev_rtpfmt, 8000, 1, nullptr, nullptr,
                                 nullptr, false, "0-15");
        if (!err) err = telev_alloc(&c.tel, TELEV_PTIME);
        struct mbuf* offer = nullptr;
        if (!err) err = sdp_encode(&offer, c.sdp, true);
        if (!err) {
            const char* routev[1] = {route.c_str()};
            err = sipsess_connect(&c.sess, sock, uri.c_str(),
                                  settings.displayName.empty() ? nullptr : settings.displayName.c_str(),
                                  account.c_str(), cuser.c_str(), route.empty() ? nullptr : routev,
                                  route.empty() ? 0 : 1, "application/sdp", offer, OnAuth, this, false, OnOffer,
                                  OnAnswer, OnProgress, OnEstablished, OnInfo, nullptr, OnClosed, &c,
                                  "Allow: INVITE, ACK, BYE, CANCEL, INFO\r\n");
        }
        mem_deref(offer);
        if (err) EndCall(c, "the call cannot be placed (" + ErrorText(err) + ")");
    }

    // Ends the channel's call on the wire: BYE when answered, CANCEL while
    // ringing; the far end's answer is the stack's.
    void HangUpCall(Channel& c) {
        tmr_cancel(&c.tick);
        // mem_deref on the session is what sends the BYE or CANCEL, and its null result clears the
        // pointer, so calling this twice is harmless.
        c.sess = static_cast<struct sipsess*>(mem_deref(c.sess));
        c.rtp = static_cast<struct rtp_sock*>(mem_deref(c.rtp));
        c.sdp = static_cast<struct sdp_session*>(mem_deref(c.sdp));
        // The media line belongs to the SDP session released just above and must not be released
        // by itself.
        c.media = nullptr;
        c.tel = static_cast<struct telev*>(mem_deref(c.tel));
        c.samples.reset();
        c.audioPt = c.eventPt = -1;
        c.eventOpen = false;
        // No off-hook period has number 0 once SetHook has run, so from here late callbacks no
        // longer match the channel's call.
        c.lineCall = 0;
        std::lock_guard<std::mutex> g(lock);
        EndPlayLocked(c, kVoiceTermLoopDrop);
    }

    // The formats of the far end's answer: its first audio codec that was
    // offered, its telephone events, its audio address.
    void TakeRemoteMedia(Channel& c) {
        c.audioPt = -1;
        const struct list* formats = sdp_media_format_lst(c.media, false);
        for (struct le* le = formats ? formats->head : nullptr; le; le = le->next) {
            const auto* f = static_cast<const struct sdp_format*>(le->data);
            // Formats that were not offered are passed over. With an answer listing
            // telephone-event, PCMA and PCMU, the first is no audio codec, so PCMA is taken and
            // alaw becomes true.
            if (!f->sup || !f->name) continue;
            if (str_casecmp(f->name, "PCMU") == 0 || str_casecmp(f->name, "PCMA") == 0) {
                c.audioPt = f->pt;
                c.alaw = str_casecmp(f->name, "PCMA") == 0;
                break;
            }
        }
        const struct sdp_format* ev = sdp_media_rformat(c.media, telev_rtpfmt);
        c.eventPt = ev ? ev->pt : -1;
        // Without a common codec audioPt stays -1, and OnEstablished ends the call for the channel
        // on seeing it.
        c.remote = *sdp_media_raddr(c.media);
    }

    // Handles a new offer within the call, such as a moved audio address. The remote media is read
    // again only when the answer could be made, so plays go on to the new address and codec.
    static int OnOffer(struct mbuf** answer, const struct sip_msg* msg, void* arg) {
        auto& c = *static_cast<Channel*>(arg);
        int err = sdp_decode(c.sdp, msg->mb, true);
        if (!err) err = sdp_encode(answer, c.sdp, false);
        if (!err) c.line->TakeRemoteMedia(c);
        return err;
    }

    static int OnAnswer(const struct sip_msg* msg, void* arg) {
        auto& c = *static_cast<Channel*>(arg);
        if (msg_ctype_cmp(&msg->ctyp, "application", "sdp") && mbuf_get_left(msg->mb)) {
            const int err = sdp_decode(c.sdp, msg->mb, false);
            if (err) return err;
        }
        c.line->TakeRemoteMedia(c);
        return 0;
    }

    static void OnProgress(const struct sip_msg* msg, void* arg) {
        auto& c = *static_cast<Channel*>(arg);
        // A 100 only says that the request arrived. From 180 on, a provisional answer counts as
        // ringing, 183 included.
        if (msg->scode < 180) return;
        std::lock_guard<std::mutex> g(c.line->lock);
        if (c.lineCall == c.call && c.state == CallState::Calling) {
            c.state = CallState::Ringing;
            c.cv.notify_all();
        }
    }

    static void OnEstablished(const struct sip_msg*, void* arg) {
        auto& c = *static_cast<Channel*>(arg);
        Impl& line = *c.line;
        if (c.audioPt < 0 || !sa_isset(&c.remote, SA_ALL)) {
            // The call stays up until the sender hangs up (BYE).
            line.EndCall(c, "the far end has no audio codec in common");
            return;
        }
        // These are set before the state becomes Answered, since StartPlay works out its
        // timestamps from them. The base is random, as RTP asks for.
        c.answeredAt = tmr_jiffies();
        c.tsBase = rand_u32();
        c.tsNext = c.tsBase;
        std::lock_guard<std::mutex> g(line.lock);
        if (c.lineCall == c.call && (c.state == CallState::Calling || c.state == CallState::Ringing)) {
            c.state = CallState::Answered;
            c.cv.notify_all();
        }
    }

    static void OnClosed(int err, const struct sip_msg* msg, void* arg) {
        auto& c = *static_cast<Channel*>(arg);
        std::string why;
        // The stack ends a call with ECONNRESET when the far end's BYE came.
        if (err == ECONNRESET || (!err && msg && msg->req)) why = "the far end hung up";
        else if (err) why = ErrorText(err);
        else if (msg) why = std::to_string(msg->scode) + " " + Text(msg->reason);
        c.line->EndCall(c, why);
    }

    static void OnInfo(struct sip* sip, const struct sip_msg* msg, void* arg) {
        auto& c = *static_cast<Channel*>(arg);
        const std::string type = Text(msg->ctyp.type) + "/" + Text(msg->ctyp.subtype);
        const std::string body(reinterpret_cast<const char*>(mbuf_buf(msg->mb)), mbuf_get_left(msg->mb));
        const char key = SipInfoKey(type, body);
        // A body that is not a key press is refused with 415, and the call goes on.
        if (!key) {
            sip_reply(sip, msg, 415, "Unsupported Media Type");
            return;
        }
        sip_reply(sip, msg, 200, "OK");
        c.line->AddKey(c, key);
    }

    static void OnRtp(const struct sa*, const struct rtp_header* hdr, struct mbuf* mb, void* arg) {
        auto& c = *static_cast<Channel*>(arg);
        if (c.eventPt < 0 || hdr->pt != c.eventPt || !c.tel) return;
        int event = 0;
        bool end = false;
        // An error also covers the repeated packets of an event already reported, so one press is
        // not seen several times.
        if (telev_recv(c.tel, mb, &event, &end) != 0) return;
        // A key counts when its event begins, or at its end when its
        // beginning was lost.
        const bool counts = !end || !c.eventOpen;
        // Begin then end of a 5: the begin counts and opens the event, the end finds it open and
        // does not count. If the begin was lost, the end finds no open event and counts instead.
        c.eventOpen = !end;
        const int key = telev_code2digit(event);
        if (counts && key > 0) c.line->AddKey(c, static_cast<char>(key));
    }

    void AddKey(Channel& c, char key) {
        std::lock_guard<std::mutex> g(lock);
        if (c.lineCall != c.call || c.state != CallState::Answered) return;
        // At most 63 keys are kept, which with the terminator makes the 64 bytes GetKeys can
        // write. Further keys are dropped until some are read.
        if (c.keys.size() < 63) c.keys += key;
        // The limit compares all unread keys, including those pressed before this play. If the
        // play is still queued, EndPlayLocked ignores this and StartPlay makes the check itself.
        if (c.playing && c.playMaxKeys && c.keys.size() >= c.playMaxKeys) {
            tmr_cancel(&c.tick);
            EndPlayLocked(c, kVoiceTermMaxKeys);
        }
        c.cv.notify_all();
    }

    // ---- plays (the line's thread) -----------------------------------------------------

    void EndPlayLocked(Channel& c, DWORD reason) {
        // Must run on the line's thread with the lock held. It does nothing when the caller has
        // already given the play up, or when a newer play is queued but not yet started.
        if (!c.playing || c.linePlayId != c.playId) return;
        c.playing = false;
        c.playEnd = reason;
        c.samples.reset();
        c.cv.notify_all();
    }

    void StartPlay(Channel& c, unsigned call, unsigned id, std::shared_ptr<const std::vector<int16_t>> samples,
                   unsigned maxKeys) {
        std::lock_guard<std::mutex> g(lock);
        // Set before the checks, because EndPlayLocked reports an end only when this number
        // matches, and the caller in Play would otherwise wait out its time.
        c.linePlayId = id;
        // Between Play's post and this point the caller may have gone on hook or the far end hung
        // up, so the call is checked again.
        if (c.lineCall != call || c.call != call || c.state != CallState::Answered || !c.rtp) {
            EndPlayLocked(c, kVoiceTermLoopDrop);
            return;
        }
        if (maxKeys && c.keys.size() >= maxKeys) {
            EndPlayLocked(c, kVoiceTermMaxKeys);
            return;
        }
        c.samples = std::move(samples);
        c.playMaxKeys = maxKeys;
        c.sent = 0;
        // The RTP marker bit tells the receiver that sound starts after a silence; SendFrame
        // clears it after the first frame.
        c.marker = true;
        c.playStart = tmr_jiffies();
        // The timestamp goes on with the time since the answer, never back.
        const uint32_t now = c.tsBase + static_cast<uint32_t>((c.playStart - c.answeredAt) * 8);
        // The signed difference stays right when the 32-bit timestamp wraps. A play of 50 frames
        // begun at the answer sends its last at 980 ms, leaving tsNext at 8000 past the base while
        // the clock says 7840; an immediate next play keeps 8000.
        if (static_cast<int32_t>(now - c.tsNext) > 0) c.tsNext = now;
        // A timer of 0 ms sends the first frame from the event loop; calling OnTick directly would
        // take the held lock a second time.
        tmr_start(&c.tick, 0, OnTick, &c);
    }

    static void OnTick(void* arg) {
        auto& c = *static_cast<Channel*>(arg);
        Impl& line = *c.line;
        std::lock_guard<std::mutex> g(line.lock);
        if (!c.playing || c.linePlayId != c.playId || !c.samples) return;
        // Rounded up so that a partial last frame is sent too: 1000 samples make 7 frames, the
        // last one filled with 120 samples of silence.
        const size_t frames = (c.samples->size() + kFrameSamples - 1) / kFrameSamples;
        const uint64_t now = tmr_jiffies();
        // Frame 0 is due at once, hence the + 1. At 45 ms three frames are due, so a late timer
        // catches up by sending the missed ones together.
        const size_t due = static_cast<size_t>((now - c.playStart) / kFrameMs) + 1;
        while (c.sent < due && c.sent < frames) line.SendFrame(c, c.sent++);
        // An empty file has 0 frames and ends here on the first tick. Otherwise the play ends when
        // its last frame is sent, not when that frame has been heard.
        if (c.sent >= frames) {
            line.EndPlayLocked(c, kVoiceTermEndOfData);
            return;
        }
        // Counted from the start of the play and not from the last tick, so small delays do not
        // add up. With 3 frames sent at 45 ms, the next tick is due at 60 ms, 15 ms later.
        const uint64_t next = c.playStart + c.sent * kFrameMs;
        tmr_start(&c.tick, next > now ? next - now : 1, OnTick, &c);
    }

    void SendFrame(Channel& c, size_t frame) {
        struct mbuf* mb = mbuf_alloc(RTP_HEADER_SIZE + kFrameSamples);
        if (!mb) return;
        // Leaves room in front of the payload, where rtp_send writes its header.
        mb->pos = mb->end = RTP_HEADER_SIZE;
        const std::vector<int16_t>& s = *c.samples;
        for (size_t i = 0; i < kFrameSamples; ++i) {
            const size_t at = frame * kFrameSamples + i;
            const int pcm = at < s.size() ? s[at] : 0;
            mbuf_write_u8(mb, c.alaw ? ZyvPcmToALaw(pcm) : ZyvPcmToMuLaw(pcm));
        }
        mb->pos = RTP_HEADER_SIZE;
        rtp_send(c.rtp, &c.remote, false, c.marker, static_cast<uint8_t>(c.audioPt), c.tsNext, mb);
        c.marker = false;
        c.tsNext += kFrameSamples;
        mem_deref(mb);
    }

    void StopPlay(Channel& c, unsigned id, DWORD reason) {
        std::lock_guard<std::mutex> g(lock);
        // Another play has started on the channel since; its timer and samples must be left alone.
        if (c.linePlayId != id) return;
        tmr_cancel(&c.tick);
        // Released here because EndPlayLocked returns early once Play has cleared playing.
        c.samples.reset();
        EndPlayLocked(c, reason);
    }

    // ---- the senders' side -------------------------------------------------------------

    // Places the off-hook period's call once something was dialled and the
    // line is first used.
    void PlaceCallLocked(Channel& c) {
        if (c.placed || !c.offHook) return;
        // Set before the address is tried, so each off-hook period makes one attempt, even when it
        // fails, and Dial takes no more text.
        c.placed = true;
        std::string uri, why;
        if (!SipCallAddress(settings.uri, c.dialled, uri, why)) {
            // The text as it came, its controls made visible, so that no trace line is forged.
            std::string shown = c.dialled;
            for (char& ch : shown)
                if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = '?';
            CConsole::Trace("The voice line cannot call \"%s\": %s.\n", shown.c_str(), why.c_str());
            c.state = CallState::Ended;
            return;
        }
        c.state = CallState::Calling;
        const unsigned call = c.call;
        // The task may refer to the channel because Close joins the line thread before the
        // channels are destroyed. If the task is not taken, the state becomes Ended so that
        // callers do not wait for a call nobody places.
        if (!Post([this, &c, call, uri] { StartCall(c, call, uri); })) c.state = CallState::Ended;
    }
};

CSipVoiceLine::CSipVoiceLine(const clientdb::VoiceLineSettings& settings) : d(std::make_unique<Impl>(settings)) {}

// Without this, destroying a thread that is still joinable would end the process.
CSipVoiceLine::~CSipVoiceLine() { Close(kCloseWaitMs); }

bool CSipVoiceLine::Start(std::string& why) {
    why = SipLineSettingsProblem(d->settings);
    if (why.empty() && InitLibre() != 0) why = "the SIP library cannot start";
    if (why.empty() && d->thread.joinable()) why = "the line is already started";
    if (!why.empty()) {
        CConsole::Trace("The voice line does not start: %s.\n", why.c_str());
        return false;
    }
    // The account and its user part are settled before the thread starts, as that thread reads
    // them without a lock.
    d->cuser = SipAddressUser(d->settings.account);
    d->account = d->settings.account;
    if (d->cuser.empty()) d->cuser = "talvora";
    {
        std::lock_guard<std::mutex> g(d->taskLock);
        d->accepting = true;
    }
    // The account's address without a setting is the line's own.
    if (d->account.empty()) {
        struct sa ip {};
        char text[64] = "127.0.0.1";
        if (d->settings.localAddress.empty() ? net_default_source_addr_get(AF_INET, &ip) == 0
                                             : sa_set_str(&ip, d->settings.localAddress.c_str(), 0) == 0)
            sa_ntop(&ip, text, sizeof text);
        d->account = "sip:" + d->cuser + "@" + text;
    }
    std::promise<std::string> started;
    std::future<std::string> result = started.get_future();
    d->thread = std::thread([this, &started] { d->Run(&started); });
    // Waits for Setup but not for the registrar's answer: Start can succeed while the registration
    // is pending or later refused. EndCallSetup is where callers learn of that.
    why = result.get();
    if (!why.empty()) {
        d->thread.join();
        std::lock_guard<std::mutex> g(d->taskLock);
        d->accepting = false;
        d->tasks.clear();
        CConsole::Trace("The voice line does not start: %s.\n", why.c_str());
        return false;
    }
    return true;
}

void CSipVoiceLine::Close(DWORD ms) {
    // Covers a line that never started and a second Close, as the destructor always calls it
    // again.
    if (!d->thread.joinable()) return;
    {
        std::lock_guard<std::mutex> g(d->lock);
        // From here waiting callers return, and OpenChannel and going off hook are refused. The
        // lock is given up again before the join, because the line thread needs it to hang up its
        // calls.
        d->closing = true;
        for (Impl::Channel& c : d->channels) c.cv.notify_all();
        d->regCv.notify_all();
    }
    Impl* impl = d.get();
    // Posted while tasks are still accepted; the other way round, Post would refuse it and the
    // event loop would not be told to end.
    const bool posted = d->Post([impl, ms] { impl->Shutdown(ms); });
    {
        std::lock_guard<std::mutex> g(d->taskLock);
        d->accepting = false;
    }
    if (!posted) CConsole::Trace("The voice line's thread does not take its end.\n");
    d->thread.join();
    std::lock_guard<std::mutex> g(d->taskLock);
    d->tasks.clear();
}

std::string CSipVoiceLine::LocalAddress() const {
    std::lock_guard<std::mutex> g(d->lock);
    return d->localAddress;
}

int CSipVoiceLine::OpenChannel(int index) {
    std::lock_guard<std::mutex> g(d->lock);
    if (index < 0 || index >= d->settings.channels || index >= kVoiceChannelCount || d->closing ||
        d->localAddress.empty())
        return -1;
    Impl::Channel& c = d->channels[index];
    c.open = true;
    return index + 1;
}

void CSipVoiceLine::CloseChannel(int device) {
    // SetHook refuses a channel that is not open and takes the lock itself, so it has to come
    // before both steps below.
    SetHook(device, 0);
    std::lock_guard<std::mutex> g(d->lock);
    if (Impl::Channel* c = d->ChannelOf(device)) c->open = false;
}

int CSipVoiceLine::ChannelState(int device) {
    std::lock_guard<std::mutex> g(d->lock);
    Impl::Channel* c = d->ChannelOf(device);
    if (!c || !c->open) return -1;
    // 1 is an idle channel, 2 one where a Play or GetKeys is waiting, and -1 an unknown or closed
    // one.
    return c->busy ? 2 : 1;
}

DWORD CSipVoiceLine::TerminationReasons(int device) {
    std::lock_guard<std::mutex> g(d->lock);
    Impl::Channel* c = d->ChannelOf(device);
    return c ? c->reasons : 0;
}

void CSipVoiceLine::ClearEvents(int device) {
    std::lock_guard<std::mutex> g(d->lock);
    if (Impl::Channel* c = d->ChannelOf(device)) c->reasons = 0;
}

int CSipVoiceLine::SetHook(int device, int state) {
    std::lock_guard<std::mutex> g(d->lock);
    Impl::Channel* c = d->ChannelOf(device);
    // While closing, going on hook is still allowed so that callers can finish; only a new
    // off-hook period is refused.
    if (!c || !c->open || (state == 1 && d->closing)) return -1;
    if (c->state != CallState::Idle) {
        Impl* impl = d.get();
        // The session belongs to the line's thread, so hanging up is queued. Tasks keep their
        // order, so the old call is released before a call of the new period starts.
        d->Post([impl, c] { impl->HangUpCall(*c); });
    }
    // Each off-hook period is a call of its own: what the last one left goes.
    ++c->call;
    c->offHook = state == 1;
    c->stopped = false;
    c->placed = false;
    c->dialled.clear();
    c->keys.clear();
    c->reasons = 0;
    c->state = CallState::Idle;
    c->cv.notify_all();
    return 0;
}

int CSipVoiceLine::EndCallSetup(int device) {
    std::unique_lock<std::mutex> g(d->lock);
    Impl::Channel* c = d->ChannelOf(device);
    if (!c || !c->open) return -1;
    // Without a registrar there is nothing to wait for.
    if (d->reg == Impl::Reg::None) return 0;
    d->regCv.wait_for(g, milliseconds(kRegistrationWaitMs),
                      [&] { return d->reg != Impl::Reg::Pending || d->closing || c->stopped; });
    // Only the registration counts here: if it is in place, the result is 0 even when the channel
    // was stopped during the wait.
    if (d->reg == Impl::Reg::Registered) return 0;
    CConsole::Trace("The voice line cannot call: the account %s is not registered%s%s.\n", d->account.c_str(),
                    d->regWhy.empty() ? "" : ": ", d->regWhy.c_str());
    return -1;
}

int CSipVoiceLine::Play(int device, int file, const VoiceTermTable& table) {
    std::shared_ptr<const std::vector<int16_t>> samples;
    std::unique_lock<std::mutex> g(d->lock);
    Impl::Channel* c = d->ChannelOf(device);
    const auto f = d->files.find(file);
    if (!c || !c->open || f == d->files.end()) return -1;
    // The caller's own reference keeps the samples alive if CloseFile removes the file while this
    // waits without the lock.
    samples = f->second;
    const VoiceTermLimits limits = ReadVoiceTermTable(table);
    d->PlaceCallLocked(*c);
    c->reasons = 0;
    c->busy = true;
    // Runs with the lock held, as each wait takes it again before returning. Every way out from
    // here on must go through it, or the channel would stay busy.
    const auto done = [&](DWORD reasons, int result) {
        c->reasons = reasons;
        c->busy = false;
        return result;
    };
    if (c->stopped || d->closing) return done(kVoiceTermHangUp, 0);
    if (limits.maxKeys && c->keys.size() >= limits.maxKeys) return done(kVoiceTermMaxKeys, 0);
    // 8 samples make a millisecond at 8 kHz, so 16000 samples last 2000 ms.
    const milliseconds length(samples->size() / 8);
    // A call that rings hears the file once it is answered; nobody hears a
    // file played while it rings on.
    const auto ringing = [&] { return c->state == CallState::Calling || c->state == CallState::Ringing; };
    // If the call is still ringing after the file's length, the play ends as if the file had been
    // heard. If it is answered in time, the file is played from its beginning.
    if (ringing() &&
        !c->cv.wait_for(g, length, [&] { return !ringing() || c->stopped || d->closing; }))
        return done(kVoiceTermEndOfData, 0);
    if (c->stopped || d->closing) return done(kVoiceTermHangUp, 0);
    if (c->state != CallState::Answered) return done(kVoiceTermLoopDrop, 0);
    // The number is taken before the task is posted, so anything the line thread still does for an
    // earlier play no longer matches.
    const unsigned id = ++c->playId;
    const unsigned call = c->call;
    c->playing = true;
    c->playEnd = 0;
    Impl* impl = d.get();
    if (!d->Post([impl, c, call, id, samples, limits] { impl->StartPlay(*c, call, id, samples, limits.maxKeys); })) {
        c->playing = false;
        return done(kVoiceTermLoopDrop, 0);
    }
    const auto gone = [&] { return !c->playing || c->stopped || d->closing; };
    // A 2 s file is given 17 s. The wait can also succeed because of a stop or a close with the
    // play still running, so playing is checked as well.
    if (!c->cv.wait_for(g, length + kPlaySlack, gone) || c->playing) {
        // Stopped, or the line's thread fell behind: the play ends here.
        const bool late = !c->stopped && !d->closing;
        c->playing = false;
        // Clearing playing has already silenced the channel; this task also cancels the timer and
        // frees the samples. A newer play is not affected, since the number is compared.
        d->Post([impl, c, id] { impl->StopPlay(*c, id, kVoiceTermHangUp); });
        if (late) CConsole::Trace("The voice line's play on channel %d did not end in time.\n", c->index);
        return done(kVoiceTermHangUp, late ? -1 : 0);
    }
    return done(c->playEnd, 0);
}

int CSipVoiceLine::GetKeys(int device, const VoiceTermTable& table, char* keys) {
    if (keys) keys[0] = 0;
    std::unique_lock<std::mutex> g(d->lock);
    Impl::Channel* c = d->ChannelOf(device);
    if (!c || !c->open || !keys) return -1;
    const VoiceTermLimits limits = ReadVoiceTermTable(table);
    // A table without a key limit reads one key. The caller's buffer needs room for the count and
    // a terminator, at most 64 bytes.
    const size_t count = std::min<size_t>(limits.maxKeys ? limits.maxKeys : 1, 63);
    // Tenths of a second become milliseconds: 50 gives 5000.
    const milliseconds wait = limits.maxTenths ? milliseconds(limits.maxTenths * 100) : kLongestKeyWait;
    d->PlaceCallLocked(*c);
    c->busy = true;
    // Keys pressed earlier, during a play for example, count too, so this may return at once. Idle
    // is included because a channel on hook has no call that could bring keys.
    const auto over = [&] {
        return c->keys.size() >= count || c->stopped || d->closing || c->state == CallState::Ended ||
               c->state == CallState::Idle;
    };
    c->cv.wait_for(g, wait, over);
    const size_t taken = std::min(count, c->keys.size());
    std::memcpy(keys, c->keys.data(), taken);
    keys[taken] = 0;
    // Only the keys handed out are removed: reading 4 from "123456" gives "1234" and leaves "56"
    // for the next reading.
    c->keys.erase(0, taken);
    // A full count goes before a stop or a dropped call, so keys that arrived in time are reported
    // as complete. In the other cases the caller still gets the keys there were, and the reason
    // tells why there are fewer.
    if (taken == count) c->reasons = kVoiceTermMaxKeys;
    else if (c->stopped || d->closing) c->reasons = kVoiceTermHangUp;
    else if (c->state == CallState::Ended || c->state == CallState::Idle) c->reasons = kVoiceTermLoopDrop;
    else c->reasons = kVoiceTermTimeout;
    c->busy = false;
    return 0;
}

void CSipVoiceLine::Dial(int device, const char* text) {
    std::lock_guard<std::mutex> g(d->lock);
    Impl::Channel* c = d->ChannelOf(device);
    // Only collects text; repeated calls are joined. The first Play or GetKeys places the call
    // with it, and later text is ignored until the next off-hook period.
    if (c && c->open && c->offHook && !c->placed && text && c->dialled.size() < 512) c->dialled += text;
}

void CSipVoiceLine::StopChannel(int device) {
    std::lock_guard<std::mutex> g(d->lock);
    Impl::Channel* c = d->ChannelOf(device);
    if (!c || !c->offHook) return;
    // Does not hang up: it makes waiting calls, and those made later in this period, return with
    // the hang-up reason until SetHook clears it. Both conditions are notified because
    // EndCallSetup waits on regCv.
    c->stopped = true;
    c->cv.notify_all();
    d->regCv.notify_all();
}

int CSipVoiceLine::OpenFile(const char* path) {
    if (!path) return -1;
    auto samples = std::make_shared<std::vector<int16_t>>();
    std::string why;
    // The file is read before the lock is taken, so a slow disk does not hold up frames of running
    // plays.
    if (!ReadVoiceFile(path, *samples, why)) {
        CConsole::Trace("The voice line cannot play %s: it %s.\n", path, why.c_str());
        return -1;
    }
    std::lock_guard<std::mutex> g(d->lock);
    // Handles start at 1 and are not reused, so a closed handle does not come to mean another
    // file.
    const int handle = d->nextFile++;
    d->files[handle] = std::move(samples);
    return handle;
}

void CSipVoiceLine::CloseFile(int file) {
    std::lock_guard<std::mutex> g(d->lock);
    // An unknown handle is ignored, and a play under way keeps its own reference to the samples.
    d->files.erase(file);
}

std::unique_ptr<CSipVoiceLine> OpenInstalledVoiceLine() {
    const clientdb::VoiceLineSettings settings = clientdb::LoadVoiceLineSettings();
    // Null means either that no line is set up or that it did not start; only the second case
    // leaves a trace, written by Start.
    if (settings.uri.empty()) return nullptr;
    auto line = std::make_unique<CSipVoiceLine>(settings);
    std::string why;
    if (!line->Start(why)) return nullptr;
    return line;
}
