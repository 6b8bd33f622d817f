// Map components for a user outside group 1: a group of 2,000 components
// (1,800 device components and 200 linking spots on 20 pictures) loaded with
// the group's rights applied, and a moved component stored and the lists read
// again, against reading the three tables plainly through the same
// recordsets. Same file, same run.
#include <benchmark/benchmark.h>

#include <clientdb/recordsets.h>
#include <clientdb/schema.h>
#include <maps/MapComponentStore.h>

#include "zyvtest/ScratchFolder.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Times three ways of reading one temporary Access database through Google Benchmark. A single
// File object builds the database on first use, fills it, and holds the connection and the rights
// lists the three benchmarks share. Two of them go through mapstore, which takes the viewer with
// its rights; the third walks the recordsets itself as the baseline. The move benchmark writes to
// the shared tables, but only updates rows, so the row counts the load benchmark checks stay the
// same whatever the order of runs.
constexpr int kPlaces = 20, kDevicesPerPlace = 90, kLinksPerPlace = 10, kDevices = 30;

// Owns the scratch folder, the open connection and the four rights lists. The constructor does the
// whole setup, and since TheFile() is called ahead of the timing loops, none of it is measured.
struct File {
    std::filesystem::path dir;
    CDatabase db;
    std::vector<tagDeviceAccessInfo> cameras, inputs, relays, audio;
    File() {
        dir = zyvtest::NewScratchFolder("zyv-bench-mapstore");
        const std::string connect =
            "DRIVER=Microsoft Access Driver (*.mdb);DBQ=" + (dir / "QBSetup_rsa.mdb").string() + ";UID=;PWD=;";
        std::string err;
        // The setup database has to exist before OpenEx connects to it; a failure throws, so no
        // benchmark runs on a half-built store.
        if (!clientdb::EnsureDatabases(
                connect, "DRIVER=Microsoft Access Driver (*.mdb);DBQ=" + (dir / "QBEventLog_rsa.mdb").string() + ";",
                err))
            throw std::runtime_error(err);
        db.OpenEx(connect.c_str());
        std::vector<tagMapComponentsInfo> places;
        // The fields are place id, user, group, layer, layer number and picture, the same order
        // the plain read uses. The id is 0 because the row is not stored yet.
        for (int p = 0; p < kPlaces; ++p) places.push_back({0, 1, 1, 1, 1, 100 + p});
        places.push_back({0, 2, 1, 1, 1, 500});  // another user's place
        mapstore::InsertNewMapComponents(&db, places);
        // Reads the places back to get their stored ids, which the components below need as their
        // MapComponentsID.
        mapstore::LoadMapComponents(&db, places);
        std::vector<tagMapDeviceComponentInfo> devices;
        std::vector<tagMapLinkComponentInfo> links;
        for (const tagMapComponentsInfo& place : places) {
            for (int i = 0; i < kDevicesPerPlace; ++i) {
                tagMapDeviceComponentInfo c;
                c.MapComponentsID = place.MapComponentsID;
                std::snprintf(c.Abbreviation, sizeof c.Abbreviation, "CA-%d", i + 1);
                c.PositionX = i % 100;
                c.PositionY = i / 2 % 100;
                // The remainders spread the rows over devices, types and channels. For i = 40 this
                // gives device 11, "NVR-11", type 2, number 41 and channel 9.
                c.DeviceID = 1 + i % kDevices;
                std::snprintf(c.DeviceName, sizeof c.DeviceName, "NVR-%d", c.DeviceID);
                c.ComponentsType = 1 + i % 3;
                c.ComponentsNumber = i + 1;
                c.ComponentsNumber2 = 1 + i % 16;
                std::snprintf(c.ComponentsName, sizeof c.ComponentsName, "Камера %d", c.ComponentsNumber2);
                devices.push_back(c);
            }
            for (int i = 0; i < kLinksPerPlace; ++i) {
                tagMapLinkComponentInfo l;
                l.MapComponentsID = place.MapComponentsID;
                std::snprintf(l.Name, sizeof l.Name, "Spot%d", i + 1);
                std::snprintf(l.Abbreviation, sizeof l.Abbreviation, "LS-%d", i + 1);
                l.SpotChildMapImageID = 1000 + i;
                links.push_back(l);
            }
        }
        mapstore::InsertNewDeviceComponents(&db, devices);
        mapstore::InsertNewLinkComponents(&db, links);
        // The group may use every channel of every device but the odd ones of device 1.
        for (auto* list : {&cameras, &inputs, &relays, &audio})
            for (int d = 1; d <= kDevices; ++d) {
                tagDeviceAccessInfo a{};
                a.DeviceID = d;
                a.FlagCount = 16;
                // Index c stands for channel c + 1, so for device 1 index 0 (channel 1) is refused
                // and index 1 (channel 2) allowed. Device 1 gets i = 0, 30 and 60 in each place,
                // on channels 1, 15 and 13, all odd: 60 of the 1,800 device rows lack the right.
                for (int c = 0; c < 16; ++c) a.Flags[c] = d != 1 || c % 2 == 1;
                list->push_back(a);
            }
    }
    ~File() {
        // The connection is closed first because Windows does not delete a database file that is
        // still open.
        db.Close();
        std::filesystem::remove_all(dir);
    }
    mapstore::tagMapViewer Viewer() const { return {1, 2, {cameras, inputs, relays, audio}}; }
};

File& TheFile() {
    static File f;
    return f;
}

struct Lists {
    std::vector<tagMapComponentsInfo> places;
    std::vector<tagMapDeviceComponentInfo> devices;
    std::vector<tagMapLinkComponentInfo> links;
};

// Viewer() is built anew for each of the two calls, so that cost is part of the measured time.
void Load(File& f, Lists& l) {
    mapstore::LoadMapComponents(&f.db, l.places);
    mapstore::LoadDeviceComponents(&f.db, f.Viewer(), l.devices);
    mapstore::LoadLinkComponents(&f.db, f.Viewer(), l.links);
}

void BM_LoadWithTheGroupsRights(benchmark::State& state) {
    File& f = TheFile();
    Lists l;
    for (auto _ : state) {
        Load(f, l);
        // Guards against timing a wrong result. With the 60 refused rows gone 1,740 devices should
        // remain, well above the limit, while the links must number exactly 20 * 10 = 200, which
        // also fails if another user's spots get in.
        if (l.devices.size() < 1500 || l.links.size() != kPlaces * kLinksPerPlace) state.SkipWithError("lists");
        benchmark::DoNotOptimize(l);
    }
    state.counters["devices"] = static_cast<double>(l.devices.size());
}
BENCHMARK(BM_LoadWithTheGroupsRights)->Unit(benchmark::kMillisecond);

void BM_StoreAMoveAndReadAgain(benchmark::State& state) {
    File& f = TheFile();
    Lists l;
    Load(f, l);
    int step = 0;
    for (auto _ : state) {
        // Cycles through the first 100 devices. The reference is taken afresh on each pass because
        // Load refills the vector it points into.
        tagMapDeviceComponentInfo& moved = l.devices[static_cast<size_t>(step++ % 100)];
        // Wraps from 99 to 0, so the position stays within 0 to 99 however many iterations run.
        moved.PositionX = (moved.PositionX + 1) % 100;
        moved.Changed = 1;
        mapstore::RemapNewMapComponentsIds(&f.db, l.places, l.devices, l.links);
        mapstore::UpdateChangedDeviceComponents(&f.db, l.devices);
        mapstore::UpdateChangedLinkComponents(&f.db, l.links);
        Load(f, l);
        benchmark::DoNotOptimize(l);
    }
}
BENCHMARK(BM_StoreAMoveAndReadAgain)->Unit(benchmark::kMillisecond);

// The same three tables read plainly: every row's columns copied out.
void BM_ThreeTablesReadPlainly(benchmark::State& state) {
    File& f = TheFile();
    Lists l;
    for (auto _ : state) {
        // Emptied on each pass, as the loops below append; the vectors keep their capacity, so
        // later passes need not grow them again.
        l.places.clear();
        l.devices.clear();
        l.links.clear();
        {
            // None of the three loops tests the user or the rights, so this baseline copies rows
            // the mapstore calls would leave out. Each recordset is closed before the next one
            // opens on the same connection.
            CRSMapComponents rs(&f.db);
            rs.Open();
            for (; !rs.IsEOF(); rs.MoveNext())
                l.places.push_back({rs.m_MapComponentsID, rs.m_UserID, rs.m_MapGroupID, rs.m_MapGroupLayerID,
                                    rs.m_MapGroupLayerNumber, rs.m_MapImageID});
            rs.Close();
        }
        {
            CRSSubMapComponentsDevice rs(&f.db);
            rs.Open();
            for (; !rs.IsEOF(); rs.MoveNext()) {
                tagMapDeviceComponentInfo c;
                c.SubMapComponentsDeviceID = rs.m_SubMapComponentsDeviceID;
                c.MapComponentsID = rs.m_MapComponentsID;
                // The text goes through "%s" so that a percent sign in stored data is not taken as
                // a format, and the size cuts it to fit the fixed array.
                std::snprintf(c.Abbreviation, sizeof c.Abbreviation, "%s", rs.m_Abbreviation.GetString());
                c.PositionX = rs.m_PositionX;
                c.PositionY = rs.m_PositionY;
                c.Rotate = rs.m_Rotate;
                c.DeviceID = rs.m_DeviceID;
                std::snprintf(c.DeviceName, sizeof c.DeviceName, "%s", rs.m_DeviceName.GetString());
                c.ComponentsType = rs.m_ComponentsType;
                c.ComponentsID = rs.m_ComponentsID;
                c.ComponentsNumber = rs.m_ComponentsNumber;
                std::snprintf(c.ComponentsName, sizeof c.ComponentsName, "%s", rs.m_ComponentsName.GetString());
                c.ComponentsNumber2 = rs.m_ComponentsNumber2;
                l.devices.push_back(c);
            }
            rs.Close();
        }
        {
            CRSSubMapComponentsLink rs(&f.db);
            rs.Open();
            for (; !rs.IsEOF(); rs.MoveNext()) {
                tagMapLinkComponentInfo k;
                k.SubMapComponentsLinkID = rs.m_SubMapComponentsLinkID;
                k.MapComponentsID = rs.m_MapComponentsID;
                std::snprintf(k.Name, sizeof k.Name, "%s", rs.m_Name.GetString());
                std::snprintf(k.Abbreviation, sizeof k.Abbreviation, "%s", rs.m_Abbreviation.GetString());
                k.PositionX = rs.m_PositionX;
                k.PositionY = rs.m_PositionY;
                k.SpotChildMapImageID = rs.m_SpotChildMapImageID;
                l.links.push_back(k);
            }
            rs.Close();
        }
        benchmark::DoNotOptimize(l);
    }
}
BENCHMARK(BM_ThreeTablesReadPlainly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
