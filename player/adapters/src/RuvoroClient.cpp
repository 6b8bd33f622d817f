/*
 * Runs a session with a remote host over two TCP connections, one for commands and one for frames,
 * each read by its own thread. Login connects the command socket, starts its loop and sends the
 * credentials; an accepting reply makes that loop open the frame connection. The frame loop reads
 * a block header, reads the body into per-channel buffers and hands the listener a record pointing
 * into them. Stopping sets a flag that both loops look at between waits of 10 ms, then joins the
 * thread. The two loops share an end-reported flag, so the loss of a session reaches the listener
 * once.
 */
#include <playeradapters/RuvoroClient.h>

#include <playeradapters/RuvoroAudio.h>

#include <win/files.h>
#include <win/winsock.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

constexpr int kConnectTimeoutMs = 3000;
constexpr DWORD kThreadWaitMs = 3000;

// Zero filling and copying at most 63 characters keeps the field terminated: a name of 70
// characters is cut to its first 63, and a null text leaves an empty name.
void CopyName(char (&field)[64], const char* text) {
    std::memset(field, 0, sizeof field);
    if (text) std::strncpy(field, text, sizeof field - 1);
}

// Joins a thread within waitMs; false (the thread left running and detached,
// its owner's stop flag set) when it did not end. The thread's object is
// then kept alive by its caller's ownership until it returns.
bool JoinWithin(std::thread& t, const std::atomic<bool>& running, DWORD waitMs) {
    if (!t.joinable()) return true;
    // A thread cannot join itself, so a call from the thread being stopped lets go of it and
    // reports success while it is still running.
    if (t.get_id() == std::this_thread::get_id()) {
        t.detach();
        return true;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (running.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The thread object stays joinable on this path, and the stream's destructor relies on that
    // for its last join after it has closed the socket.
    if (running.load()) return false;
    // The stream's loop clears the running flag just before its last listener call, so this join
    // can still wait for that callback to return.
    t.join();
    return true;
}

}  // namespace

// ---- CRuvoroSocket -------------------------------------------------------------------

bool CRuvoroSocket::Connect(const char* host, int port, int timeoutMs) {
    // A handle left from an earlier connection is closed first. The timeout covers the wait for
    // the connection; the name lookup comes before it and is not counted.
    Close();
    if (!host || !*host) return false;
    const int s = static_cast<int>(::socket(AF_INET, SOCK_STREAM, 0));
    if (s < 0) return false;
    const int size = 102400;
    ::setsockopt(s, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    addrinfo hints{}, *found = nullptr;
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    if (::getaddrinfo(host, nullptr, &hints, &found) == 0 && found) {
        // The hints ask for IPv4, which makes this cast valid. The first address found is taken; a
        // host that the lookup rejects is still tried as a dotted number.
        a.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
        ::freeaddrinfo(found);
    } else if (::inet_pton(AF_INET, host, &a.sin_addr) != 1) {
        ::closesocket(s);
        return false;
    }
    // Non-blocking mode makes connect return at once, so that the timeout can be applied by
    // polling. The socket stays in this mode, and the send and receive loops count on getting
    // EAGAIN instead of blocking.
    u_long on = 1;
    ::ioctlsocket(s, FIONBIO, &on);
    // Stored before connect, because WaitReady and Close both work on the member and not on the
    // local handle.
    m_hSocket = s;
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        const int error = WSAGetLastError();
        if (error != WSAEWOULDBLOCK && error != WSAEINPROGRESS) {
            Close();
            return false;
        }
        if (WaitReady(0, timeoutMs) != 1) {
            Close();
            return false;
        }
    }
    return true;
}

// Returns 1 when ready, 0 on timeout and -1 on failure. Mode 1 waits for reading, other modes for
// writing. Mode 0 also asks for the pending socket error, since a refused connection turns
// writable too. In the other modes a poll that reports an error counts as ready, and the send or
// receive that follows finds it.
int CRuvoroSocket::WaitReady(int mode, int ms) {
    const int s = m_hSocket.load();
    if (s < 0) return -1;
    pollfd p{s, static_cast<short>(mode == 1 ? POLLIN : POLLOUT), 0};
    const int r = ::poll(&p, 1, ms);
    if (r < 0) return -1;
    if (r == 0) return 0;
    if (mode == 0) {
        int error = 0;
        socklen_t len = sizeof error;
        if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) return -1;
    }
    return 1;
}

// Returns the whole length or -1, even if part of the data had gone out by then, so after a
// failure the peer's position in the message is unknown. A full send buffer is waited out in steps
// of 10 ms until there is room or the socket is closed.
int CRuvoroSocket::SendAll(const void* data, int length) {
    const char* p = static_cast<const char*>(data);
    int done = 0;
    while (done < length) {
        const int w = WaitReady(2, 10);
        if (w < 0) return -1;
        if (w == 0) continue;
        const int s = m_hSocket.load();
        if (s < 0) return -1;
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; without it the process
        // would get SIGPIPE.
        const ssize_t n = ::send(s, p + done, static_cast<size_t>(length - done), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            return -1;
        }
        done += static_cast<int>(n);
    }
    return done;
}

// Gives the full length or -1, with no short count in between: the bytes already taken before a
// failure are lost to the caller, who has to end the connection.
int CRuvoroSocket::ReceiveAll(void* data, int length, const std::atomic<bool>* stop) {
    char* p = static_cast<char*>(data);
    int done = 0;
    while (done < length) {
        const int n = ReceiveAvailable(p + done, length - done, stop);
        if (n < 0) return -1;
        done += n;
    }
    return done;
}

// Waits until at least one byte is there and returns what one receive gives. The stop flag is
// looked at on each pass, so a stop is noticed after about 10 ms on a silent connection and comes
// back as -1, just like a closed peer.
int CRuvoroSocket::ReceiveAvailable(void* data, int size, const std::atomic<bool>* stop) {
    for (;;) {
        if (stop && stop->load()) return -1;
        const int s = m_hSocket.load();
        if (s < 0) return -1;
        // What is there already is taken at once; the wait is for an empty socket only.
        const ssize_t n = ::recv(s, data, static_cast<size_t>(size), MSG_DONTWAIT);
        if (n > 0) return static_cast<int>(n);
        if (n == 0) return -1;  // the peer closed
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return -1;
        if (WaitReady(1, 10) < 0) return -1;
    }
}

// Makes a single wait and returns 0 when nothing came, unlike ReceiveAvailable, which keeps
// waiting. The command loop needs this to look at its state as well as its stop flag between
// waits.
int CRuvoroSocket::ReceiveSome(void* data, int size, int ms) {
    const int w = WaitReady(1, ms);
    if (w <= 0) return w;
    const int s = m_hSocket.load();
    if (s < 0) return -1;
    const ssize_t n = ::recv(s, data, static_cast<size_t>(size), 0);
    if (n == 0) return -1;
    if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
    return static_cast<int>(n);
}

void CRuvoroSocket::Close() {
    // The exchange hands the handle to one caller, so two threads closing at the same time cannot
    // close the same number twice. Loops that load the member afterwards see -1 and give up.
    const int s = m_hSocket.exchange(-1);
    if (s < 0) return;
    ::shutdown(s, SD_BOTH);
    // Linger on with a time of zero makes closesocket discard unsent data and return without
    // waiting for the peer.
    linger l{1, 0};
    ::setsockopt(s, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::closesocket(s);
}

// ---- CRuvoroStream ---------------------------------------------------------------------

CRuvoroStream::CRuvoroStream(IRuvoroListener* listener, CRuvoroAudioPlayer* audio, DWORD session)
    : m_pListener(listener), m_pAudio(audio), m_nSession(session), m_scratch(RUVORO_AUDIO_BUFFER), m_ahead(65536) {
    // The buffers are sized once because the records given to the listener point straight into
    // them. The next block for the same channel overwrites them, so a listener has to copy what it
    // wants to keep past its callback.
    for (int c = 0; c < RUVORO_CHANNELS; ++c) {
        m_video[c].assign(RUVORO_VIDEO_BUFFER, 0);
        m_audio[c].assign(RUVORO_AUDIO_BUFFER, 0);
    }
    std::memset(m_frames, 0, sizeof m_frames);
}

// The loop runs on this object's buffers and locks, so the object may not go before the thread
// does. Notification is switched off first to keep an end caused here from being reported as a
// lost connection.
CRuvoroStream::~CRuvoroStream() {
    m_bNotifyOnEnd = false;
    StopThread(kThreadWaitMs);
    m_socket.Close();
    if (m_thread.joinable()) m_thread.join();  // a thread past its wait still ends on the closed socket
}

bool CRuvoroStream::Open(const char* host, int port, int timeoutMs, const char* streamName) {
    m_bOpenAttempted = true;
    // Bytes left over from an earlier connection would otherwise be parsed as the start of the new
    // one.
    m_nAheadPos = m_nAheadLen = 0;
    CopyName(m_szStreamName, streamName);
    if (!m_socket.Connect(host, port, timeoutMs)) return false;
    m_bConnected = true;
    m_bStop = false;
    // Set before the thread exists, because JoinWithin takes a false flag to mean that the loop
    // has ended and would then join without its time limit.
    m_bRunning = true;
    try {
        // Assigning to a std::thread that is still joinable terminates the program, so an earlier
        // thread must have been joined before Open is called again. The catch is for a thread that
        // cannot be created, and takes back the state set above.
        m_thread = std::thread([this] { Run(); });
    } catch (...) {
        m_bRunning = false;
        m_socket.Close();
        m_bConnected = false;
        return false;
    }
    return true;
}

bool CRuvoroStream::StopThread(DWORD waitMs) {
    m_bStop = true;
    return JoinWithin(m_thread, m_bRunning, waitMs);
}

// Silences the audio player, which empties its queue, and stops the plain frame delivery. The
// socket and the thread are left as they are; StopThread and the destructor end those.
void CRuvoroStream::Close() {
    std::lock_guard<std::mutex> g(m_streamLock);
    if (m_pAudio) m_pAudio->Stop();
    m_bReceiving = false;
}

// Switching on also forgets the sequence state of all channels, even when receiving was on
// already, as happens when device information arrives in mid-stream.
void CRuvoroStream::SetReceiving(bool on) {
    if (on)
        for (Sequence& s : m_sequence) s = Sequence{};
    m_bReceiving = on;
}

void CRuvoroStream::SetChannelFilter(DWORD mask) {
    // The mask goes in before the flag, so a frame that sees the filter on finds the new mask.
    // Clearing goes the other way round: a frame that has already seen the flag then meets the old
    // mask or one with all bits set.
    m_nFilterMask = mask;
    m_bFilterOn = true;
}

void CRuvoroStream::ClearChannelFilter() {
    m_bFilterOn = false;
    m_nFilterMask = 0xFFFFFFFFu;
}

// Leftover bytes are used up before the socket is read again, which keeps the stream in order.
// With 100 bytes left, a request for 70000 copies those 100 and reads the other 69900 directly, as
// that is at least 65536. A request for 65600 has 65500 to go after the copy and is served through
// the read-ahead.
bool CRuvoroStream::ReadInto(void* data, DWORD length) {
    BYTE* out = static_cast<BYTE*>(data);
    while (length) {
        if (m_nAheadPos < m_nAheadLen) {
            const size_t n = std::min<size_t>(length, m_nAheadLen - m_nAheadPos);
            std::memcpy(out, m_ahead.data() + m_nAheadPos, n);
            m_nAheadPos += n;
            out += n;
            length -= static_cast<DWORD>(n);
            continue;
        }
        // A long read goes straight into its place; short ones through the
        // read-ahead, which takes what the socket holds in one receive.
        if (length >= m_ahead.size())
            return m_socket.ReceiveAll(out, static_cast<int>(length), &m_bStop) == static_cast<int>(length);
        const int n = m_socket.ReceiveAvailable(m_ahead.data(), static_cast<int>(m_ahead.size()), &m_bStop);
        if (n <= 0) return false;
        m_nAheadPos = 0;
        m_nAheadLen = static_cast<size_t>(n);
    }
    return true;
}

// An unwanted body still has to be read, since the next header follows right behind it. Pieces no
// larger than the scratch buffer let a body of greater length pass through.
bool CRuvoroStream::SkipPayload(DWORD length) {
    while (length) {
        const DWORD n = length < m_scratch.size() ? length : static_cast<DWORD>(m_scratch.size());
        if (!ReadInto(m_scratch.data(), n)) return false;
        length -= n;
    }
    return true;
}

bool CRuvoroStream::PassesSequence(int channel, const RUVORO_FRAME_INFO& info, const BYTE* payload, DWORD length) {
    Sequence& s = m_sequence[channel];
    // Too short to carry the number: there is nothing to check it by.
    if (length < 7) return false;
    const int sequence = ruvoro::FrameSequence(payload);
    // A frame with flag 0 starts a new run and is taken whatever its number. Others are judged by
    // their distance from the last accepted one: after 10, a frame numbered 11 gives a step of 1.
    // A refused frame leaves that number unchanged, so the next is still measured from 10.
    if (info.byFrameFlag == 0) {
        s.first = info.byFirstFrame;
        s.base = info.byBase;
    } else {
        if (!ruvoro::IsSequenceStep(sequence - s.last)) return false;
        s.base = info.byBase;
    }
    s.last = sequence;
    return true;
}

// False ends the connection, true goes on to the next block, also when the frame was dropped. The
// lengths come from the frame information read here, not from the block header, of which just the
// kind is passed in.
bool CRuvoroStream::HandleFrame(DWORD kind) {
    RUVORO_FRAME_INFO info;
    if (!ReadInto(&info, sizeof info)) return false;
    // Beyond the buffers or the channels: the connection ends here, before a
    // byte of it is read into a channel's buffer.
    if (info.wChannel >= RUVORO_CHANNELS || info.dwLength > RUVORO_FRAME_PAYLOAD_MAX ||
        info.dwAudioLength > RUVORO_AUDIO_BUFFER) {
        ++m_nRefused;
        return false;
    }
    const int channel = info.wChannel;
    // Audio blocks are handled without a channel number of their own and go to the channel of the
    // latest frame. It is set before the sequence check, so a frame dropped there moves it too.
    m_nLastChannel = channel;
    BYTE* buffer = m_video[channel].data();
    // The payload is placed behind the head room so that parameter sets can be put in front of it
    // later without moving it. It is read in full before the sequence check, and a dropped frame
    // therefore leaves the stream at the next header.
    if (!ReadInto(buffer + RUVORO_FRAME_HEAD_ROOM, info.dwLength)) return false;
    const BYTE* payload = buffer + RUVORO_FRAME_HEAD_ROOM;
    if (kind != 1 && info.dwMarker != RUVORO_MARKER_COMPLETE && info.dwMarker != RUVORO_MARKER_INSERT_SETS &&
        !PassesSequence(channel, info, payload, info.dwLength)) {
        ++m_nRefused;
        return true;  // dropped, the connection goes on
    }
    BYTE* data;
    DWORD length;
    // A complete payload of 1000 bytes is handed on as 1000 bytes from its own start. Other
    // markers start at the head room and add its size to the length. Without the insert marker the
    // head room goes along as it stands: zeros at first, later the sets last written for this
    // channel.
    if (info.dwMarker == RUVORO_MARKER_COMPLETE) {
        data = buffer + RUVORO_FRAME_HEAD_ROOM;
        length = info.dwLength;
    } else {
        if (info.dwMarker == RUVORO_MARKER_INSERT_SETS) {
            std::memset(buffer, 0, RUVORO_FRAME_HEAD_ROOM);
            DWORD n = 0;
            const BYTE* sets = ruvoro::ParameterSets(info.byResolution, &n);
            // The sets must fit in the head room, because the payload already lies directly behind
            // it.
            std::memcpy(buffer, sets, n);
        }
        data = buffer;
        length = info.dwLength + RUVORO_FRAME_HEAD_ROOM;
    }
    DWORD width = 0, height = 0;
    ruvoro::ResolutionSize(info.byResolution, &width, &height);

    auto fill = [&](RUVORO_FRAME& r) {
        r.wSession = static_cast<WORD>(m_nSession);
        r.wChannel = static_cast<WORD>(channel);
        std::memcpy(r.szStreamName, m_szStreamName, sizeof r.szStreamName);
        r.wFrameType = info.wFrameType;
        r.byResolution = info.byResolution;
        r.byInfo17 = info.byInfo17;
        r.byInfo18 = info.byFirstFrame;
        r.nTime = info.nTime;
        r.dwZone = info.dwZone;
        r.byFrameFlag = info.byFrameFlag;
        r.dwInfo20 = info.byBase;
        r.dwWidth = width;
        r.dwHeight = height;
        std::memcpy(r.byCopied, info.byCopied, sizeof r.byCopied);
        r.dwFrameLength = length;
        r.pFrameData = data;
        // Tells the listener how many bytes in front of the payload belong to the head room.
        r.byHeadRoom = info.dwMarker == RUVORO_MARKER_COMPLETE ? 0 : BYTE(RUVORO_FRAME_HEAD_ROOM);
        r.audioFormat = m_audioFormat;
    };

    // Held until the listener returns, so whoever else wants this lock waits for the callback. The
    // filter takes precedence over plain receiving, and with both off the frame has been read and
    // is simply dropped.
    std::lock_guard<std::mutex> g(m_frameLock);
    if (m_bFilterOn) {
        const DWORD mask = m_nFilterMask.load();
        // One bit for each channel: a mask of 5 lets channels 0 and 2 through.
        if (!(mask & (1u << channel))) return true;
        RUVORO_FRAME& r = m_frames[channel];
        std::memset(&r, 0, sizeof r);
        fill(r);
        // No audio is read here. The pointer shows the channel's audio buffer as earlier blocks
        // left it, and the length was checked against that buffer's size above.
        r.pAudioData = m_audio[channel].data();
        r.dwAudioLength = info.dwAudioLength;
        if (m_pListener) m_pListener->OnChannelFrame(m_nSession, mask, &r);
    } else if (m_bReceiving) {
        std::memset(m_frames, 0, sizeof m_frames);
        RUVORO_FRAME& r = m_frames[channel];
        // This case passes on a bare record: session, channel, stream name and data pointer, with
        // the frame length and the other fields left at zero.
        if (kind == 0 && info.byCopied[15] == 1) {
            r.wSession = static_cast<WORD>(m_nSession);
            r.wChannel = static_cast<WORD>(channel);
            std::memcpy(r.szStreamName, m_szStreamName, sizeof r.szStreamName);
            r.pFrameData = data;
        } else {
            fill(r);
            if (kind == 0) {
                r.wFrameType = info.byBase;
                r.byResolution = r.byInfo17 = r.byInfo18 = 0;
            }
        }
        if (m_pListener) m_pListener->OnFrame(m_nSession, channel, &r);
    }
    return true;
}

void CRuvoroStream::Run() {
    m_audioFormat = WAVEFORMATEX{WAVE_FORMAT_PCM, 1, 8000, 8000, 2, 16, 0};
    while (!m_bStop) {
        RUVORO_BLOCK_HEADER h;
        if (!ReadInto(&h, sizeof h)) break;
        // A break inside the switch leaves just the switch, so this flag carries the wish to end
        // the loop. After a refused or failed read the position of the next header is unknown, and
        // the connection cannot go on.
        bool ok = true;
        switch (h.dwKind) {
        case 2: case 3: case 6: case 7: {
            if (h.dwLength > RUVORO_AUDIO_BUFFER) {
                ++m_nRefused;
                ok = false;
                break;
            }
            const int channel = m_nLastChannel.load();
            if (channel < 0) {
                ok = SkipPayload(h.dwLength);  // no channel known yet
                break;
            }
            BYTE* audio = m_audio[channel].data();
            if (!ReadInto(audio, h.dwLength)) {
                ok = false;
                break;
            }
            RUVORO_FRAME& r = m_frames[channel];
            // Clearing the record keeps the frame pointer of an earlier video frame from reaching
            // the listener together with the audio.
            std::memset(&r, 0, sizeof r);
            r.wSession = static_cast<WORD>(m_nSession);
            r.wChannel = static_cast<WORD>(channel);
            std::memcpy(r.szStreamName, m_szStreamName, sizeof r.szStreamName);
            r.pAudioData = audio;
            r.dwAudioLength = h.dwLength;
            if (m_pListener) m_pListener->OnAudio(m_nSession, channel, &r);
            break;
        }
        case RUVORO_BLOCK_DROPPED: {
            const int channel = m_nLastChannel.load();
            BYTE* into = channel >= 0 ? m_audio[channel].data() : m_scratch.data();
            if (h.dwLength > RUVORO_AUDIO_BUFFER || !ReadInto(into, h.dwLength)) {
                if (h.dwLength > RUVORO_AUDIO_BUFFER) ++m_nRefused;
                // Asked while the filter flag still stands; the end of this method clears it.
                if (m_bFilterOn && m_pListener) m_pListener->OnStreamStopped(m_nSession);
                ok = false;
            }
            break;
        }
        case RUVORO_BLOCK_TIME:
            if (h.dwLength > RUVORO_TIME_BLOCK_MAX) {
                ++m_nRefused;
                ok = false;
                break;
            }
            ok = SkipPayload(h.dwLength);
            // The time kept is this machine's clock on arrival, not something taken from the
            // block.
            m_tLastTimeBlock = static_cast<int64_t>(std::time(nullptr));
            break;
        default: ok = HandleFrame(h.dwKind); break;
        }
        if (!ok) break;
    }
    m_bConnected = false;
    m_bOpenAttempted = false;
    ClearChannelFilter();
    m_socket.Close();
    // The shared flag is touched just when this stream may still notify. A stream that was told to
    // end silently therefore does not use up the one report that the command loop may need to
    // make.
    const bool notify = m_bNotifyOnEnd.exchange(false) && !(m_pEndReported && m_pEndReported->exchange(true));
    m_bRunning = false;
    if (notify && m_pListener) m_pListener->OnDisconnected(m_nSession);
}

// ---- CRuvoroClient ---------------------------------------------------------------------

CRuvoroClient::CRuvoroClient(IRuvoroListener* listener, CRuvoroAudioPlayer* audio, DWORD session)
    : m_pListener(listener), m_pAudio(audio), m_nSession(session), m_receive(RUVORO_RECEIVE_BUFFER),
      m_config(RUVORO_CONFIG_STORE) {}

CRuvoroClient::~CRuvoroClient() {
    m_bNotifyOnEnd = false;
    Close();
}

bool CRuvoroClient::Login(const char* userId, const char* password, const char* address, int controlPort,
                          int dataPort, const char* streamName) {
    // A session that ended by itself leaves its finished thread joinable, so Close has to be
    // called before the next Login. A true result means that the request was sent; acceptance or
    // refusal comes later through the listener.
    if (m_nState != 0 || m_thread.joinable()) return false;
    m_address = address ? address : "";
    m_streamName = streamName ? streamName : "";
    m_nDataPort = dataPort;
    if (!m_socket.Connect(m_address.c_str(), controlPort, kConnectTimeoutMs)) {
        Close();
        return false;
    }
    // State 1 means connected but not logged in, 2 logged in and 0 closed. It has to be set before
    // the thread starts, since the loop ends at 0 and SendCommand refuses to send then.
    m_nState = 1;
    m_bStop = false;
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (...) {
        Close();
        return false;
    }
    RUVORO_LOGIN login{};
    std::strncpy(login.szUserId, userId ? userId : "", sizeof login.szUserId - 1);
    std::strncpy(login.szPassword, password ? password : "", sizeof login.szPassword - 1);
    const bool sent = SendCommand(RUVORO_CMD_LOGIN, 0, &login, sizeof login);
    std::memset(&login, 0, sizeof login);
    return sent;
}

bool CRuvoroClient::SendCommand(WORD command, WORD value, const void* payload, DWORD length) {
    std::vector<BYTE> m(sizeof(RUVORO_HEADER) + length);
    RUVORO_HEADER h{command, value, length};
    std::memcpy(m.data(), &h, sizeof h);
    if (length) std::memcpy(m.data() + sizeof h, payload, length);
    const int state = m_nState.load();
    if (state == 0 || (command == RUVORO_CMD_KEEPALIVE && state != 2)) return false;
    bool ok;
    {
        // One lock spans header and payload, so messages sent from two threads cannot mix on the
        // wire.
        std::lock_guard<std::mutex> g(m_sendLock);
        ok = m_socket.SendAll(m.data(), static_cast<int>(sizeof h)) == static_cast<int>(sizeof h) &&
             (length == 0 ||
              m_socket.SendAll(m.data() + sizeof h, static_cast<int>(length)) == static_cast<int>(length));
    }
    std::fill(m.begin(), m.end(), 0);
    // Called after the send lock is released: it may join the command loop, and that loop can be
    // inside a listener callback that is itself waiting to send.
    if (!ok) EndSession(true);
    return ok;
}

bool CRuvoroClient::SendRaw(const void* bytes, DWORD length) {
    if (m_nState.load() == 0 || !bytes) return false;
    // Ready-made bytes get the same keepalive rule as SendCommand: not before state 2. The header
    // is copied out because the caller's bytes need not be aligned for it.
    if (length >= sizeof(RUVORO_HEADER) && m_nState.load() != 2) {
        RUVORO_HEADER h;
        std::memcpy(&h, bytes, sizeof h);
        if (h.wCommand == RUVORO_CMD_KEEPALIVE) return false;
    }
    bool ok;
    {
        std::lock_guard<std::mutex> g(m_sendLock);
        ok = m_socket.SendAll(bytes, static_cast<int>(length)) == static_cast<int>(length);
    }
    if (!ok) EndSession(true);
    return ok;
}

// Leaves the cleanup to the end of the command loop, which closes the stream and makes the report.
// On the loop's own thread there is no join; the loop sees the flag once the current handler
// returns.
void CRuvoroClient::EndSession(bool join) {
    m_bStop = true;
    if (join && m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
    m_socket.Close();
    m_nState = 0;
}

void CRuvoroClient::Close() {
    CloseStream();
    m_bStop = true;
    if (m_thread.joinable()) {
        // The join can take longer while a handler is busy, for instance with the stream's
        // connect, which may wait up to 3000 ms.
        if (m_thread.get_id() == std::this_thread::get_id()) m_thread.detach();
        else m_thread.join();  // the loop looks at the stop flag every 10 ms
    }
    m_socket.Close();
    m_nState = 0;
}

// The block is chosen by the model from the device information. The pointer leads into this
// object's own storage, which the next setup reply overwrites in place.
const BYTE* CRuvoroClient::GetSetupBlock(DWORD* size) const {
    const bool b = ruvoro::UsesSetupBlockB(m_nModel.load());
    if (size) *size = b ? sizeof m_setupB : sizeof m_setupA;
    return b ? m_setupB : m_setupA;
}

bool CRuvoroClient::OpenStream() {
    auto stream = std::make_unique<CRuvoroStream>(m_pListener, m_pAudio, m_nSession);
    // The flag's address and the receiving state are set before Open, because the stream's thread
    // starts in there and uses both at once. The member is set after success, so others find
    // either no stream or an open one.
    stream->SetEndReported(&m_bEndReported);
    stream->SetReceiving(true);
    if (!stream->Open(m_address.c_str(), m_nDataPort, kConnectTimeoutMs, m_streamName.c_str())) {
        stream->Close();
        return false;
    }
    std::lock_guard<std::mutex> g(m_streamPtrLock);
    m_pStream = std::move(stream);
    return true;
}

void CRuvoroClient::CloseStream() {
    std::unique_ptr<CRuvoroStream> stream;
    {
        std::lock_guard<std::mutex> g(m_streamPtrLock);
        // Taking the pointer out under the lock lets a second caller find nothing to close. The
        // slow part, a wait of up to 3000 ms, then runs without holding up others who need the
        // lock.
        stream = std::move(m_pStream);
    }
    if (!stream) return;
    stream->SetNotifyOnEnd(false);
    stream->StopThread(kThreadWaitMs);
    stream->Close();
}

// A refused payload stays unread in the socket, so the caller has to end the session.
bool CRuvoroClient::ReadPayload(DWORD length) {
    if (length > m_receive.size()) return false;  // beyond the receive buffer: refused
    return length == 0 || m_socket.ReceiveAll(m_receive.data(), static_cast<int>(length), &m_bStop) ==
                              static_cast<int>(length);
}

void CRuvoroClient::HandleSearchReply(WORD value, DWORD length) {
    int kind = 0;
    const BYTE* data = m_receive.data();
    DWORD size = length;
    if (value == RUVORO_PLAY_FORWARD) kind = 1;
    else if (value == RUVORO_PLAY_PAUSE) {
        CRuvoroStream* stream = m_pStream.get();
        // With a filter on, a pause reply switches the filter off and is reported as a stopped
        // stream in place of a search reply.
        if (stream && stream->IsFilterOn()) {
            stream->ClearChannelFilter();
            if (m_pListener) m_pListener->OnStreamStopped(m_nSession);
            return;
        }
        // The listener gets a small number instead of the wire value: 0x0505 becomes 5, for
        // example. Values without a match leave the kind at 0 and are not reported.
        kind = 2;
    } else if (value >= 0x0503 && value <= 0x0508) kind = value - 0x0500;
    else if (value == RUVORO_SEARCH_MONTH) {
        kind = 9;
        size = length < 4 ? length : 4;
    } else if (value == RUVORO_SEARCH_DAY) kind = 10;
    else if (value == 0x0511) kind = 11;
    if (kind && m_pListener) m_pListener->OnSearchReply(m_nSession, kind, data, size);
}

bool CRuvoroClient::WriteConfigFiles(DWORD length) {
    std::string folder = m_configFolder;
    if (folder.empty()) {
        char path[4096] = {};
        const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
        folder.assign(path, n);
        const size_t slash = folder.find_last_of('/');
        // A program at /opt/app/player gives /opt/app/. Without a slash the folder stays empty and
        // the files go to the current directory.
        folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
    }
    if (!folder.empty() && folder.back() != '/') folder += '/';
    // Each file is written whole under a new name and then put in place, so
    // a reader finds the old file or the new one, never a mix.
    auto write = [&](const char* name, const BYTE* data, DWORD size) {
        const std::string path = folder + name, temp = path + ".new";
        std::FILE* f = std::fopen(temp.c_str(), "wb");
        if (!f) return false;
        const bool ok = (size == 0 || std::fwrite(data, 1, size, f) == size) && std::fflush(f) == 0;
        // The close stands first in the condition, so the file is closed whatever the writes gave,
        // and before it is renamed.
        if (std::fclose(f) != 0 || !ok || !MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            std::remove(temp.c_str());
            return false;
        }
        return true;
    };
    // Both files are written before the results are combined, so a failure of the first does not
    // skip the second. The first holds the configuration block stored earlier, the second the
    // payload of the current message.
    const bool a = write("log.cfg", m_config.data(), m_nConfigLength);
    const bool b = write("setup.cfg", m_receive.data(), length);
    return a && b;
}

// False ends the session. The payload is read before the command is looked at, so that an unknown
// command can be dropped with the socket standing at the next header.
bool CRuvoroClient::HandleMessage(const RUVORO_HEADER& h) {
    const WORD c = h.wCommand, v = h.wValue;
    // 0x0600 and 0x2000 with a length of -1 carry nothing.
    if ((c == RUVORO_CMD_CONFIG_FILE || c == RUVORO_CMD_SETUP) && h.dwLength == 0xFFFFFFFFu) return true;
    // Checked ahead of the read, so the later copy into the configuration store fits.
    if (c == RUVORO_CMD_CONFIG_BLOCK && h.dwLength > RUVORO_CONFIG_STORE) return false;
    if (!ReadPayload(h.dwLength)) return false;
    auto loginFailed = [&](int code) {
        if (m_pListener) m_pListener->OnLoginError(m_nSession, code);
        return false;  // the session ends
    };
    if (c == RUVORO_CMD_LOGIN || c == RUVORO_CMD_ALT_LOGIN) {
        const WORD low = v & 0xFF;
        if (low == 0x01 || low == 0x05) {
            std::memset(m_receive.data(), 0, 4);
            // Waits up to 300 ms in steps of 10, so that a stop during the pause is noticed
            // quickly.
            for (int i = 0; i < 30 && !m_bStop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (m_bStop) return false;
            m_byExtendedLogin = low == 0x05 ? 1 : 0;
            m_nState = 2;
            // Without its stream the session is of no use: both login
            // families report it and end the session.
            if (!OpenStream()) return loginFailed(RUVORO_LOGIN_STREAM_FAILED);
            // The stream's thread is already running by now, so frames can reach the listener
            // before this call does.
            if (m_pListener) m_pListener->OnLogin(m_nSession, m_byExtendedLogin.load());
            return true;
        }
        // The low byte maps to the error code one below it: 2, 3 and 4 become 1, 2 and 3.
        if (c == RUVORO_CMD_LOGIN && low >= 0x02 && low <= 0x04) return loginFailed(low - 1);
        if (c == RUVORO_CMD_ALT_LOGIN && low >= 0x02 && low <= 0x04) return loginFailed(low - 1);
        if (c == RUVORO_CMD_ALT_LOGIN && low == 0x0A) return loginFailed(RUVORO_LOGIN_ALT_REFUSED);
        return true;
    }
    switch (c) {
    case RUVORO_CMD_TOO_MANY: return loginFailed(RUVORO_LOGIN_TOO_MANY);
    case RUVORO_CMD_SEARCH:
        if (v >= 0x0501 && v <= 0x0511) HandleSearchReply(v, h.dwLength);
        return true;
    case RUVORO_CMD_DEVICE_INFO: {
        if (m_pListener) m_pListener->OnDeviceInfo(m_nSession, m_receive.data());
        DWORD model = 0;
        if (h.dwLength >= 4) std::memcpy(&model, m_receive.data(), 4);
        // Stored after the listener's call, so a listener that asks for the setup block from
        // inside that callback is still answered by the previous model.
        m_nModel = model;
        const int channels = ruvoro::ChannelsOfModel(model);
        m_nChannels = channels;
        // Entries of 12 bytes follow the 4 bytes of the model, and those not fully covered by the
        // payload keep their old content. A payload of 28 bytes fills entries 0 and 1, as entry 2
        // would need 40.
        for (int i = 0; i < channels; ++i)
            if (4 + (i + 1) * 12 <= static_cast<int>(h.dwLength))
                std::memcpy(m_channelTable[i], m_receive.data() + 4 + i * 12, 12);
        std::lock_guard<std::mutex> g(m_streamPtrLock);
        if (m_pStream) m_pStream->SetReceiving(true);
        return true;
    }
    case RUVORO_CMD_NOTICE:
        if (m_pListener) m_pListener->OnNotice(m_nSession, v);
        return true;
    case RUVORO_CMD_SETUP:
        if (v == RUVORO_SETUP_REQUEST) {
            {
                std::lock_guard<std::mutex> g(m_setupLock);
                if (ruvoro::UsesSetupBlockB(m_nModel.load()))
                    std::memcpy(m_setupB, m_receive.data(), h.dwLength < sizeof m_setupB ? h.dwLength : sizeof m_setupB);
                else
                    std::memcpy(m_setupA, m_receive.data(), h.dwLength < sizeof m_setupA ? h.dwLength : sizeof m_setupA);
            }
            if (m_pListener) m_pListener->OnSetupInfo(m_nSession, m_receive.data());
        } else if (v == RUVORO_SETUP_BLOCK_C) {
            {
                std::lock_guard<std::mutex> g(m_setupLock);
                std::memcpy(m_setupC, m_receive.data(), h.dwLength < sizeof m_setupC ? h.dwLength : sizeof m_setupC);
            }
            if (m_pListener) m_pListener->OnSetupInfo2(m_nSession, m_receive.data());
        }
        return true;
    case RUVORO_CMD_CONFIG_BLOCK:
        std::memcpy(m_config.data(), m_receive.data(), h.dwLength);
        m_nConfigLength = h.dwLength;
        if (m_pListener) m_pListener->OnConfigBlock(m_nSession, m_config.data(), m_nConfigLength);
        return true;
    case RUVORO_CMD_CONFIG_FILE:
        WriteConfigFiles(h.dwLength);
        if (m_pListener) m_pListener->OnConfigSaved(m_nSession, m_nModel.load(), m_byExtendedLogin.load());
        return true;
    case RUVORO_CMD_INDICATOR:
        if (m_pListener && (v == RUVORO_INDICATOR_ON || v == RUVORO_INDICATOR_OFF))
            m_pListener->OnIndicator(m_nSession, v == RUVORO_INDICATOR_ON ? 1 : 0);
        return true;
    default: return true;  // read and dropped
    }
}

void CRuvoroClient::Run() {
    while (!m_bStop && m_nState != 0) {
        RUVORO_HEADER h;
        BYTE* p = reinterpret_cast<BYTE*>(&h);
        int have = 0;
        bool failed = false;
        // A header may arrive in pieces, so they are gathered here with waits of 10 ms, between
        // which a stop or a closed state is noticed. An incomplete header is dropped on the way
        // out.
        while (have < static_cast<int>(sizeof h) && !m_bStop && m_nState != 0) {
            const int n = m_socket.ReceiveSome(p + have, static_cast<int>(sizeof h) - have, 10);
            if (n < 0) {
                failed = true;
                break;
            }
            have += n;
        }
        if (failed || have < static_cast<int>(sizeof h)) break;
        if (!HandleMessage(h)) break;
    }
    // The stream ends before the control connection, without a word of its own.
    CloseStream();
    m_socket.Close();
    m_nState = 0;
    // Silent if the stream has reported the loss already, or if the client is being destroyed.
    if (m_bNotifyOnEnd.exchange(false) && !m_bEndReported.exchange(true) && m_pListener)
        m_pListener->OnDisconnected(m_nSession);
}
