// CZyvAudioRender: plays 16-bit PCM on the default wave output through a
// ring of 16 blocks. Write copies the samples into a free block; when every
// block is still playing the samples are dropped (counted), so a stalled
// output never queues without bound. Write may be called from any thread.
#pragma once

#include <win/mmsystem.h>
#include <win/types.h>

#include <atomic>
#include <mutex>
#include <vector>

class CZyvAudioRender {
public:
    static constexpr int kBlocks = 16;
    static constexpr DWORD kBlockBytes = 8192;

    CZyvAudioRender() = default;
    ~CZyvAudioRender();
    CZyvAudioRender(const CZyvAudioRender&) = delete;
    CZyvAudioRender& operator=(const CZyvAudioRender&) = delete;

    BOOL Open(DWORD samplesPerSec, WORD bitsPerSample, WORD channels);
    void Close();
    BOOL IsOpen() const { return m_hOut != nullptr; }
    // FALSE when the samples were dropped (no free block, or not open).
    BOOL Write(const void* pcm, int size);
    DWORD GetDroppedBytes() const { return m_nDropped.load(); }

private:
    static void CALLBACK Done(HWAVEOUT, UINT msg, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR);
    struct Block {
        WAVEHDR header{};
        std::vector<char> bytes;
        std::atomic<bool> busy{false};
    };
    std::mutex m_lock;
    HWAVEOUT m_hOut = nullptr;
    Block m_blocks[kBlocks];
    int m_nNext = 0;
    std::atomic<DWORD> m_nDropped{0};
};
