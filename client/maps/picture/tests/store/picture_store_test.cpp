// Map pictures stored in MapImage rows on both engines and read back; broken
// rows give no picture and a trace, never a crash.
#include <clientdb/recordsets.h>
#include <clientdb/schema.h>
#include <mappicture/MapImageRows.h>
#include <mappicture/MapPicture.h>
#include <win/utf8text.h>

#include <string>
#include <vector>

#include "odbc/engines.h"

using zyvtest::BothEngines;

namespace {

using Bytes = std::vector<unsigned char>;

// The trace sink is a plain function without a context argument, so the collected text has to be
// global. TracedTest empties it at the start of a test, and the table of broken rows empties it
// again before each case.
std::string g_traces;
void Collect(const char* text) { g_traces += text; }

// Builds the same bytes for the same n. The i * 7 part repeats after 256 bytes, so i >> 9 shifts
// the pattern for each further 512: index 3 gives 21 while index 515 gives 22, and a block read
// from the wrong offset shows up in the comparison. n must be at least 2, because the first two
// bytes are overwritten.
Bytes Picture(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(i * 7 + (i >> 9));
    b[0] = 0xFF;
    b[1] = 0xD8;
    return b;
}

// Copies the block into a vector so that EXPECT_EQ compares contents rather than pointers. p must
// hold a block, as it is dereferenced at once.
Bytes Of(const mappicture::PictureBytes& p) { return Bytes(p->Data(), p->Data() + p->Size()); }

// Scope guard around the library's trace sink. The destructor also runs when an ASSERT leaves the
// test early, so later tests do not write into g_traces.
class TracedTest {
public:
    TracedTest() {
        g_traces.clear();
        mappicture::SetTraceSink(Collect);
    }
    ~TracedTest() { mappicture::SetTraceSink(nullptr); }
};

class PictureRows : public BothEngines {
protected:
    void SetUp() override {
        BothEngines::SetUp();
        // A skip or a fatal failure in the base SetUp only returns from that function. Without
        // this check the schema would be created on a database that was not opened.
        if (IsSkipped() || HasFatalFailure()) return;
        zyv::db::CreateSchema(db_, clientdb::SetupDatabaseDef());
    }
    // Stores a row and answers its MapImageID.
    LONG Store(int screen, const Bytes& picture) {
        CRSMapImage rs(&db_);
        rs.Open();
        rs.AddNew();
        rs.m_MapGroupLayerID = 5;
        rs.m_ScreenNumber = screen;
        rs.m_Name = "План";
        rs.m_FileSize = static_cast<LONG>(picture.size());
        // EXPECT rather than ASSERT, since the fatal macros need a function returning void and
        // this one returns the ID.
        EXPECT_EQ(mappicture::PackResult::Packed, mappicture::PackPicture(rs.m_Image, picture.data(), picture.size()));
        rs.Update();
        rs.Close();
        // The new row's ID is found by reopening with the highest MapImageID first. This relies on
        // IDs growing with each insert and on no other writer.
        rs.m_strSort = "[MapImageID] DESC";
        rs.Open();
        return rs.IsEOF() ? -1 : rs.m_MapImageID;
    }
};

TEST_P(PictureRows, StoredPicturesReadBackWholeAboveSixteenBits) {
    for (size_t n : {size_t(1200), size_t(40000)}) {  // the mini stream, and past 32,767 bytes
        SCOPED_TRACE(n);
        const Bytes picture = Picture(n);
        const LONG id = Store(3, picture);
        CRSMapImage rs(&db_);
        rs.m_strFilter = ("[MapImageID] = " + std::to_string(id)).c_str();
        rs.Open();
        ASSERT_FALSE(rs.IsEOF());
        EXPECT_EQ(static_cast<LONG>(n), rs.m_FileSize);
        EXPECT_GT(rs.m_Image.m_dwDataLength, n);  // the compound file's sectors, header and directory
        mappicture::PictureBytes back = mappicture::ReadPicture(rs.m_Image, rs.m_FileSize);
        ASSERT_TRUE(back);
        EXPECT_EQ(picture, Of(back));
        EXPECT_EQ(std::string("План"), rs.m_Name.GetString());
    }
}

// Leaves MapImageID and FileSize at their defaults, so the entry counts as new and the stored size
// has to come from the picture block.
tagMapImageInfo Entry(int screen, const char* name, const Bytes& picture) {
    tagMapImageInfo e;
    e.MapGroupLayerID = 5;
    e.ScreenNumber = screen;
    zyv::Utf8CopyToField(e.Name, name);
    zyv::Utf8CopyToField(e.FileName, "/карты/план.jpg");
    e.Width = 640;
    e.Height = 480;
    e.Picture = std::make_shared<mappicture::PictureBlock>(picture.data(), picture.size());
    return e;
}

// The result points into the list, so it is dead once the list is cleared or reloaded; nullptr
// means that no entry is on that screen.
const tagMapImageInfo* OnScreen(const std::vector<tagMapImageInfo>& list, int screen) {
    for (const auto& e : list)
        if (e.ScreenNumber == screen) return &e;
    return nullptr;
}

TEST_P(PictureRows, NewEntriesAreStoredOnceRewrittenBySwappedAndTravelWithTheirScreens) {
    const Bytes first = Picture(40000), second = Picture(900), third = Picture(5000);
    std::vector<tagMapImageInfo> entries{Entry(2, "Первый", first), Entry(5, "Второй", second)};
    entries.push_back(Entry(9, "Уже сохранён", third));
    entries.back().MapImageID = 77;  // stored before: not inserted again
    ASSERT_TRUE(mappicture::InsertNewImageRows(&db_, entries));

    std::vector<tagMapImageInfo> loaded;
    ASSERT_TRUE(mappicture::LoadImageRows(&db_, "[MapGroupLayerID] = 5", loaded));
    // Three entries went in, but the one carrying MapImageID 77 was passed over, which leaves two
    // rows.
    ASSERT_EQ(2u, loaded.size());
    const tagMapImageInfo* a = OnScreen(loaded, 2);
    const tagMapImageInfo* b = OnScreen(loaded, 5);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(std::string("Первый"), a->Name);
    EXPECT_EQ(std::string("/карты/план.jpg"), a->FileName);
    // Entry sets no FileSize, so 40000 shows that the insert took it from the picture.
    EXPECT_EQ(40000, a->FileSize);
    EXPECT_EQ(640, a->Width);
    EXPECT_EQ(1, a->Stored);
    ASSERT_TRUE(a->Picture && b->Picture);
    EXPECT_EQ(first, Of(a->Picture));
    EXPECT_EQ(second, Of(b->Picture));
    // The IDs are copied out because a and b point into loaded, which is cleared below.
    const LONG idA = a->MapImageID, idB = b->MapImageID;

    // Swapping the screens moves the rows, not their contents.
    ASSERT_TRUE(mappicture::SwapImageScreens(&db_, idA, idB));
    loaded.clear();
    ASSERT_TRUE(mappicture::LoadImageRows(&db_, "[MapGroupLayerID] = 5", loaded));
    ASSERT_TRUE(OnScreen(loaded, 5) && OnScreen(loaded, 2));
    EXPECT_EQ(idA, OnScreen(loaded, 5)->MapImageID);
    EXPECT_EQ(first, Of(OnScreen(loaded, 5)->Picture));
    EXPECT_EQ(std::string("Второй"), OnScreen(loaded, 2)->Name);
    // With positive IDs the sum plus 100 is larger than both, so it matches no row. The reload
    // after it checks that the existing row was not moved on its own.
    EXPECT_FALSE(mappicture::SwapImageScreens(&db_, idA, idA + idB + 100));  // no such row: nothing moves
    loaded.clear();
    ASSERT_TRUE(mappicture::LoadImageRows(&db_, "[MapGroupLayerID] = 5", loaded));
    EXPECT_EQ(idA, OnScreen(loaded, 5)->MapImageID);

    // A rewrite replaces the picture and texts of its row only.
    tagMapImageInfo replaced = Entry(7, "Новый", third);
    // The entry asks for screen 7, but with the last argument false the row keeps screen 2, where
    // the swap above put it.
    EXPECT_TRUE(mappicture::RewriteImageRows(&db_, idB, replaced, false));
    // Rewriting a missing row must fail and not insert one; the count of 2 below confirms it.
    EXPECT_FALSE(mappicture::RewriteImageRows(&db_, idA + idB + 100, replaced, true));
    loaded.clear();
    ASSERT_TRUE(mappicture::LoadImageRows(&db_, "", loaded));
    ASSERT_EQ(2u, loaded.size());
    ASSERT_TRUE(OnScreen(loaded, 2));  // the flag was clear: the screen stays
    EXPECT_EQ(std::string("Новый"), OnScreen(loaded, 2)->Name);
    EXPECT_EQ(third, Of(OnScreen(loaded, 2)->Picture));
    EXPECT_EQ(first, Of(OnScreen(loaded, 5)->Picture));
}

TEST_P(PictureRows, RowsOffTheScreensAreSkippedAndBrokenPicturesLeaveTheTexts) {
    TracedTest traced;
    const LONG good = Store(3, Picture(300));
    const LONG off = Store(70, Picture(300));
    {
        // Replaces the good row's packed picture with bare bytes and leaves FileSize at 300, so
        // the size is plausible and the failure comes from opening the storage. The block ends the
        // recordset before the rows are loaded.
        CRSMapImage rs(&db_);
        rs.m_strFilter = ("[MapImageID] = " + std::to_string(good)).c_str();
        rs.Open();
        ASSERT_FALSE(rs.IsEOF());
        rs.Edit();
        const Bytes raw = Picture(300);  // the file without its compound file
        rs.m_Image.SetData(raw.data(), raw.size());
        rs.Update();
    }
    std::vector<tagMapImageInfo> loaded;
    ASSERT_TRUE(mappicture::LoadImageRows(&db_, "", loaded));
    // Two rows are stored. The one on screen 70 is dropped with a trace, while the broken one
    // stays in the list with its texts and an empty Picture.
    ASSERT_EQ(1u, loaded.size());
    EXPECT_EQ(good, loaded[0].MapImageID);
    EXPECT_EQ(std::string("План"), loaded[0].Name);
    EXPECT_FALSE(loaded[0].Picture);
    EXPECT_NE(std::string::npos, g_traces.find("Failure opening storage\n"));
    EXPECT_NE(std::string::npos, g_traces.find("MapImage " + std::to_string(off) + ": screen 70"));
}

TEST_P(PictureRows, DeletingAPictureDeletesTheComponentsPlacedOnIt) {
    const LONG gone = Store(1, Picture(200)), kept = Store(2, Picture(200));
    // Puts one component place on the image, with one device row and one link row under it, and
    // answers the place's ID. As in Store, that ID is read back through a descending sort.
    auto place = [&](LONG imageId) {
        CRSMapComponents mc(&db_);
        mc.Open();
        mc.AddNew();
        mc.m_UserID = 3;
        mc.m_MapImageID = imageId;
        mc.Update();
        mc.Close();
        mc.m_strSort = "[MapComponentsID] DESC";
        mc.Open();
        const LONG id = mc.m_MapComponentsID;
        CRSSubMapComponentsDevice dev(&db_);
        dev.Open();
        dev.AddNew();
        dev.m_MapComponentsID = id;
        dev.m_ComponentsType = 1;
        dev.Update();
        CRSSubMapComponentsLink link(&db_);
        link.Open();
        link.AddNew();
        link.m_MapComponentsID = id;
        link.Update();
        return id;
    };
    place(gone);
    const LONG keptPlace = place(kept);
    // Generic so that one counter serves the device and the link recordsets; it opens them without
    // a filter and so counts the whole table.
    auto count = [&](auto rs) {
        rs.Open();
        int n = 0;
        for (; !rs.IsEOF(); rs.MoveNext()) ++n;
        return n;
    };
    // A delete for an unknown image must fail without touching the components: both device rows
    // are still there afterwards.
    EXPECT_FALSE(mappicture::DeleteImageRows(&db_, gone + kept + 100));
    EXPECT_EQ(2, count(CRSSubMapComponentsDevice(&db_)));
    ASSERT_TRUE(mappicture::DeleteImageRows(&db_, gone));
    std::vector<tagMapImageInfo> loaded;
    ASSERT_TRUE(mappicture::LoadImageRows(&db_, "", loaded));
    ASSERT_EQ(1u, loaded.size());
    EXPECT_EQ(kept, loaded[0].MapImageID);
    CRSMapComponents mc(&db_);
    mc.Open();
    ASSERT_FALSE(mc.IsEOF());
    // The surviving place must be the kept one, and the step to EOF proves that it is the only one
    // left.
    EXPECT_EQ(keptPlace, mc.m_MapComponentsID);
    mc.MoveNext();
    EXPECT_TRUE(mc.IsEOF());
    CRSSubMapComponentsDevice dev(&db_);
    dev.Open();
    ASSERT_FALSE(dev.IsEOF());
    EXPECT_EQ(keptPlace, dev.m_MapComponentsID);
    EXPECT_EQ(1, count(CRSSubMapComponentsDevice(&db_)));
    EXPECT_EQ(1, count(CRSSubMapComponentsLink(&db_)));
}

ZYV_BOTH_ENGINES(PictureRows);

// The size given by the row decides the length of the result, not the stream: 3100 on a 3000 byte
// stream adds 100 zero bytes, and 10 gives the first ten. Neither case counts as a fault, so
// nothing is traced.
TEST(PictureBlob, SizesOtherThanTheStreamsAreZeroFilledOrCut) {
    TracedTest traced;
    const Bytes picture = Picture(3000);
    CLongBinary image;
    ASSERT_EQ(mappicture::PackResult::Packed, mappicture::PackPicture(image, picture.data(), picture.size()));
    auto longer = mappicture::ReadPicture(image, 3100);
    ASSERT_TRUE(longer);
    Bytes expect = picture;
    expect.resize(3100, 0);
    EXPECT_EQ(expect, Of(longer));
    auto shorter = mappicture::ReadPicture(image, 10);
    ASSERT_TRUE(shorter);
    EXPECT_EQ(Bytes(picture.begin(), picture.begin() + 10), Of(shorter));
    EXPECT_EQ("", g_traces);
}

TEST(PictureBlob, BrokenRowsGiveNoPictureAndATrace) {
    TracedTest traced;
    const Bytes picture = Picture(500);
    CLongBinary packed;
    ASSERT_EQ(mappicture::PackResult::Packed, mappicture::PackPicture(packed, picture.data(), picture.size()));

    CLongBinary raw;  // the picture file stored without its compound file
    raw.SetData(picture.data(), picture.size());
    CLongBinary empty;
    // Only the length is lowered, in a copy, so packed stays whole for the other cases. The file
    // size of 500 still fits into 700, so the size check passes and the failure comes when the
    // storage is opened.
    CLongBinary shortened = packed;
    shortened.m_dwDataLength = 700;  // the column's length below the file's

    struct Case {
        const char* what;
        const CLongBinary* image;
        long fileSize;
        const char* trace;
    } cases[] = {
        {"not a compound file", &raw, 500, "Failure opening storage\n"},
        {"empty column", &empty, 0, "Failure opening storage\n"},
        {"negative size", &packed, -1, "Bad picture size\n"},
        {"size beyond the column", &packed, static_cast<long>(packed.m_dwDataLength) + 1, "Bad picture size\n"},
        {"column cut short", &shortened, 500, "Failure opening storage\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_traces.clear();
        // The trace is compared as a whole, so a second message for the same row would fail the
        // case too.
        EXPECT_FALSE(mappicture::ReadPicture(*c.image, c.fileSize));
        EXPECT_EQ(c.trace, g_traces);
    }
}

// The block is shared by reference count: entry.reset() drops one holder, and the bytes stay until
// canvas lets go as well.
TEST(PictureBlob, BlocksLiveWhileAnyHolderKeepsThem) {
    const Bytes picture = Picture(64);
    mappicture::PictureBytes entry = std::make_shared<mappicture::PictureBlock>(picture.data(), picture.size());
    mappicture::PictureBytes canvas = entry;  // a canvas drawing the entry's picture
    entry.reset();                            // the image list reloaded
    EXPECT_EQ(picture, Of(canvas));           // still drawable (ASan reports a freed block)
}

}  // namespace
