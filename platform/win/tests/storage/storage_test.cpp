// Compound files kept in global memory: what the service writes is checked by
// a reader written by others (python3-olefile) and field by field; files laid
// out here by hand read back; broken blobs are refused.
#include <gtest/gtest.h>
#include <win/storage.h>
#include <zyvtest/ScratchFolder.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
const OLECHAR kContents[] = u"Contents";

Bytes Pattern(size_t n, unsigned seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>((i * 131 + seed) ^ (i >> 7));
    return b;
}

uint32_t U32(const Bytes& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t U16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

Bytes BlockBytes(HGLOBAL mem) {
    auto* p = static_cast<unsigned char*>(GlobalLock(mem));
    Bytes b(p, p + GlobalSize(mem));
    GlobalUnlock(mem);
    return b;
}

HGLOBAL BlockOf(const Bytes& b) {
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, b.size());
    if (!b.empty()) std::memcpy(GlobalLock(mem), b.data(), b.size());
    GlobalUnlock(mem);
    return mem;
}

// Packs data as the single stream "Contents" of a new compound file.
Bytes Pack(const Bytes& data) {
    ILockBytes* lb = nullptr;
    EXPECT_EQ(S_OK, CreateILockBytesOnHGlobal(nullptr, TRUE, &lb));
    IStorage* stg = nullptr;
    EXPECT_EQ(S_OK, StgCreateDocfileOnILockBytes(lb, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &stg));
    IStream* s = nullptr;
    EXPECT_EQ(S_OK, stg->CreateStream(kContents, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s));
    ULONG written = 0;
    EXPECT_EQ(S_OK, s->Write(data.data(), static_cast<ULONG>(data.size()), &written));
    EXPECT_EQ(data.size(), written);
    s->Release();
    EXPECT_EQ(S_OK, stg->Commit(STGC_DEFAULT));
    stg->Release();
    STATSTG st{};
    EXPECT_EQ(S_OK, lb->Stat(&st, STATFLAG_NONAME));
    HGLOBAL mem = nullptr;
    EXPECT_EQ(S_OK, GetHGlobalFromILockBytes(lb, &mem));
    Bytes file = BlockBytes(mem);
    EXPECT_EQ(st.cbSize.QuadPart, file.size());
    lb->Release();
    return file;
}

// The "Contents" stream of a compound file, or the HRESULT that stopped it.
HRESULT Unpack(const Bytes& file, Bytes& out) {
    ILockBytes* lb = nullptr;
    HRESULT hr = CreateILockBytesOnHGlobal(BlockOf(file), TRUE, &lb);
    if (hr != S_OK) return hr;
    IStorage* stg = nullptr;
    hr = StgOpenStorageOnILockBytes(lb, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &stg);
    if (hr == S_OK) {
        IStream* s = nullptr;
        hr = stg->OpenStream(kContents, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s);
        if (hr == S_OK) {
            STATSTG st{};
            s->Stat(&st, STATFLAG_NONAME);
            out.assign(static_cast<size_t>(st.cbSize.QuadPart), 0);
            ULONG got = 0;
            hr = s->Read(out.data(), static_cast<ULONG>(out.size()), &got);
            if (got != out.size()) hr = E_FAIL;
            EXPECT_EQ(STG_E_ACCESSDENIED, s->Write("x", 1, nullptr));  // opened for reading
            s->Release();
        }
        stg->Release();
    }
    lb->Release();
    return hr;
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// A compound file laid out by hand as the service lays it out: header, FAT
// sector, directory sector, then (for a stream under 4,096 bytes) the mini FAT
// and the mini stream, otherwise the stream's own sectors.
Bytes HandMade(const Bytes& data) {
    const uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatSect = 0xFFFFFFFD;
    const bool mini = data.size() < 4096;
    auto put32 = [](Bytes& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    auto put16 = [](Bytes& b, size_t at, uint16_t v) {
        b[at] = static_cast<unsigned char>(v);
        b[at + 1] = static_cast<unsigned char>(v >> 8);
    };
    const size_t miniBytes = (data.size() + 63) / 64 * 64;
    const size_t dataSectors = mini ? (miniBytes + 511) / 512 : (data.size() + 511) / 512;
    const size_t firstData = mini ? 3 : 2;
    Bytes f(512 * (1 + firstData + dataSectors), 0);
    const unsigned char sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(f.data(), sig, 8);
    put16(f, 0x18, 0x3E);
    put16(f, 0x1A, 3);
    put16(f, 0x1C, 0xFFFE);
    put16(f, 0x1E, 9);
    put16(f, 0x20, 6);
    put32(f, 0x2C, 1);  // FAT sectors
    put32(f, 0x30, 1);  // first directory sector
    put32(f, 0x38, 4096);
    put32(f, 0x3C, mini ? 2 : kEnd);
    put32(f, 0x40, mini ? 1 : 0);
    put32(f, 0x44, kEnd);
    put32(f, 0x4C, 0);
    for (int i = 1; i < 109; ++i) put32(f, 0x4C + 4 * i, kFree);
    auto sector = [&](size_t n) { return 512 * (n + 1); };
    // FAT
    for (int i = 0; i < 128; ++i) put32(f, sector(0) + 4 * i, kFree);
    put32(f, sector(0), kFatSect);
    put32(f, sector(0) + 4, kEnd);
    if (mini) put32(f, sector(0) + 8, kEnd);
    for (size_t i = 0; i < dataSectors; ++i)
        put32(f, sector(0) + 4 * (firstData + i), i + 1 < dataSectors ? uint32_t(firstData + i + 1) : kEnd);
    // directory: root, "Contents", two unused entries
    auto entry = [&](int i, const char16_t* name, uint8_t type, uint32_t child, uint32_t start, uint32_t size) {
        size_t at = sector(1) + 128 * i;
        uint16_t len = 0;
        for (; name[len]; ++len) put16(f, at + 2 * len, name[len]);
        put16(f, 0x40 + at, len ? uint16_t(2 * (len + 1)) : 0);
        f[at + 0x42] = type;
        f[at + 0x43] = 1;  // black
        put32(f, at + 0x44, kFree);
        put32(f, at + 0x48, kFree);
        put32(f, at + 0x4C, child);
        put32(f, at + 0x74, start);
        put32(f, at + 0x78, size);
    };
    entry(0, u"Root Entry", 5, 1, mini ? uint32_t(firstData) : kEnd, mini ? uint32_t(miniBytes) : 0);
    entry(1, u"Contents", 2, kFree, mini ? 0 : uint32_t(firstData), uint32_t(data.size()));
    entry(2, u"", 0, kFree, 0, 0);
    entry(3, u"", 0, kFree, 0, 0);
    if (mini) {
        for (int i = 0; i < 128; ++i) put32(f, sector(2) + 4 * i, kFree);
        const size_t m = miniBytes / 64;
        for (size_t i = 0; i < m; ++i) put32(f, sector(2) + 4 * i, i + 1 < m ? uint32_t(i + 1) : kEnd);
    }
    std::memcpy(f.data() + sector(firstData), data.data(), data.size());
    return f;
}

TEST(GlobalMemory, BlocksGrowZeroFilledAndKeepTheirBytes) {
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, 3);
    ASSERT_NE(nullptr, mem);
    std::memcpy(GlobalLock(mem), "abc", 3);
    ASSERT_EQ(mem, GlobalReAlloc(mem, 6, GMEM_MOVEABLE | GMEM_ZEROINIT));
    Bytes b = BlockBytes(mem);
    EXPECT_EQ((Bytes{'a', 'b', 'c', 0, 0, 0}), b);
    EXPECT_EQ(nullptr, GlobalFree(mem));
    int notABlock = 0;
    EXPECT_EQ(0u, GlobalSize(reinterpret_cast<HGLOBAL>(&notABlock)));
    EXPECT_EQ(nullptr, GlobalLock(reinterpret_cast<HGLOBAL>(&notABlock)));
}

// A picture in the mini stream and one in ordinary sectors (above 32 KiB).
class StoredFile : public ::testing::TestWithParam<size_t> {};

TEST_P(StoredFile, HoldsExactlyContentsWithThePictureBytes) {
    const Bytes picture = Pattern(GetParam(), 7);
    const Bytes file = Pack(picture);
    ASSERT_GE(file.size(), 512u * 3);
    EXPECT_GT(file.size(), picture.size());

    const unsigned char sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    EXPECT_EQ(0, std::memcmp(file.data(), sig, 8));
    EXPECT_EQ(0x3E, U16(file, 0x18));
    EXPECT_EQ(3, U16(file, 0x1A));
    EXPECT_EQ(9, U16(file, 0x1E));  // 512-byte sectors
    EXPECT_EQ(6, U16(file, 0x20));  // 64-byte mini sectors
    EXPECT_EQ(4096u, U32(file, 0x38));
    // The directory's entry of "Contents".
    const size_t dir = 512 * (U32(file, 0x30) + 1);
    bool found = false;
    for (size_t at = dir; at + 128 <= dir + 512; at += 128) {
        if (U16(file, at + 0x40) != 18 || std::memcmp(&file[at], u"Contents", 16) != 0) continue;
        found = true;
        EXPECT_EQ(2, file[at + 0x42]);
        EXPECT_EQ(picture.size(), U32(file, at + 0x78));
        const uint32_t start = U32(file, at + 0x74);
        if (picture.size() >= 4096) {  // ordinary sectors: the first one holds the picture's start
            EXPECT_EQ(0, std::memcmp(&file[512 * (start + 1)], picture.data(), 512));
        }
    }
    EXPECT_TRUE(found);

    Bytes back;
    ASSERT_EQ(S_OK, Unpack(file, back));
    EXPECT_EQ(picture, back);

    // What a reader written by others finds in it.
    const std::string folder = zyvtest::NewScratchFolder("storage");
    ASSERT_FALSE(folder.empty());
    const std::string stored = folder + "/image.bin", expect = folder + "/picture.bin";
    std::ofstream(stored, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
    std::ofstream(expect, std::ios::binary).write(reinterpret_cast<const char*>(picture.data()), picture.size());
    const std::string script =
        "import olefile,sys\n"
        "o=olefile.OleFileIO(sys.argv[1])\n"
        "assert o.listdir(streams=True,storages=True)==[[\"Contents\"]],o.listdir(streams=True,storages=True)\n"
        "assert o.openstream(\"Contents\").read()==open(sys.argv[2],\"rb\").read()\n";
    const std::string cmd = "/usr/bin/python3 -c " + Quote(script) + " " + Quote(stored) + " " + Quote(expect);
    EXPECT_EQ(0, std::system(cmd.c_str()));
    std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Sizes, StoredFile, ::testing::Values(0u, 1000u, 4095u, 4096u, 40000u));

TEST(StoredFile, HandMadeFilesReadBack) {
    for (size_t n : {size_t(1), size_t(3000), size_t(5000)}) {
        const Bytes picture = Pattern(n, 3);
        Bytes back;
        ASSERT_EQ(S_OK, Unpack(HandMade(picture), back)) << n;
        EXPECT_EQ(picture, back) << n;
    }
}

TEST(StoredFile, BrokenBlobsAreRefused) {
    Bytes back;
    EXPECT_EQ(STG_E_FILEALREADYEXISTS, Unpack(Bytes{}, back));
    EXPECT_EQ(STG_E_FILEALREADYEXISTS, Unpack(Pattern(2048, 1), back));
    // A JPEG's first bytes, as a blob stored without its compound file.
    EXPECT_EQ(STG_E_FILEALREADYEXISTS, Unpack(Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F'}, back));
    // A compound file cut short.
    Bytes cut = Pack(Pattern(40000, 2));
    cut.resize(cut.size() / 2);
    Bytes partial;
    EXPECT_NE(S_OK, Unpack(cut, partial));

    // A compound file without "Contents".
    ILockBytes* lb = nullptr;
    ASSERT_EQ(S_OK, CreateILockBytesOnHGlobal(nullptr, TRUE, &lb));
    IStorage* stg = nullptr;
    ASSERT_EQ(S_OK, StgCreateDocfileOnILockBytes(lb, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &stg));
    IStream* s = nullptr;
    ASSERT_EQ(S_OK, stg->CreateStream(u"Other", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s));
    s->Write("abc", 3, nullptr);
    s->Release();
    stg->Release();  // the last release writes the file
    HGLOBAL mem = nullptr;
    GetHGlobalFromILockBytes(lb, &mem);
    const Bytes other = BlockBytes(mem);
    lb->Release();
    EXPECT_EQ(STG_E_FILENOTFOUND, Unpack(other, back));
}

TEST(StoredFile, LockBytesLeaveTheirBlockWhenAskedTo) {
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, 0);
    ILockBytes* lb = nullptr;
    ASSERT_EQ(S_OK, CreateILockBytesOnHGlobal(mem, FALSE, &lb));
    IStorage* stg = nullptr;
    ASSERT_EQ(S_OK, StgCreateDocfileOnILockBytes(lb, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &stg));
    stg->Release();
    lb->Release();
    EXPECT_GE(GlobalSize(mem), 512u);  // still the caller's, holding the empty file
    EXPECT_EQ(nullptr, GlobalFree(mem));
}

}  // namespace
