// A small model catalog for the device dialogs: one camera model of each
// vendor code 1 to 15 with firmware, video defaults and events, a two-port
// Axis model of two cameras with four sensor inputs and two relay outputs,
// an Axis recorder (never offered for adding), a code-2 model under the
// Axis name, and a Harvelle model under its abbreviation.
#pragma once

#include <functional>
#include <string>

namespace devtest {

// Model ids: vendor code in bits 15-23, kind in bits 11-14.
constexpr long ModelId(int code, int n, int kind = 0) { return (long(code) << 15) | (long(kind) << 11) | n; }
constexpr long kAxisQ2 = ModelId(6, 2);
constexpr long kAxisRecorder = ModelId(6, 1, 1);
constexpr long kAxisOld = ModelId(2, 2);
constexpr long kSonyModel = ModelId(8, 1);
constexpr long kNadatelModel = ModelId(3, 1);
constexpr long kHarvelleModel = ModelId(12, 1);
constexpr long kAxisFirmware51 = 601, kAxisFirmware52 = 602;

inline const char* VendorOfCode(int code) {
    switch (code) {
    case 1: return "Rifatron";
    case 3: return "Nadatel";
    case 6: return "Axis";
    case 8: return "Sony";
    case 9: return "CNB";
    case 10: return "Ruvoro";
    case 11: return "Seyeon Tech";
    case 12: return "HVE";
    case 13: return "KT&C";
    case 14: return "ACTi";
    case 15: return "Panasonic";
    default: return nullptr;
    }
}

// exec runs one statement on the setup catalog.
inline void SeedModelCatalog(const std::function<void(const std::string&)>& exec) {
    int rowId = 1;
    auto model = [&](long id, const std::string& name, int cameras, int sensors, int relays) {
        exec("INSERT INTO DeviceModel (ID, DeviceModelID, Name, NumberOfCameras, NumberOfSensorInputs, "
             "NumberOfRelayOutputs, NumberOfAudioInputs, NumberOfAudioOutputs, Note) VALUES (" +
             std::to_string(rowId++) + ", " + std::to_string(id) + ", '" + name + "', " + std::to_string(cameras) +
             ", " + std::to_string(sensors) + ", " + std::to_string(relays) + ", 0, 0, '')");
        exec("INSERT INTO DeviceModelVideo (DeviceModelID, ResolutionDefault, QualityDefault, FrameRateDefault, "
             "BitRateDefault, CompressionDefault, iFrameIntervalDefault) VALUES (" +
             std::to_string(id) + ", 5, 4, 20, 2048, 7, 99)");
        for (int e : {19, 21})
            exec("INSERT INTO Event (DeviceModelID, EventItemID) VALUES (" + std::to_string(id) + ", " +
                 std::to_string(e) + ")");
    };
    auto firmware = [&](long firmwareId, long modelId, const char* version) {
        exec("INSERT INTO DeviceFirmware (DeviceFirmwareID, DeviceModelID, Version, Note) VALUES (" +
             std::to_string(firmwareId) + ", " + std::to_string(modelId) + ", '" + version + "', '')");
    };
    auto format = [&](long modelId, int value, const char* name) {
        exec("INSERT INTO VideoFormat (DeviceModelVideoID, Value, Name) VALUES (" + std::to_string(modelId) + ", " +
             std::to_string(value) + ", '" + name + "')");
    };
    for (int code = 1; code <= 15; ++code) {
        const long id = ModelId(code, 1);
        const char* vendor = VendorOfCode(code);
        const std::string name = vendor ? std::string("[") + vendor + "] M-" + std::to_string(code)
                                        : "[Vendor" + std::to_string(code) + "] M-" + std::to_string(code);
        model(id, name, 1, 1, 0);
        firmware(100 + code, id, "1.0");
        format(id, 13, "H.264");
        format(id, 8, "MJPEG");
    }
    model(kAxisQ2, "[Axis] Q-2", 2, 4, 2);
    exec("INSERT INTO Event (DeviceModelID, EventItemID) VALUES (" + std::to_string(kAxisQ2) + ", 25), (" +
         std::to_string(kAxisQ2) + ", 29)");
    firmware(kAxisFirmware51, kAxisQ2, "5.1");
    firmware(kAxisFirmware52, kAxisQ2, "5.2");
    format(kAxisQ2, 13, "H.264");
    format(kAxisQ2, 8, "MJPEG");
    model(kAxisRecorder, "[Axis] NVR-8", 8, 0, 0);
    firmware(603, kAxisRecorder, "2.0");
    model(kAxisOld, "[Axis] AX-Old", 1, 0, 0);
    firmware(604, kAxisOld, "0.9");
    exec("INSERT INTO DeviceModel (ID, DeviceModelID, Name, NumberOfCameras, NumberOfSensorInputs, "
         "NumberOfRelayOutputs, NumberOfAudioInputs, NumberOfAudioOutputs, Note) VALUES (" +
         std::to_string(rowId++) + ", " + std::to_string(ModelId(6, 9)) + ", 'no vendor brackets', 1, 0, 0, 0, 0, '')");
}

}  // namespace devtest
