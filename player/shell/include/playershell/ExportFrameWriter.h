// The view's export frame writer: each decoded picture of a conversion is
// stretched (halftone) to the export page's picture size in a memory context
// holding the page's export bitmap, the time caption is drawn on it, its
// lines go to the AVI writer with the frame's time, and the progress (the
// frame's place in the file) goes to the page as message 3325.
//
// The tile's queue thread writes; the page begins and ends a conversion on
// the user-interface thread. One lock covers both, so after End no picture
// touches the bitmap or the writer any more.
#pragma once

#include <mfc/gdi.h>
#include <win/types.h>
#include <zyvcodec/ZyvCodec.h>

#include <ctime>
#include <mutex>
#include <vector>

class CAviWriter;

// The page's progress message: wParam the percent.
#define WM_EXPORT_PROGRESS 3325

class CExportFrameWriter {
public:
    CExportFrameWriter() = default;
    ~CExportFrameWriter() { End(); }
    CExportFrameWriter(const CExportFrameWriter&) = delete;
    CExportFrameWriter& operator=(const CExportFrameWriter&) = delete;

    // Makes the export bitmap of width x height and starts taking pictures
    // for the writer; the progress counts from fileStart over fileLength
    // seconds and goes to progressWindow. FALSE when the bitmap cannot be made.
    BOOL Begin(CAviWriter* writer, int width, int height, time_t fileStart, int fileLength, HWND progressWindow);
    // No more pictures; the bitmap goes.
    void End();
    bool IsActive() const;

    // One decoded picture (32-bit, bottom-up for a positive height). TRUE
    // when it went to the writer.
    BOOL Write(const BITMAPINFOHEADER& header, const BYTE* pixels, time_t time, int milliseconds);
    // One decoded picture as the tile holds it: at the bitmap's size its
    // colours go straight into the bitmap, other sizes through Write.
    BOOL WritePicture(const CZyvPicture& picture, time_t time, int milliseconds);
    // One block of the export channel's decoded sound (8 kHz 16-bit mono).
    // The sound comes straight from the file player while the pictures wait
    // in the tile's queue: blocks before the first picture are kept (up to
    // kEarlySound) and go to the writer right after it.
    void WriteSound(const BYTE* samples, int length, time_t time, int milliseconds);
    static constexpr size_t kEarlySound = 64;

    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    DWORD GetFramesWritten() const { return m_nFrames; }
    int GetLastPercent() const { return m_nPercent; }
    // The export bitmap's pixels (bottom-up 32-bit rows), for the tests; null
    // outside a conversion.
    const BYTE* Bits() const { return static_cast<const BYTE*>(m_pBits); }

private:
    void DrawCaption(time_t time);
    // Write's work, under the lock.
    BOOL Put(const BITMAPINFOHEADER& header, const BYTE* pixels, time_t time, int milliseconds);
    // The caption, the picture to the writer, held sound, progress (under the lock).
    void Finish(time_t time, int milliseconds);

    mutable std::mutex m_lock;
    CAviWriter* m_pWriter = nullptr;
    CDC m_dc;
    CBitmap m_bitmap;
    CFont m_font;
    CBitmap* m_pOldBitmap = nullptr;
    CFont* m_pOldFont = nullptr;
    void* m_pBits = nullptr;
    int m_nWidth = 0, m_nHeight = 0;
    time_t m_tStart = 0;
    int m_nLength = 0;
    HWND m_hProgress = nullptr;
    int m_nPercent = -1;
    DWORD m_nFrames = 0;
    struct Sound {
        std::vector<BYTE> samples;
        time_t time;
        int milliseconds;
    };
    std::vector<Sound> m_early;
    CZyvColorSpace m_colour;
    std::vector<BYTE> m_scratch;  // a picture of another size, before its stretch
};
