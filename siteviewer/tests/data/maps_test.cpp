// The map viewer's data on both engines: what the rights of the user's group
// let through, how the records link, the layers' pictures (broken ones leave
// only their map without a picture), and the alarm states that event records
// set and clear on the components and the linking spots above them.
#include <siteviewer/SiteMaps.h>

#include <videowall/MonitorRecords.h>

#include <set>
#include <string>

#include "SiteFixture.h"
#include "odbc/engines.h"

using brisvane::CSiteMaps;
using zyvtest::BothEngines;

namespace {

class SiteData : public BothEngines {
protected:
    void SetUp() override {
        BothEngines::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        site_ = sitefixture::Build(db_);
    }
    std::unique_ptr<CSiteMaps> Load(int user, int group) {
        auto maps = std::make_unique<CSiteMaps>([this] { return &db_; }, user, group);
        maps->Reload();
        return maps;
    }
    static std::set<std::string> Abbreviations(const CSiteMaps& maps) {
        std::set<std::string> out;
        for (auto& c : maps.Devices()) out.insert(c->Abbreviation);
        return out;
    }
    static tagDeviceEventInfo Event(int code, int device, int channel) {
        tagDeviceEventInfo e{};
        e.nEventCode = code;
        e.nDeviceID = device;
        e.nChannel = channel;
        return e;
    }
    static const brisvane::tagSubMapComponentsDeviceInfo* Component(const CSiteMaps& maps, const char* abbreviation) {
        for (auto& c : maps.Devices())
            if (std::string(c->Abbreviation) == abbreviation) return c.get();
        return nullptr;
    }
    static const brisvane::tagSubMapComponentsLinkInfo* Spot(const CSiteMaps& maps, int id) {
        for (auto& l : maps.Links())
            if (l->SubMapComponentsLinkID == id) return l.get();
        return nullptr;
    }
    sitefixture::Site site_;
};

TEST_P(SiteData, RightsOfTheUsersGroupDecideWhichComponentsLoad) {
    struct Case {
        const char* what;
        bool adminGroup;  // the user moved to group 1 first
        int group;        // the group the command line names
        std::set<std::string> visible;
    } cases[] = {
        // 7/3 has its flag clear, 7/5 lies beyond the model's 4 channels,
        // 8/1 is allowed by the later of its two rows, 9/1 has no model,
        // a kind-0 component is no kind the rights know.
        {"group 2", false, 2, {"K7-1", "K7-2", "K8-1", "D7-2", "R7-1"}},
        {"the user is not in the group named", false, 1, {}},
        {"group 1 sees everything of the user's maps", true, 1,
         {"K7-1", "K7-2", "K7-3", "K7-5", "K8-1", "K9-1", "X0", "D7-2", "R7-1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.adminGroup) db_.ExecuteSQL(("UPDATE [User] SET [UserGroupID] = 1 WHERE [UserID] = " +
                                          std::to_string(site_.user)).c_str());
        auto maps = Load(site_.user, c.group);
        EXPECT_EQ(Abbreviations(*maps), c.visible);
        // Maps, images and spots do not depend on the rights.
        EXPECT_EQ(maps->Links().size(), 2u);
        EXPECT_NE(maps->FindMapImage(site_.imageC), nullptr);
    }
}

TEST_P(SiteData, RecordsLinkIntoTheUsersTree) {
    auto maps = Load(site_.user, site_.groupTwo);
    ASSERT_EQ(maps->TreeGroups().size(), 1u);
    const brisvane::tagMapGroupInfo* g = maps->TreeGroups().front();
    ASSERT_EQ(g->Layers.size(), 2u);  // the other user's layer stays out
    const brisvane::tagMapGroupLayerInfo* l1 = g->Layers[0];
    EXPECT_EQ(l1->LayoutSize, 2);
    EXPECT_EQ(l1->Slots[0]->MapImageID, site_.imageA);
    EXPECT_EQ(l1->Slots[1]->MapImageID, site_.imageB);
    EXPECT_EQ(maps->FindMapImage(site_.imageOther), nullptr);
    // The row off the screens is loaded, in no slot.
    const brisvane::tagMapImageInfo* off = maps->FindMapImage(site_.imageOff);
    ASSERT_NE(off, nullptr);
    for (auto* slot : l1->Slots) EXPECT_NE(slot, off);
    // Spots lead down; the map below knows the map above.
    const brisvane::tagMapImageInfo* a = maps->FindMapImage(site_.imageA);
    const brisvane::tagMapImageInfo* b = maps->FindMapImage(site_.imageB);
    const brisvane::tagMapImageInfo* c = maps->FindMapImage(site_.imageC);
    EXPECT_EQ(Spot(*maps, site_.spotAB)->Target, b);
    EXPECT_EQ(b->Parent, a);
    EXPECT_EQ(c->Parent, b);
    EXPECT_EQ(a->Parent, nullptr);
    EXPECT_EQ(c->Components->Devices.size(), 4u);
}

TEST_P(SiteData, LayerPicturesLoadAndBrokenOnesLeaveOnlyTheirMapGrey) {
    // B's compound file lacks "Contents"; C's column is cut short.
    {
        HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, 0);
        ILockBytes* lb = nullptr;
        ASSERT_EQ(CreateILockBytesOnHGlobal(mem, FALSE, &lb), S_OK);
        IStorage* stg = nullptr;
        ASSERT_EQ(StgCreateDocfileOnILockBytes(lb, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &stg), S_OK);
        IStream* st = nullptr;
        ASSERT_EQ(stg->CreateStream(u"Other", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &st), S_OK);
        ULONG written = 0;
        st->Write("abc", 3, &written);
        st->Release();
        stg->Commit(STGC_ONLYIFCURRENT);
        stg->Release();
        STATSTG stat{};
        lb->Stat(&stat, STATFLAG_NONAME);
        CRSMapImage rs(&db_);
        rs.m_strFilter.Format("[MapImageID] = %d", (int)site_.imageB);
        ASSERT_TRUE(rs.Open());
        rs.Edit();
        rs.m_Image.SetData(GlobalLock(mem), static_cast<size_t>(stat.cbSize.u.LowPart));
        rs.m_FileSize = 3;
        rs.Update();
        rs.Close();
        lb->Release();
        GlobalFree(mem);
    }
    {
        CRSMapImage rs(&db_);
        rs.m_strFilter.Format("[MapImageID] = %d", (int)site_.imageC);
        ASSERT_TRUE(rs.Open());
        rs.Edit();
        CLongBinary cut = rs.m_Image;
        cut.m_dwDataLength = 200;
        cut.m_hData.resize(200);
        rs.m_Image = cut;
        rs.Update();
        rs.Close();
    }
    auto maps = Load(site_.user, site_.groupTwo);
    const brisvane::tagMapGroupInfo* g = maps->TreeGroups().front();
    // Layer 1: its off-screen row comes first and is skipped; A loads
    // whole, B without "Contents" has none.
    ASSERT_TRUE(maps->LoadLayerImages(g->Layers[0]));
    const auto file = sitefixture::PictureFile();
    const brisvane::tagMapImageInfo* a = maps->FindMapImage(site_.imageA);
    ASSERT_TRUE(a->Picture);
    EXPECT_EQ(std::vector<unsigned char>(a->Picture->Data(), a->Picture->Data() + a->Picture->Size()), file);
    EXPECT_FALSE(maps->FindMapImage(site_.imageB)->Picture);
    // Showing layer 2 frees layer 1's bytes; C's cut column gives nothing.
    ASSERT_TRUE(maps->LoadLayerImages(g->Layers[1]));
    EXPECT_FALSE(a->Picture);
    EXPECT_FALSE(maps->FindMapImage(site_.imageC)->Picture);
}

TEST_P(SiteData, EventsRingComponentsAndMarkTheSpotsAbove) {
    auto maps = Load(site_.user, site_.groupTwo);
    const int d7 = site_.d7;
    const auto* cam = Component(*maps, "K7-2");
    const auto* sensor = Component(*maps, "D7-2");
    const auto* relay = Component(*maps, "R7-1");
    const auto* camB = Component(*maps, "K7-1");
    const auto* ab = Spot(*maps, site_.spotAB);
    const auto* bc = Spot(*maps, site_.spotBC);
    ASSERT_TRUE(cam && sensor && relay && camB && ab && bc);
    struct Step {
        int code, device, channel;
        bool changed;
        int cam, sensor, relay, camB, spotAB, spotBC;
    } steps[] = {
        {19, d7, 2, true, 1, 0, 0, 0, 1, 1},   // two linking levels up are marked
        {21, d7, 2, true, 1, 0, 0, 0, 1, 1},
        {20, d7, 2, false, 1, 0, 0, 0, 1, 1},  // 21 is still raised
        {22, d7, 2, true, 0, 0, 0, 0, 0, 0},   // quiet: both spots clear
        {57, d7, 2, false, 0, 0, 0, 0, 0, 0},  // no code of the table
        {19, d7 + 100, 2, false, 0, 0, 0, 0, 0, 0},
        {25, d7, 2, true, 0, 1, 0, 0, 1, 1},   // only the sensor input of channel 2
        {19, d7, 2, true, 1, 1, 0, 0, 1, 1},
        {1001, d7, 2, true, 0, 1, 0, 0, 1, 1},  // the camera of channel 2 only
        {29, d7, 1, true, 0, 1, 1, 0, 1, 1},
        {30, d7, 1, true, 0, 1, 0, 0, 1, 1},    // the sensor keeps the map in alarm
        {19, d7, 1, true, 0, 1, 0, 1, 1, 1},    // camera 7/1 on B
        {26, d7, 2, true, 0, 0, 0, 1, 1, 0},    // C is quiet; B still is not, so A's spot stays
        {1000, d7, 0, true, 0, 0, 0, 0, 0, 0},  // everything of the device
    };
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "step " << i++ << " code " << s.code);
        EXPECT_EQ(maps->ApplyEvent(Event(s.code, s.device, s.channel)), s.changed);
        EXPECT_EQ(cam->Alarm, s.cam);
        EXPECT_EQ(sensor->Alarm, s.sensor);
        EXPECT_EQ(relay->Alarm, s.relay);
        EXPECT_EQ(camB->Alarm, s.camB);
        EXPECT_EQ(ab->Alarm, s.spotAB);
        EXPECT_EQ(bc->Alarm, s.spotBC);
    }
}

TEST_P(SiteData, ACircleOfLinkingSpotsEndsTheWalk) {
    // C leads back to A: A's parent becomes C, and the maps form a circle.
    sitefixture::AddSpot(db_, site_.setC, "→A", site_.imageA, 80, 80);
    auto maps = Load(site_.user, site_.groupTwo);
    ASSERT_EQ(maps->FindMapImage(site_.imageA)->Parent, maps->FindMapImage(site_.imageC));
    EXPECT_TRUE(maps->ApplyEvent(Event(19, site_.d7, 2)));
    EXPECT_EQ(Spot(*maps, site_.spotBC)->Alarm, 1);
    EXPECT_EQ(Spot(*maps, site_.spotAB)->Alarm, 1);
    EXPECT_TRUE(maps->ApplyEvent(Event(20, site_.d7, 2)));
    EXPECT_EQ(Component(*maps, "K7-2")->Alarm, 0);
}

ZYV_BOTH_ENGINES(SiteData);

}  // namespace
