// Global memory and the structured-storage service, the compound files
// written and read by libgsf.
#include "win/storage.h"

#include <win/comutil.h>

#include <gsf/gsf.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// GlobalAlloc stamps this on each block and Block tests for it; GlobalFree zeroes it before the
// header is deleted.
constexpr uint32_t kGlobalMagic = 0x474C4F42;  // "GLOB"

// An HGLOBAL points to this header, not to the bytes. The bytes are a separate allocation, so a
// resize can move them while the handle that callers hold stays the same.
struct GlobalBlock {
    uint32_t magic = kGlobalMagic;
    UINT flags = 0;
    // The size asked for, which may be 0 although data still points to a one-byte allocation.
    SIZE_T size = 0;
    unsigned char* data = nullptr;
};

// Gives null for a null handle or a wrong mark. The mark is read through the pointer, so a
// non-null mem must point to readable memory.
GlobalBlock* Block(HGLOBAL mem) {
    auto* b = reinterpret_cast<GlobalBlock*>(mem);
    return b && b->magic == kGlobalMagic ? b : nullptr;
}

// Reference counting shared by the objects below.
template <class Interface>
class Counted : public Interface {
public:
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The result of the decrement is kept in a local because refs_ must not be read again:
        // another thread may drop the last reference and delete the object in between.
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    // Release deletes through this base, so the destructor has to be virtual for the derived one
    // to run.
    virtual ~Counted() = default;

protected:
    // Every accepted iid is answered with the same Interface pointer, so `also` may only name an
    // interface that Interface derives from, as ISequentialStream is for IStream.
    HRESULT Query(REFIID iid, void** object, const IID& own, const IID* also = nullptr) {
        if (!object) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, own) || (also && IsEqualIID(iid, *also))) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

private:
    // Starts at 1 for whoever called new, which is why the creating functions hand the pointer out
    // without an AddRef.
    std::atomic<ULONG> refs_{1};
};

// Bytes kept in a global block, grown on writes past the end.
class GlobalBytes {
public:
    GlobalBytes(HGLOBAL mem, bool deleteOnRelease) : mem_(mem), delete_(deleteOnRelease) {}
    ~GlobalBytes() {
        // When delete_ is false the block outlives this object and someone else has to free it.
        if (delete_) GlobalFree(mem_);
    }
    HGLOBAL Handle() const { return mem_; }
    // Asked from the block on each call, so a resize made through the handle elsewhere is seen
    // here too.
    SIZE_T Size() const { return GlobalSize(mem_); }
    HRESULT Resize(ULONGLONG size) {
        // Keeps the cast below from cutting off high bits where SIZE_T is narrower than 64 bits.
        if (size > SIZE_MAX) return STG_E_INSUFFICIENTMEMORY;
        if (size == Size()) return S_OK;
        // GlobalReAlloc returns the handle it was given, so mem_ stays valid and needs no update.
        // Added bytes are zero.
        return GlobalReAlloc(mem_, static_cast<SIZE_T>(size), GMEM_MOVEABLE | GMEM_ZEROINIT) ? S_OK
                                                                                             : STG_E_INSUFFICIENTMEMORY;
    }
    // Reading at or past the end is no error: it returns S_OK with a count of 0, so callers must
    // look at the count.
    HRESULT ReadAt(ULONGLONG offset, void* pv, ULONG cb, ULONG* read) {
        if (read) *read = 0;
        if (!pv && cb) return STG_E_INVALIDPOINTER;
        SIZE_T size = Size();
        if (offset >= size || cb == 0) return S_OK;
        // Clips the read at the end: with 10 bytes in the block, offset 8 and cb 5, n is 2. The
        // test above ensures that the subtraction cannot wrap.
        SIZE_T n = std::min<SIZE_T>(cb, size - static_cast<SIZE_T>(offset));
        std::memcpy(pv, Block(mem_)->data + offset, n);
        if (read) *read = static_cast<ULONG>(n);
        return S_OK;
    }
    HRESULT WriteAt(ULONGLONG offset, const void* pv, ULONG cb, ULONG* written) {
        if (written) *written = 0;
        if (!pv && cb) return STG_E_INVALIDPOINTER;
        if (cb == 0) return S_OK;
        // A write past the end grows the block first, and the gap reads as zeros. Writing 3 bytes
        // at offset 10 into a 4-byte block makes it 13 bytes, with bytes 4 to 9 zero.
        if (offset + cb > Size() && Resize(offset + cb) != S_OK) return STG_E_WRITEFAULT;
        // The data pointer is fetched after the resize, since growing may have moved the bytes.
        std::memcpy(Block(mem_)->data + offset, pv, cb);
        if (written) *written = cb;
        return S_OK;
    }

private:
    HGLOBAL mem_;
    bool delete_;
};

// Storage::Load and GetHGlobalFromILockBytes recognise this class by dynamic_cast to reach the
// global block directly.
class LockBytes final : public Counted<ILockBytes> {
public:
    LockBytes(HGLOBAL mem, bool deleteOnRelease) : bytes_(mem, deleteOnRelease) {}
    HGLOBAL Handle() const { return bytes_.Handle(); }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        return Query(iid, object, IID_ILockBytes);
    }
    HRESULT STDMETHODCALLTYPE ReadAt(ULARGE_INTEGER offset, void* pv, ULONG cb, ULONG* read) override {
        return bytes_.ReadAt(offset.QuadPart, pv, cb, read);
    }
    HRESULT STDMETHODCALLTYPE WriteAt(ULARGE_INTEGER offset, const void* pv, ULONG cb, ULONG* written) override {
        return bytes_.WriteAt(offset.QuadPart, pv, cb, written);
    }
    // Writes land in the block at once, so nothing is left to flush.
    HRESULT STDMETHODCALLTYPE Flush() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER cb) override { return bytes_.Resize(cb.QuadPart); }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override {
        if (!stat) return STG_E_INVALIDPOINTER;
        *stat = {};
        stat->type = STGTY_LOCKBYTES;
        stat->cbSize.QuadPart = bytes_.Size();
        return S_OK;
    }

private:
    GlobalBytes bytes_;
};

// A stream's bytes: a global block (CreateStreamOnHGlobal) or a buffer shared
// with its storage.
class StreamBase : public Counted<IStream> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        return Query(iid, object, IID_IStream, &IID_ISequentialStream);
    }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
        // An unknown origin yields -1, which the next test turns into an error.
        LONGLONG base = origin == STREAM_SEEK_SET   ? 0
                        : origin == STREAM_SEEK_CUR ? static_cast<LONGLONG>(pos_)
                        : origin == STREAM_SEEK_END ? static_cast<LONGLONG>(Size())
                                                    : -1;
        if (base < 0) return STG_E_INVALIDFUNCTION;
        // With 100 bytes, STREAM_SEEK_END and a move of -10 give position 90. A position past the
        // end is accepted: reads there return nothing, and a write fills the gap with zeros.
        LONGLONG to = base + move.QuadPart;
        if (to < 0) return STG_E_INVALIDFUNCTION;
        pos_ = static_cast<ULONGLONG>(to);
        if (newPosition) newPosition->QuadPart = pos_;
        return S_OK;
    }
    // Writes change the bytes directly, so there is no pending state to commit here.
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override {
        if (!stat) return STG_E_INVALIDPOINTER;
        *stat = {};
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = Size();
        return S_OK;
    }

protected:
    // Lets Seek and Stat work the same way over a global block and over a storage's buffer.
    virtual ULONGLONG Size() const = 0;
    ULONGLONG pos_ = 0;
};

class GlobalStream final : public StreamBase {
public:
    GlobalStream(HGLOBAL mem, bool deleteOnRelease) : bytes_(mem, deleteOnRelease) {}
    HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* read) override {
        // A local count is used because the caller may pass null for `read`, and the position must
        // still move by what was transferred.
        ULONG n = 0;
        HRESULT hr = bytes_.ReadAt(pos_, pv, cb, &n);
        pos_ += n;
        if (read) *read = n;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* written) override {
        ULONG n = 0;
        HRESULT hr = bytes_.WriteAt(pos_, pv, cb, &n);
        pos_ += n;
        if (written) *written = n;
        return hr;
    }

private:
    ULONGLONG Size() const override { return bytes_.Size(); }
    GlobalBytes bytes_;
};

using Bytes = std::vector<unsigned char>;

// The buffer is the one held in the storage's map, so a write is seen at once by other streams
// opened on the same entry and is picked up by the next Storage::Write.
class StorageStream final : public StreamBase {
public:
    StorageStream(IStorage* owner, std::shared_ptr<Bytes> data, bool writable)
        : owner_(owner), data_(std::move(data)), writable_(writable) {
        // The stream keeps its storage alive. The final write in ~Storage therefore runs only
        // after all its streams are gone, with their last changes in the buffers.
        owner_->AddRef();
    }
    // This may drop the last reference to the storage and so trigger its write to the lock bytes.
    ~StorageStream() override { owner_->Release(); }
    HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* read) override {
        if (read) *read = 0;
        if (!pv && cb) return STG_E_INVALIDPOINTER;
        // The position is compared first because Seek allows it past the end, where the unsigned
        // subtraction would wrap.
        ULONG n = pos_ >= data_->size() ? 0 : static_cast<ULONG>(std::min<ULONGLONG>(cb, data_->size() - pos_));
        if (n) std::memcpy(pv, data_->data() + pos_, n);
        pos_ += n;
        if (read) *read = n;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* written) override {
        if (written) *written = 0;
        if (!writable_) return STG_E_ACCESSDENIED;
        if (!pv && cb) return STG_E_INVALIDPOINTER;
        if (cb == 0) return S_OK;
        // resize fills new bytes with zeros, including any gap between the old end and the
        // position.
        if (pos_ + cb > data_->size()) data_->resize(pos_ + cb);
        std::memcpy(data_->data() + pos_, pv, cb);
        pos_ += cb;
        if (written) *written = cb;
        return S_OK;
    }

private:
    ULONGLONG Size() const override { return data_->size(); }
    IStorage* owner_;
    std::shared_ptr<Bytes> data_;
    bool writable_;
};

void InitGsf() {
    // Both Load and Write come through here before their first libgsf call; the flag makes
    // gsf_init run once even when storages are used from several threads.
    static std::once_flag once;
    std::call_once(once, [] { gsf_init(); });
}

// Stream names are UTF-16 here and UTF-8 for libgsf.
bool NameToUtf8(LPCOLESTR name, std::string& out) {
    if (!name || !*name) return false;
    _bstr_t wide(name);
    // The output is filled before the length is checked, so it may be used only when the function
    // returns true.
    out = static_cast<const char*>(wide);
    // A compound file's names hold at most 31 characters.
    return wide.length() <= 31;
}

// Holds the whole storage in memory. Load fills streams_, the streams edit those buffers, and
// Write rebuilds the complete compound file from them. Stream writes do not reach the lock bytes
// until Commit or the destructor calls Write.
class Storage final : public Counted<IStorage> {
public:
    Storage(ILockBytes* lockBytes, bool writable) : lockBytes_(lockBytes), writable_(writable) { lockBytes_->AddRef(); }
    ~Storage() override {
        // A destructor cannot report failure, so a caller that needs to know the outcome has to
        // call Commit itself. This must come before the lock bytes are released.
        if (writable_ && dirty_) Write();
        lockBytes_->Release();
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        return Query(iid, object, IID_IStorage);
    }
    HRESULT STDMETHODCALLTYPE CreateStream(LPCOLESTR name, DWORD, DWORD, DWORD, IStream** stream) override {
        if (!stream) return STG_E_INVALIDPOINTER;
        *stream = nullptr;
        if (!writable_) return STG_E_ACCESSDENIED;
        std::string key;
        if (!NameToUtf8(name, key)) return STG_E_INVALIDNAME;
        // A stream still open on a replaced entry keeps the old buffer through its shared_ptr, but
        // that buffer is no longer part of the storage and is not written out.
        auto& data = streams_[key];
        data = std::make_shared<Bytes>();  // create replaces a stream of that name
        dirty_ = true;
        *stream = new StorageStream(this, data, true);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OpenStream(LPCOLESTR name, void*, DWORD, DWORD, IStream** stream) override {
        if (!stream) return STG_E_INVALIDPOINTER;
        *stream = nullptr;
        std::string key;
        if (!NameToUtf8(name, key)) return STG_E_INVALIDNAME;
        // The match is exact, letter case included.
        auto it = streams_.find(key);
        if (it == streams_.end()) return STG_E_FILENOTFOUND;
        *stream = new StorageStream(this, it->second, writable_);
        // Streams write to the shared buffer without telling the storage, so handing out a
        // writable stream already counts as a change.
        if (writable_) dirty_ = true;
        return S_OK;
    }
    // Storages are flat here: nested ones can be neither created nor loaded.
    HRESULT STDMETHODCALLTYPE CreateStorage(LPCOLESTR, DWORD, DWORD, DWORD, IStorage** storage) override {
        if (storage) *storage = nullptr;
        return STG_E_INVALIDFUNCTION;
    }
    // Writes even when dirty_ is false; on a read-only storage it succeeds without doing anything.
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return writable_ ? Write() : S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override {
        if (!stat) return STG_E_INVALIDPOINTER;
        *stat = {};
        stat->type = STGTY_STORAGE;
        return S_OK;
    }

    // Reads the compound file in the lock bytes; false when it is none.
    bool Load() {
        // Our own lock bytes are read in place; any other through ReadAt.
        Bytes file;
        const unsigned char* data = nullptr;
        size_t size = 0;
        if (auto* own = dynamic_cast<LockBytes*>(lockBytes_)) {
            // GlobalLock keeps no count in this implementation, so no unlock has to follow.
            data = static_cast<const unsigned char*>(GlobalLock(own->Handle()));
            size = GlobalSize(own->Handle());
        } else {
            STATSTG st{};
            // ReadAt takes a 32-bit count, and the file is fetched in a single call, so a larger
            // size is refused.
            if (lockBytes_->Stat(&st, STATFLAG_NONAME) != S_OK || st.cbSize.QuadPart > 0xFFFFFFFFu) return false;
            file.resize(static_cast<size_t>(st.cbSize.QuadPart));
            ULONG got = 0;
            ULARGE_INTEGER at{};
            if (!file.empty() && (lockBytes_->ReadAt(at, file.data(), static_cast<ULONG>(file.size()), &got) != S_OK ||
                                  got != file.size()))
                return false;
            data = file.data();
            size = file.size();
        }
        if (!data || size == 0) return false;
        InitGsf();
        // FALSE means libgsf does not take ownership of the bytes. They are read in place, so the
        // block or `file` must stay unchanged until ole is released.
        GsfInput* input = gsf_input_memory_new(data, static_cast<gsf_off_t>(size), FALSE);
        if (!input) return false;
        GError* err = nullptr;
        GsfInfile* ole = gsf_infile_msole_new(input, &err);
        // The infile holds what it needs of the input, so our reference is dropped whether or not
        // opening worked.
        g_object_unref(input);
        if (!ole) {
            if (err) g_error_free(err);
            return false;
        }
        // A failure ends the loop but still passes through the cleanup below. streams_ may then be
        // partly filled, and the caller has to discard the object.
        bool ok = true;
        int n = gsf_infile_num_children(ole);
        for (int i = 0; i < n && ok; ++i) {
            GsfInput* child = gsf_infile_child_by_index(ole, i);
            if (!child) {
                ok = false;
                break;
            }
            // libgsf returns streams of a compound file as infile objects too, so the type alone
            // does not tell them apart. A sub-storage reports 0 or more children, a stream a
            // negative count.
            const char* name = gsf_input_name(child);
            // Sub-storages are left out: only the root's streams are kept.
            if (name && !(GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0)) {
                auto data = std::make_shared<Bytes>(static_cast<size_t>(gsf_input_size(child)));
                // An empty stream skips the read but is still entered in the map.
                if (!data->empty() && !gsf_input_read(child, data->size(), data->data())) ok = false;
                streams_[name] = std::move(data);
            }
            g_object_unref(child);
        }
        g_object_unref(ole);
        return ok;
    }

    // Writes every stream as one compound file into the lock bytes.
    HRESULT Write() {
        InitGsf();
        GsfOutput* mem = gsf_output_memory_new();
        GsfOutfile* ole = gsf_outfile_msole_new(mem);
        // Collects failures from every step so that the objects are closed and released on each
        // path.
        bool ok = ole != nullptr;
        for (auto& [name, data] : streams_) {
            if (!ok) break;
            GsfOutput* child = gsf_outfile_new_child(ole, name.c_str(), FALSE);
            if (!child) {
                ok = false;
                break;
            }
            if (!data->empty() && !gsf_output_write(child, data->size(), data->data())) ok = false;
            // Closed even after a failed write, and before the next child is created.
            if (!gsf_output_close(child)) ok = false;
            g_object_unref(child);
        }
        if (ole) {
            // Closing the outfile completes the compound file's own tables in mem, so size and
            // bytes may be taken only afterwards.
            if (!gsf_output_close(GSF_OUTPUT(ole))) ok = false;
            g_object_unref(ole);
        }
        HRESULT hr = STG_E_WRITEFAULT;
        if (ok) {
            gsf_off_t size = gsf_output_size(mem);
            // These bytes belong to mem, which must therefore be released after WriteAt.
            const guint8* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(mem));
            // The size is set before writing so that a shorter file leaves no tail of a longer
            // one. Going from 8192 to 4608 bytes would otherwise leave 3584 old bytes at the end.
            ULARGE_INTEGER newSize{};
            newSize.QuadPart = static_cast<ULONGLONG>(size);
            ULARGE_INTEGER at{};
            ULONG written = 0;
            if (size > 0xFFFFFFFF) {
                hr = STG_E_INSUFFICIENTMEMORY;
            } else if ((hr = lockBytes_->SetSize(newSize)) == S_OK &&
                       (hr = lockBytes_->WriteAt(at, bytes, static_cast<ULONG>(size), &written)) == S_OK) {
                // Cleared only on full success, so after a failed Commit the destructor tries
                // again.
                dirty_ = false;
            }
        }
        if (!gsf_output_is_closed(mem)) gsf_output_close(mem);  // closing the file closes its sink
        g_object_unref(mem);
        return hr;
    }

private:
    ILockBytes* lockBytes_;
    bool writable_;
    bool dirty_ = false;
    // Keyed by the UTF-8 name; Write emits the streams in the map's key order.
    std::map<std::string, std::shared_ptr<Bytes>> streams_;
};

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    auto* b = new (std::nothrow) GlobalBlock;
    if (!b) return nullptr;
    b->flags = flags;
    b->size = bytes;
    // A size of 0 still allocates one byte, so data is non-null and GlobalLock on an empty block
    // does not look like a failure.
    b->data = static_cast<unsigned char*>(std::calloc(1, bytes ? bytes : 1));  // always zeroed
    if (!b->data) {
        delete b;
        return nullptr;
    }
    return reinterpret_cast<HGLOBAL>(b);
}

HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT) {
    GlobalBlock* b = Block(mem);
    if (!b) return nullptr;
    // When realloc fails the old bytes stay valid, and the header is left untouched, so the block
    // remains usable at its old size.
    auto* data = static_cast<unsigned char*>(std::realloc(b->data, bytes ? bytes : 1));
    if (!data) return nullptr;
    // realloc leaves added bytes undefined. Growing from 4 to 13 clears bytes 4 to 12.
    if (bytes > b->size) std::memset(data + b->size, 0, bytes - b->size);
    b->data = data;
    b->size = bytes;
    return mem;
}

// The pointer holds until the next GlobalReAlloc or GlobalFree on this handle; locking does not
// pin the bytes.
LPVOID GlobalLock(HGLOBAL mem) {
    GlobalBlock* b = Block(mem);
    return b ? b->data : nullptr;
}

// In Win32, FALSE is also the answer when a block's lock count has reached zero. No count is kept
// here.
BOOL GlobalUnlock(HGLOBAL) { return FALSE; }

// 0 may mean an empty block or a handle that Block rejects.
SIZE_T GlobalSize(HGLOBAL mem) {
    GlobalBlock* b = Block(mem);
    return b ? b->size : 0;
}

// Null means success, as in Win32; getting the handle back means it was not freed.
HGLOBAL GlobalFree(HGLOBAL mem) {
    if (!mem) return nullptr;
    GlobalBlock* b = Block(mem);
    if (!b) return mem;
    b->magic = 0;
    std::free(b->data);
    delete b;
    return nullptr;
}

namespace {

// The caller's block, or a new empty one when it gave none.
HRESULT TakeBlock(HGLOBAL& mem) {
    if (mem) return Block(mem) ? S_OK : E_INVALIDARG;
    // Only the calling function's own copy of the handle is set, since both creators take mem by
    // value.
    mem = GlobalAlloc(GMEM_MOVEABLE, 0);
    return mem ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

// With a null mem the new block's handle can be had through GetHGlobalFromILockBytes. When
// deleteOnRelease is FALSE the caller needs it to free the block.
HRESULT CreateILockBytesOnHGlobal(HGLOBAL mem, BOOL deleteOnRelease, ILockBytes** lockBytes) {
    if (!lockBytes) return E_INVALIDARG;
    *lockBytes = nullptr;
    if (HRESULT hr = TakeBlock(mem); hr != S_OK) return hr;
    *lockBytes = new LockBytes(mem, deleteOnRelease != FALSE);
    return S_OK;
}

HRESULT GetHGlobalFromILockBytes(ILockBytes* lockBytes, HGLOBAL* mem) {
    if (!mem) return E_INVALIDARG;
    // Works only for lock bytes created here. The handle is lent: deleteOnRelease still decides
    // who frees it.
    auto* own = dynamic_cast<LockBytes*>(lockBytes);
    *mem = own ? own->Handle() : nullptr;
    return own ? S_OK : E_INVALIDARG;
}

HRESULT CreateStreamOnHGlobal(HGLOBAL mem, BOOL deleteOnRelease, IStream** stream) {
    if (!stream) return E_INVALIDARG;
    *stream = nullptr;
    if (HRESULT hr = TakeBlock(mem); hr != S_OK) return hr;
    *stream = new GlobalStream(mem, deleteOnRelease != FALSE);
    return S_OK;
}

HRESULT StgCreateDocfileOnILockBytes(ILockBytes* lockBytes, DWORD mode, DWORD, IStorage** storage) {
    if (!storage) return STG_E_INVALIDPOINTER;
    *storage = nullptr;
    if (!lockBytes) return STG_E_INVALIDPOINTER;
    if ((mode & (STGM_WRITE | STGM_READWRITE)) == 0) return STG_E_INVALIDFUNCTION;
    auto* s = new Storage(lockBytes, true);
    // Writes an empty compound file at once, so the lock bytes can be opened as a storage even if
    // no stream is ever added.
    HRESULT hr = s->Write();
    if (hr != S_OK) {
        // dirty_ is still false here, so the destructor does not repeat the failed write.
        s->Release();
        return hr;
    }
    *storage = s;
    return S_OK;
}

HRESULT StgOpenStorageOnILockBytes(ILockBytes* lockBytes, IStorage*, DWORD mode, SNB, DWORD, IStorage** storage) {
    if (!storage) return STG_E_INVALIDPOINTER;
    *storage = nullptr;
    if (!lockBytes) return STG_E_INVALIDPOINTER;
    // The mode decides only whether the storage is writable; sharing flags have no effect.
    auto* s = new Storage(lockBytes, (mode & (STGM_WRITE | STGM_READWRITE)) != 0);
    if (!s->Load()) {
        // Load does not set dirty_, so dropping a half-loaded storage cannot overwrite the lock
        // bytes.
        s->Release();
        return STG_E_FILEALREADYEXISTS;
    }
    *storage = s;
    return S_OK;
}
