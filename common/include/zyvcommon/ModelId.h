// A device model id as the plug-ins number their models: the vendor code in
// bits 15 to 23, the model's kind in bits 11 to 14 (0 camera, 1 video
// server, 2 recorder, ...).
#pragma once

constexpr int ZyvModelVendorCode(int modelId) {
    return static_cast<int>((static_cast<unsigned>(modelId) >> 15) & 0x1FF);
}
// The brand code in bits 24 to 30.
constexpr int ZyvModelBrandCode(int modelId) { return static_cast<int>((static_cast<unsigned>(modelId) >> 24) & 0x7F); }
constexpr int ZyvModelKind(int modelId) { return static_cast<int>((static_cast<unsigned>(modelId) >> 11) & 0xF); }
