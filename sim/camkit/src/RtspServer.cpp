/*
 * Serves media clips over RTSP with GStreamer, on a thread that runs its own GLib main context.
 * Start builds the server and begins listening before that thread exists; from then on Stop, Drop
 * and ComeBack pass their work to the thread through Impl::Call and wait for it. Drop closes the
 * listening socket and the clients but keeps the loop and server, so ComeBack can listen again.
 * Stop ends the thread first and only then frees the context.
 */
#include "camkit/RtspServer.h"

#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace camkit {

// Builds the launch text for a mount's media factory. The server finds the streams by the
// payloader names pay0 and pay1. A video codec other than "h264" or "mpeg4" is treated as JPEG, an
// audio codec other than "g726" as mu-law, and an empty one leaves the audio out.
std::string ClipLaunch(const std::string& videoCodec, const std::string& clipFile, const std::string& audioCodec,
                       const std::string& wavFile) {
    std::string parse, pay;
    if (videoCodec == "h264") {
        // An interval of -1 repeats the parameter sets with every key frame, so a decoder can
        // start at any of them.
        parse = "h264parse config-interval=-1";
        pay = "rtph264pay config-interval=-1";
    } else if (videoCodec == "mpeg4") {
        parse = "mpeg4videoparse config-interval=-1";
        pay = "rtpmp4vpay config-interval=1";
    } else {
        parse = "jpegparse";
        pay = "rtpjpegpay";
    }
    std::string s =
        "( filesrc location=\"" + clipFile + "\" ! matroskademux ! queue ! " + parse + " ! " + pay + " name=pay0 pt=96";
    if (!audioCodec.empty()) {
        // Conversion and resampling let the 8000 Hz mono caps be met whatever the WAV holds.
        // Payload type 0 is the fixed number for PCMU; 96 and 97 are from the dynamic range.
        s += " filesrc location=\"" + wavFile + "\" ! wavparse ! queue ! audioconvert ! audioresample ! ";
        if (audioCodec == "g726")
            s += "audio/x-raw,rate=8000,channels=1 ! avenc_g726 bitrate=32000 ! rtpg726pay name=pay1 pt=97";
        else s += "audio/x-raw,rate=8000,channels=1 ! mulawenc ! rtppcmupay name=pay1 pt=0";
    }
    return s + " )";
}

struct RtspServer::Impl {
    RtspServerConfig config;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    GstRTSPServer* server = nullptr;
    // Null while not listening; CloseAll and ComeBack decide by this.
    GSource* source = nullptr;
    std::thread thread;
    // The port really bound, also when the configured one is 0. It outlives Drop so that ComeBack
    // can ask for it again.
    std::uint16_t port = 0;
    // Raised on the server's thread and read from others, hence atomic. It counts connections made
    // and never goes down.
    std::atomic<int> clients{0};
    bool started = false;

    // Runs fn on the server's thread and waits for it.
    template <class F>
    void Call(F fn) {
        // Lives on the caller's stack, which works because Call does not return before done is
        // set. The loop must be running or about to run, otherwise the wait never ends.
        struct Job {
            F* fn;
            std::mutex m;
            std::condition_variable cv;
            bool done = false;
        } job{&fn};
        g_main_context_invoke_full(
            context, G_PRIORITY_DEFAULT,
            [](gpointer p) -> gboolean {
                auto* j = static_cast<Job*>(p);
                (*j->fn)();
                // Notifying under the lock keeps job alive: the waiter cannot see done and return
                // until this thread has finished with cv.
                std::lock_guard<std::mutex> lock(j->m);
                j->done = true;
                j->cv.notify_all();
                return G_SOURCE_REMOVE;
            },
            &job, nullptr);
        std::unique_lock<std::mutex> lock(job.m);
        job.cv.wait(lock, [&] { return job.done; });
    }

    // On the server's thread: stops listening, ends every session and closes
    // every client connection.
    void CloseAll();

    bool Attach(std::string* error) {
        GError* err = nullptr;
        // Binds the socket, so a port already in use shows up here as an error.
        source = gst_rtsp_server_create_source(server, nullptr, &err);
        if (!source) {
            if (error) *error = std::string("rtsp server: ") + (err ? err->message : "cannot listen");
            if (err) g_error_free(err);
            return false;
        }
        g_source_attach(source, context);
        port = static_cast<std::uint16_t>(gst_rtsp_server_get_bound_port(server));
        return true;
    }
};

RtspServer::RtspServer(RtspServerConfig config) : impl_(std::make_unique<Impl>()) { impl_->config = std::move(config); }

RtspServer::~RtspServer() { Stop(); }

bool RtspServer::Start(std::string* error) {
    Impl& d = *impl_;
    if (d.started) return true;
    static std::once_flag once;
    // GStreamer is initialised once per process, however many servers are started.
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
    d.context = g_main_context_new();
    d.loop = g_main_loop_new(d.context, FALSE);
    d.server = gst_rtsp_server_new();
    // Clients are served on the server's own loop (no client threads), so a drop
    // closes them on the thread that runs their watches: closed from another
    // thread, a watch could wake on the closed connection and spin on it.
    GstRTSPThreadPool* pool = gst_rtsp_server_get_thread_pool(d.server);
    gst_rtsp_thread_pool_set_max_threads(pool, 0);
    g_object_unref(pool);
    gst_rtsp_server_set_address(d.server, d.config.address.c_str());
    gst_rtsp_server_set_service(d.server, std::to_string(d.config.port).c_str());
    g_signal_connect(d.server, "client-connected",
                     G_CALLBACK(+[](GstRTSPServer*, GstRTSPClient*, gpointer p) { ++static_cast<Impl*>(p)->clients; }),
                     &d);
    GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(d.server);
    for (const auto& m : d.config.mounts) {
        GstRTSPMediaFactory* f = gst_rtsp_media_factory_new();
        gst_rtsp_media_factory_set_launch(f, m.launch.c_str());
        // Not shared: each client gets its own pipeline and so sees the clip from its beginning.
        gst_rtsp_media_factory_set_shared(f, FALSE);
        // With authentication on, a factory admits only roles it was given. The name must match
        // the role in the token made below.
        if (!d.config.user.empty())
            gst_rtsp_media_factory_add_role(f, "viewer", GST_RTSP_PERM_MEDIA_FACTORY_ACCESS, G_TYPE_BOOLEAN, TRUE,
                                            GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT, G_TYPE_BOOLEAN, TRUE, nullptr);
        // The mount points take over the reference to f, so it is not released here. Paths are
        // configured without the leading slash.
        gst_rtsp_mount_points_add_factory(mounts, ("/" + m.path).c_str(), f);
    }
    g_object_unref(mounts);
    if (!d.config.user.empty()) {
        GstRTSPAuth* auth = gst_rtsp_auth_new();
        GstRTSPToken* token = gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING, "viewer", nullptr);
        if (d.config.digest) {
            gst_rtsp_auth_set_supported_methods(auth, GST_RTSP_AUTH_DIGEST);
            gst_rtsp_auth_add_digest(auth, d.config.user.c_str(), d.config.password.c_str(), token);
        } else {
            gchar* basic = gst_rtsp_auth_make_basic(d.config.user.c_str(), d.config.password.c_str());
            gst_rtsp_auth_add_basic(auth, basic, token);
            g_free(basic);
        }
        gst_rtsp_token_unref(token);
        gst_rtsp_server_set_auth(d.server, auth);
        g_object_unref(auth);
    }
    // Listening before the thread starts lets Start report a bind failure directly, with no thread
    // to stop. The pointers go back to null so that Start can be tried again.
    if (!d.Attach(error)) {
        g_object_unref(d.server);
        d.server = nullptr;
        g_main_loop_unref(d.loop);
        g_main_context_unref(d.context);
        d.loop = nullptr;
        d.context = nullptr;
        return false;
    }
    d.thread = std::thread([&d] {
        // Sources that GStreamer attaches to the thread's default context then land on this loop.
        g_main_context_push_thread_default(d.context);
        g_main_loop_run(d.loop);
        g_main_context_pop_thread_default(d.context);
    });
    d.started = true;
    return true;
}

// Stops the media of a client's sessions (RTP over UDP as well as inside the
// connection), then closes its connection; the client's own clean-up then
// releases the sessions.
static GstRTSPFilterResult StopMedia(GstRTSPSession*, GstRTSPSessionMedia* media, gpointer) {
    gst_rtsp_session_media_set_state(media, GST_STATE_NULL);
    return GST_RTSP_FILTER_KEEP;
}
static GstRTSPFilterResult StopSession(GstRTSPClient*, GstRTSPSession* session, gpointer) {
    gst_rtsp_session_filter(session, StopMedia, nullptr);
    return GST_RTSP_FILTER_KEEP;
}
static GstRTSPFilterResult RemoveClient(GstRTSPServer*, GstRTSPClient* client, gpointer) {
    gst_rtsp_client_session_filter(client, StopSession, nullptr);
    return GST_RTSP_FILTER_REMOVE;
}

void RtspServer::Impl::CloseAll() {
    if (source) {
        // New connections are cut off before the clients are removed, so none can slip in between.
        // Destroying detaches the source from the context; the unref gives up the reference from
        // Attach.
        g_source_destroy(source);
        g_source_unref(source);
        source = nullptr;
    }
    gst_rtsp_server_client_filter(server, RemoveClient, nullptr);
}

// Does nothing unless started, so the destructor can follow an explicit Stop. After a Drop the
// source is already null and CloseAll only goes through the clients.
void RtspServer::Stop() {
    Impl& d = *impl_;
    if (!d.started) return;
    // Must come before the loop quits, since Call needs the loop to run its job.
    d.Call([&d] { d.CloseAll(); });
    // Let the removed clients' media shut down before the loop ends.
    d.Call([] {});
    g_main_loop_quit(d.loop);
    d.thread.join();
    g_object_unref(d.server);
    d.server = nullptr;
    // Drain what the removal left queued on the context.
    while (g_main_context_iteration(d.context, FALSE)) {}
    g_main_loop_unref(d.loop);
    g_main_context_unref(d.context);
    d.loop = nullptr;
    d.context = nullptr;
    d.started = false;
}

std::uint16_t RtspServer::Port() const { return impl_->port; }

std::string RtspServer::Url(const std::string& path) const {
    return "rtsp://" + impl_->config.address + ":" + std::to_string(impl_->port) + "/" + path;
}

// The mounts, the credentials and the thread stay as they are, and started remains true.
void RtspServer::Drop() {
    Impl& d = *impl_;
    if (!d.started) return;
    d.Call([&d] { d.CloseAll(); });
}

// Returns true without doing anything if the server is already listening, and false if it was
// never started or has been stopped.
bool RtspServer::ComeBack(std::string* error) {
    Impl& d = *impl_;
    if (!d.started) return false;
    bool ok = true;
    d.Call([&] {
        if (d.source) return;
        // A configured port of 0 would bind a different free port this time; asking for the last
        // bound one keeps URLs handed out earlier valid.
        gst_rtsp_server_set_service(d.server, std::to_string(d.port).c_str());
        ok = d.Attach(error);
    });
    return ok;
}

// The total carries on through Drop, ComeBack and a restart.
int RtspServer::ClientsSeen() const { return impl_->clients.load(); }

}  // namespace camkit
