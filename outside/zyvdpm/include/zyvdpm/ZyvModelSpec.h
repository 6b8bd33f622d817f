// Model specs: what a plug-in tells the manager and the client about
// each model it serves, keyed by model id in the plug-in's CMapDequeue.
#pragma once

#include <mfc/cstring.h>
#include <win/types.h>
#include <zyvcommon/Dequeue.h>

#include <string>
#include <utility>
#include <vector>

// A map kept in insertion order: Get by key, GetAt by position. A key may
// also be another name of an entry (SetAlias): Get answers the entry under
// either key, while the walk (GetCount, GetAt, GetKeyAt) lists it once.
template <class K, class V>
class CMapDequeue {
public:
    CMapDequeue() = default;
    CMapDequeue(const CMapDequeue&) = delete;
    CMapDequeue& operator=(const CMapDequeue&) = delete;
    ~CMapDequeue() { RemoveAll(); }

    // Takes over value; an existing entry of the key is replaced.
    void Set(const K& key, V* value) {
        for (auto& e : m_items)
            if (e.first == key) {
                delete e.second;
                e.second = value;
                return;
            }
        m_items.emplace_back(key, value);
    }
    V* Get(const K& key) const {
        for (const auto& e : m_items)
            if (e.first == key) return e.second;
        for (const auto& a : m_aliases)
            if (a.first == key)
                for (const auto& e : m_items)
                    if (e.first == a.second) return e.second;
        return nullptr;
    }
    // From now on Get(alias) answers the entry of key (none while key has
    // none); an entry of its own under alias is still found first.
    void SetAlias(const K& alias, const K& key) {
        for (auto& a : m_aliases)
            if (a.first == alias) {
                a.second = key;
                return;
            }
        m_aliases.emplace_back(alias, key);
    }
    V* GetAt(int position) const {
        return position >= 0 && position < static_cast<int>(m_items.size()) ? m_items[position].second : nullptr;
    }
    K GetKeyAt(int position) const { return m_items.at(position).first; }
    int GetCount() const { return static_cast<int>(m_items.size()); }
    void RemoveAll() {
        for (auto& e : m_items) delete e.second;
        m_items.clear();
        m_aliases.clear();
    }

private:
    std::vector<std::pair<K, V*>> m_items;
    std::vector<std::pair<K, K>> m_aliases;  // (alias, key)
};

class CZyvModelBasicSpec {
public:
    int GetModelID() const { return m_nModelID; }
    CString GetModelName() const { return m_strModelName; }
    int GetModelType() const { return m_nModelType; }
    int GetVendorID() const { return m_nVendorID; }
    CString GetVendorName() const { return m_strVendorName; }
    int GetOEMID() const { return m_nOEMID; }
    CString GetOEMName() const { return m_strOEMName; }
    int GetCountPort() const { return m_nCountPort; }
    CString GetFirmware() const { return m_strFirmware; }
    BOOL IsRtpUDP() const { return (m_nRtp & 1) != 0; }
    BOOL IsRtpTCP() const { return (m_nRtp & 2) != 0; }
    BOOL IsRtpTunnelingHTTP() const { return (m_nRtp & 4) != 0; }
    // The most sessions the device serves at once; 0 when the plug-in gives none.
    int GetMaxSession() const { return m_nMaxSession; }

    int m_nModelID = 0;
    CString m_strModelName;
    int m_nModelType = 0;
    int m_nVendorID = 0;
    CString m_strVendorName;
    int m_nOEMID = 0;
    CString m_strOEMName;
    int m_nCountPort = 1;
    CString m_strFirmware;
    int m_nRtp = 2;  // 1 UDP, 2 TCP, 4 tunnelled over HTTP
    int m_nMaxSession = 0;
};

class CZyvModelChannelSpec {
public:
    int GetCountChannel() const { return m_nChannels; }
    int GetMaxRelay() const { return m_nMaxRelay; }
    int GetMaxSensor() const { return m_nMaxSensor; }
    int m_nChannels = 1, m_nMaxRelay = 0, m_nMaxSensor = 0;
};

class CZyvModelEventSpec {
public:
    BOOL IsSupport(DWORD bit) const { return (m_dwSupport & bit) != 0; }
    DWORD m_dwSupport = 0;
};

// What a model's pan/tilt head and lens offer: one flag per direction (a
// head may turn one way only), home, the lens, and the preset and guard tour
// lists with whether the device stores them (the setup flags).
class CZyvModelPTZSpec {
public:
    BOOL EnableTop() const { return m_bTop; }
    BOOL EnableBottom() const { return m_bBottom; }
    BOOL EnableLeft() const { return m_bLeft; }
    BOOL EnableRight() const { return m_bRight; }
    BOOL EnableTopLeft() const { return m_bTopLeft; }
    BOOL EnableTopRight() const { return m_bTopRight; }
    BOOL EnableBottomLeft() const { return m_bBottomLeft; }
    BOOL EnableBottomRight() const { return m_bBottomRight; }
    BOOL EnableHome() const { return m_bHome; }
    BOOL EnableZoom() const { return m_bZoom; }
    BOOL EnableFocus() const { return m_bFocus; }
    BOOL EnableIRIS() const { return m_bIris; }
    BOOL EnablePreset() const { return m_bPreset; }
    BOOL EnablePresetSetup() const { return m_bPresetSetup; }
    BOOL EnableTour() const { return m_bTour; }
    BOOL EnableTourSetup() const { return m_bTourSetup; }
    // Each step of a tour has its own view time.
    BOOL EnableIndividualViewTime() const { return m_bIndividualViewTime; }
    // The highest preset (tour) number; negative: none.
    int GetMaxPreset() const { return m_nMaxPreset; }
    int GetMaxTour() const { return m_nMaxTour; }
    // The eight directions and home at once, as the suite's heads offer them.
    void SetPanTilt(BOOL on) {
        m_bTop = m_bBottom = m_bLeft = m_bRight = on;
        m_bTopLeft = m_bTopRight = m_bBottomLeft = m_bBottomRight = on;
        m_bHome = on;
    }
    BOOL m_bTop = FALSE, m_bBottom = FALSE, m_bLeft = FALSE, m_bRight = FALSE;
    BOOL m_bTopLeft = FALSE, m_bTopRight = FALSE, m_bBottomLeft = FALSE, m_bBottomRight = FALSE, m_bHome = FALSE;
    BOOL m_bZoom = FALSE, m_bFocus = FALSE, m_bIris = FALSE;
    BOOL m_bPreset = FALSE, m_bPresetSetup = FALSE, m_bTour = FALSE, m_bTourSetup = FALSE;
    BOOL m_bIndividualViewTime = FALSE;
    int m_nMaxPreset = -1, m_nMaxTour = -1;
};

// One option of a video list: its id and its value (the device value, or a
// text such as "704x480" for resolutions), its name, the kind of a quality
// option ("Quality", "Compression" or "Bitrate"), and the options it goes
// with: a codec, a video mode (VMID) and the resolution, frame rate and
// quality ids; 0 goes with any.
class CZyvModelVideoOption {
public:
    CZyvModelVideoOption(int id = 0, int value = 0, const char* text = "", const char* kind = "Quality")
        : m_nID(id), m_nValue(value), m_strText(text), m_strKind(kind) {}
    int GetID() const { return m_nID; }
    int GetValue() const { return m_nValue; }
    CString GetText() const { return m_strText; }
    CString GetName() const { return m_strText; }
    CString GetKind() const { return m_strKind; }
    int GetZyvCodecID() const { return m_nCodec; }
    int GetZyvVMID() const { return m_nVMID; }
    int GetModelVRID() const { return m_nVRID; }
    int GetModelVFID() const { return m_nVFID; }
    int GetModelVQID() const { return m_nVQID; }
    // The option limited to a codec (the suite's plug-ins list per codec).
    CZyvModelVideoOption& ForCodec(int codec) {
        m_nCodec = codec;
        return *this;
    }
    int m_nCodec = 0, m_nVMID = 0, m_nVRID = 0, m_nVFID = 0, m_nVQID = 0;

private:
    int m_nID;
    int m_nValue;
    CString m_strText;
    CString m_strKind;
};

// The video option ids the client asks about and sets.
enum ZyvVideoOptionKind {
    ZYV_VIDEO_OPTION_CODEC = 0x1,
    ZYV_VIDEO_OPTION_RESOLUTION = 0x2,
    ZYV_VIDEO_OPTION_FRAMERATE = 0x4,
    ZYV_VIDEO_OPTION_QUALITY = 0x8,
};

class CZyvModelVideoSpec {
public:
    int GetCountResolution() const { return static_cast<int>(m_resolutions.size()); }
    const CZyvModelVideoOption* GetResoltuion(int i) const { return At(m_resolutions, i); }
    int GetCountFramerate() const { return static_cast<int>(m_framerates.size()); }
    const CZyvModelVideoOption* GetFramerate(int i) const { return At(m_framerates, i); }
    int GetCountQuality() const { return static_cast<int>(m_qualities.size()); }
    const CZyvModelVideoOption* GetQuality(int i) const { return At(m_qualities, i); }
    int GetCountCodecID() const { return static_cast<int>(m_codecs.size()); }
    int GetCodecID(int i) const { return i >= 0 && i < GetCountCodecID() ? m_codecs[i] : 0; }

    // Whether the device tells (Get) or takes (Set) an option while it sends
    // the video format given.
    BOOL IsGetVideoOptionCodec(int format) const { return Has(m_nGet, ZYV_VIDEO_OPTION_CODEC, format); }
    BOOL IsGetVideoOptionResolution(int format) const { return Has(m_nGet, ZYV_VIDEO_OPTION_RESOLUTION, format); }
    BOOL IsGetVideoOptionFramerate(int format) const { return Has(m_nGet, ZYV_VIDEO_OPTION_FRAMERATE, format); }
    BOOL IsGetVideoOptionQuality(int format) const { return Has(m_nGet, ZYV_VIDEO_OPTION_QUALITY, format); }
    BOOL IsSetVideoOptionCodec(int format) const { return Has(m_nSet, ZYV_VIDEO_OPTION_CODEC, format); }
    BOOL IsSetVideoOptionResolution(int format) const { return Has(m_nSet, ZYV_VIDEO_OPTION_RESOLUTION, format); }
    BOOL IsSetVideoOptionFramerate(int format) const { return Has(m_nSet, ZYV_VIDEO_OPTION_FRAMERATE, format); }
    BOOL IsSetVideoOptionQuality(int format) const { return Has(m_nSet, ZYV_VIDEO_OPTION_QUALITY, format); }

    std::vector<CZyvModelVideoOption> m_resolutions, m_framerates, m_qualities;
    std::vector<int> m_codecs;
    // ZyvVideoOptionKind bits the device tells and takes; the options other
    // than the codec are told and taken only for the formats listed in
    // m_optionCodecs (every format when it is empty).
    DWORD m_nGet = 0, m_nSet = 0;
    std::vector<int> m_optionCodecs;

private:
    BOOL Has(DWORD bits, DWORD kind, int format) const {
        if (!(bits & kind)) return FALSE;
        if (kind == ZYV_VIDEO_OPTION_CODEC || m_optionCodecs.empty()) return TRUE;
        for (int c : m_optionCodecs)
            if (c == format) return TRUE;
        return FALSE;
    }
    static const CZyvModelVideoOption* At(const std::vector<CZyvModelVideoOption>& v, int i) {
        return i >= 0 && i < static_cast<int>(v.size()) ? &v[i] : nullptr;
    }
};

class CZyvModelAudioSpec {
public:
    int GetCountCodecID() const { return static_cast<int>(m_codecs.size()); }
    int GetCodecID(int i) const { return i >= 0 && i < GetCountCodecID() ? m_codecs[i] : 0; }
    std::vector<int> m_codecs;
};

// The preset video settings: the model's (whether it takes preset video at
// all) and, per channel of a session, what the window showing the channel
// asked for. Setting a codec enables the preset codec: the plug-in then
// starts the channel with that codec (a codec id of 0 fails the channel).
class CZyvModelPresetVideoSpec {
public:
    BOOL EnablePresetVideo() const { return m_bEnable; }
    BOOL EnablePresetVideoCodec() const { return m_bCodec; }
    int GetCodecID() const { return m_nCodecID; }
    int GetResolutionID() const { return m_nResolutionID; }
    int GetFramerateID() const { return m_nFramerateID; }
    int GetQualityID() const { return m_nQualityID; }
    void SetCodecID(int id) {
        m_nCodecID = id;
        m_bCodec = TRUE;
    }
    void SetResolutionID(int id) { m_nResolutionID = id; }
    void SetFramerateID(int id) { m_nFramerateID = id; }
    void SetQualityID(int id) { m_nQualityID = id; }
    BOOL m_bEnable = FALSE, m_bCodec = FALSE;
    int m_nCodecID = 0;
    int m_nResolutionID = 0, m_nFramerateID = 0, m_nQualityID = 0;
};

class CZyvModelSpec {
public:
    CZyvModelBasicSpec& GetBasicSpec() { return m_basic; }
    CZyvModelChannelSpec& GetChannelSpec() { return m_channel; }
    CZyvModelEventSpec& GetEventSpec() { return m_event; }
    CZyvModelPTZSpec& GetPTZSpec() { return m_ptz; }
    CZyvModelVideoSpec& GetVideoSpec() { return m_video; }
    CZyvModelAudioSpec& GetAudioInSpec() { return m_audioIn; }
    CZyvModelAudioSpec& GetAudioOutSpec() { return m_audioOut; }
    CZyvModelPresetVideoSpec& GetPresetVideoSpec() { return m_preset; }

private:
    CZyvModelBasicSpec m_basic;
    CZyvModelChannelSpec m_channel;
    CZyvModelEventSpec m_event;
    CZyvModelPTZSpec m_ptz;
    CZyvModelVideoSpec m_video;
    CZyvModelAudioSpec m_audioIn, m_audioOut;
    CZyvModelPresetVideoSpec m_preset;
};

// A model id that names no model.
constexpr int ZYV_MODELID_NONE = 0xFFFBFF;
