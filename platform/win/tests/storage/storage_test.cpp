// Compound files kept in global memory: what the service writes is checked by
// a reader written by others (python3-olefile) and field by field; files
// written by hand as hex fixtures read back; broken blobs are refused.
#include <gtest/gtest.h>
#include <win/storage.h>
#include <zyvtest/ScratchFolder.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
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

// A hand-written hex fixture of a compound file (fixtures/*.hex): lines
// "@OFFSET bytes..." write bytes from the offset on, "fill FROM TO BYTE" fills
// up to TO (excluded), "size N" gives the file's length; numbers are hex,
// '#' starts a comment, the rest of the file is 00. Empty when it cannot be
// read or writes beyond its size.
Bytes Fixture(const std::string& name) {
    const char* src = std::getenv("ZYV_SOURCE_DIR");
    std::ifstream in(std::string(src ? src : ".") + "/platform/win/tests/storage/fixtures/" + name);
    Bytes f;
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string w;
        if (!(words >> w)) continue;
        if (w == "size") {
            words >> w;
            f.assign(std::stoul(w, nullptr, 16), 0);
        } else if (w == "fill") {
            std::string from, to, byte;
            words >> from >> to >> byte;
            const size_t a = std::stoul(from, nullptr, 16), b = std::stoul(to, nullptr, 16);
            if (b > f.size() || a > b) return {};
            std::fill(f.begin() + static_cast<long>(a), f.begin() + static_cast<long>(b),
                      static_cast<unsigned char>(std::stoul(byte, nullptr, 16)));
        } else if (w[0] == '@') {
            size_t at = std::stoul(w.substr(1), nullptr, 16);
            while (words >> w) {
                if (at >= f.size()) return {};
                f[at++] = static_cast<unsigned char>(std::stoul(w, nullptr, 16));
            }
        } else {
            ADD_FAILURE() << name << ": " << line;
            return {};
        }
    }
    return f;
}

// The directory entry named "Contents" (its offset in the file), or 0.
size_t ContentsEntry(const Bytes& file) {
    const size_t dir = 512 * (U32(file, 0x30) + 1);
    for (size_t at = dir; at + 128 <= dir + 512 && at + 128 <= file.size(); at += 128)
        if (U16(file, at + 0x40) == 18 && std::memcmp(&file[at], u"Contents", 16) == 0) return at;
    return 0;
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

// Files written by hand from the format's tables, as the service writes them
// (a picture in the mini stream and one in ordinary sectors), read back;
// what the service writes for the same pictures has the same header and
// "Contents" entry.
TEST(StoredFile, HandWrittenFilesReadBack) {
    Bytes mini(100), sectors(4200);
    for (size_t i = 0; i < mini.size(); ++i) mini[i] = static_cast<unsigned char>(i);
    for (size_t i = 0; i < sectors.size(); ++i) sectors[i] = static_cast<unsigned char>(0x10 + i / 512);
    const std::pair<const char*, const Bytes*> cases[] = {{"contents-mini.hex", &mini},
                                                          {"contents-sectors.hex", &sectors}};
    for (const auto& [name, picture] : cases) {
        SCOPED_TRACE(name);
        const Bytes file = Fixture(name);
        ASSERT_FALSE(file.empty());
        Bytes back;
        ASSERT_EQ(S_OK, Unpack(file, back));
        EXPECT_EQ(*picture, back);

        const Bytes written = Pack(*picture);
        ASSERT_GE(written.size(), 512u);
        EXPECT_EQ(0, std::memcmp(written.data(), file.data(), 8)) << "signature";
        for (size_t at : {0x18, 0x1A, 0x1C, 0x1E, 0x20}) EXPECT_EQ(U16(written, at), U16(file, at)) << at;
        EXPECT_EQ(U32(written, 0x38), U32(file, 0x38)) << "mini stream cutoff";
        const size_t mine = ContentsEntry(file), theirs = ContentsEntry(written);
        ASSERT_NE(0u, mine);
        ASSERT_NE(0u, theirs);
        EXPECT_EQ(U16(written, theirs + 0x40), U16(file, mine + 0x40)) << "name length";
        EXPECT_EQ(written[theirs + 0x42], file[mine + 0x42]) << "type";
        EXPECT_EQ(U32(written, theirs + 0x78), U32(file, mine + 0x78)) << "size";
        // The start: a mini sector or an ordinary one whose bytes are the picture's first.
        const uint32_t start = U32(written, theirs + 0x74);
        if (picture->size() >= 4096) {
            ASSERT_LE(512 * (start + 2), written.size());
            EXPECT_EQ(0, std::memcmp(&written[512 * (start + 1)], picture->data(), 512));
        }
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
