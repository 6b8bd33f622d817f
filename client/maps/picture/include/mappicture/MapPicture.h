// A map picture in the setup database: the MapImage row's Image column holds
// one compound file whose root holds exactly the stream "Contents", the
// picture file's bytes unchanged; FileSize is their count.
//
// In memory a picture's bytes are one global block shared by counted
// references: the image list of the map manager and every canvas showing the
// picture hold the same block, which is freed with the last reference.
#pragma once

#include <db/afxdb.h>
#include <win/storage.h>

#include <cstddef>
#include <memory>

namespace mappicture {

// One global block of picture bytes, freed with the holder.
class PictureBlock {
public:
    // A zero-filled block of count bytes; Handle() is NULL when out of memory.
    explicit PictureBlock(size_t count);
    PictureBlock(const void* bytes, size_t count);
    ~PictureBlock();
    PictureBlock(const PictureBlock&) = delete;
    PictureBlock& operator=(const PictureBlock&) = delete;

    HGLOBAL Handle() const { return mem_; }
    size_t Size() const { return size_; }
    const unsigned char* Data() const { return static_cast<const unsigned char*>(GlobalLock(mem_)); }
    unsigned char* Data() { return static_cast<unsigned char*>(GlobalLock(mem_)); }

private:
    HGLOBAL mem_ = nullptr;
    size_t size_ = 0;
};

using PictureBytes = std::shared_ptr<PictureBlock>;

// Where the traces below go (debug output; the tests read them). A null sink
// restores the default, standard error.
using TraceSink = void (*)(const char* text);
void SetTraceSink(TraceSink sink);

enum class PackResult {
    Packed,
    NoLockBytes,   // "Unable to retrieve LockBytes\n" traced, field unchanged
    NoStorage,     // "Failure creating storage on LockBytes\n" traced, field unchanged
    StreamFailed,  // the stream could not be made or written, or the commit failed
};

// Packs count bytes as the compound file of an Image field: its data become
// the whole file, its length the file's length.
PackResult PackPicture(CLongBinary& image, const void* bytes, size_t count);

// The picture of a row: a zero-filled block of fileSize bytes holding the
// first fileSize bytes of its "Contents" stream. Null, traced, when the blob
// is no compound file ("Failure opening storage\n"), lacks "Contents"
// ("No Contents stream\n"), or fileSize is below 0 or beyond the column's
// length ("Bad picture size\n").
PictureBytes ReadPicture(const CLongBinary& image, long fileSize);

}  // namespace mappicture
