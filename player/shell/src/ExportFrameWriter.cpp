#include <playershell/ExportFrameWriter.h>

#include <playeradapters/DebugTrace.h>
#include <playerrecorded/AviWriter.h>

#include <mfc/winuser.h>

#include <cstdio>
#include <cstring>

namespace {
CDebugTrace g_exportFrameTrace;
}  // namespace

BOOL CExportFrameWriter::Begin(CAviWriter* writer, int width, int height, time_t fileStart, int fileLength,
                               HWND progressWindow) {
    End();
    if (!writer || width <= 0 || height <= 0 || width > 8192 || height > 8192) return FALSE;
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_dc.CreateCompatibleDC(nullptr)) return FALSE;
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = width;
    bmi.bmiHeader.biHeight = height;  // bottom-up, as the writer takes the lines
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP h = ::CreateDIBSection(m_dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!h || !bits) {
        m_dc.DeleteDC();
        return FALSE;
    }
    m_bitmap.Attach(ToGdiObj(h));
    m_pOldBitmap = m_dc.SelectObject(&m_bitmap);
    m_font.Attach(ToGdiObj(::CreateFont(15, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial")));
    m_pOldFont = m_dc.SelectObject(&m_font);
    m_dc.SetBkMode(TRANSPARENT);
    m_dc.SetStretchBltMode(HALFTONE);
    m_pBits = bits;
    m_nWidth = width;
    m_nHeight = height;
    m_pWriter = writer;
    m_tStart = fileStart;
    m_nLength = fileLength;
    m_hProgress = progressWindow;
    m_nPercent = -1;
    m_nFrames = 0;
    m_early.clear();
    return TRUE;
}

void CExportFrameWriter::End() {
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_pWriter) return;
    m_pWriter = nullptr;
    if (m_pOldFont) m_dc.SelectObject(m_pOldFont);
    if (m_pOldBitmap) m_dc.SelectObject(m_pOldBitmap);
    m_pOldFont = nullptr;
    m_pOldBitmap = nullptr;
    m_dc.DeleteDC();
    m_font.DeleteObject();
    m_bitmap.DeleteObject();
    m_pBits = nullptr;
    m_hProgress = nullptr;
    m_early.clear();
}

bool CExportFrameWriter::IsActive() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_pWriter != nullptr;
}

// "%Y/%m/%d %H:%M:%S" in the PC's clock, white with a black edge, at the
// bottom left.
void CExportFrameWriter::DrawCaption(time_t time) {
    struct tm t{};
    localtime_r(&time, &t);
    char text[32];
    const int n = static_cast<int>(std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &t));
    const int H = m_nHeight;
    m_dc.SetTextColor(RGB(0, 0, 0));
    m_dc.TextOut(6, H - 19, text, n);
    m_dc.TextOut(6, H - 21, text, n);
    m_dc.TextOut(4, H - 19, text, n);
    m_dc.TextOut(4, H - 21, text, n);
    m_dc.SetTextColor(RGB(255, 255, 255));
    m_dc.TextOut(5, H - 20, text, n);
}

BOOL CExportFrameWriter::Write(const BITMAPINFOHEADER& header, const BYTE* pixels, time_t time, int milliseconds) {
    const int w = header.biWidth, rows = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    if (!pixels || w <= 0 || rows <= 0 || header.biBitCount != 32) return FALSE;
    std::lock_guard<std::mutex> g(m_lock);
    return Put(header, pixels, time, milliseconds);
}

BOOL CExportFrameWriter::Put(const BITMAPINFOHEADER& header, const BYTE* pixels, time_t time, int milliseconds) {
    const int w = header.biWidth, rows = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    if (!m_pWriter || !m_pBits) return FALSE;
    BITMAPINFO bmi{};
    bmi.bmiHeader = header;
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biCompression = BI_RGB;
    if (w == m_nWidth && rows == m_nHeight) {
        // The file's own size: the lines as they are (bottom-up into the bitmap).
        const size_t line = static_cast<size_t>(w) * 4;
        BYTE* out = static_cast<BYTE*>(m_pBits);
        if (header.biHeight > 0) {
            std::memcpy(out, pixels, line * rows);
        } else {
            for (int y = 0; y < rows; ++y) std::memcpy(out + line * (rows - 1 - y), pixels + line * y, line);
        }
    } else if (m_dc.StretchDIBits(0, 0, m_nWidth, m_nHeight, 0, 0, w, rows, pixels, &bmi, DIB_RGB_COLORS, SRCCOPY) ==
               0) {
        CDebugTrace::Trace(g_exportFrameTrace, "GetDIBits Error\n");
        return FALSE;
    }
    Finish(time, milliseconds);
    return TRUE;
}

BOOL CExportFrameWriter::WritePicture(const CZyvPicture& picture, time_t time, int milliseconds) {
    const int w = picture.GetWidth(), h = picture.GetHeight();
    if (w <= 0 || h <= 0) return FALSE;
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_pWriter || !m_pBits) return FALSE;
    if (w == m_nWidth && h == m_nHeight) {
        // Bottom-up, as the bitmap holds its lines.
        if (!m_colour.ToBGRA(picture, static_cast<BYTE*>(m_pBits), w * 4, w, h, TRUE)) return FALSE;
        Finish(time, milliseconds);
        return TRUE;
    }
    m_scratch.resize(static_cast<size_t>(w) * h * 4);
    if (!m_colour.ToBGRA(picture, m_scratch.data(), w * 4, w, h, TRUE)) return FALSE;
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = w;
    header.biHeight = h;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(w) * 4 * h;
    return Put(header, m_scratch.data(), time, milliseconds);
}

void CExportFrameWriter::Finish(time_t time, int milliseconds) {
    DrawCaption(time);
    const int length = m_nWidth * m_nHeight * 4;
    m_pWriter->PutVideoFrame(static_cast<const BYTE*>(m_pBits), length, time, static_cast<WORD>(milliseconds));
    if (++m_nFrames == 1) {
        for (const Sound& e : m_early)
            m_pWriter->PutAudioFrame(e.samples.data(), static_cast<int>(e.samples.size()), e.time,
                                     static_cast<WORD>(e.milliseconds));
        m_early.clear();
    }
    if (m_nLength > 0) {
        long long percent = (static_cast<long long>(time) - m_tStart) * 100 / m_nLength;
        if (percent < 0) percent = 0;
        if (percent > 100) percent = 100;
        if (percent != m_nPercent) {
            m_nPercent = static_cast<int>(percent);
            if (m_hProgress) ::PostMessage(m_hProgress, WM_EXPORT_PROGRESS, static_cast<WPARAM>(percent), 0);
        }
    }
}

void CExportFrameWriter::WriteSound(const BYTE* samples, int length, time_t time, int milliseconds) {
    if (!samples || length <= 0) return;
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_pWriter) return;
    if (m_nFrames > 0) {
        m_pWriter->PutAudioFrame(samples, length, time, static_cast<WORD>(milliseconds));
        return;
    }
    if (m_early.size() < kEarlySound) m_early.push_back(Sound{std::vector<BYTE>(samples, samples + length), time, milliseconds});
}
