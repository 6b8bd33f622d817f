/*
 * Writes an AVI of 30 pictures a second and 8 kHz mono sound through Video for Windows. Open
 * builds the file and its streams; PutVideoFrame and PutAudioFrame time each item against the one
 * before and queue it, a gap becoming repeated pictures or silent blocks. ThreadMain empties the
 * queue through WriteItem and closes the file once Stop was called and nothing is left. m_lock
 * guards the queue, the pacing and the flags, and m_changed wakes both sides. The first failed
 * write sets m_bFailed, after which new items are refused until the next Open.
 */
#include <playerrecorded/AviWriter.h>

#include <playeradapters/DebugTrace.h>

#include <mfc/cstring.h>
#include <mfc/msgbox.h>

#include <algorithm>
#include <cstring>

namespace {

CDebugTrace g_trace;

// One slot of the 30-a-second stream, in milliseconds, as the pacing counts it.
constexpr float kSlotMs = 33.33f;

}  // namespace

// Rounds the elapsed time to whole slots, at least one, and returns what is left over for the next
// call to add. Pictures 40 ms apart give 1 slot with carry 6, then 46 ms gives 1 with 12, then 52
// ms gives 2 with -14, so the stream keeps pace though no single step fits. Zero or negative time
// still takes one slot.
AviSlots AviComputeSlots(int32_t elapsedMs) {
    int slots = 1;
    if (elapsedMs > 0) {
        slots = static_cast<int>(elapsedMs * 0.030002998651751236 + 0.5);
        if (slots == 0) slots = 1;
    }
    const int carry = static_cast<int>(static_cast<float>(elapsedMs) - static_cast<float>(slots) * kSlotMs);
    return {slots, static_cast<int16_t>(carry)};
}

CAviWriter::CAviWriter() = default;

CAviWriter::~CAviWriter() {
    Stop();
    Close();
}

// Streams are released before the file, and the file before AVIFileExit. Each pointer is cleared,
// so a second call finds nothing to release. It takes m_lock itself and must be called without it.
// The error flag, m_hrLast and the write counters are left for the caller to read afterwards.
void CAviWriter::Close() {
    if (m_pVideo) AVIStreamRelease(m_pVideo);
    m_pVideo = nullptr;
    if (m_pCompressed) AVIStreamRelease(m_pCompressed);
    m_pCompressed = nullptr;
    if (m_pAudio) AVIStreamRelease(m_pAudio);
    m_pAudio = nullptr;
    if (m_pFile) AVIFileRelease(m_pFile);
    m_pFile = nullptr;
    if (m_bAviInit) AVIFileExit();
    m_bAviInit = false;
    std::lock_guard<std::mutex> g(m_lock);
    m_queue.clear();
    m_spare.clear();
    m_nCapacity = m_nPlanarSize = 0;
    m_nOpenWidth = m_nOpenHeight = 0;
    m_tVideoPrev = m_tAudioPrev = 0;
    m_wVideoPrevMs = m_wAudioPrevMs = 0;
    m_nCarry = 0;
}

BOOL CAviWriter::Open(const char* path) {
    // A thread that has ended but was not joined counts as busy too; Stop has to come first.
    if (m_pFile || m_thread.joinable()) return FALSE;
    m_hrLast = AVIERR_OK;
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_bFailed = false;
    }
    m_nVideoPos = m_nAudioPos = 0;
    m_nVideoWrites = m_nPictures = m_nAudioBlocks = m_nSilentBlocks = 0;
    AVIFileInit();
    m_bAviInit = true;
    if (HIWORD(VideoForWindowsVersion()) < 0x010A) {
        Close();
        return FALSE;
    }
    m_path = path ? path : "";
    std::replace(m_path.begin(), m_path.end(), '\\', '/');
    const DWORD w = m_nWidth & 0xFFFF, h = m_nHeight & 0xFFFF;
    // The result is kept and whatever was made so far is released, so each step below can leave
    // halfway.
    auto fail = [this](HRESULT hr) {
        m_hrLast = hr;
        Close();
        return FALSE;
    };
    if (HRESULT hr = AVIFileOpen(&m_pFile, m_path.c_str(), OF_CREATE | OF_WRITE | OF_SHARE_DENY_WRITE, nullptr);
        hr != AVIERR_OK) {
        m_pFile = nullptr;
        CDebugTrace::Trace(g_trace, "AVIFileOpen failed: %s\n", m_path.c_str());
        return fail(hr);
    }
    AVISTREAMINFOA video{};
    video.fccType = streamtypeVIDEO;
    video.fccHandler = mmioFOURCC('M', 'P', '4', '3');
    video.dwScale = 1;
    video.dwRate = 30;
    video.rcFrame = RECT{0, 0, static_cast<LONG>(w), static_cast<LONG>(h)};
    if (HRESULT hr = AVIFileCreateStream(m_pFile, &m_pVideo, &video); hr != AVIERR_OK) return fail(hr);
    AVICOMPRESSOPTIONS options{};
    options.fccType = streamtypeVIDEO;
    options.fccHandler = mmioFOURCC('M', 'P', '4', '3');
    options.dwKeyFrameEvery = 30;
    options.dwQuality = 10000;
    options.dwFlags = AVICOMPRESSF_KEYFRAMES | AVICOMPRESSF_VALID;
    if (HRESULT hr = AVIMakeCompressedStream(&m_pCompressed, m_pVideo, &options, nullptr); hr != AVIERR_OK) {
        if (hr == AVIERR_NOCOMPRESSOR) {
            CString text;
            text.LoadString(197);
            AfxMessageBox(text.IsEmpty() ? CString("Кодек MPEG4 не был установлен.") : text, MB_OK);
        }
        return fail(hr);
    }
    // The compressor takes 4:2:0 planes, which the callers convert as they
    // hand the pictures in, so that the thread only compresses; the file's
    // stream and its frames are those of 32-bit input.
    BITMAPINFOHEADER bih{};
    bih.biSize = sizeof bih;
    bih.biWidth = static_cast<LONG>(w);
    bih.biHeight = static_cast<LONG>(h);
    bih.biPlanes = 1;
    bih.biBitCount = 12;
    bih.biCompression = BI_I420;
    bih.biSizeImage = AVIImageSizeI420(static_cast<int>(w), static_cast<int>(h));
    if (HRESULT hr = AVIStreamSetFormat(m_pCompressed, 0, &bih, sizeof bih); hr != AVIERR_OK) return fail(hr);
    AVISTREAMINFOA audio{};
    audio.fccType = streamtypeAUDIO;
    // 16000 / 2 gives 8000 samples a second, which has to agree with the wave format set below.
    audio.dwScale = 2;
    audio.dwRate = 16000;
    audio.dwQuality = static_cast<DWORD>(-1);
    audio.dwSampleSize = 2;
    if (HRESULT hr = AVIFileCreateStream(m_pFile, &m_pAudio, &audio); hr != AVIERR_OK) return fail(hr);
    WAVEFORMATEX wf{};
    wf.wFormatTag = WAVE_FORMAT_PCM;
    wf.nChannels = 1;
    wf.nSamplesPerSec = 8000;
    wf.nAvgBytesPerSec = 16000;
    wf.nBlockAlign = 2;
    wf.wBitsPerSample = 16;
    wf.cbSize = 0;
    if (HRESULT hr = AVIStreamSetFormat(m_pAudio, 0, &wf, sizeof wf); hr != AVIERR_OK) return fail(hr);
    // Locked only from here: fail calls Close, which takes the same lock.
    std::lock_guard<std::mutex> g(m_lock);
    // The size of a 32-bit picture, 1622016 bytes at 704 x 576. A value other than zero is also
    // what lets the Put methods accept items.
    m_nCapacity = w * h * 4;
    m_nPlanarSize = bih.biSizeImage;
    m_nOpenWidth = static_cast<int>(w);
    m_nOpenHeight = static_cast<int>(h);
    m_queue.clear();
    m_tVideoPrev = m_tAudioPrev = 0;
    m_wVideoPrevMs = m_wAudioPrevMs = 0;
    m_nCarry = 0;
    return TRUE;
}

BOOL CAviWriter::StartThread() {
    std::lock_guard<std::mutex> g(m_lock);
    m_bStop = false;
    if (m_bRunning) return TRUE;
    if (!m_pFile || m_thread.joinable()) return FALSE;
    m_bRunning = true;
    m_thread = std::thread([this] { ThreadMain(); });
    return TRUE;
}

bool CAviWriter::HasWriteError() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_bFailed;
}

// The caller holds the lock; the wait lets go of it, so that the thread can take items out. An
// item that wakes to a failure is dropped.
void CAviWriter::Enqueue(Item&& item, std::unique_lock<std::mutex>& lock) {
    // Wait for room while the thread runs; without a thread the queue grows
    // until Stop writes it.
    m_changed.wait(lock, [this] { return m_queue.size() < kQueueDepth || !m_bRunning || m_bFailed; });
    if (m_bFailed) return;
    m_queue.push_back(std::move(item));
    m_changed.notify_all();
}

void CAviWriter::PutVideoFrame(const BYTE* pixels, int length, time_t seconds, WORD milliseconds) {
    // Reads members that the thread can change, so it is called with the lock held, and again
    // after the conversion, when the file may have failed or closed.
    auto refused = [&] {
        return !pixels || length <= 0 || !m_nCapacity || static_cast<DWORD>(length) > m_nCapacity || m_bFailed;
    };
    // A picture buffer the thread has written before is used again: no
    // allocation (and no fresh pages) per picture. The picture is converted
    // into it outside the lock, so the thread compresses meanwhile. A picture
    // shorter than the size goes in empty, and its write fails.
    std::vector<BYTE> data;
    DWORD planar = 0;
    int w = 0, h = 0;
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (refused()) return;
        if (!m_spare.empty()) {
            data = std::move(m_spare.back());
            m_spare.pop_back();
        }
        if (static_cast<DWORD>(length) == m_nCapacity) planar = m_nPlanarSize;
        w = m_nOpenWidth;
        h = m_nOpenHeight;
    }
    data.resize(planar);
    if (planar && !AVIConvertDibToI420(pixels, w, h, data.data())) data.clear();
    std::unique_lock<std::mutex> lock(m_lock);
    if (refused()) return;
    Item item;
    item.video = true;
    if (m_tVideoPrev && seconds) {
        // From 10 s 900 ms to 11 s 100 ms with carry 6 is 1000 - 900 + 6 + 100 = 206 ms, hence 6
        // slots and carry 6 again. The slots go to the new picture, which therefore fills the gap
        // before it.
        const int32_t elapsed = static_cast<int32_t>((seconds - m_tVideoPrev) * 1000 - m_wVideoPrevMs + m_nCarry +
                                                     milliseconds);
        const AviSlots s = AviComputeSlots(elapsed);
        item.slots = s.slots;
        m_nCarry = s.carry;
    }
    m_tVideoPrev = seconds;
    m_wVideoPrevMs = milliseconds;
    item.data = std::move(data);
    Enqueue(std::move(item), lock);
}

void CAviWriter::PutAudioFrame(const BYTE* samples, int length, time_t seconds, WORD milliseconds) {
    std::unique_lock<std::mutex> lock(m_lock);
    // Sound is refused until a picture with a time has come in, so it does not begin ahead of the
    // video.
    if (!samples || length <= 0 || !m_nCapacity || static_cast<DWORD>(length) > kAudioBufferSize || !m_tVideoPrev ||
        m_bFailed)
        return;
    Item item;
    if (m_tAudioPrev && seconds) {
        // Half a second is added before the division by 2000, so a silent block goes in for each
        // two seconds of distance, the first at 1.5 s: 1000 ms gives 0, 1500 gives 1 and 4000
        // gives 2.
        const int64_t d = (seconds - m_tAudioPrev) * 1000 - m_wAudioPrevMs + milliseconds + 500;
        item.silentBefore = d > 0 ? static_cast<int>(d / 2000) : 0;
    }
    m_tAudioPrev = seconds;
    m_wAudioPrevMs = milliseconds;
    // An odd last byte is left off, as a sample is two bytes.
    item.data.assign(samples, samples + (length & ~1));
    Enqueue(std::move(item), lock);
}

// Takes the lock, so WriteItem must run without it. The emptied queue and the notify release a
// producer waiting for room.
void CAviWriter::Fail(HRESULT hr) {
    m_hrLast = hr;
    CDebugTrace::Trace(g_trace, "AVIStreamWrite failed: 0x%08X %s\n", static_cast<unsigned>(hr), m_path.c_str());
    std::lock_guard<std::mutex> g(m_lock);
    m_bFailed = true;
    m_queue.clear();
    m_changed.notify_all();
}

// One picture goes out once per slot: 3 slots add 3 to m_nVideoWrites but 1 to m_nPictures. A
// missing stream skips the item and is no error.
bool CAviWriter::WriteItem(const Item& item) {
    if (item.video) {
        if (!m_pCompressed) return true;
        for (int i = 0; i < item.slots; ++i) {
            const HRESULT hr = AVIStreamWrite(m_pCompressed, m_nVideoPos++, 1, const_cast<BYTE*>(item.data.data()),
                                              static_cast<LONG>(item.data.size()), AVIIF_KEYFRAME, nullptr, nullptr);
            if (hr != AVIERR_OK) {
                Fail(hr);
                return false;
            }
            ++m_nVideoWrites;
        }
        ++m_nPictures;
        return true;
    }
    if (!m_pAudio) return true;
    if (item.silentBefore > 0) {
        std::vector<BYTE> silence(kSilentBlockBytes, 0);
        for (int i = 0; i < item.silentBefore; ++i) {
            const HRESULT hr = AVIStreamWrite(m_pAudio, m_nAudioPos++, 1, silence.data(),
                                              static_cast<LONG>(silence.size()), 0, nullptr, nullptr);
            if (hr != AVIERR_OK) {
                Fail(hr);
                return false;
            }
            ++m_nSilentBlocks;
        }
    }
    if (item.data.empty()) return true;
    const HRESULT hr = AVIStreamWrite(m_pAudio, m_nAudioPos++, 1, const_cast<BYTE*>(item.data.data()),
                                      static_cast<LONG>(item.data.size()), 0, nullptr, nullptr);
    if (hr != AVIERR_OK) {
        Fail(hr);
        return false;
    }
    ++m_nAudioBlocks;
    return true;
}

void CAviWriter::ThreadMain() {
    for (;;) {
        Item item;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_changed.wait(lock, [this] { return !m_queue.empty() || m_bStop; });
            if (m_queue.empty()) break;  // stopped with nothing left
            item = std::move(m_queue.front());
            m_queue.pop_front();
            m_changed.notify_all();
        }
        // Runs unlocked, so that pictures can be queued during compression. The result needs no
        // check: after a failure the queue is empty and the thread waits for Stop.
        WriteItem(item);
        if (item.video) {
            std::lock_guard<std::mutex> g(m_lock);
            if (m_spare.size() < kQueueDepth + 1) m_spare.push_back(std::move(item.data));
        }
    }
    Close();
    std::lock_guard<std::mutex> g(m_lock);
    m_bRunning = false;
    m_bStop = false;
    m_changed.notify_all();
}

void CAviWriter::Stop() {
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_bStop = true;
        m_changed.notify_all();
    }
    if (m_thread.joinable()) {
        // A thread cannot join itself; detached, it goes on to drain the queue and close the file.
        if (m_thread.get_id() == std::this_thread::get_id()) {
            m_thread.detach();
            return;
        }
        m_thread.join();
        return;
    }
    // No thread ran: what was handed in is written here, then the file closed.
    for (;;) {
        Item item;
        {
            std::lock_guard<std::mutex> g(m_lock);
            if (m_queue.empty()) break;
            item = std::move(m_queue.front());
            m_queue.pop_front();
        }
        if (!WriteItem(item)) break;
    }
    if (m_pFile) Close();
    std::lock_guard<std::mutex> g(m_lock);
    m_bStop = false;
}
