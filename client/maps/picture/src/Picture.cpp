// Decoding map pictures from their bytes.
#include "mappicture/Picture.h"

#include <mfc/afxwin.h>
#include <mfc/msgbox.h>

#include <cstring>

namespace {

// Decodes picture bytes through OLE and holds the resulting IPicture until it is released or the
// holder is destroyed. LoadFromBuffer copies the caller's bytes into a global block, puts a stream
// on it and lets OleLoadPicture read from there.
void ShowPictureError(const char* text) {
    CWnd* main = AfxGetMainWnd();
    ::MessageBox(main ? main->GetSafeHwnd() : nullptr, text, "CPicture Error", MB_OK | MB_ICONERROR);
}

}  // namespace

CPicture::~CPicture() { ReleasePicture(); }

void CPicture::ReleasePicture() {
    if (m_pPicture) m_pPicture->Release();
    m_pPicture = nullptr;
}

bool CPicture::LoadFromBuffer(const BYTE* bytes, size_t count) {
    // OleLoadPicture takes the size as a signed LONG, so anything above 0x7FFFFFFF is treated as
    // memory that could not be had.
    HGLOBAL mem = count <= 0x7FFFFFFF ? GlobalAlloc(GMEM_MOVEABLE, count) : nullptr;
    if (!mem || (!bytes && count)) {
        GlobalFree(mem);
        ShowPictureError("Can not allocate enough memory\t");
        return false;
    }
    if (count) std::memcpy(GlobalLock(mem), bytes, count);
    GlobalUnlock(mem);
    IStream* stream = nullptr;
    // TRUE makes the stream the owner of the block: once this succeeds, Release frees it.
    if (CreateStreamOnHGlobal(mem, TRUE, &stream) != S_OK) {
        GlobalFree(mem);
        return false;
    }
    const HRESULT hr =
        OleLoadPicture(stream, static_cast<LONG>(count), FALSE, IID_IPicture, reinterpret_cast<void**>(&m_pPicture));
    stream->Release();
    if (hr == E_NOINTERFACE) {
        ShowPictureError("IPicture format is not supported\t");
        return false;
    }
    return true;
}
