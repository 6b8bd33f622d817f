// The client's map command with the real Brisvane: the map viewer announces
// its frame with its placement, takes the client's event records, ends when
// the client closes, and opens again where it was, at the same size.
#include "PartnerFixture.h"

#include <clientdb/connect.h>
#include <clientdb/schema.h>
#include <clientdb/windowpos.h>
#include <shell/ProgramRecords.h>
#include <zyvtest/InheritedOutput.h>

#include <mutex>
#include <string>
#include <thread>

using shelltest::PumpUntil;

namespace {

class BrisvaneTest : public shelltest::FrameFixture {};

TEST_F(BrisvaneTest, TheMapCommandOpensTheViewerWhereItWasLeft) {
    std::filesystem::copy_file(BRISVANE_PROGRAM, install_ + SITEMAP_EXE,
                               std::filesystem::copy_options::overwrite_existing);
    clientdb::ConnectStrings c = clientdb::BuildConnectStrings(install_, "", clientdb::DatabaseSettings{});
    std::string err;
    ASSERT_TRUE(clientdb::EnsureDatabases(c.setup, c.eventLog, err)) << err;
    _UserInfo.UserID = 1;
    _UserInfo.UserGroupID = 1;
    {
        // Where the operator left it last time, in the rows' form (one larger;
        // above the viewer's smallest size, 1024 x 748).
        CDatabase db;
        ASSERT_TRUE(db.OpenEx(c.setup.c_str()));
        CRSCtrlWindowPos store;
        store.SetDatabase(&db, c.setup.c_str());
        tagScreensInfo screens;
        BuildCurrentScreensInfo(screens, 1);
        ASSERT_TRUE(store.AddScreensInfo(&screens));
        tagWindowPosInfo pos{};
        pos.UserID = 1;
        pos.ScreensInfoID = store.GetScreensInfoID(1);
        pos.WindowType = 3;
        pos.WPLength = 44;
        pos.WPShowCmd = SW_SHOWNORMAL;
        pos.WPNormalXPos = 50;
        pos.WPNormalYPos = 60;
        pos.WPNormalWidth = 1101;
        pos.WPNormalHeight = 801;
        ASSERT_TRUE(store.AddWindowPosInfo(&pos));
        db.Close();
    }
    frame->LaunchSiteMap();
    ASSERT_TRUE(PumpUntil([&] { return _hSiteMapWnd != HWND{} && frame->m_SiteMapPlacement.WPNormalWidth == 1101; }))
        << frame->m_SiteMapPlacement.WPNormalWidth;
    EXPECT_EQ(frame->m_SiteMapPlacement.UserID, 1);
    EXPECT_EQ(frame->m_SiteMapPlacement.WindowType, 3);
    // An event record of the client's size reaches the viewer.
    char event[CD_EVENTRECORD_SIZE] = {};
    EXPECT_TRUE(frame->SendEventToSiteMap(event, sizeof event));
    // Closing: the viewer ends and the client stores its placement.
    frame->PostClientClosing();
    ASSERT_TRUE(PumpUntil([&] { return zyv::FindProcessesByName(SITEMAP_EXE).empty(); }));
    // Started again it opens at the stored placement, no larger than before.
    _bSiteMapRunning = 0;
    frame->m_SiteMapPlacement = tagWindowPosInfo{};
    frame->LaunchSiteMap();
    // (A viewer that grew a pixel per run would report 902.)
    EXPECT_TRUE(PumpUntil([&] {
        const tagWindowPosInfo& p = frame->m_SiteMapPlacement;
        return _hSiteMapWnd != HWND{} && p.WPNormalXPos == 50 && p.WPNormalYPos == 60 && p.WPNormalWidth == 1101 &&
               p.WPNormalHeight == 801;
    })) << frame->m_SiteMapPlacement.WPNormalWidth;
    frame->PostClientClosing();
    EXPECT_TRUE(PumpUntil([&] { return zyv::FindProcessesByName(SITEMAP_EXE).empty(); }));
}

// Adds a row and answers the key its insert wrote (the highest key).
template <class RS, class Fill>
LONG AddRow(CDatabase& db, const char* key, LONG RS::*field, Fill fill) {
    {
        RS rs(&db);
        rs.Open();
        rs.AddNew();
        fill(rs);
        rs.Update();
        rs.Close();
    }
    RS rs(&db);
    rs.m_strSort = (std::string("[") + key + "] DESC").c_str();
    rs.Open();
    const LONG id = rs.IsEOF() ? -1 : rs.*field;
    rs.Close();
    return id;
}

// An event record the client forwards rings the camera it names on the
// administrator's map; the viewer's traces, read through a pipe, say so.
TEST_F(BrisvaneTest, AForwardedEventRingsTheCameraOnTheMap) {
    std::filesystem::copy_file(BRISVANE_PROGRAM, install_ + SITEMAP_EXE,
                               std::filesystem::copy_options::overwrite_existing);
    clientdb::ConnectStrings c = clientdb::BuildConnectStrings(install_, "", clientdb::DatabaseSettings{});
    std::string err;
    ASSERT_TRUE(clientdb::EnsureDatabases(c.setup, c.eventLog, err)) << err;
    {
        CDatabase db;
        ASSERT_TRUE(db.OpenEx(c.setup.c_str()));
        const LONG group = AddRow<CRSMapGroup>(db, "MapGroupID", &CRSMapGroup::m_MapGroupID, [](CRSMapGroup& rs) {
            rs.m_Name = "Склад";
            rs.m_UserGroupID = 1;
            rs.m_UserID = 1;
        });
        const LONG layer =
            AddRow<CRSMapGroupLayer>(db, "MapGroupLayerID", &CRSMapGroupLayer::m_MapGroupLayerID,
                                     [&](CRSMapGroupLayer& rs) {
                                         rs.m_MapGroupID = group;
                                         rs.m_LayerNumber = 1;
                                         rs.m_LastLayer = TRUE;
                                         rs.m_LayoutSize = 1;
                                     });
        const LONG image = AddRow<CRSMapImage>(db, "MapImageID", &CRSMapImage::m_MapImageID, [&](CRSMapImage& rs) {
            rs.m_MapGroupLayerID = layer;
            rs.m_Name = "План";
        });
        const LONG set =
            AddRow<CRSMapComponents>(db, "MapComponentsID", &CRSMapComponents::m_MapComponentsID,
                                     [&](CRSMapComponents& rs) {
                                         rs.m_UserID = 1;
                                         rs.m_MapImageID = image;
                                     });
        AddRow<CRSSubMapComponentsDevice>(db, "SubMapComponentsDeviceID",
                                          &CRSSubMapComponentsDevice::m_SubMapComponentsDeviceID,
                                          [&](CRSSubMapComponentsDevice& rs) {
                                              rs.m_MapComponentsID = set;
                                              rs.m_Abbreviation = "K2";
                                              rs.m_DeviceID = 7;
                                              rs.m_ComponentsType = 1;
                                              rs.m_ComponentsNumber = rs.m_ComponentsNumber2 = 2;
                                          });
        db.Close();
    }
    _UserInfo.UserID = 1;
    _UserInfo.UserGroupID = 1;
    // The viewer writes its traces to the standard output it inherits.
    zyvtest::InheritedOutput output;
    ASSERT_TRUE(output.IsOpen());
    frame->LaunchSiteMap();
    output.Stop();
    auto traced = [&](const std::string& text) { return output.Holds(text); };
    ASSERT_TRUE(PumpUntil([&] { return _hSiteMapWnd != HWND{}; }));
    tagDeviceEventInfo event{};
    event.nEventCode = 19;
    event.nDeviceID = 7;
    event.nChannel = 2;
    // The viewer announces its frame before its view has read the maps, so
    // an early event finds no component: it is sent again until one rings.
    EXPECT_TRUE(PumpUntil([&] {
        if (traced("Map event 19 for device 7 channel 2: 1 in alarm")) return true;
        EXPECT_TRUE(frame->SendEventToSiteMap(&event, sizeof event));
        return false;
    }));
    event.nChannel = 3;  // a channel no map has
    EXPECT_TRUE(frame->SendEventToSiteMap(&event, sizeof event));
    EXPECT_TRUE(PumpUntil([&] { return traced("Map event 19 for device 7 channel 3: no component"); }));
    frame->PostClientClosing();
    EXPECT_TRUE(PumpUntil([&] { return zyv::FindProcessesByName(SITEMAP_EXE).empty(); }));
}

}  // namespace
