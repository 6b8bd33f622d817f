// The audio renderer: a looping sound buffer refilled chunk by chunk by a
// play thread.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "talview/TalView.h"
#include "win/thread.h"

namespace {

// Plays PCM through a looping DirectSound buffer that a thread keeps refilling from the caller's
// source. Attach builds the device, the buffer and one notification per chunk; Play fills the
// buffer except for its last chunk and starts PlayThread. Each notification wakes the thread,
// which fetches one chunk and writes it at m_nNextChunk. Stop halts the buffer and signals the
// thread to end, and Detach releases the objects after that. The methods share their state under
// m_lock, which a thread may enter again while holding it.
TALRESULT Result(LONG code, LONG detail = 0) { return TALRESULT{code, detail}; }

// Holds the renderer's lock for a scope; Unlock leaves it early.
class ScopedTalLock {
public:
    explicit ScopedTalLock(CTalCritialSection& lock) : lock_(lock) { lock_.Lock(); }
    ~ScopedTalLock() {
        if (held_) lock_.Unlock();
    }
    // Gives up only this scope's entry. If a caller on the same thread also holds the lock, it
    // stays taken, so callers that hold it leave it before calling Stop.
    void Unlock() {
        if (held_) {
            held_ = false;
            lock_.Unlock();
        }
    }
    void Relock() {
        if (!held_) {
            lock_.Lock();
            held_ = true;
        }
    }

private:
    CTalCritialSection& lock_;
    bool held_ = true;
};

template <typename T>
void ReleaseInterface(T*& p) {
    if (p) {
        p->Release();
        p = nullptr;
    }
}

}  // namespace

CTalAudioRender::CTalAudioRender()
    : m_hWnd(),
      m_pDS(nullptr),
      m_pBuffer(nullptr),
      m_pNotify(nullptr),
      m_hEvents{nullptr, nullptr},
      m_nChunks(0),
      m_pPositions(nullptr),
      m_hThread(nullptr),
      m_dwThreadId(0),
      m_desc{},
      m_nNextChunk(0) {}

CTalAudioRender::CTalAudioRender(const CTalAudioRender&) : CTalAudioRender() {}

CTalAudioRender& CTalAudioRender::operator=(const CTalAudioRender& other) {
    if (this != &other) Detach();
    return *this;
}

CTalAudioRender::~CTalAudioRender() { Detach(); }

TALRESULT CTalAudioRender::Attach(HWND window, DESCRIPTION* d) {
    // The chunk size is tested before it divides. A buffer of 8000 with chunks of 2000 passes as
    // four chunks; chunks of 3000 leave a remainder and are refused.
    if (!d || !d->bufferSize || !d->chunkSize || d->bufferSize % d->chunkSize != 0 ||
        d->bufferSize / d->chunkSize < 2 || !d->source)
        return Result(TALERR_INVALID);

    ScopedTalLock lock(m_lock);
    // The device pointer is tested too, because a renderer attached with a null window would
    // otherwise look detached.
    if (m_hWnd || m_pDS) return Result(TALERR_ALREADY);

    m_hWnd = window;
    HRESULT hr = DirectSoundCreate8(nullptr, &m_pDS, nullptr);
    if (FAILED(hr)) {
        m_pDS = nullptr;
        m_hWnd = HWND();
        return Result(TALERR_CREATESOUND, hr);
    }
    // Detach releases whatever exists so far and clears m_hWnd, so Attach can be tried again. It
    // enters the lock a second time on this thread.
    auto fail = [&](LONG code, LONG detail) {
        Detach();
        return Result(code, detail);
    };
    hr = m_pDS->SetCooperativeLevel(window, DSSCL_NORMAL);
    if (FAILED(hr)) return fail(TALERR_COOPLEVEL, hr);

    WAVEFORMATEX format = d->format;
    DSBUFFERDESC bd{};
    bd.dwSize = sizeof(bd);
    bd.dwFlags = DSBCAPS_LOCSOFTWARE | DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2;
    bd.dwBufferBytes = d->bufferSize;
    bd.lpwfxFormat = &format;
    IDirectSoundBuffer* buffer = nullptr;
    hr = m_pDS->CreateSoundBuffer(&bd, &buffer, nullptr);
    if (FAILED(hr)) return fail(TALERR_CREATEBUFFER, hr);
    hr = buffer->QueryInterface(IID_IDirectSoundBuffer8, reinterpret_cast<void**>(&m_pBuffer));
    // The queried interface holds its own reference, so this one is given back whether or not the
    // query succeeded.
    buffer->Release();
    if (FAILED(hr)) {
        m_pBuffer = nullptr;
        return fail(TALERR_CREATEBUFFER, hr);
    }
    hr = m_pBuffer->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&m_pNotify));
    if (FAILED(hr)) {
        m_pNotify = nullptr;
        return fail(TALERR_NONOTIFY, hr);
    }

    m_nChunks = d->bufferSize / d->chunkSize;
    m_pPositions = new (std::nothrow) DSBPOSITIONNOTIFY[m_nChunks];
    if (!m_pPositions) return fail(TALERR_NOTIFYMEMORY, ERROR_NOT_ENOUGH_MEMORY);
    m_hEvents[0] = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    m_hEvents[1] = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    if (!m_hEvents[0] || !m_hEvents[1]) return fail(TALERR_NOTIFYMEMORY, ERROR_NOT_ENOUGH_MEMORY);
    // One notification at the start of each chunk, all on the same event: four chunks of 2000 give
    // offsets 0, 2000, 4000 and 6000.
    for (DWORD i = 0; i < m_nChunks; ++i) {
        m_pPositions[i].dwOffset = i * d->chunkSize;
        m_pPositions[i].hEventNotify = m_hEvents[0];
    }
    hr = m_pNotify->SetNotificationPositions(m_nChunks, m_pPositions);
    if (FAILED(hr)) return fail(TALERR_SETNOTIFY, hr);

    m_nNextChunk = 0;
    // Only the pointer to the source is kept, so the source must stay alive until the play thread
    // has ended.
    m_desc = *d;
    return Result(TAL_OK);
}

void CTalAudioRender::Detach() {
    if (m_hThread) {
        if (GetCurrentThreadId() == m_dwThreadId) {
            // From the play thread itself: it cannot wait for its own end, so
            // it only stops; the objects go with the next Detach.
            Stop();
            return;
        }
        Stop();
        // The thread still uses the buffer and the source: nothing is
        // released before it has ended.
        for (;;) {
            HANDLE thread = nullptr;
            {
                ScopedTalLock lock(m_lock);
                ReapThread();
                if (!m_hThread) break;
                // The wait uses its own handle, since a Stop on another thread may reap the thread
                // and close m_hThread meanwhile. It happens outside the lock, which the play
                // thread may need before it can end.
                if (!DuplicateHandle(GetCurrentProcess(), m_hThread, GetCurrentProcess(), &thread, 0, FALSE,
                                     DUPLICATE_SAME_ACCESS))
                    thread = nullptr;
                SetEvent(m_hEvents[1]);
            }
            if (!thread) break;
            std::fprintf(stderr, "TalView: the audio play thread has not ended; waiting for it\n");
            WaitForSingleObject(thread, kStopWaitMs);
            CloseHandle(thread);
        }
    }

    ScopedTalLock lock(m_lock);
    ReleaseInterface(m_pNotify);
    ReleaseInterface(m_pBuffer);
    ReleaseInterface(m_pDS);
    for (HANDLE& e : m_hEvents) {
        if (e) CloseHandle(e);
        e = nullptr;
    }
    delete[] m_pPositions;
    m_pPositions = nullptr;
    m_nChunks = 0;
    m_hWnd = HWND();
}

// Polls with a zero timeout and never blocks. Call it with the lock held, as it changes m_hThread
// and m_dwThreadId.
void CTalAudioRender::ReapThread() {
    if (m_hThread && WaitForSingleObject(m_hThread, 0) == WAIT_OBJECT_0) {
        CloseHandle(m_hThread);
        m_hThread = nullptr;
        m_dwThreadId = 0;
    }
}

TALRESULT CTalAudioRender::Play() {
    ScopedTalLock lock(m_lock);
    if (!m_pDS || !m_pBuffer || !m_pNotify) return Result(TALERR_NOTATTACHED);
    ReapThread();
    if (m_hThread) return Result(TALERR_ALREADY);

    HRESULT hr = m_pBuffer->SetCurrentPosition(0);
    if (FAILED(hr)) return Result(TALERR_SOUND, hr);

    // Every chunk but the last before playing starts; the notification at 0
    // then asks for the last one.
    m_nNextChunk = 0;
    // With a buffer of 8000 and chunks of 2000 this is 6000 bytes, chunks 0 to 2, and m_nNextChunk
    // becomes 3. The notification at 0 fills chunk 3; the one at 2000 refills chunk 0, which has
    // just been played.
    const DWORD first = m_desc.bufferSize - m_desc.chunkSize;
    std::unique_ptr<BYTE[]> block(new (std::nothrow) BYTE[first]);
    if (!block) return Result(TALERR_SOUND, ERROR_NOT_ENOUGH_MEMORY);
    // Runs with the lock held, unlike the calls from the play thread, so the source must not wait
    // here for another thread that needs this renderer.
    m_desc.source->GetAudioData(block.get(), first);
    TALRESULT r = Write(block.get(), first);
    if (!r.Succeeded()) return r;
    m_nNextChunk = m_nChunks - 1;

    // A stop or a chunk request left over from an earlier run would end the
    // new thread at once or overwrite the chunk about to play.
    ResetEvent(m_hEvents[0]);
    ResetEvent(m_hEvents[1]);
    unsigned id = 0;
    // The new thread first waits for the lock held here, so m_hThread and m_dwThreadId are set
    // before it goes on.
    uintptr_t thread = _beginthreadex(nullptr, 0, &CTalAudioRender::PlayThread, this, 0, &id);
    if (!thread) return Result(TALERR_STARTTHREAD, LONG(GetLastError()));
    m_hThread = reinterpret_cast<HANDLE>(thread);
    m_dwThreadId = id;

    hr = m_pBuffer->Play(0, 0, DSBPLAY_LOOPING);
    if (FAILED(hr)) {
        // Stop can only release its own entry of the lock. With this one still held, the new
        // thread could not get past its first lock and Stop would time out.
        lock.Unlock();
        Stop();
        return Result(TALERR_SOUND, hr);
    }
    return Result(TAL_OK);
}

unsigned int __stdcall CTalAudioRender::PlayThread(void* p) {
    auto* self = static_cast<CTalAudioRender*>(p);
    HANDLE events[2];
    DWORD chunk;
    CTalAudioSource* source;
    {
        ScopedTalLock lock(self->m_lock);
        // The stop event first, so that a stop is never starved by chunk requests.
        events[0] = self->m_hEvents[1];
        events[1] = self->m_hEvents[0];
        chunk = self->m_desc.chunkSize;
        source = self->m_desc.source;
    }
    for (;;) {
        DWORD w = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        if (w != WAIT_OBJECT_0 + 1) break;  // stop, or the events are gone
        std::unique_ptr<BYTE[]> block(new (std::nothrow) BYTE[chunk]);
        if (!block) {
            // On this thread Stop sets the stop event and returns without waiting; the wait at the
            // top of the loop then sees that event and ends the thread.
            self->Stop();
            continue;
        }
        // Called without the lock, so a slow source does not block other calls. A Stop arriving
        // meanwhile waits until this chunk is finished or its time is up.
        source->GetAudioData(block.get(), chunk);
        ScopedTalLock lock(self->m_lock);
        TALRESULT r = self->Write(block.get(), chunk);
        if (!r.Succeeded()) {
            lock.Unlock();
            self->Stop();
            continue;
        }
        self->m_nNextChunk = (self->m_nNextChunk + 1) % self->m_nChunks;
    }
    return 0;
}

TALRESULT CTalAudioRender::Write(void* data, DWORD length) {
    ScopedTalLock lock(m_lock);
    if (!m_pDS || !m_pBuffer) return Result(TALERR_NOTATTACHED);
    return WriteAt(data, length, true);
}

TALRESULT CTalAudioRender::WriteAt(const void* data, DWORD length, bool restoreWhenLost) {
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    HRESULT hr = m_pBuffer->Lock(m_nNextChunk * m_desc.chunkSize, length, &p1, &n1, &p2, &n2, 0);
    // Retried once after restoring; a second loss is returned as TALERR_LOCKSOUND instead of
    // recursing again.
    if (hr == DSERR_BUFFERLOST && restoreWhenLost) {
        m_pBuffer->Restore();
        return WriteAt(data, length, false);
    }
    if (FAILED(hr)) return Result(TALERR_LOCKSOUND, hr);
    std::memcpy(p1, data, n1);
    // A lock that runs past the buffer's end comes back in two parts: 3000 bytes at offset 6000 of
    // 8000 give 2000 there and 1000 at the start.
    if (p2 && n1 < length) std::memcpy(p2, static_cast<const BYTE*>(data) + n1, std::min(n2, length - n1));
    hr = m_pBuffer->Unlock(p1, n1, p2, n2);
    if (FAILED(hr)) return Result(TALERR_UNLOCKSOUND, hr);
    return Result(TAL_OK);
}

TALRESULT CTalAudioRender::Stop() {
    ScopedTalLock lock(m_lock);
    if (!m_pDS || !m_pBuffer || !m_pNotify) return Result(TALERR_NOTATTACHED);
    HRESULT hr = m_pBuffer->Stop();
    if (FAILED(hr)) return Result(TALERR_SOUND, hr);
    ReapThread();
    if (!m_hThread) return Result(TAL_OK);
    SetEvent(m_hEvents[1]);
    if (GetCurrentThreadId() == m_dwThreadId) return Result(TAL_OK);  // the thread leaves its loop at its next wait

    // The thread may be waiting for the lock to finish a chunk: leave it
    // while waiting for the thread.
    HANDLE thread = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), m_hThread, GetCurrentProcess(), &thread, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return Result(TALERR_SOUND, LONG(GetLastError()));
    lock.Unlock();
    DWORD w = WaitForSingleObject(thread, kStopWaitMs);
    CloseHandle(thread);
    lock.Relock();
    // m_hThread is kept on a timeout, so Play answers TALERR_ALREADY until the old thread has
    // ended.
    if (w != WAIT_OBJECT_0) {
        std::fprintf(stderr, "TalView: the audio play thread did not end within %u ms\n", unsigned(kStopWaitMs));
        return Result(TALERR_SOUND, ERROR_TIMEOUT);
    }
    ReapThread();
    return Result(TAL_OK);
}
