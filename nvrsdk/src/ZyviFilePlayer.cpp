/*
 * Plays recorded video and audio from files. Loading reads the frame indexes into lists sorted by
 * time; a play thread then walks the video list, reads each frame's bytes and delivers them at the
 * recorded pace, with audio following the video clock. Stop and control requests go through a
 * single command slot and run on a short-lived thread of their own. m_csPlay guards the lists,
 * cursors and play mode, m_csFile the open files, m_csCommand the slot. The play thread takes
 * m_csPlay for each frame, so it must be stopped before that lock is taken, never while it is
 * held.
 */
#include <zyvisdk/ZyviFilePlayer.h>

#include <win/cslock.h>
#include <win/thread.h>
#include <win/time.h>
#include <zyvisdk/ZyviDelivery.h>
#include <zyvisdk/ZyviPacer.h>
#include <zyvisdk/ZyviSDK.h>

#include <cstring>
#include <string>

namespace {
// Payload limits without the frame header; the buffers are allocated with the header size on top.
// Longer frames are passed over in playback.
constexpr DWORD kVideoFrameSize = 0x100000;
constexpr DWORD kAudioFrameSize = 0x8000;
constexpr DWORD kBatch = 100;
constexpr DWORD kPausedSleepMs = 20;  // how often a paused player looks again
constexpr long long kMaxGapMs = 3000;  // a gap in the recording waits at most this much stream time
// Indexed by the speed argument, 0 to 5. Index 1 is normal speed, the only one with audio; from
// index 3 on only key frames are shown.
const double kFactors[6] = {2.0, 1.0, 0.5, 0.25, 0.125, 0.0625};
}  // namespace

// Moves the running due time forward and returns the wait until then, rounded to the nearest
// millisecond: 1600 us ahead gives 2100 / 1000 = 2 ms, 1400 us gives 1. A due time already past
// gives 0, not a negative number that would turn into a huge Sleep.
long long ZyviFilePlayWaitMs(long long* dueUs, long long nowUs, long long delayMs, double factor) {
    *dueUs = ZyviPaceDueUs(*dueUs, nowUs, delayMs < kMaxGapMs ? delayMs : kMaxGapMs, factor);
    const long long waitMs = (*dueUs - nowUs + 500) / 1000;
    return waitMs > 0 ? waitMs : 0;
}

CZyviFilePlayer::CZyviFilePlayer(CZyviSDK* sdk, HWND parent) : m_pSDK(sdk), m_hParent(parent) {
    InitializeCriticalSection(&m_csFile);
    InitializeCriticalSection(&m_csPlay);
    InitializeCriticalSection(&m_csCommand);
    m_videoFrame.resize(ZYVI_FRAME_HEADER_SIZE + kVideoFrameSize);
    m_audioFrame.resize(ZYVI_FRAME_HEADER_SIZE + kAudioFrameSize);
}

CZyviFilePlayer::~CZyviFilePlayer() {
    // The command thread is waited for first, because a command can still be stopping the play
    // thread, using the locks or delivering its reply.
    if (m_hCommandThread) {
        WaitForSingleObject(m_hCommandThread, zyv::ThreadStopTimeout());
        CloseHandle(m_hCommandThread);
        m_hCommandThread = nullptr;
    }
    // Reset ends the play thread, which uses both the notifier and the critical sections, so it
    // has to come before their removal.
    Reset();
    DestroyNotifier();
    DeleteCriticalSection(&m_csFile);
    DeleteCriticalSection(&m_csPlay);
    DeleteCriticalSection(&m_csCommand);
}

BOOL CZyviFilePlayer::CreateNotifier(HWND parent) {
    // A second call keeps the notifier already made and ignores the new parent.
    if (m_pNotifier) return TRUE;
    auto* n = new (std::nothrow) CZyviNotifier(m_pSDK ? m_pSDK->GetHandlerList() : nullptr);
    if (!n) return FALSE;
    if (!n->Create(parent)) {
        delete n;
        return FALSE;
    }
    m_pNotifier = n;
    return TRUE;
}

void CZyviFilePlayer::DestroyNotifier() {
    delete m_pNotifier;
    m_pNotifier = nullptr;
}

void CZyviFilePlayer::Deliver(DWORD kind, DWORD code, int result, void* data, int length) {
    if (m_pNotifier) m_pNotifier->Notify(kind, 0, code, result, data, length);
}

// m_pAudioSource only borrows one of the two owned sources, so it is cleared together with them.
void CZyviFilePlayer::CloseFiles() {
    CCriticalSectionLock g(&m_csFile);
    m_pVideoFile.reset();
    m_pAudioFile.reset();
    m_pAudioSource = nullptr;
}

// Returns the player to its unloaded state. The thread is stopped before the files close and
// before m_csPlay is taken; waiting for it with that lock held would block its next step. The
// index lists hold pointers into m_entries and are therefore cleared along with it.
void CZyviFilePlayer::Reset() {
    StopPlayThread();
    CloseFiles();
    CCriticalSectionLock g(&m_csPlay);
    m_video.clear();
    m_audio.clear();
    m_entries.clear();
    m_nVideoCursor = -1;
    m_nAudioCursor = 0;
    m_bVideoEnd = m_bAudioEnd = FALSE;
    memset(m_sets, 0, sizeof m_sets);
    m_nSingle = 0;
    m_nCurrentTime = m_nStart = m_nEnd = 0;
    m_nCurrentMs = 0;
    m_bPaused = 0;
    m_bStepping = 0;
    m_bBackward = 0;
    m_nType = m_nKind = 1;
    m_dFactor = 1.0;
    m_nFormat = 0;
}

// ---- loading ------------------------------------------------------------------------------------

void CZyviFilePlayer::Insert(std::vector<ZYVI_FRAME_HEADER*>& index, ZYVI_FRAME_HEADER* e, size_t& hint) {
    // After the last entry whose time is not later; entries mostly come in order.
    size_t at = hint > index.size() ? index.size() : hint;
    while (at > 0 && Ms(*index[at - 1]) > Ms(*e)) --at;
    while (at < index.size() && Ms(*index[at]) <= Ms(*e)) ++at;
    // Entries with equal times keep their reading order: a new 20 put into 10, 20, 20, 30 goes to
    // position 3. The hint then becomes 4, so a following entry in time order finds its place
    // almost without searching.
    index.insert(index.begin() + (long)at, e);
    hint = at + 1;
}

// Reads one index, merges its entries by time into the video or audio list, and announces them in
// batches in the order they were read. It adds to what is already there, so several channels can
// share a list. FALSE means the index could not be read and nothing was added.
BOOL CZyviFilePlayer::LoadIndex(IZyviByteSource& src, ULONGLONG offset, DWORD size, BOOL video, BOOL segment) {
    std::vector<ZYVI_FRAME_HEADER> read;
    // A trailing partial entry is cut off by rounding the size down. An index of size 0 counts as
    // success with no entries.
    if (size && !ZyviReadIndex(src, offset, size - size % ZYVI_INDEX_ENTRY_SIZE, read)) return FALSE;
    std::vector<ZYVI_FRAME_HEADER*>& index = video ? m_video : m_audio;
    CZyviFileIndexBatch batch;
    size_t hint = index.size();
    // Only segment video has to begin at a key frame; its entries before the first one are
    // dropped, since they could not be decoded. Other indexes start with the flag set and keep
    // everything.
    BOOL seenKey = !(video && segment);
    for (auto& e : read) {
        if (video && segment) {
            // Segment indexes mark key frames 1 and others 2.
            const BYTE key = e.byType == 1;
            // Shifts the marks to 0 for key frames and 1 for others, because playback and GotoTime
            // test for byType 0.
            e.byType = (BYTE)(e.byType - 1);
            if (!seenKey && !key) continue;
            seenKey = TRUE;
        }
        m_entries.push_back(e);
        // This pointer stays in the index list, so m_entries must be a container that does not
        // move its elements when it grows.
        ZYVI_FRAME_HEADER* p = &m_entries.back();
        Insert(index, p, hint);
        batch.Add(p);
        // With 250 entries the batches hold 100, 100 and 50; the last is sent after the loop. The
        // batch object is emptied and reused as soon as Deliver returns.
        if ((DWORD)batch.GetSize() >= kBatch) {
            Deliver(ZYVI_MSG_REPLY, video ? ZYVI_MSG_FILE_VIDEO_INDEX : ZYVI_MSG_FILE_AUDIO_INDEX, 1, &batch);
            batch.RemoveAll();
        }
    }
    if (batch.GetSize())
        Deliver(ZYVI_MSG_REPLY, video ? ZYVI_MSG_FILE_VIDEO_INDEX : ZYVI_MSG_FILE_AUDIO_INDEX, 1, &batch);
    return TRUE;
}

// Opens a recording and builds its index lists, returning 1 on success and 0 otherwise. A running
// command is waited for first, since a stop would clear the lists being filled. Each failure after
// the format is stored sets m_nFormat back to 0.
int CZyviFilePlayer::GetFileTimelineInfo(const char* path, unsigned format) {
    if (m_hCommandThread) {
        WaitForSingleObject(m_hCommandThread, zyv::ThreadStopTimeout());
        CloseHandle(m_hCommandThread);
        m_hCommandThread = nullptr;
    }
    Reset();
    if (!path || (format != ZYVI_FILE_FORMAT_BACKUP && format != ZYVI_FILE_FORMAT_SEGMENT)) return 0;
    std::string video = path;
    // The limit also keeps the companion file names within their 272-byte buffers, as each
    // replaced extension is as long as the one it replaces.
    if (video.size() > 259) return 0;
    auto vf = std::make_unique<CZyviFileSource>();
    if (!vf->Open(video.c_str())) return 0;
    CCriticalSectionLock g(&m_csPlay);
    m_nFormat = format;
    if (format == ZYVI_FILE_FORMAT_BACKUP) {
        BYTE head[ZYVI_TAL_HEADER_SIZE] = {};
        const DWORD got = vf->ReadAt(0, head, sizeof head);
        ZYVI_TAL_HEADER h{};
        // A file shorter than the full header is still accepted when at least 128 bytes arrive and
        // the parser agrees.
        if (got < 128 || ZyviParseTalHeader(head, got, &h) != ZYVI_FILE_OK) {
            m_nFormat = 0;
            return 0;
        }
        for (DWORD i = 0; i < h.dwChannels; ++i) {
            const ZYVI_TAL_CHANNEL& c = h.channel[i];
            if (!LoadIndex(*vf, c.dwVideoIndexOffset, c.dwVideoIndexSize, TRUE, FALSE)) {
                m_video.clear();
                m_audio.clear();
                m_entries.clear();
                m_nFormat = 0;
                return 0;
            }
            // A bad audio index does not fail the load as a bad video index does. The audio list
            // gathered so far is emptied and loading goes on.
            if (c.dwAudioIndexSize && !LoadIndex(*vf, c.dwAudioIndexOffset, c.dwAudioIndexSize, FALSE, FALSE))
                m_audio.clear();
        }
        m_pVideoFile = std::move(vf);
        // A backup keeps audio and video in one file, so audio reads share the video source and
        // m_pAudioFile stays empty.
        m_pAudioSource = m_pVideoFile.get();
    } else {
        // Two layouts are accepted. With .VTP the index follows the header and the frames are in a
        // separate file; with .NFV one file holds both and its header says where the index starts.
        const BOOL vtp = ZyviHasExtension(path, ".VTP");
        if (!vtp && !ZyviHasExtension(path, ".NFV")) {
            m_nFormat = 0;
            return 0;
        }
        BYTE head[ZYVI_SEGMENT_HEADER_SIZE];
        ZYVI_SEGMENT_HEADER vh{};
        const DWORD got = vf->ReadAt(0, head, sizeof head);
        const int check = ZyviParseSegmentHeader(head, got, &vh);
        if (check != ZYVI_FILE_OK && check != ZYVI_FILE_VERSION) {
            m_nFormat = 0;
            return 0;
        }
        char other[272];
        ZyviReplaceExtension(path, vtp ? ".ATP" : ".NFA", other, sizeof other);
        auto af = std::make_unique<CZyviFileSource>();
        ZYVI_SEGMENT_HEADER ah{};
        // The audio companion is optional: if it cannot be opened or its header is refused, the
        // recording loads with video alone.
        BOOL audio = af->Open(other);
        if (audio) {
            const DWORD n = af->ReadAt(0, head, sizeof head);
            const int c = ZyviParseSegmentHeader(head, n, &ah);
            audio = c == ZYVI_FILE_OK || c == ZYVI_FILE_VERSION;
        }
        if (!LoadIndex(*vf, vtp ? ZYVI_SEGMENT_HEADER_SIZE : vh.dwIndexOffset, vh.dwIndexSize, TRUE, TRUE)) {
            m_video.clear();
            m_entries.clear();
            m_nFormat = 0;
            return 0;
        }
        if (audio && !LoadIndex(*af, vtp ? ZYVI_SEGMENT_HEADER_SIZE : ah.dwIndexOffset, ah.dwIndexSize, FALSE, FALSE)) {
            m_audio.clear();
            audio = FALSE;
        }
        if (vtp) {
            // The frames are in the data files beside the index files.
            char data[272];
            ZyviReplaceExtension(path, ".NFV", data, sizeof data);
            // The index has been read, so the source is replaced by the data file that the
            // entries' offsets refer to.
            vf = std::make_unique<CZyviFileSource>();
            if (!vf->Open(data)) {
                m_video.clear();
                m_audio.clear();
                m_entries.clear();
                m_nFormat = 0;
                return 0;
            }
            if (audio) {
                ZyviReplaceExtension(path, ".NFA", data, sizeof data);
                af = std::make_unique<CZyviFileSource>();
                if (!af->Open(data)) audio = FALSE;
            }
        }
        m_pVideoFile = std::move(vf);
        if (audio) {
            m_pAudioFile = std::move(af);
            m_pAudioSource = m_pAudioFile.get();
        } else {
            m_audio.clear();
        }
    }
    // A last message without a batch follows the batches. The audio one is sent only when audio
    // entries were loaded.
    Deliver(ZYVI_MSG_REPLY, ZYVI_MSG_FILE_VIDEO_INDEX, 1);
    if (!m_audio.empty()) Deliver(ZYVI_MSG_REPLY, ZYVI_MSG_FILE_AUDIO_INDEX, 1);
    return 1;
}

// ---- play ---------------------------------------------------------------------------------------

BOOL CZyviFilePlayer::Matches(const ZYVI_FRAME_HEADER& e) const {
    // A single channel overrides the channel mask, which keeps its value and applies again once
    // m_nSingle is 0.
    if (m_nSingle) return e.wChannel == m_nSingle;
    if (e.wChannel < 1 || e.wChannel > 128) return FALSE;
    // Channel 40 gives n = 39, which is bit 7 of word 1.
    const unsigned n = e.wChannel - 1u;
    return (m_sets[n / 32] >> (n % 32)) & 1;
}

// Starts playback for the channels in the two masks. It refuses an empty mask, a zero time, or a
// position outside start to end, and does so before touching a playback already running.
int CZyviFilePlayer::FilePlayStart(ZYVI_UINT64 set1, ZYVI_UINT64 set2, ZYVI_TIME start, ZYVI_TIME end,
                                   ZYVI_TIME position) {
    const DWORD sets[4] = {set1.dwLow, set1.dwHigh, set2.dwLow, set2.dwHigh};
    if (!(sets[0] | sets[1] | sets[2] | sets[3])) return 0;
    if (!start.dwTime || !end.dwTime || !position.dwTime) return 0;
    if (!(start.dwTime <= position.dwTime && position.dwTime <= end.dwTime)) return 0;
    StopPlayThread();
    {
        CCriticalSectionLock g(&m_csPlay);
        memcpy(m_sets, sets, sizeof m_sets);
        m_dFactor = 1.0;
        m_nCurrentTime = position.dwTime;
        m_nCurrentMs = 0;
        m_nStart = start.dwTime;
        m_nEnd = end.dwTime;
        m_nType = 1;
        m_nKind = 1;
        m_bBackward = 0;
        m_bPaused = 0;
        m_nSingle = 0;
        int bits = 0, bit = 0;
        for (int w = 0; w < 4; ++w)
            for (int b = 0; b < 32; ++b)
                if ((sets[w] >> b) & 1) {
                    ++bits;
                    bit = w * 32 + b + 1;
                }
        // Audio needs one definite channel, so it is set up only when exactly one bit is found.
        // Bit 7 of word 1 gives 1 * 32 + 7 + 1 = channel 40. The current time must already be set,
        // as PlaceAudioCursor searches from it.
        if (bits == 1) {
            m_nSingle = (WORD)bit;
            PlaceAudioCursor();
        }
    }
    StartPlayThread();
    return m_hPlayThread ? 1 : 0;
}

// A channel outside 1 to 128 switches back to the mask given at the start.
int CZyviFilePlayer::FilePlaySingleChannel(unsigned char channel) {
    CCriticalSectionLock g(&m_csPlay);
    m_nSingle = (channel >= 1 && channel <= 128) ? channel : 0;
    if (m_nSingle) PlaceAudioCursor();
    return 1;
}

// Moves the audio cursor to the selected channel's first entry later than the current play time.
// The caller holds m_csPlay.
void CZyviFilePlayer::PlaceAudioCursor() {
    const long long now = (long long)m_nCurrentTime * 1000 + m_nCurrentMs;
    for (size_t i = 0; i < m_audio.size(); ++i)
        if (m_audio[i]->wChannel == m_nSingle && Ms(*m_audio[i]) > now) {
            m_nAudioCursor = (long)i;
            m_bAudioEnd = FALSE;
            return;
        }
    m_nAudioCursor = m_audio.empty() ? 0 : (long)m_audio.size() - 1;
}

// Reads the next matching frame into the video frame buffer (under the play lock).
BOOL CZyviFilePlayer::NextVideo(DWORD* length) {
    // Backward and fast play skip frames that depend on earlier ones, because those earlier frames
    // are not shown before them.
    const BOOL keysOnly = m_bBackward || m_nKind >= 3;
    long i = m_nVideoCursor;
    for (;;) {
        i += m_bBackward ? -1 : 1;
        if (i < 0 || i >= (long)m_video.size()) {
            m_bVideoEnd = TRUE;
            // The cursor is parked on the last or first entry, so after a change of direction the
            // next step lands inside the list. With 50 entries, running off the end leaves it at
            // 49.
            m_nVideoCursor = m_video.empty() ? -1 : (i < 0 ? 0 : (long)m_video.size() - 1);
            return FALSE;
        }
        const ZYVI_FRAME_HEADER& e = *m_video[i];
        if (!Matches(e) || e.dwLength == 0 || (keysOnly && e.byType != 0)) continue;
        // The cursor moves before the size check and the read, so a frame that fails either is
        // passed over next time instead of being tried again.
        m_nVideoCursor = i;
        if (e.dwLength > kVideoFrameSize) return FALSE;  // larger than any frame the buffer takes
        DWORD got = 0;
        {
            CCriticalSectionLock f(&m_csFile);
            if (m_pVideoFile)
                got = m_pVideoFile->ReadAt(e.dwOffset, m_videoFrame.data() + ZYVI_FRAME_HEADER_SIZE, e.dwLength);
        }
        const long long now = (long long)m_nCurrentTime * 1000 + m_nCurrentMs;
        // The delay is the stream time since the previous frame, counted positive in both
        // directions: from 10.000 s back to 8.000 s gives 2000. The clock moves even when the read
        // came up short, so later frames keep their distance.
        m_nDelay = m_bBackward ? now - Ms(e) : Ms(e) - now;
        m_nCurrentTime = e.dwTime;
        m_nCurrentMs = e.wMillisecond;
        if (got != e.dwLength) return FALSE;
        ZyviPutFrameHeader(m_videoFrame.data(), e);
        *length = ZYVI_FRAME_HEADER_SIZE + e.dwLength;
        return TRUE;
    }
}

// Delivers the audio that has become due at the current video time. It runs on the play thread
// with m_csPlay held, after each video step at normal forward speed.
void CZyviFilePlayer::DeliverDueAudio() {
    if (!m_pAudioSource || !m_nSingle || m_bAudioEnd) return;
    long long last = -1;
    while (m_nAudioCursor >= 0 && m_nAudioCursor < (long)m_audio.size()) {
        const ZYVI_FRAME_HEADER& e = *m_audio[m_nAudioCursor];
        // Due times are compared in whole seconds, so audio stamped 100.900 already goes out with
        // video at 100.040. An entry not yet due stays under the cursor for the next call.
        const DWORD sec = e.dwTime + (e.wMillisecond >= 1000 ? 1 : 0);
        if (sec > m_nCurrentTime) return;
        ++m_nAudioCursor;
        if (!e.dwLength || e.dwLength > kAudioFrameSize) continue;
        DWORD got = 0;
        {
            CCriticalSectionLock f(&m_csFile);
            got = m_pAudioSource->ReadAt(e.dwOffset, m_audioFrame.data() + ZYVI_FRAME_HEADER_SIZE, e.dwLength);
        }
        if (got != e.dwLength) continue;
        // Several due frames are spaced by their recorded distance. Distances above a second keep
        // only the remainder: 2300 ms waits 300.
        if (last >= 0 && !m_bUnpaced) {
            long long d = Ms(e) - last;
            if (d > 1000) d %= 1000;
            if (d > 0) Sleep((DWORD)d);
        }
        last = Ms(e);
        ZyviPutFrameHeader(m_audioFrame.data(), e);
        Deliver(ZYVI_MSG_STREAM, ZYVI_MSG_FILE_AUDIO_FRAME, 1, m_audioFrame.data(),
                (int)(ZYVI_FRAME_HEADER_SIZE + e.dwLength));
    }
    m_bAudioEnd = TRUE;
}

void CZyviFilePlayer::StartPlayThread() {
    // Set before the thread exists, because the loop ends at once if it finds the flag clear.
    m_bRunning = 1;
    m_hPlayThread = CreateThread(nullptr, 0, &CZyviFilePlayer::PlayProc, this, 0, nullptr);
    if (!m_hPlayThread) m_bRunning = 0;
}

// Must be called without m_csPlay, which the thread may need to finish its step.
void CZyviFilePlayer::StopPlayThread() {
    if (!m_hPlayThread) return;
    m_bRunning = 0;
    m_bPaused = 0;
    // Never killed: the thread looks at the flag at every step and sleeps at most 3 s.
    WaitForSingleObject(m_hPlayThread, zyv::ThreadStopTimeout());
    CloseHandle(m_hPlayThread);
    m_hPlayThread = nullptr;
}

DWORD WINAPI CZyviFilePlayer::PlayProc(LPVOID p) {
    static_cast<CZyviFilePlayer*>(p)->PlayLoop();
    return 0;
}

// Each pass delivers one video frame and its due audio under the lock, then waits outside it so
// that commands can get in between frames.
void CZyviFilePlayer::PlayLoop() {
    while (m_bRunning) {
        if (m_bPaused) {
            Sleep(kPausedSleepMs);
            continue;
        }
        BOOL ended = FALSE;
        long long delay = 0;
        double factor;
        BOOL stepping;
        {
            CCriticalSectionLock g(&m_csPlay);
            DWORD length = 0;
            if (NextVideo(&length))
                Deliver(ZYVI_MSG_STREAM, ZYVI_MSG_FILE_VIDEO_FRAME, 1, m_videoFrame.data(), (int)length);
            if (m_nType == 1 && m_nKind == 1 && !m_bBackward) DeliverDueAudio();
            // Types 1 and 2 run on; any other type pauses after this one frame, which is how
            // single steps work. A jump leaves m_nType alone, so continuous play continues from
            // the target while a stepped or ended player shows one frame and pauses.
            if (m_nType == 1 || m_nType == 2) m_bStepping = 0;
            else m_bPaused = 1;
            if (m_bVideoEnd) {
                ended = TRUE;
                // At the end the thread stays alive and paused. Type 256 makes a later play
                // command count as a change of type, which clears the end flags and resumes.
                m_nType = 256;
                m_bPaused = 1;
                m_nCurrentTime = m_bBackward ? m_nStart : m_nEnd;
                m_nCurrentMs = 0;
            }
            delay = m_nDelay;
            factor = m_dFactor;
            stepping = m_bStepping;
        }
        if (ended) {
            Deliver(ZYVI_MSG_ERROR, ZYVI_MSG_FILE_VIDEO_FRAME, m_bBackward ? 3 : 4);
            continue;
        }
        if (m_bUnpaced && !stepping) continue;  // the next frame at once
        if (stepping || factor <= 0) {
            Sleep(1);
            continue;
        }
        const long long waitMs = ZyviFilePlayWaitMs(&m_nDueUs, ZyviSteadyUs(), delay, factor);
        if (waitMs > 0) Sleep(static_cast<DWORD>(waitMs));
    }
}

// ---- commands -----------------------------------------------------------------------------------

BOOL CZyviFilePlayer::PostCommand(Command kind, unsigned type, unsigned speed, DWORD gotoTime) {
    {
        CCriticalSectionLock g(&m_csCommand);
        if (m_nCommand != kNone) return FALSE;
        m_nCommand = kind;
        m_nCommandType = type;
        m_nCommandSpeed = speed;
        m_nCommandTime = gotoTime;
    }
    // The previous command has freed the slot but may still be delivering its reply, so its thread
    // is waited for before the handle is replaced.
    if (m_hCommandThread) {
        WaitForSingleObject(m_hCommandThread, zyv::ThreadStopTimeout());
        CloseHandle(m_hCommandThread);
    }
    m_hCommandThread = CreateThread(nullptr, 0, &CZyviFilePlayer::CommandProc, this, 0, nullptr);
    if (!m_hCommandThread) {
        CCriticalSectionLock g(&m_csCommand);
        m_nCommand = kNone;
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI CZyviFilePlayer::CommandProc(LPVOID p) {
    static_cast<CZyviFilePlayer*>(p)->RunCommand();
    return 0;
}

// A result of 1 means the stop was accepted, not that playback has ended.
int CZyviFilePlayer::FilePlayStop() { return PostCommand(kStop, 0, 0, 0) ? 1 : 0; }

int CZyviFilePlayer::FilePlayVideoControl(unsigned type, unsigned speed, ZYVI_TIME gotoTime) {
    return PostCommand(kControl, type, speed, gotoTime.dwTime) ? 1 : 0;
}

// Moves to the first key frame of a selected channel at or after t, or to the last one before it.
// With key frames at 10, 12 and 14 s, 11 leads to 12 and 15 leads to 14. Times outside the play
// range change nothing. The caller holds m_csPlay.
void CZyviFilePlayer::GotoTime(DWORD t) {
    if (!t || t < m_nStart || t > m_nEnd) return;
    m_bPaused = 1;
    const long long target = (long long)t * 1000;
    long lastBefore = -1, found = -1, keyBeforeFound = -1;
    for (long i = 0; i < (long)m_video.size(); ++i) {
        const ZYVI_FRAME_HEADER& e = *m_video[i];
        if (!Matches(e) || e.byType != 0) continue;
        if (Ms(e) < target) {
            lastBefore = i;
            continue;
        }
        found = i;
        keyBeforeFound = lastBefore;
        break;
    }
    long place = found >= 0 ? found : lastBefore;
    if (place < 0) return;
    (void)keyBeforeFound;
    // The cursor is the last frame shown: forward play reads the found key
    // frame next, backward play the key frame before it.
    m_nVideoCursor = m_bBackward ? place : place - 1;
    // With the clock on the target frame, forward play computes a delay of 0 for it.
    m_nCurrentTime = m_video[place]->dwTime;
    m_nCurrentMs = m_video[place]->wMillisecond;
    m_bVideoEnd = FALSE;
    if (m_nSingle) PlaceAudioCursor();
    m_bPaused = 0;
}

void CZyviFilePlayer::RunCommand() {
    Command kind;
    unsigned type, speed;
    DWORD at;
    {
        CCriticalSectionLock g(&m_csCommand);
        kind = m_nCommand;
        type = m_nCommandType;
        speed = m_nCommandSpeed;
        at = m_nCommandTime;
    }
    if (kind == kStop) {
        // Runs before m_csPlay is taken, for the same reason as in Reset. The lists are cleared
        // afterwards, so the file must be loaded again to play it.
        StopPlayThread();
        CloseFiles();
        CCriticalSectionLock g(&m_csPlay);
        m_video.clear();
        m_audio.clear();
        m_entries.clear();
        m_nVideoCursor = -1;
    } else if (kind == kControl) {
        CCriticalSectionLock g(&m_csPlay);
        // Both comparisons need the old mode, so they come before the switch and the assignments
        // below. A speed above 5 leaves the speed as it is.
        const BOOL speedChange = speed <= 5 && speed != m_nKind;
        const BOOL typeChange = type != 0x10000 && type != m_nType;
        switch (type) {
        case 0:
        case 256: m_bPaused = 1; break;
        case 1:
            m_bBackward = 0;
            m_bStepping = 0;
            break;
        case 2:
            m_bBackward = 1;
            m_bStepping = 0;
            break;
        case 3:
            m_bBackward = 0;
            m_bStepping = 1;
            break;
        case 4:
            m_bBackward = 1;
            m_bStepping = 1;
            break;
        case 0x10000:
            GotoTime(at);
            m_bStepping = 1;
            break;
        default: break;
        }
        if (type <= 4 || type == 256) m_nType = type;
        if (speed <= 5) {
            m_dFactor = kFactors[speed];
            m_nKind = speed;
        }
        if (type != 0 && type != 256) {
            // The audio cursor stands still in the other modes. Without this, the entries passed
            // meanwhile would all be delivered on the return to normal speed.
            if (type == 1 && m_nKind == 1 && m_nSingle) PlaceAudioCursor();
            // A change of speed alone does not resume a paused player: type 1 with speed 3 during
            // type 1 at speed 1 only swaps the factor. Repeating the same type and speed does
            // resume.
            if (typeChange || type == 0x10000 || type == 3 || type == 4 || !speedChange) {
                m_bVideoEnd = m_bAudioEnd = FALSE;
                m_bPaused = 0;
            }
        }
    }
    {
        CCriticalSectionLock g(&m_csCommand);
        // The slot is freed only after the work is done, so requests arriving meanwhile are
        // refused.
        m_nCommand = kNone;
    }
    if (kind == kControl) Deliver(ZYVI_MSG_REPLY, ZYVI_MSG_PLAYBACK_VIDEO_CONTROL, 1);
}
