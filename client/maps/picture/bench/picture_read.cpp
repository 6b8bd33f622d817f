// Reading a 4 MiB map picture from its MapImage row (the compound file opened
// and "Contents" copied out) against reading the same bytes stored plainly in
// the same long-binary column, through the same recordset. Same file, same run.
#include <benchmark/benchmark.h>
#include <win/thread.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <clientdb/recordsets.h>
#include <clientdb/schema.h>
#include <mappicture/MapPicture.h>
#include "zyvtest/ScratchFolder.h"

namespace {

// 4 << 20 is 4194304 bytes; both loops compare what they read with this size.
constexpr size_t kPicture = 4u << 20;

// Holds both rows for the whole run. The schema must be in place before the database is opened,
// and the open database is needed before Add can store the two copies.
struct File {
    std::filesystem::path dir;
    CDatabase db;
    LONG packedId = 0, plainId = 0;
    File() {
        dir = zyvtest::NewScratchFolder("zyv-bench-map");
        const std::string connect =
            "DRIVER=Microsoft Access Driver (*.mdb);DBQ=" + (dir / "QBSetup_rsa.mdb").string() + ";UID=;PWD=;";
        std::string err;
        if (!clientdb::EnsureDatabases(
                connect, "DRIVER=Microsoft Access Driver (*.mdb);DBQ=" + (dir / "QBEventLog_rsa.mdb").string() + ";",
                err))
            throw std::runtime_error(err);
        db.OpenEx(connect.c_str());
        std::vector<unsigned char> picture(kPicture);
        // Gives a repeatable, varied pattern from bits 13 to 20 of the product: i = 0 gives 0, i =
        // 1 gives 324027, whose low byte is 187.
        for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<unsigned char>(i * 2654435761u >> 13);
        packedId = Add(picture, true);
        plainId = Add(picture, false);
    }
    // The database is closed first because an open file can keep its folder from being removed.
    ~File() {
        db.Close();
        std::filesystem::remove_all(dir);
    }
    // Stores one row and finds its id by reopening the table with the highest MapImageID first, so
    // the new row must have the highest id.
    LONG Add(const std::vector<unsigned char>& picture, bool packed) {
        CRSMapImage rs(&db);
        rs.Open();
        rs.AddNew();
        rs.m_FileSize = static_cast<LONG>(picture.size());
        if (packed) {
            mappicture::PackPicture(rs.m_Image, picture.data(), picture.size());
        } else {
            rs.m_Image.SetData(picture.data(), picture.size());
        }
        rs.Update();
        rs.Close();
        rs.m_strSort = "[MapImageID] DESC";
        rs.Open();
        return rs.m_MapImageID;
    }
};

// Built on the first call and shared by both benchmarks, which call it before their loops so that
// the set-up is not timed.
File& TheFile() {
    static File f;
    return f;
}

// Opening the filtered recordset is timed here and in the plain loop alike, so the difference
// between them comes from getting the picture out of the column.
void BM_PictureFromItsRow(benchmark::State& state) {
    File& f = TheFile();
    for (auto _ : state) {
        CRSMapImage rs(&f.db);
        rs.m_strFilter = ("[MapImageID] = " + std::to_string(f.packedId)).c_str();
        rs.Open();
        mappicture::PictureBytes p = mappicture::ReadPicture(rs.m_Image, rs.m_FileSize);
        if (!p || p->Size() != kPicture) state.SkipWithError("picture not read");
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_PictureFromItsRow)->Unit(benchmark::kMillisecond);

void BM_SameBytesFromAPlainColumn(benchmark::State& state) {
    File& f = TheFile();
    for (auto _ : state) {
        CRSMapImage rs(&f.db);
        rs.m_strFilter = ("[MapImageID] = " + std::to_string(f.plainId)).c_str();
        rs.Open();
        // The length comes from the column itself, since nothing is wrapped around these bytes.
        auto p = std::make_shared<mappicture::PictureBlock>(rs.m_Image.GetData(), rs.m_Image.m_dwDataLength);
        if (p->Size() != kPicture) state.SkipWithError("bytes not read");
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_SameBytesFromAPlainColumn)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
