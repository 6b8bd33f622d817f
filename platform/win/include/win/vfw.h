// Video for Windows' AVIFile calls: an AVI file with an "MP43" (MPEG-4 v3)
// compressed video stream and a PCM audio stream. The file is written by
// FFmpeg's AVI muxer; the "MP43" compressor is FFmpeg's msmpeg4v3 encoder,
// fed with the pictures of the stream's BITMAPINFOHEADER: 32-bit bottom-up
// ones, which it converts into 4:2:0 planes itself, or "I420" ones, which it
// takes as they are (a caller converts them on a thread of its own).
//
// What the calls do as on Windows: a file opened with OF_CREATE | OF_WRITE
// is created (truncated); streams are created, compressed and given their
// formats before the first write; AVIStreamWrite writes samples at the
// stream's next position; releasing the file writes the index and closes it.
// A picture written to the compressed stream that is the same as the one
// before it becomes a drop frame, a frame of no data in the file and its
// index, which players show as the picture before (the compressor does not
// compress it again); the stream keeps one frame a write.
// A stream whose format is set after the file's first write fails with
// AVIERR_UNSUPPORTED (the muxer writes its header at the first write).
#pragma once

#include <win/mmsystem.h>
#include <win/types.h>

#ifndef mmioFOURCC
#define mmioFOURCC(a, b, c, d) \
    ((DWORD)(BYTE)(a) | ((DWORD)(BYTE)(b) << 8) | ((DWORD)(BYTE)(c) << 16) | ((DWORD)(BYTE)(d) << 24))
#endif
#define streamtypeVIDEO mmioFOURCC('v', 'i', 'd', 's')
#define streamtypeAUDIO mmioFOURCC('a', 'u', 'd', 's')

#ifndef OF_READ
#define OF_READ 0x0000
#define OF_WRITE 0x0001
#define OF_READWRITE 0x0002
#define OF_SHARE_DENY_WRITE 0x0020
#define OF_CREATE 0x1000
#endif

#define AVIIF_KEYFRAME 0x00000010L
#define AVICOMPRESSF_INTERLEAVE 0x00000001
#define AVICOMPRESSF_DATARATE 0x00000002
#define AVICOMPRESSF_KEYFRAMES 0x00000004
#define AVICOMPRESSF_VALID 0x00000008

#define MAKE_AVIERR(e) ((HRESULT)(0x80040000u | (0x4000u + (e))))
#define AVIERR_OK 0
#define AVIERR_UNSUPPORTED MAKE_AVIERR(101)
#define AVIERR_BADFORMAT MAKE_AVIERR(102)
#define AVIERR_MEMORY MAKE_AVIERR(103)
#define AVIERR_INTERNAL MAKE_AVIERR(104)
#define AVIERR_BADPARAM MAKE_AVIERR(106)
#define AVIERR_BADSIZE MAKE_AVIERR(107)
#define AVIERR_BADHANDLE MAKE_AVIERR(108)
#define AVIERR_FILEWRITE MAKE_AVIERR(110)
#define AVIERR_FILEOPEN MAKE_AVIERR(111)
#define AVIERR_COMPRESSOR MAKE_AVIERR(112)
#define AVIERR_NOCOMPRESSOR MAKE_AVIERR(113)
#define AVIERR_ERROR MAKE_AVIERR(199)
static_assert(AVIERR_NOCOMPRESSOR == (HRESULT)0x80044071u, "AVIERR_NOCOMPRESSOR");

#ifndef BI_RGB
#define BI_RGB 0L
#endif
// The compressor's planar input: 12 bits a pixel, the top row first, the
// width x height luma plane followed by U and V of (width / 2) x (height / 2).
#define BI_I420 mmioFOURCC('I', '4', '2', '0')

struct AVISTREAMINFOA {
    DWORD fccType;
    DWORD fccHandler;
    DWORD dwFlags;
    DWORD dwCaps;
    WORD wPriority;
    WORD wLanguage;
    DWORD dwScale;
    DWORD dwRate;
    DWORD dwStart;
    DWORD dwLength;
    DWORD dwInitialFrames;
    DWORD dwSuggestedBufferSize;
    DWORD dwQuality;
    DWORD dwSampleSize;
    RECT rcFrame;
    DWORD dwEditCount;
    DWORD dwFormatChangeCount;
    char szName[64];
};
static_assert(sizeof(AVISTREAMINFOA) == 140, "AVISTREAMINFOA layout");
typedef AVISTREAMINFOA AVISTREAMINFO;

struct AVICOMPRESSOPTIONS {
    DWORD fccType;
    DWORD fccHandler;
    DWORD dwKeyFrameEvery;
    DWORD dwQuality;  // 0..10000
    DWORD dwBytesPerSecond;
    DWORD dwFlags;
    LPVOID lpFormat;
    DWORD cbFormat;
    LPVOID lpParms;
    DWORD cbParms;
    DWORD dwInterleaveEvery;
};

struct IAVIFile;
struct IAVIStream;
typedef IAVIFile* PAVIFILE;
typedef IAVIStream* PAVISTREAM;

// 0x010A0000 and above: version 1.10 or later.
DWORD WINAPI VideoForWindowsVersion();
void WINAPI AVIFileInit();
void WINAPI AVIFileExit();
// mode: OF_CREATE | OF_WRITE (and share flags) creates the file; other modes
// (reading) are not available here: AVIERR_UNSUPPORTED.
HRESULT WINAPI AVIFileOpenA(PAVIFILE* file, LPCSTR path, UINT mode, void* handler);
#define AVIFileOpen AVIFileOpenA
HRESULT WINAPI AVIFileCreateStreamA(PAVIFILE file, PAVISTREAM* stream, AVISTREAMINFOA* info);
#define AVIFileCreateStream AVIFileCreateStreamA
// The compressor of options->fccHandler over an uncompressed video stream of
// the file; "MP43" is the one compressor here (others: AVIERR_NOCOMPRESSOR).
HRESULT WINAPI AVIMakeCompressedStream(PAVISTREAM* compressed, PAVISTREAM source, AVICOMPRESSOPTIONS* options,
                                       void* handler);
// A compressed stream takes the BITMAPINFOHEADER of its input (32 bits per
// pixel and BI_RGB, or 12 and BI_I420; even sizes); an audio stream a
// WAVEFORMATEX of 16-bit PCM.
HRESULT WINAPI AVIStreamSetFormat(PAVISTREAM stream, LONG position, LPVOID format, LONG size);
HRESULT WINAPI AVIStreamWrite(PAVISTREAM stream, LONG start, LONG samples, LPVOID buffer, LONG size, DWORD flags,
                              LONG* samplesWritten, LONG* bytesWritten);
// The count of references left; the last release of a compressed stream
// flushes its compressor into the file, that of the file closes it.
ULONG WINAPI AVIStreamRelease(PAVISTREAM stream);
ULONG WINAPI AVIFileRelease(PAVIFILE file);

// The size of an I420 picture (even width and height), in bytes.
inline DWORD AVIImageSizeI420(int width, int height) { return (DWORD)width * (DWORD)height * 3 / 2; }
// A 32-bit picture (BGRX, rows bottom-up as a DIB of positive height holds
// them) into an I420 picture of AVIImageSizeI420 bytes, as the compressor
// converts its 32-bit input: BT.601 studio range, the chroma of each 2 x 2
// block from its mean colour. FALSE, with nothing written, for odd or
// non-positive sizes.
BOOL AVIConvertDibToI420(const void* pixels, int width, int height, void* out);
