// The catalog the recording tests work on: the NVR's catalogs made on the
// test server (the fixture of the recorder tests), a vendor-15 MJPEG camera
// with two sensor inputs and a relay output on channel 1, a vendor-6 camera
// without a DeviceModelVideo row on channel 2 (a Cyrillic name), a free
// channel 3, storage configured, and the program's connection opened as the
// shell opens it.
#pragma once

#include <recording/RecordingData.h>

#include <quorlan/Quorlan.h>
#include <quorlan/SetupData.h>
#include <quorlan/resource.h>

#include <mfc/paint.h>

#include "nvr/NvrFixture.h"

#include <string>

namespace rectest {

// The vendor code sits above the low 15 bits: (15 << 15) | 1 is 491521, and shifting it right by
// 15 gives 15 again.
constexpr LONG kMjpegModel = (15 << 15) | 1;  // vendor code 15
constexpr LONG kPlainModel = (6 << 15) | 2;   // vendor code 6, no DeviceModelVideo row
// These must match the DeviceID values written as literals in the inserts below.
constexpr LONG kGateDevice = 40, kYardDevice = 41;
// The apostrophe is there on purpose, so that a lookup by this name also tests quoting.
constexpr char kGateName[] = "Gate's camera";
// 30 Cyrillic letters.
constexpr char kYardName[] = "Двор-и-ворота-восточного-входа";

// Base of the tests that need a catalog. SetUp writes its rows with fixed IDs, which the tests
// then name directly, and opens db_ last; a test hands db_ to the CRecordingData it examines.
class RecordingCatalog : public QuorlanNvr {
protected:
    void SetUp() override {
        QuorlanNvr::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be asked for here before any row is written.
        if (IsSkipped() || HasFatalFailure()) return;
        const std::string a = std::to_string(kMjpegModel), b = std::to_string(kPlainModel);
        Exec(Setup(), "INSERT INTO DeviceModelVideo (DeviceModelID, VideoFormat, VideoFormatDefault, Resolution, "
                      "ResolutionDefault, Quality, QualityStart, QualityEnd, QualityDefault, FrameRate, FrameRateStart, "
                      "FrameRateEnd, FrameRateDefault, BitRate, BitRateStart, BitRateEnd, BitRateDefault, Compression, "
                      "CompressionStart, CompressionEnd, CompressionDefault, iFrameInterval, iFrameIntervalStart, "
                      "iFrameIntervalEnd, iFrameIntervalDefault) VALUES (" +
                          a + ", 1, 8, 1, 2, 1, 0, 7, 2, 1, 1, 30, 4, 1, 32, 4000, 512, 1, 5, 95, 55, 1, 0, 300, 100)");
        // DeviceModelVideoID holds the model ID itself, the same value as DeviceModelID in the row
        // above. LoadModelVideo in the tests depends on these rows.
        Exec(Setup(), "INSERT INTO VideoFormat (DeviceModelVideoID, Value, Name) VALUES (" + a + ", 8, 'MJPEG')");
        Exec(Setup(), "INSERT INTO VideoResolution (DeviceModelVideoID, Value, Name) VALUES (" + a + ", 1, '320x240'), (" +
                          a + ", 2, '640x480')");
        // One event of each class that has a source: 19 is a camera event, 25 a sensor event, 29 a
        // relay event. The other model gets a single camera event.
        for (int e : {19, 25, 29})
            Exec(Setup(), "INSERT INTO Event (DeviceModelID, EventItemID) VALUES (" + a + ", " + std::to_string(e) + ")");
        Exec(Setup(), "INSERT INTO Event (DeviceModelID, EventItemID) VALUES (" + b + ", 21)");
        Exec(Setup(), "INSERT INTO Device (DeviceID, NVRID, Name, DeviceModelID, VideoFormat, Connection, Port) VALUES "
                      "(40, 1, 'Gate server', " +
                          a + ", 8, '10.0.0.9', 80), (41, 1, 'Yard server', " + b + ", 13, '10.0.0.10', 80)");
        Exec(Setup(), "INSERT INTO Camera (CameraID, DeviceID, Name, CameraNumber) VALUES (401, 40, 'Port 1', 1), "
                      "(411, 41, 'Port 1', 1)");
        Exec(Setup(), "INSERT INTO CameraMappingDevice (CameraMappingDeviceID, NVRID, DeviceID) VALUES (70, 1, 40), "
                      "(71, 1, 41)");
        // The doubled apostrophe is SQL quoting; the stored name equals kGateName. kYardName has
        // none and is spliced in as it stands.
        Exec(Setup(), std::string("INSERT INTO CameraMapping (CameraMappingID, CameraMappingNumber, Name, Description, "
                                  "NVRID, DeviceID, CameraID, SendMessage) VALUES (501, 1, 'Gate''s camera', '', 1, 40, "
                                  "401, 1), (502, 2, '") +
                          kYardName + "', '', 1, 41, 411, 1)");
        // Two inputs on the same device, so a test can tell that the chosen one is stored (602,
        // number 2) and not simply the first.
        Exec(Setup(), "INSERT INTO SensorInputMapping (SensorInputMappingID, CameraMappingDeviceID, "
                      "SensorInputMappingNumber, Name, Description, NVRID, DeviceID, SensorInputNumber) VALUES "
                      "(601, 70, 1, 'Door sensor', '', 1, 40, 1), (602, 70, 2, 'Window sensor', '', 1, 40, 2)");
        Exec(Setup(), "INSERT INTO RelayOutputMapping (RelayOutputMappingID, CameraMappingDeviceID, "
                      "RelayOutputMappingNumber, Name, Description, NVRID, DeviceID, RelayOutputNumber) VALUES "
                      "(651, 70, 1, 'Siren', '', 1, 40, 1)");
        Exec(Setup(), "INSERT INTO Disk (DiskID, NVRID, DiskUse, DiskName, VolumeName, DiskType, AllocatedSpace, "
                      "FreeSpace, VolumeSerialNumber) VALUES (1, 1, 1, 'D:', 'Data', 3, 1000, 900, '1234')");
        // Rows inserted with explicit IDs do not advance a serial sequence. Set to 900, each of
        // these yields 901 next, clear of the fixed IDs above.
        Exec(Setup(), "SELECT setval(pg_get_serial_sequence('cameramapping', 'cameramappingid'), 900)");
        Exec(Setup(), "SELECT setval(pg_get_serial_sequence('sensorinputmapping', 'sensorinputmappingid'), 900)");
        Exec(Setup(), "SELECT setval(pg_get_serial_sequence('relayoutputmapping', 'relayoutputmappingid'), 900)");
        Exec(Setup(), "SELECT setval(pg_get_serial_sequence('cameramappingdevice', 'cameramappingdeviceid'), 900)");
        const CString source = CString("127.0.0.1,") + std::to_string(cfg_.setupDbPort).c_str();
        // A fatal failure here keeps the test body from running on a closed connection.
        ASSERT_TRUE(db_.Open(SetupConnectString(source, "sa", kSaPassword))) << db_.GetLastErrorString().GetString();
    }
    void TearDown() override {
        // Closed before the base class takes down what this connection was opened on.
        db_.Close();
        QuorlanNvr::TearDown();
    }
    std::string Q(const std::string& sql) const { return Column(Setup(), sql); }
    // Joins the columns of a row into one string, such as "19|1", so that a test compares a row at
    // once. CONCAT_WS leaves out NULL values together with their separator, so a NULL shows as a
    // missing field.
    std::string Rows(const std::string& columns, const std::string& rest) const {
        return Q("SELECT CONCAT_WS('|', " + columns + ") " + rest);
    }
    // The program's own connection and NVR record, as the shell holds them
    // once connected (for the windows run without the program's frame).
    void ConnectProgram() {
        const CString source = CString("127.0.0.1,") + std::to_string(cfg_.setupDbPort).c_str();
        ASSERT_TRUE(theApp.m_data.OpenDatabases(source, "sa", kSaPassword));
        // The same NVR number that the inserted rows carry; with another one the pages would find
        // no cameras.
        _NVRInfo.NVRID = 1;
        _NVRModelInfo.NumberOfCameras = 8;
        RegisterQuorlanResources();
        theWindowTitle.LoadString(IDS_PROGRAM_TITLE);
        // Set by hand because the dialogs take their list background from here.
        theListBackColour[0] = theListBackColour[1] = ::GetSysColor(COLOR_WINDOW);
    }

    // Apart from the connection behind Setup(), which prepares and inspects rows: what a test
    // reads back there has really been committed.
    CADODataBase db_;
};

}  // namespace rectest
