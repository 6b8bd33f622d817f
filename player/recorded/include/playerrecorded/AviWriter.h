// The AVI writer of an export: the pictures and the sound that the view
// produces while it plays a recorded file go into one AVI file through
// AVIFile, video through the "MP43" compressor at 30 frames a second and
// sound as 8,000 samples a second of 16-bit mono PCM.
//
// The recording's irregular frame times become the fixed rate by repeating
// pictures: each picture fills as many 30-a-second slots as the time to the
// next one holds, the rounding carried on in milliseconds. Gaps in the sound
// are filled with silence.
//
// The callers hand in pictures and sound blocks (any thread); each picture is
// converted into the compressor's 4:2:0 planes on the caller's thread, and a
// writer thread of its own compresses and writes them. Every picture and
// block goes into the file in the order it was handed in: they wait in a
// bounded queue, and a caller whose item finds the queue full waits until the
// thread has taken one. A failed write ends the writing: the error is kept, later items are
// dropped and no caller waits any more.
#pragma once

#include <win/types.h>
#include <win/vfw.h>

#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The slot count of a picture that follows the previous one by elapsedMs
// (the carry already added), and the carry left: the 30-a-second slots the
// time holds, rounded, at least one.
struct AviSlots {
    int slots;
    int16_t carry;
};
AviSlots AviComputeSlots(int32_t elapsedMs);

class CAviWriter {
public:
    // Items the queue holds before a caller waits: pictures and sound blocks
    // together, room for a few pictures, so that the thread finds the next
    // one waiting when the caller is held up for a moment (with two, a
    // picture and its sound, it stood idle for about a fifth of an export).
    static constexpr size_t kQueueDepth = 8;
    // The sound buffer's size: a block must fit it.
    static constexpr DWORD kAudioBufferSize = 0x8000;
    // A silent block: 0.9 s of 8 kHz 16-bit mono.
    static constexpr DWORD kSilentBlockBytes = 14400;

    CAviWriter();
    virtual ~CAviWriter();
    CAviWriter(const CAviWriter&) = delete;
    CAviWriter& operator=(const CAviWriter&) = delete;

    virtual BOOL IsUsable() { return TRUE; }
    // Releases the streams and the file, in that order; the buffers go too.
    virtual void Close();

    // The picture's size; set before Open.
    DWORD m_nWidth = 0, m_nHeight = 0;

    // Creates the file and its streams. FALSE when it cannot (an open writer,
    // a file that cannot be created, a stream or format that the compressor
    // refuses); GetLastResult tells which. A missing MPEG-4 compressor shows
    // string 197 "Кодек MPEG4 не был установлен.".
    BOOL Open(const char* path);
    // Starts the writer thread (TRUE when it runs).
    BOOL StartThread();
    // One picture: width x height 32-bit pixels, rows bottom-up, and its time.
    // Ignored when the writer is not open, the length is not above 0 or it is
    // more than a picture, or after a failed write.
    void PutVideoFrame(const BYTE* pixels, int length, time_t seconds, WORD milliseconds);
    // One block of 8 kHz 16-bit mono PCM and its time. Blocks before the first
    // picture are dropped, and so are blocks over 32,768 bytes.
    void PutAudioFrame(const BYTE* samples, int length, time_t seconds, WORD milliseconds);
    // Writes what is queued, ends the thread, which closes the file, and
    // returns when it has. Without a thread the file is closed here.
    void Stop();

    bool IsOpen() const { return m_pFile != nullptr; }
    // A write failed: the export is to end with an error.
    bool HasWriteError() const;
    HRESULT GetLastResult() const { return m_hrLast; }
    const std::string& GetPath() const { return m_path; }
    // Counters of what went into the file.
    DWORD GetVideoWrites() const { return m_nVideoWrites; }
    DWORD GetPicturesWritten() const { return m_nPictures; }
    DWORD GetAudioBlocksWritten() const { return m_nAudioBlocks; }
    DWORD GetSilentBlocksWritten() const { return m_nSilentBlocks; }
    int16_t GetCarry() const { return m_nCarry; }

private:
    struct Item {
        bool video = false;
        int slots = 1;          // video: the slots the picture fills
        int silentBefore = 0;   // audio: silent blocks to write first
        std::vector<BYTE> data;
    };
    void Enqueue(Item&& item, std::unique_lock<std::mutex>& lock);
    void ThreadMain();
    bool WriteItem(const Item& item);
    void Fail(HRESULT hr);

    PAVIFILE m_pFile = nullptr;
    PAVISTREAM m_pVideo = nullptr, m_pCompressed = nullptr, m_pAudio = nullptr;
    bool m_bAviInit = false;
    std::string m_path;
    HRESULT m_hrLast = AVIERR_OK;
    DWORD m_nCapacity = 0;    // the bytes of a picture handed in (32-bit)
    DWORD m_nPlanarSize = 0;  // the bytes of a picture queued (I420)
    int m_nOpenWidth = 0, m_nOpenHeight = 0;

    // Under m_lock: the pacing, the queue and the thread's state.
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Item> m_queue;
    std::vector<std::vector<BYTE>> m_spare;  // written pictures' buffers
    time_t m_tVideoPrev = 0, m_tAudioPrev = 0;
    WORD m_wVideoPrevMs = 0, m_wAudioPrevMs = 0;
    int16_t m_nCarry = 0;
    bool m_bStop = false, m_bRunning = false, m_bFailed = false;
    std::thread m_thread;

    // The thread's own.
    LONG m_nVideoPos = 0, m_nAudioPos = 0;
    DWORD m_nVideoWrites = 0, m_nPictures = 0, m_nAudioBlocks = 0, m_nSilentBlocks = 0;
};
