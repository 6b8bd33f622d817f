// A small site for the map viewer's tests, written into a fresh setup
// database: devices of a 4-channel recorder model, a user of group 2 with
// access rows, and that user's maps:
//
//   group G (layers L1 2 x 2 and L2 1 x 1) of the user; group G2 of another user
//   L1: A (screen 0) --spot--> B (screen 1); a row off the screens (70) read first
//   B --spot--> C, the map on L2 (so C lies two linking levels below A)
//   components on C: cameras 7/2, 7/3 (flag clear), 7/5 (beyond 4 channels),
//   8/1 (the later of two access rows allows it), 9/1 (no model row), a
//   kind-0 component, sensor input 7/2 and relay output 7/1; camera 7/1 on B.
#pragma once

#include <clientdb/recordsets.h>
#include <clientdb/schema.h>
#include <clientdb/userecordset.h>
#include <mappicture/MapPicture.h>

#include <mfc/resource.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace sitefixture {

// A 40 x 30 bitmap file: left half red, right half blue.
inline std::vector<unsigned char> PictureFile() {
    // Pixels are stored row by row as 0xRRGGBB values, so (20, 1) is index 1 * 40 + 20 = 60 and is
    // the first blue one of its row.
    std::vector<uint32_t> px(40 * 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) px[y * 40 + x] = x < 20 ? 0xFF0000 : 0x0000FF;
    return zyv::res::BitmapFile24(40, 30, px);
}

// Adds a row and answers the key its insert wrote (the highest key).
template <class RS>
LONG Insert(CDatabase& db, const char* keyColumn, LONG RS::*key, const std::function<void(RS&)>& fill) {
    {
        // The writing recordset has a block of its own, so it is closed and gone before a second
        // one reads the key back.
        RS rs(&db);
        rs.Open();
        rs.AddNew();
        fill(rs);
        rs.Update();
        rs.Close();
    }
    // Stays -1 when the table has no row to read. Otherwise the descending sort puts the highest
    // key first, which is the new row's as long as keys grow and nobody else inserts in between.
    LONG id = -1;
    clientdb::UseRecordset<RS>(&db, "", (std::string("[") + keyColumn + "] DESC").c_str(),
                               [&](RS& rs) { id = rs.IsEOF() ? -1 : rs.*key; });
    return id;
}

// The keys of the rows that Build wrote, for tests to look records up by. They are 0 until Build
// fills them.
struct Site {
    // groupTwo is set to a fixed 2 by Build; the two users' keys are read back from their inserts.
    LONG user = 0, otherUser = 0, groupTwo = 0;
    // DeviceID keys. The digits match the device names ("NVR 7") and the component labels
    // ("K7-2"), not the key values.
    LONG d7 = 0, d8 = 0, d9 = 0;
    LONG layer1 = 0, layer2 = 0, layerOther = 0;
    LONG imageA = 0, imageB = 0, imageC = 0, imageOther = 0, imageOff = 0;
    // Keys of the MapComponents rows. Components and spots hang on these, not on the image keys.
    LONG setA = 0, setB = 0, setC = 0;
    LONG spotAB = 0, spotBC = 0;
};

// With a null file the row gets neither picture nor size. m_FileSize is the length of the plain
// bitmap file, while m_Image holds what PackPicture made of it. A failed packing marks the test as
// failed but still writes the row, since EXPECT_EQ does not return.
inline LONG AddImage(CDatabase& db, LONG layer, int screen, const char* name, const std::vector<unsigned char>* file) {
    return Insert<CRSMapImage>(db, "MapImageID", &CRSMapImage::m_MapImageID, [&](CRSMapImage& rs) {
        rs.m_MapGroupLayerID = layer;
        rs.m_ScreenNumber = screen;
        rs.m_Name = name;
        rs.m_FileName = "plan.bmp";
        if (file) {
            rs.m_FileSize = static_cast<LONG>(file->size());
            EXPECT_EQ(mappicture::PackResult::Packed, mappicture::PackPicture(rs.m_Image, file->data(), file->size()));
        }
    });
}

// Ties one user to one image. The key it answers is what AddComponent and AddSpot take as their
// set, so it has to exist before either is called.
inline LONG AddSet(CDatabase& db, LONG user, LONG image) {
    return Insert<CRSMapComponents>(db, "MapComponentsID", &CRSMapComponents::m_MapComponentsID,
                                    [&](CRSMapComponents& rs) {
                                        rs.m_UserID = user;
                                        rs.m_MapImageID = image;
                                    });
}

// The type is 1 for a camera, 2 for a sensor input and 3 for a relay output; 0 is none of these.
// Positions are percentages of the map's cell: x 10, y 10 in a 400 x 300 cell puts the icon's
// corner at 40, 30.
inline void AddComponent(CDatabase& db, LONG set, const char* abbreviation, int type, LONG device, int number,
                         int x, int y) {
    Insert<CRSSubMapComponentsDevice>(db, "SubMapComponentsDeviceID",
                                      &CRSSubMapComponentsDevice::m_SubMapComponentsDeviceID,
                                      [&](CRSSubMapComponentsDevice& rs) {
                                          rs.m_MapComponentsID = set;
                                          rs.m_Abbreviation = abbreviation;
                                          rs.m_PositionX = x;
                                          rs.m_PositionY = y;
                                          rs.m_DeviceID = device;
                                          // The same text for each component, whatever device it
                                          // belongs to; the component list shows it in front of
                                          // the name, as in "NVR. K7-2".
                                          rs.m_DeviceName = "NVR";
                                          rs.m_ComponentsType = type;
                                          rs.m_ComponentsNumber = number;
                                          rs.m_ComponentsName = abbreviation;
                                          rs.m_ComponentsNumber2 = number;
                                      });
}

// The set belongs to the map the spot lies on, and child is the image it leads to, so both maps'
// images must be written first.
inline LONG AddSpot(CDatabase& db, LONG set, const char* abbreviation, LONG child, int x, int y) {
    return Insert<CRSSubMapComponentsLink>(db, "SubMapComponentsLinkID",
                                           &CRSSubMapComponentsLink::m_SubMapComponentsLinkID,
                                           [&](CRSSubMapComponentsLink& rs) {
                                               rs.m_MapComponentsID = set;
                                               rs.m_Name = abbreviation;
                                               rs.m_Abbreviation = abbreviation;
                                               rs.m_PositionX = x;
                                               rs.m_PositionY = y;
                                               rs.m_SpotChildMapImageID = child;
                                           });
}

// The order of the steps follows the keys: each insert uses keys that earlier ones answered, from
// users and devices through groups, layers, images and sets to components and spots.
inline Site Build(CDatabase& db) {
    Site s;
    zyv::db::CreateSchema(db, clientdb::SetupDatabaseDef());
    const std::vector<unsigned char> file = PictureFile();
    for (int i = 0; i < 2; ++i)
        Insert<CRSUserGroup>(db, "UserGroupID", &CRSUserGroup::m_UserGroupID, [&](CRSUserGroup& rs) {
            rs.m_Name = i == 0 ? "Администраторы" : "Операторы";
        });
    // Not read back: it holds because the second group inserted into the fresh table gets key 2.
    s.groupTwo = 2;
    s.user = Insert<CRSUser>(db, "UserID", &CRSUser::m_UserID, [&](CRSUser& rs) {
        rs.m_UserName = "Оператор";
        rs.m_UserGroupID = s.groupTwo;
    });
    // In the same group as the first user, so only the UserID on the map group can keep this
    // user's maps apart.
    s.otherUser = Insert<CRSUser>(db, "UserID", &CRSUser::m_UserID, [&](CRSUser& rs) {
        rs.m_UserName = "Другой";
        rs.m_UserGroupID = s.groupTwo;
    });
    {
        // Written without Insert because the code chooses this key itself and has nothing to read
        // back.
        CRSModel rs(&db);
        rs.Open();
        rs.AddNew();
        rs.m_ModelID = 0x800;  // a recorder (device kind 1)
        rs.m_ModelName = "NVR-4";
        // The limit that refuses K7-5, whose access flag is set.
        rs.m_NumberOfChannels = 4;
        rs.m_NumberOfSensorInputs = 4;
        rs.m_NumberOfRelayOutputs = 4;
        rs.m_NumberOfAudioInputs = 2;
        rs.Update();
        rs.Close();
    }
    auto device = [&](const char* name, LONG model) {
        return Insert<CRSDevice>(db, "DeviceID", &CRSDevice::m_DeviceID, [&](CRSDevice& rs) {
            rs.m_Name = name;
            rs.m_ModelID = model;
            rs.m_Connection = "127.0.0.1";
            rs.m_Port = 9000;
            rs.m_UserName = "admin";
        });
    };
    s.d7 = device("NVR 7", 0x800);
    s.d8 = device("NVR 8", 0x800);
    s.d9 = device("NVR 9", 0x12345);  // no Model row
    auto cameraAccess = [&](LONG dev, std::vector<int> set) {
        Insert<CRSCameraAccess>(db, "CameraID", &CRSCameraAccess::m_CameraID, [&](CRSCameraAccess& rs) {
            rs.m_UserGroupID = s.groupTwo;
            rs.m_DeviceID = dev;
            // Channel n goes to flags[n - 1], counted from m_Camera1, so 5 sets the fifth flag.
            // This relies on the camera flags lying side by side in number order.
            BOOL* flags = &rs.m_Camera1;
            for (int n : set) flags[n - 1] = TRUE;
        });
    };
    // Channel 3 is left out to refuse K7-3. Channel 5 is allowed here so that only the model's
    // channel count can refuse K7-5.
    cameraAccess(s.d7, {1, 2, 4, 5});
    cameraAccess(s.d8, {});   // read first: overruled by the next row
    cameraAccess(s.d8, {1});  // read last: decides
    // Access is granted, so the absent model alone keeps K9-1 out.
    cameraAccess(s.d9, {1});
    // Index 1 counted from m_SensorInput1 is input 2, the one D7-2 stands for.
    Insert<CRSSensorInputAccess>(db, "SensorInputID", &CRSSensorInputAccess::m_SensorInputID,
                                 [&](CRSSensorInputAccess& rs) {
                                     rs.m_UserGroupID = s.groupTwo;
                                     rs.m_DeviceID = s.d7;
                                     (&rs.m_SensorInput1)[1] = TRUE;
                                 });
    Insert<CRSRelayOutputAccess>(db, "RelayOutputID", &CRSRelayOutputAccess::m_RelayOutputID,
                                 [&](CRSRelayOutputAccess& rs) {
                                     rs.m_UserGroupID = s.groupTwo;
                                     rs.m_DeviceID = s.d7;
                                     rs.m_RelayOutput1 = TRUE;
                                 });
    // Only device 7 gets Camera rows. Camera 8/1 is visible but has none, which the playback test
    // uses to see that no request is sent.
    for (int n = 1; n <= 4; ++n)
        Insert<CRSCamera>(db, "CameraID", &CRSCamera::m_CameraID, [&](CRSCamera& rs) {
            rs.m_DeviceID = s.d7;
            rs.m_CameraNumber = n;
            rs.m_Name.Format("Камера %d", n);
        });

    auto group = [&](LONG user, const char* name) {
        return Insert<CRSMapGroup>(db, "MapGroupID", &CRSMapGroup::m_MapGroupID, [&](CRSMapGroup& rs) {
            rs.m_Name = name;
            rs.m_LayerCount = 2;
            rs.m_UserGroupID = s.groupTwo;
            rs.m_UserID = user;
        });
    };
    const LONG g = group(s.user, "Здание"), g2 = group(s.otherUser, "Чужое");
    // The size is the side of the layer's grid: 2 gives four cells, 1 a single one. The last flag
    // is what the tree shows as "(*)" after the name.
    auto layer = [&](LONG grp, int number, bool last, int size) {
        return Insert<CRSMapGroupLayer>(db, "MapGroupLayerID", &CRSMapGroupLayer::m_MapGroupLayerID,
                                        [&](CRSMapGroupLayer& rs) {
                                            rs.m_MapGroupID = grp;
                                            rs.m_Name.Format("Этаж %d", number);
                                            rs.m_LayerNumber = number;
                                            rs.m_LastLayer = last;
                                            rs.m_LayoutSize = size;
                                        });
    };
    s.layer1 = layer(g, 1, false, 2);
    s.layer2 = layer(g, 2, true, 1);
    s.layerOther = layer(g2, 1, true, 1);
    // Inserted before A and B so that it comes first among layer 1's images; a loader that stopped
    // at it would leave both without pictures.
    s.imageOff = AddImage(db, s.layer1, 70, "Вне экранов", &file);
    s.imageA = AddImage(db, s.layer1, 0, "План A", &file);
    s.imageB = AddImage(db, s.layer1, 1, "План B", &file);
    s.imageC = AddImage(db, s.layer2, 0, "План C", &file);
    s.imageOther = AddImage(db, s.layerOther, 0, "Чужой план", &file);
    s.setA = AddSet(db, s.user, s.imageA);
    s.setB = AddSet(db, s.user, s.imageB);
    s.setC = AddSet(db, s.user, s.imageC);
    // The key is dropped because no component or spot is put on this set.
    AddSet(db, s.otherUser, s.imageOther);
    // Of the eight components on C, group 2 sees four: K7-2, K8-1, D7-2 and R7-1.
    AddComponent(db, s.setC, "K7-2", 1, s.d7, 2, 10, 10);
    AddComponent(db, s.setC, "K7-3", 1, s.d7, 3, 20, 10);
    AddComponent(db, s.setC, "K7-5", 1, s.d7, 5, 30, 10);
    AddComponent(db, s.setC, "K8-1", 1, s.d8, 1, 40, 10);
    AddComponent(db, s.setC, "K9-1", 1, s.d9, 1, 50, 10);
    AddComponent(db, s.setC, "X0", 0, s.d7, 1, 60, 10);
    // Shares device and number with K7-2, so an event for channel 2 must be told apart by kind:
    // code 19 rings the camera, 25 this input.
    AddComponent(db, s.setC, "D7-2", 2, s.d7, 2, 10, 50);
    AddComponent(db, s.setC, "R7-1", 3, s.d7, 1, 50, 50);
    // Gives B an alarm source of its own, so A's spot can stay marked after C has gone quiet.
    AddComponent(db, s.setB, "K7-1", 1, s.d7, 1, 70, 70);
    // The two spots chain A to B to C, so an alarm on C has to mark both, one of them two maps up.
    s.spotAB = AddSpot(db, s.setA, "→B", s.imageB, 50, 50);
    s.spotBC = AddSpot(db, s.setB, "→C", s.imageC, 20, 20);
    return s;
}

}  // namespace sitefixture
