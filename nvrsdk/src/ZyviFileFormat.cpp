/*
 * Reads and writes the byte layouts of the recorder's segment files and backup files. Fields are
 * moved one by one between fixed offsets and plain structures, so structure padding and host byte
 * order stay out of nearly all of the file format. Byte sources give the index reader one
 * interface over memory and disk files. The backup writer collects index entries and frame data in
 * memory, works out all offsets in Finish, then builds and writes the whole file in one go.
 */
#include <zyvisdk/ZyviFileFormat.h>

#include <mfc/cfile.h>
#include <win/files.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

namespace {

// Stops at the first zero, at the field width or at outSize - 1, so a field without a terminator
// still gives a terminated string. A full 32-byte field read into 32 bytes keeps 31 characters.
// outSize must be at least 1.
void GetText(const BYTE* p, size_t width, char* out, size_t outSize) {
    size_t n = 0;
    while (n < width && n + 1 < outSize && p[n]) ++n;
    memcpy(out, p, n);
    out[n] = 0;
}

// Clears the whole field first, so no old bytes remain behind a short text. A text is cut to width
// - 1 characters, 31 in a 32-byte field, which keeps the last byte zero.
void PutText(BYTE* p, size_t width, const char* text) {
    memset(p, 0, width);
    if (!text) return;
    size_t n = strlen(text);
    if (n > width - 1) n = width - 1;
    memcpy(p, text, n);
}

// The text and its terminating zero, nothing after it.
bool TextIs(const BYTE* p, const char* text) { return memcmp(p, text, strlen(text) + 1) == 0; }

struct SegmentVersion {
    const char* text;
    DWORD code;
};
// Each text is 23 characters long, so the 24 bytes that ZyviParseSegmentHeader compares include
// the terminating zero.
const SegmentVersion kSegmentVersions[] = {
    {"NVR File System Ver.1.0", 0x10000},
    {"NVR File System Ver.1.1", 0x10001},
    {"NVR File System Ver.2.0", 0x20000},
    {"NVR File System Ver.2.1", 0x20001},
};

}  // namespace

// ---- frame header ---------------------------------------------------------------------------------

void ZyviGetFrameHeader(const BYTE* p, ZYVI_FRAME_HEADER* out) {
    out->dwOffset = ZyviGetLE32(p);
    out->dwLength = ZyviGetLE32(p + 4);
    out->dwTime = ZyviGetLE32(p + 8);
    out->wMillisecond = ZyviGetLE16(p + 12);
    out->nZone = (SHORT)ZyviGetLE16(p + 14);
    out->byDst = p[16];
    out->byType = p[17];
    out->wFlags = ZyviGetLE16(p + 18);
    out->dwCarried[0] = ZyviGetLE32(p + 20);
    out->dwCarried[1] = ZyviGetLE32(p + 24);
    out->wWidth = ZyviGetLE16(p + 28);
    out->wHeight = ZyviGetLE16(p + 30);
    out->wExtra = ZyviGetLE16(p + 32);
    out->wChannel = ZyviGetLE16(p + 34);
    out->dwCodec = ZyviGetLE32(p + 36);
}

void ZyviPutFrameHeader(BYTE* p, const ZYVI_FRAME_HEADER& h) {
    ZyviPutLE32(p, h.dwOffset);
    ZyviPutLE32(p + 4, h.dwLength);
    ZyviPutLE32(p + 8, h.dwTime);
    ZyviPutLE16(p + 12, h.wMillisecond);
    ZyviPutLE16(p + 14, (WORD)h.nZone);
    p[16] = h.byDst;
    p[17] = h.byType;
    ZyviPutLE16(p + 18, h.wFlags);
    ZyviPutLE32(p + 20, h.dwCarried[0]);
    ZyviPutLE32(p + 24, h.dwCarried[1]);
    ZyviPutLE16(p + 28, h.wWidth);
    ZyviPutLE16(p + 30, h.wHeight);
    ZyviPutLE16(p + 32, h.wExtra);
    ZyviPutLE16(p + 34, h.wChannel);
    ZyviPutLE32(p + 36, h.dwCodec);
}

// ---- sources -----------------------------------------------------------------------------------

DWORD CZyviMemorySource::ReadAt(ULONGLONG offset, void* destination, DWORD n) {
    if (!destination || offset >= m_nSize) return 0;
    size_t left = m_nSize - (size_t)offset;
    size_t k = n < left ? n : left;
    memcpy(destination, m_pData + offset, k);
    return (DWORD)k;
}

CZyviFileSource::CZyviFileSource() : m_pFile(nullptr) {}
CZyviFileSource::~CZyviFileSource() { Close(); }

// Drops any file already open, even if the new path then fails, so after FALSE the source is
// closed.
BOOL CZyviFileSource::Open(const char* path) {
    Close();
    if (!path || !*path) return FALSE;
    // As the platform's file calls take it: a drive letter stands for the
    // drive map's folder of that drive (recording folders lie on drives).
    std::string native;
    if (!zyv::NativePath(path, native)) {
        errno = ENOENT;
        return FALSE;
    }
    auto* f = new (std::nothrow) CFile;
    if (!f) return FALSE;
    // shareDenyNone lets other programs keep the file open for reading and writing meanwhile.
    if (!f->Open(native.c_str(), CFile::modeRead | CFile::shareDenyNone)) {
        delete f;
        return FALSE;
    }
    m_pFile = f;
    return TRUE;
}

void CZyviFileSource::Close() {
    auto* f = static_cast<CFile*>(m_pFile);
    // The member is cleared before closing, so the source counts as closed even when CFile::Close
    // throws. The exception is swallowed because the destructor also comes through here.
    m_pFile = nullptr;
    if (!f) return;
    try {
        f->Close();
    } catch (CException* e) {
        e->Delete();
    }
    delete f;
}

BOOL CZyviFileSource::IsOpen() const { return m_pFile != nullptr; }

// Repeats short reads until n bytes have arrived or the file ends, so a smaller result means end
// of file. An exception gives 0, even if some bytes already reached the destination.
DWORD CZyviFileSource::ReadAt(ULONGLONG offset, void* destination, DWORD n) {
    auto* f = static_cast<CFile*>(m_pFile);
    if (!f || !destination || !n) return 0;
    try {
        f->Seek((LONGLONG)offset, CFile::begin);
        DWORD got = 0;
        while (got < n) {
            UINT k = f->Read(static_cast<BYTE*>(destination) + got, n - got);
            if (k == 0) break;
            got += k;
        }
        return got;
    } catch (CException* e) {
        e->Delete();
        return 0;
    }
}

ULONGLONG CZyviFileSource::GetSize() {
    auto* f = static_cast<CFile*>(m_pFile);
    if (!f) return 0;
    try {
        return f->GetLength();
    } catch (CException* e) {
        e->Delete();
        // A failed query looks like an empty file, which makes ZyviReadIndex refuse any index that
        // has entries.
        return 0;
    }
}

// Decodes an index table in chunks of up to 256 entries, so the raw bytes need just a fixed stack
// buffer. Whenever it returns FALSE the output is empty; a size too small for one entry gives TRUE
// and an empty list.
BOOL ZyviReadIndex(IZyviByteSource& src, ULONGLONG offset, DWORD sizeBytes, std::vector<ZYVI_FRAME_HEADER>& out) {
    out.clear();
    // A trailing partial entry is ignored: with 40-byte entries, 100 bytes give 2 entries.
    const DWORD count = sizeBytes / ZYVI_INDEX_ENTRY_SIZE;
    const ULONGLONG bytes = (ULONGLONG)count * ZYVI_INDEX_ENTRY_SIZE;
    const ULONGLONG size = src.GetSize();
    // The offset and size come from the file: the entries must lie inside it.
    if (offset > size || bytes > size - offset) return FALSE;
    try {
        // Reserved only after the range check, so a damaged size field cannot ask for more entries
        // than the file could hold.
        out.reserve(count);
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    BYTE chunk[ZYVI_INDEX_ENTRY_SIZE * 256];
    ULONGLONG at = offset;
    DWORD left = count;
    while (left) {
        DWORD k = left < 256 ? left : 256;
        DWORD want = k * ZYVI_INDEX_ENTRY_SIZE;
        // A short read fails the whole index, because decoding the rest of the chunk would use
        // stale bytes.
        if (src.ReadAt(at, chunk, want) != want) {
            out.clear();
            return FALSE;
        }
        for (DWORD i = 0; i < k; ++i) {
            ZYVI_FRAME_HEADER e;
            ZyviGetFrameHeader(chunk + i * ZYVI_INDEX_ENTRY_SIZE, &e);
            out.push_back(e);
        }
        at += want;
        left -= k;
    }
    return TRUE;
}

// ---- segment files ---------------------------------------------------------------------------------

int ZyviParseSegmentHeader(const BYTE* p, size_t n, ZYVI_SEGMENT_HEADER* out) {
    memset(out, 0, sizeof *out);
    if (!p || n < ZYVI_SEGMENT_HEADER_SIZE) return ZYVI_FILE_SHORT;
    if (!TextIs(p, ZYVI_COMPANY_TEXT)) return ZYVI_FILE_COMPANY;
    for (const auto& v : kSegmentVersions)
        if (memcmp(p + 32, v.text, 24) == 0) out->dwVersion = v.code;
    out->dwDeviceId = ZyviGetLE32(p + 64);
    GetText(p + 68, 32, out->szDeviceName, sizeof out->szDeviceName);
    out->dwCameraId = ZyviGetLE32(p + 100);
    GetText(p + 104, 32, out->szCameraName, sizeof out->szCameraName);
    out->dwStart = ZyviGetLE32(p + 136);
    out->wStartExtra = ZyviGetLE16(p + 140);
    out->nZone = (SHORT)ZyviGetLE16(p + 142);
    out->dwEnd = ZyviGetLE32(p + 144);
    out->wEndExtra = ZyviGetLE16(p + 148);
    out->byDst = p[152];
    out->dwDataSize = ZyviGetLE32(p + 164);
    out->dwIndexOffset = ZyviGetLE32(p + 168);
    out->dwIndexSize = ZyviGetLE32(p + 172);
    return out->dwVersion ? ZYVI_FILE_OK : ZYVI_FILE_VERSION;
}

// The version on disk comes from versionText and not from h.dwVersion. It has to be one of the
// texts in kSegmentVersions for ZyviParseSegmentHeader to accept the result. Bytes between the
// fields stay zero.
void ZyviBuildSegmentHeader(BYTE* p, const ZYVI_SEGMENT_HEADER& h, const char* versionText) {
    memset(p, 0, ZYVI_SEGMENT_HEADER_SIZE);
    PutText(p, 32, ZYVI_COMPANY_TEXT);
    PutText(p + 32, 24, versionText);
    ZyviPutLE32(p + 64, h.dwDeviceId);
    PutText(p + 68, 32, h.szDeviceName);
    ZyviPutLE32(p + 100, h.dwCameraId);
    PutText(p + 104, 32, h.szCameraName);
    ZyviPutLE32(p + 136, h.dwStart);
    ZyviPutLE16(p + 140, h.wStartExtra);
    ZyviPutLE16(p + 142, (WORD)h.nZone);
    ZyviPutLE32(p + 144, h.dwEnd);
    ZyviPutLE16(p + 148, h.wEndExtra);
    p[152] = h.byDst;
    ZyviPutLE32(p + 164, h.dwDataSize);
    ZyviPutLE32(p + 168, h.dwIndexOffset);
    ZyviPutLE32(p + 172, h.dwIndexSize);
}

// Compares the tail of the path, ignoring case for the letters A to Z. ext should include its dot,
// since without it "tal" would also match a name such as "metal".
BOOL ZyviHasExtension(const char* path, const char* ext) {
    if (!path || !ext) return FALSE;
    size_t n = strlen(path), e = strlen(ext);
    if (n < e) return FALSE;
    for (size_t i = 0; i < e; ++i) {
        char a = path[n - e + i], b = ext[i];
        if (a >= 'a' && a <= 'z') a = (char)(a - 32);
        if (b >= 'a' && b <= 'z') b = (char)(b - 32);
        if (a != b) return FALSE;
    }
    return TRUE;
}

// Cuts as many characters as ext has and appends ext, without looking for a dot, so the old
// extension must be equally long. "cam1.idx" with ".dat" keeps 4 characters and gives "cam1.dat",
// needing 9 bytes. A result that does not fit leaves an empty string, not a cut one.
void ZyviReplaceExtension(const char* path, const char* ext, char* out, size_t outSize) {
    if (!out || !outSize) return;
    out[0] = 0;
    if (!path || !ext) return;
    size_t n = strlen(path), e = strlen(ext);
    size_t keep = n >= e ? n - e : 0;
    if (keep + e + 1 > outSize) return;
    memcpy(out, path, keep);
    memcpy(out + keep, ext, e + 1);
}

// ---- backup files -----------------------------------------------------------------------------------

int ZyviParseTalHeader(const BYTE* p, size_t n, ZYVI_TAL_HEADER* out) {
    memset(out, 0, sizeof *out);
    if (!p || n < 128) return ZYVI_FILE_SHORT;
    if (!TextIs(p, ZYVI_COMPANY_TEXT)) return ZYVI_FILE_COMPANY;
    if (TextIs(p + 32, ZYVI_TAL_VERSION_21)) out->dwVersion = 0x20001;
    else if (TextIs(p + 32, ZYVI_TAL_VERSION_20)) out->dwVersion = 0x20000;
    else return ZYVI_FILE_VERSION;
    GetText(p + 64, 32, out->szDeviceName, sizeof out->szDeviceName);
    // Copied as raw bytes, unlike the numbers around it, so the address keeps the byte order it
    // has in the file. ZyviBuildTalHeader writes it back the same way.
    memcpy(&out->dwAddress, p + 96, 4);
    out->dwType = ZyviGetLE32(p + 116);
    // Only version 2.1 carries this value; for 2.0 the bytes are ignored and it reads as 0.
    out->nCorrection = out->dwVersion == 0x20001 ? (LONG)ZyviGetLE32(p + 120) : 0;
    out->dwChannels = ZyviGetLE32(p + 124);
    // The table has sixteen entries; a larger count would read past it.
    if (out->dwChannels < 1 || out->dwChannels > ZYVI_TAL_MAX_CHANNELS) return ZYVI_FILE_CHANNELS;
    // Only the used part of the table has to be present, so a buffer that ends after the last
    // channel is accepted.
    if (n < 128 + (size_t)out->dwChannels * ZYVI_TAL_CHANNEL_SIZE) return ZYVI_FILE_SHORT;
    for (DWORD i = 0; i < out->dwChannels; ++i) {
        // A channel's fields take 76 bytes, and sixteen of them after the first 128 bytes end at
        // 1344, where the closing fields begin.
        const BYTE* c = p + 128 + i * ZYVI_TAL_CHANNEL_SIZE;
        ZYVI_TAL_CHANNEL& ch = out->channel[i];
        ch.byChannel = c[0];
        GetText(c + 4, 32, ch.szCameraName, sizeof ch.szCameraName);
        ch.dwFirstTime = ZyviGetLE32(c + 36);
        ch.wFirstMillisecond = ZyviGetLE16(c + 40);
        ch.nFirstZone = (SHORT)ZyviGetLE16(c + 42);
        ch.dwVideoIndexOffset = ZyviGetLE32(c + 44);
        ch.dwVideoIndexSize = ZyviGetLE32(c + 48);
        ch.dwVideoDataOffset = ZyviGetLE32(c + 52);
        ch.dwVideoDataSize = ZyviGetLE32(c + 56);
        ch.dwAudioIndexOffset = ZyviGetLE32(c + 60);
        ch.dwAudioIndexSize = ZyviGetLE32(c + 64);
        ch.dwAudioDataOffset = ZyviGetLE32(c + 68);
        ch.dwAudioDataSize = ZyviGetLE32(c + 72);
    }
    // The closing fields need the complete header; with a shorter buffer they stay zero and the
    // result is still ZYVI_FILE_OK.
    if (n >= ZYVI_TAL_HEADER_SIZE) {
        out->dwCreated = ZyviGetLE32(p + 1344);
        out->dwFileStart = ZyviGetLE32(p + 1348);
        out->dwRunEnd = ZyviGetLE32(p + 1352);
        out->dwSequence = ZyviGetLE32(p + 1356);
    }
    return ZYVI_FILE_OK;
}

// p must have room for ZYVI_TAL_HEADER_SIZE bytes. Any version other than 0x20000 is written with
// the 2.1 text.
void ZyviBuildTalHeader(BYTE* p, const ZYVI_TAL_HEADER& h) {
    memset(p, 0, ZYVI_TAL_HEADER_SIZE);
    PutText(p, 32, ZYVI_COMPANY_TEXT);
    PutText(p + 32, 32, h.dwVersion == 0x20000 ? ZYVI_TAL_VERSION_20 : ZYVI_TAL_VERSION_21);
    PutText(p + 64, 32, h.szDeviceName);
    memcpy(p + 96, &h.dwAddress, 4);
    ZyviPutLE32(p + 116, h.dwType);
    ZyviPutLE32(p + 120, (DWORD)h.nCorrection);
    DWORD count = h.dwChannels > ZYVI_TAL_MAX_CHANNELS ? ZYVI_TAL_MAX_CHANNELS : h.dwChannels;
    ZyviPutLE32(p + 124, h.dwChannels);
    for (DWORD i = 0; i < count; ++i) {
        BYTE* c = p + 128 + i * ZYVI_TAL_CHANNEL_SIZE;
        const ZYVI_TAL_CHANNEL& ch = h.channel[i];
        c[0] = ch.byChannel;
        PutText(c + 4, 32, ch.szCameraName);
        ZyviPutLE32(c + 36, ch.dwFirstTime);
        ZyviPutLE16(c + 40, ch.wFirstMillisecond);
        ZyviPutLE16(c + 42, (WORD)ch.nFirstZone);
        ZyviPutLE32(c + 44, ch.dwVideoIndexOffset);
        ZyviPutLE32(c + 48, ch.dwVideoIndexSize);
        ZyviPutLE32(c + 52, ch.dwVideoDataOffset);
        ZyviPutLE32(c + 56, ch.dwVideoDataSize);
        ZyviPutLE32(c + 60, ch.dwAudioIndexOffset);
        ZyviPutLE32(c + 64, ch.dwAudioIndexSize);
        ZyviPutLE32(c + 68, ch.dwAudioDataOffset);
        ZyviPutLE32(c + 72, ch.dwAudioDataSize);
    }
    ZyviPutLE32(p + 1344, h.dwCreated);
    ZyviPutLE32(p + 1348, h.dwFileStart);
    ZyviPutLE32(p + 1352, h.dwRunEnd);
    ZyviPutLE32(p + 1356, h.dwSequence);
}

// ---- backup-file writer ------------------------------------------------------------------------

void CZyviTalWriter::AddVideoIndex(const std::vector<ZYVI_FRAME_HEADER>& e) {
    m_videoIndex.insert(m_videoIndex.end(), e.begin(), e.end());
}
void CZyviTalWriter::AddAudioIndex(const std::vector<ZYVI_FRAME_HEADER>& e) {
    m_audioIndex.insert(m_audioIndex.end(), e.begin(), e.end());
}
void CZyviTalWriter::AddVideoData(const BYTE* d, size_t n) {
    if (d && n) m_videoData.insert(m_videoData.end(), d, d + n);
}
void CZyviTalWriter::AddAudioData(const BYTE* d, size_t n) {
    if (d && n) m_audioData.insert(m_audioData.end(), d, d + n);
}

namespace {
// Gives every entry the absolute offset of its frame in a block at base;
// FALSE when the lengths run past the block.
BOOL PlaceEntries(std::vector<ZYVI_FRAME_HEADER>& index, unsigned long long base, size_t blockSize) {
    unsigned long long at = 0;
    for (auto& e : index) {
        if (at + e.dwLength > blockSize) return FALSE;
        e.dwOffset = (DWORD)(base + at);
        at += e.dwLength;
    }
    return TRUE;
}
}  // namespace

// Needs at least one video entry and some video data; audio may be missing. The layout is header,
// video index, video data, audio index, audio data, each starting where the one before ends.
BOOL CZyviTalWriter::Finish(const char* path, BYTE channel, const char* cameraName) {
    if (!path || m_videoIndex.empty() || m_videoData.empty()) return FALSE;
    const unsigned long long vIndex = ZYVI_TAL_HEADER_SIZE;
    const unsigned long long vIndexSize = (unsigned long long)m_videoIndex.size() * ZYVI_INDEX_ENTRY_SIZE;
    const unsigned long long vData = vIndex + vIndexSize;
    const unsigned long long aIndex = vData + m_videoData.size();
    const unsigned long long aIndexSize = (unsigned long long)m_audioIndex.size() * ZYVI_INDEX_ENTRY_SIZE;
    const unsigned long long aData = aIndex + aIndexSize;
    const unsigned long long total = aData + m_audioData.size();
    // Offsets and sizes are stored in 32 bits. This limit must come before the casts to DWORD
    // below, which would otherwise cut values off.
    if (total > 0xFFFFFFFFull) return FALSE;
    if (!PlaceEntries(m_videoIndex, vData, m_videoData.size())) return FALSE;
    if (!PlaceEntries(m_audioIndex, aData, m_audioData.size())) return FALSE;

    // Works on a copy, so the writer's own header keeps its values. Channel entries in it are
    // discarded, as the file holds exactly one channel.
    ZYVI_TAL_HEADER h = m_header;
    h.dwChannels = 1;
    memset(h.channel, 0, sizeof h.channel);
    ZYVI_TAL_CHANNEL& c = h.channel[0];
    c.byChannel = channel;
    if (cameraName) {
        // The cleared array and the size less one leave a zero at the end, which strncpy alone
        // does not add for a long name.
        strncpy(c.szCameraName, cameraName, sizeof c.szCameraName - 1);
    }
    c.dwVideoIndexOffset = (DWORD)vIndex;
    c.dwVideoIndexSize = (DWORD)vIndexSize;
    c.dwVideoDataOffset = (DWORD)vData;
    c.dwVideoDataSize = (DWORD)m_videoData.size();
    c.dwAudioIndexOffset = (DWORD)aIndex;
    c.dwAudioIndexSize = (DWORD)aIndexSize;
    c.dwAudioDataOffset = (DWORD)aData;
    c.dwAudioDataSize = (DWORD)m_audioData.size();

    std::vector<BYTE> out((size_t)total);
    ZyviBuildTalHeader(out.data(), h);
    for (size_t i = 0; i < m_videoIndex.size(); ++i)
        ZyviPutFrameHeader(out.data() + vIndex + i * ZYVI_INDEX_ENTRY_SIZE, m_videoIndex[i]);
    memcpy(out.data() + vData, m_videoData.data(), m_videoData.size());
    for (size_t i = 0; i < m_audioIndex.size(); ++i)
        ZyviPutFrameHeader(out.data() + aIndex + i * ZYVI_INDEX_ENTRY_SIZE, m_audioIndex[i]);
    if (!m_audioData.empty()) memcpy(out.data() + aData, m_audioData.data(), m_audioData.size());

    CFile f;
    // modeCreate empties an existing file, so its former content is lost even if the write then
    // fails. The file is opened after all checks, so unusable input leaves it untouched.
    if (!f.Open(path, CFile::modeCreate | CFile::modeWrite)) return FALSE;
    BOOL ok = TRUE;
    try {
        f.Write(out.data(), (UINT)out.size());
    } catch (CFileException* e) {
        e->Delete();
        ok = FALSE;
    }
    f.Close();
    // A file cut short by a failed write is removed, so it cannot be taken for a complete backup.
    // It has to be closed first, as Windows does not delete a file that is open without delete
    // sharing. A failed removal is ignored, and the caller still gets FALSE.
    if (!ok) {
        try {
            CFile::Remove(path);
        } catch (CFileException* e) {
            e->Delete();
        }
    }
    return ok;
}
