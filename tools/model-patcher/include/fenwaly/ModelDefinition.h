// Device-model definitions: the ".KVQ" file of one camera or recorder model
// (identity, video options, audio formats, channel counts, event
// capabilities), and the patch data appended to the patcher's own program
// file that carries a set of them.
//
// Every integer is little-endian; a text is a 32-bit byte count and that many
// bytes in the system ANSI code page (win/codepage.h), UTF-8 in memory. The
// reader takes every version of the format, from the oldest layout to
// "1.2.7.10"; the writer always writes "1.2.7.10".
#pragma once

#include <win/mmsystem.h>
#include <win/types.h>

#include <mfc/cstring.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

// Load and Save results.
constexpr HRESULT kDefinitionOk = 0;
constexpr HRESULT kDefinitionFailed = static_cast<HRESULT>(0x80000001);

// A stored value: a text (type 8), empty (type 0), or a 32-bit integer of
// any other type (read back as type 22, the same four bytes).
struct CModelValue {
    enum : DWORD { kEmpty = 0, kText = 8, kInteger = 22 };
    DWORD m_vt = kInteger;
    LONG m_lVal = 0;
    CString m_strVal;
    bool operator==(const CModelValue&) const = default;
};

// One selectable option: the device-side value, its running number, the
// label shown, five attributes (attribute 2 of a frame rate: 1 for the 30
// frames series, 2 for the 25).
class CModelOption {
public:
    CModelValue m_value;
    DWORD m_nNumber = 0;
    CString m_strLabel;
    LONG m_attr[5] = {};
    bool operator==(const CModelOption&) const = default;
};

// An option with the label of its group ("Quality").
class CModelGroupOption : public CModelOption {
public:
    CString m_strGroup;
    bool operator==(const CModelGroupOption&) const = default;
};

class CModelDefinition {
public:
    CModelDefinition();

    // Reads a definition file (opened for reading and writing, others may only
    // read). On success every field is the file's (absent ones at their
    // defaults); on failure this definition is unchanged.
    HRESULT Load(const CString& path);
    // Sets the version text to "1.2.7.10" and writes the whole definition,
    // creating or truncating the file; on failure the file is deleted.
    HRESULT Save(const CString& path);
    // The reader and writer on bytes. Parse fails on a short or overrunning
    // field (every count is bounded by the bytes left before anything is
    // reserved) and then leaves this definition unchanged.
    bool Parse(const unsigned char* data, size_t size);
    std::string Serialize() const;  // the "1.2.7.10" layout, of the version text as it is

    // The version number of a version text: up to four dotted parts, the low 8
    // bits of each, missing parts 0 ("1.2.7.10" gives 0x0102070A).
    static DWORD VersionNumber(const CString& text);
    // Bits 11 to 14 of the model id.
    int ModelKind() const { return static_cast<int>((m_dwModelId >> 11) & 0xF); }
    // The event mask a file without one gets: 51 for kinds 1 to 3, else 35.
    static DWORD DefaultEventMask(DWORD modelId);

    CString m_strVersion;
    DWORD m_dwModelId;
    CString m_strOemTag, m_strMaker, m_strModelName, m_strFirmware;
    LONG m_nIdentity[3];
    std::vector<LONG> m_videoCodecs;  // 8 MJPEG, 13 Mpeg4, 28 H.264
    std::vector<CModelOption> m_resolutions;
    std::vector<CModelOption> m_frameRates;
    std::vector<CModelGroupOption> m_qualities;
    LONG m_nVideo[4];
    std::map<LONG, LONG> m_keyTableA, m_keyTableB;
    std::vector<LONG> m_audioInCodecs;
    WAVEFORMATEX m_audioInFormat;
    std::vector<LONG> m_audioOutCodecs;
    WAVEFORMATEX m_audioOutFormat;
    LONG m_nControl[4];
    std::vector<LONG> m_extra;
    LONG m_nVideoChannels, m_nAudioInputs, m_nAudioOutputs, m_nRelayOutputs, m_nSensorInputs;
    LONG m_nTail[6];
    DWORD m_dwEventMask;  // 0x01 item 19, 0x10 21, 0x02 25, 0x20 29
};

// The patch data at the end of a file: a 16-byte trailer (the block's offset
// and the tag "KVQPatchData"), and at that offset the tag, a count field C
// (bit 0 the target: clear the setup database, set the NVR database; C div 2
// records) and the records (name length, data length, the name, a whole
// definition file).
class CPatchPackage {
public:
    struct Item {
        CString name;  // the target file's relative path ("\deviceplugin\seyeon\<id>.kvq")
        CModelDefinition definition;
    };

    // Reads the appended data of the file (opened read-only, others may only
    // read, so a running program's own file opens); true when the trailer, the
    // head and every record were read. On failure the list is empty.
    BOOL LoadFromFile(const CString& path);
    bool Parse(const unsigned char* data, size_t size);
    BOOL IsSetupDbTarget() const { return m_bSetupDbTarget; }

    size_t GetCount() const { return m_items.size(); }
    Item* GetFirst() { return m_items.empty() ? nullptr : m_items.front().get(); }
    void RemoveFirst();

    // The block to append to a file of `fileSize` bytes, trailer included.
    static std::string MakeBlock(const std::vector<std::pair<std::string, std::string>>& records, bool nvrTarget,
                                 DWORD fileSize);

private:
    std::vector<std::unique_ptr<Item>> m_items;
    BOOL m_bSetupDbTarget = TRUE;
};
