// CPicture: at most one picture decoded from a file's bytes; empty at first.
// A caller releases the held picture before loading another one.
#pragma once

#include <mfc/olepicture.h>

#include <cstddef>

class CPicture {
public:
    CPicture() = default;
    ~CPicture();
    CPicture(const CPicture&) = delete;
    CPicture& operator=(const CPicture&) = delete;

    // Decodes the bytes (the caller keeps them). False, after a message box
    // ("CPicture Error") owned by the main window, when no memory could be
    // had or the decoder offers no IPicture; bytes the decoder refuses give
    // true with no picture held, so users test GetPicture() before drawing.
    bool LoadFromBuffer(const BYTE* bytes, size_t count);
    void ReleasePicture();
    IPicture* GetPicture() const { return m_pPicture; }

private:
    IPicture* m_pPicture = nullptr;
};
