// Packing map pictures into compound files and reading them back.
#include "mappicture/MapPicture.h"

#include "trace.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace mappicture {

namespace {

// Wraps picture bytes in a compound file for the database and unwraps them again, working on
// global memory throughout. PackPicture builds the file in a block through ILockBytes, storage and
// stream, then hands the finished bytes to the field. ReadPicture copies the field into such a
// block, opens it and reads the stream into a new PictureBlock. Both report failures through
// Trace, whose sink is shared by the whole process and atomic, so it may be changed while other
// threads trace.
std::atomic<TraceSink> g_sink{nullptr};

const OLECHAR kContents[] = u"Contents";
constexpr DWORD kCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;

// Releases its interface at the end of the scope. Holders declared later are destroyed first, so a
// stream goes before its storage and the storage before its lock bytes.
template <class T>
struct Released {
    T* p = nullptr;
    ~Released() {
        if (p) p->Release();
    }
};

}  // namespace

// GHND zero-fills the block, which gives ReadPicture its zero tail when the stream is shorter than
// fileSize. A failed allocation records size 0.
PictureBlock::PictureBlock(size_t count) : mem_(GlobalAlloc(GHND, count)), size_(mem_ ? count : 0) {}

PictureBlock::PictureBlock(const void* bytes, size_t count) : PictureBlock(count) {
    if (mem_ && count) std::memcpy(Data(), bytes, count);
}

PictureBlock::~PictureBlock() { GlobalFree(mem_); }

void SetTraceSink(TraceSink sink) { g_sink.store(sink); }

void Trace(const char* text) {
    if (TraceSink s = g_sink.load()) {
        s(text);
    } else {
        std::fputs(text, stderr);
    }
}

PackResult PackPicture(CLongBinary& image, const void* bytes, size_t count) {
    // IStream::Write takes a 32-bit count, so larger sizes are refused before the cast. Null bytes
    // are accepted with a count of 0.
    if (count > 0xFFFFFFFFu || (!bytes && count)) return PackResult::StreamFailed;
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, count);
    Released<ILockBytes> lb;
    // FALSE leaves the block with this function, which still reads it after the storage is closed
    // and frees it at the end.
    if (!mem || CreateILockBytesOnHGlobal(mem, FALSE, &lb.p) != S_OK) {
        GlobalFree(mem);
        Trace("Unable to retrieve LockBytes\n");
        return PackResult::NoLockBytes;
    }
    PackResult result = PackResult::StreamFailed;
    {
        Released<IStorage> stg;
        if (StgCreateDocfileOnILockBytes(lb.p, kCreate, 0, &stg.p) != S_OK) {
            Trace("Failure creating storage on LockBytes\n");
            result = PackResult::NoStorage;
        } else {
            Released<IStream> stream;
            ULONG written = 0;
            if (stg.p->CreateStream(kContents, kCreate, 0, 0, &stream.p) == S_OK &&
                stream.p->Write(bytes, static_cast<ULONG>(count), &written) == S_OK && written == count) {
                // The stream is closed before the commit, and the inner scope then closes the
                // storage before the block is read.
                stream.p->Release();
                stream.p = nullptr;
                if (stg.p->Commit(STGC_ONLYIFCURRENT) == S_OK) result = PackResult::Packed;
            }
        }
    }
    if (result == PackResult::Packed) {
        STATSTG st{};
        lb.p->Stat(&st, STATFLAG_NONAME);
        // The file's length comes from Stat because GlobalSize may be rounded up; the smaller of
        // the two keeps the copy inside the block.
        const size_t length = static_cast<size_t>(st.cbSize.u.LowPart);
        image.SetData(GlobalLock(mem), std::min<size_t>(length, GlobalSize(mem)));
    }
    lb.p->Release();
    lb.p = nullptr;
    GlobalFree(mem);
    return result;
}

PictureBytes ReadPicture(const CLongBinary& image, long fileSize) {
    // Takes the smaller of the declared length and the bytes really held, so the copy below cannot
    // read past the field's data.
    const size_t length = std::min(image.m_dwDataLength, image.m_hData.size());
    if (fileSize < 0 || static_cast<unsigned long>(fileSize) > length) {
        Trace("Bad picture size\n");
        return nullptr;
    }
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, length);
    Released<ILockBytes> lb;
    // TRUE gives the block to the lock bytes, so the later returns free it through lb; only a
    // failure here frees it by hand.
    if (!mem || CreateILockBytesOnHGlobal(mem, TRUE, &lb.p) != S_OK) {
        GlobalFree(mem);
        Trace("Unable to retrieve LockBytes\n");
        return nullptr;
    }
    if (length) std::memcpy(GlobalLock(mem), image.GetData(), length);
    Released<IStorage> stg;
    if (StgOpenStorageOnILockBytes(lb.p, nullptr, kRead, nullptr, 0, &stg.p) != S_OK) {
        Trace("Failure opening storage\n");
        return nullptr;
    }
    Released<IStream> stream;
    if (stg.p->OpenStream(kContents, nullptr, kRead, 0, &stream.p) != S_OK) {
        Trace("No Contents stream\n");
        return nullptr;
    }
    auto picture = std::make_shared<PictureBlock>(static_cast<size_t>(fileSize));
    if (!picture->Handle()) return nullptr;
    ULONG got = 0;
    if (fileSize > 0 && stream.p->Read(picture->Data(), static_cast<ULONG>(fileSize), &got) != S_OK) {
        Trace("No Contents stream\n");
        return nullptr;
    }
    return picture;  // past the stream's end the block stays zero
}

}  // namespace mappicture
