/*
 * Reads and writes device-model definitions as bytes, and the block of them that is appended to a
 * program. Reader and Writer share one little-endian layout, so a field added to one needs its
 * match at the same place in the other. Parse takes several versions and skips the fields a
 * version does not have, while Serialize writes one layout. The package finds its block from the
 * end of the file: trailer, offset, head, then the records, whose definitions are parsed in
 * memory. Parsing builds a local result first, so a failure never leaves half a definition or
 * package.
 */
#include <fenwaly/ModelDefinition.h>

#include <zyvcommon/Token.h>
#include <zyvcommon/Utility.h>

#include <mfc/cfile.h>
#include <win/codepage.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr char kPatchTag[] = "KVQPatchData";  // 12 bytes, no terminator
// Leaves out the zero that ends the literal; comparing and appending both use this length, so that
// zero never gets into a file.
constexpr size_t kTagSize = 12;

// ---- reading -------------------------------------------------------------------
// Every read fails when fewer bytes are left than it asks for; a count is
// checked against the bytes left (at its smallest element size) before
// anything is reserved for it.
class Reader {
public:
    Reader(const unsigned char* data, size_t size) : p_(data), left_(size) {}
    bool U32(DWORD& v) {
        if (left_ < 4) return false;
        // Low byte first: 0A 07 02 01 gives 0x0102070A.
        v = static_cast<DWORD>(p_[0]) | static_cast<DWORD>(p_[1]) << 8 | static_cast<DWORD>(p_[2]) << 16 |
            static_cast<DWORD>(p_[3]) << 24;
        Skip(4);
        return true;
    }
    bool I32(LONG& v) {
        DWORD u = 0;
        if (!U32(u)) return false;
        v = static_cast<LONG>(u);
        return true;
    }
    // Divides instead of multiplying, so a huge count cannot overflow past the test. With 10 bytes
    // left and 4-byte elements a count of 3 fails, as 10 / 4 is 2.
    bool Count(DWORD& n, size_t elementSize) { return U32(n) && n <= left_ / elementSize; }
    bool Text(CString& out) {
        DWORD n = 0;
        if (!Count(n, 1)) return false;
        std::string raw(reinterpret_cast<const char*>(p_), n);
        // Moves over all n bytes, also those after a zero byte, so the next field is read from its
        // right place.
        Skip(n);
        raw.resize(std::strlen(raw.c_str()));  // ends at a zero byte
        out = zyv::AnsiToUtf8(raw).c_str();
        return true;
    }
    bool Value(CModelValue& v) {
        DWORD type = 0;
        if (!U32(type)) return false;
        v = CModelValue{};
        if (type == CModelValue::kText) {
            v.m_vt = CModelValue::kText;
            return Text(v.m_strVal);
        }
        if (type == CModelValue::kEmpty) {
            v.m_vt = CModelValue::kEmpty;
            return true;
        }
        // A type other than text and empty is read as a 4-byte integer and kept as kInteger.
        v.m_vt = CModelValue::kInteger;
        return I32(v.m_lVal);
    }
    bool IntList(std::vector<LONG>& out) {
        DWORD n = 0;
        if (!Count(n, 4)) return false;
        out.assign(n, 0);
        for (LONG& v : out)
            if (!I32(v)) return false;
        return true;
    }
    bool Option(CModelOption& o) {
        if (!Value(o.m_value) || !U32(o.m_nNumber) || !Text(o.m_strLabel)) return false;
        for (LONG& a : o.m_attr)
            if (!I32(a)) return false;
        return true;
    }
    bool OptionList(std::vector<CModelOption>& out) {
        DWORD n = 0;
        // An empty value has no bytes after its type, so the least an option takes is 4 + 4 + 4 +
        // 5 * 4 = 32.
        if (!Count(n, 32)) return false;  // type, number, label count, five attributes
        out.assign(n, CModelOption{});
        for (CModelOption& o : out)
            if (!Option(o)) return false;
        return true;
    }
    bool GroupList(std::vector<CModelGroupOption>& out) {
        DWORD n = 0;
        if (!Count(n, 36)) return false;
        out.assign(n, CModelGroupOption{});
        for (CModelGroupOption& o : out)
            if (!Text(o.m_strGroup) || !Option(o)) return false;
        return true;
    }
    // The pairs of a key table, each handed to `store`.
    template <class Store>
    bool KeyTable(Store store) {
        DWORD n = 0;
        if (!Count(n, 8)) return false;
        for (DWORD i = 0; i < n; ++i) {
            LONG k = 0, v = 0;
            if (!I32(k) || !I32(v)) return false;
            // The stores passed by Parse assign into a map, so a key that comes twice keeps its
            // last value.
            store(k, v);
        }
        return true;
    }
    bool Wave(WAVEFORMATEX& w) {
        // The fields lie at fixed offsets without gaps, 18 bytes in all, as Writer::Wave puts
        // them; extra bytes that cbSize may announce are not read.
        if (left_ < sizeof(WAVEFORMATEX)) return false;
        auto u16 = [&](size_t at) { return static_cast<WORD>(p_[at] | p_[at + 1] << 8); };
        auto u32 = [&](size_t at) {
            return static_cast<DWORD>(p_[at]) | static_cast<DWORD>(p_[at + 1]) << 8 |
                   static_cast<DWORD>(p_[at + 2]) << 16 | static_cast<DWORD>(p_[at + 3]) << 24;
        };
        w.wFormatTag = u16(0);
        w.nChannels = u16(2);
        w.nSamplesPerSec = u32(4);
        w.nAvgBytesPerSec = u32(8);
        w.nBlockAlign = u16(12);
        w.wBitsPerSample = u16(14);
        w.cbSize = u16(16);
        Skip(sizeof(WAVEFORMATEX));
        return true;
    }
    size_t Left() const { return left_; }
    const unsigned char* Here() const { return p_; }
    // Not checked here: the caller must know that n bytes are left, or left_ wraps round to a huge
    // size.
    void Skip(size_t n) {
        p_ += n;
        left_ -= n;
    }

private:
    const unsigned char* p_;
    size_t left_;
};

// ---- writing -------------------------------------------------------------------

class Writer {
public:
    void U32(DWORD v) {
        for (int i = 0; i < 4; ++i) out_ += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    void I32(LONG v) { U32(static_cast<DWORD>(v)); }
    void U16(WORD v) {
        out_ += static_cast<char>(v & 0xFF);
        out_ += static_cast<char>(v >> 8);
    }
    void Text(const CString& s) {
        // The length stored is that of the ANSI bytes, since Reader::Text counts those; the UTF-8
        // text may be longer.
        std::string ansi = zyv::Utf8ToAnsi(s.GetString());
        U32(static_cast<DWORD>(ansi.size()));
        out_ += ansi;
    }
    void Value(const CModelValue& v) {
        U32(v.m_vt);
        if (v.m_vt == CModelValue::kText) Text(v.m_strVal);
        else if (v.m_vt != CModelValue::kEmpty) I32(v.m_lVal);
    }
    void IntList(const std::vector<LONG>& l) {
        U32(static_cast<DWORD>(l.size()));
        for (LONG v : l) I32(v);
    }
    void Option(const CModelOption& o) {
        Value(o.m_value);
        U32(o.m_nNumber);
        Text(o.m_strLabel);
        for (LONG a : o.m_attr) I32(a);
    }
    void KeyTable(const std::map<LONG, LONG>& t) {
        U32(static_cast<DWORD>(t.size()));
        for (const auto& [k, v] : t) {
            I32(k);
            I32(v);
        }
    }
    void Wave(const WAVEFORMATEX& w) {
        U16(w.wFormatTag);
        U16(w.nChannels);
        U32(w.nSamplesPerSec);
        U32(w.nAvgBytesPerSec);
        U16(w.nBlockAlign);
        U16(w.wBitsPerSample);
        U16(w.cbSize);
    }
    std::string& Bytes() { return out_; }

private:
    std::string out_;
};

// Stays in a definition without audio: both formats are written whether or not there are codecs.
WAVEFORMATEX DefaultWave() {
    WAVEFORMATEX w{};
    w.cbSize = 18;
    return w;
}

}  // namespace

// ---- CModelDefinition ----------------------------------------------------------------

CModelDefinition::CModelDefinition()
    : m_strVersion("1.2.7.10"),
      m_dwModelId(0xFFFBFF),
      m_nIdentity{-1, 1, 0},
      m_nVideo{1, 0, 0, 0},
      m_audioInFormat(DefaultWave()),
      m_audioOutFormat(DefaultWave()),
      m_nControl{0, 0, 0, 4},
      m_nVideoChannels(0),
      m_nAudioInputs(0),
      m_nAudioOutputs(0),
      m_nRelayOutputs(0),
      m_nSensorInputs(0),
      m_nTail{},
      m_dwEventMask(DefaultEventMask(0xFFFBFF)) {}

DWORD CModelDefinition::DefaultEventMask(DWORD modelId) {
    // The kind is bits 11 to 14 of the id. Kinds 1 to 3 get 51 (0x33), the others 35 (0x23); the
    // difference is bit 0x10, which the NVR patcher turns into event item 21.
    DWORD kind = (modelId >> 11) & 0xF;
    return kind >= 1 && kind <= 3 ? 51 : 35;
}

DWORD CModelDefinition::VersionNumber(const CString& text) {
    CTokenStringA tokens(text, ".");
    DWORD v = 0;
    for (int i = 0; i < 4; ++i) {
        CStringA part = tokens.GetNext();
        v |= (static_cast<DWORD>(std::strtol(part.GetString(), nullptr, 10)) & 0xFF) << (24 - 8 * i);
    }
    return v;
}

bool CModelDefinition::Parse(const unsigned char* data, size_t size) {
    Reader r(data, size);
    // Starts with the constructor's defaults, which remain in a field that an older version lacks.
    CModelDefinition d;
    if (!r.Text(d.m_strVersion)) return false;
    const DWORD v = VersionNumber(d.m_strVersion);
    bool ok = r.U32(d.m_dwModelId) && r.Text(d.m_strOemTag) && r.Text(d.m_strMaker) && r.Text(d.m_strModelName) &&
              r.Text(d.m_strFirmware) && r.I32(d.m_nIdentity[0]);
    if (ok && v > 0x1000000) ok = r.I32(d.m_nIdentity[1]);
    if (ok && v > 0x1020707) ok = r.I32(d.m_nIdentity[2]);
    ok = ok && r.IntList(d.m_videoCodecs) && r.OptionList(d.m_resolutions) && r.OptionList(d.m_frameRates) &&
         r.GroupList(d.m_qualities) && r.I32(d.m_nVideo[0]) && r.I32(d.m_nVideo[1]);
    if (ok && v > 0x1020000) ok = r.I32(d.m_nVideo[2]);
    if (ok && v > 0x1020100) ok = r.I32(d.m_nVideo[3]);
    if (ok && v > 0x1020300 && v < 0x1020700) {  // the legacy pair
        LONG dropped = 0, b = 0;
        ok = r.I32(dropped) && r.I32(b);
        d.m_keyTableA[0] = 15;
        d.m_keyTableB[0] = b;
    }
    if (ok && v > 0x1020401 && v < 0x1020700) {  // the legacy table
        ok = r.KeyTable([&](LONG k, LONG val) { d.m_keyTableB[k] = val; });
        auto zero = d.m_keyTableB.find(0);
        // Entry 0 keeps only the bits that the other entries share with it: 0:15, 1:7, 2:3 ends as
        // 15 & 7 & 3 = 3.
        if (ok && zero != d.m_keyTableB.end())
            for (const auto& [k, val] : d.m_keyTableB)
                if (k != 0) zero->second &= val;
    }
    if (ok && v > 0x1020600)
        ok = r.KeyTable([&](LONG k, LONG val) { d.m_keyTableA[k] = val; }) &&
             r.KeyTable([&](LONG k, LONG val) { d.m_keyTableB[k] = val; });
    ok = ok && r.IntList(d.m_audioInCodecs) && r.Wave(d.m_audioInFormat) && r.IntList(d.m_audioOutCodecs) &&
         r.Wave(d.m_audioOutFormat) && r.I32(d.m_nControl[0]) && r.I32(d.m_nControl[1]) && r.I32(d.m_nControl[2]);
    if (ok && v > 0x1020400) ok = r.I32(d.m_nControl[3]);
    ok = ok && r.IntList(d.m_extra) && r.I32(d.m_nVideoChannels) && r.I32(d.m_nAudioInputs) &&
         r.I32(d.m_nAudioOutputs) && r.I32(d.m_nRelayOutputs) && r.I32(d.m_nSensorInputs);
    for (int i = 0; ok && i < 5; ++i) ok = r.I32(d.m_nTail[i]);
    if (ok && v > 0x1020700) {
        ok = r.I32(d.m_nTail[5]);
        LONG dropped = 0;
        if (ok && v < 0x1020703) ok = r.I32(dropped) && r.I32(dropped);
    }
    d.m_dwEventMask = DefaultEventMask(d.m_dwModelId);
    if (ok && v > 0x1020701) ok = r.U32(d.m_dwEventMask);
    if (!ok) return false;
    *this = d;
    return true;
}

std::string CModelDefinition::Serialize() const {
    Writer w;
    w.Text(m_strVersion);
    w.U32(m_dwModelId);
    w.Text(m_strOemTag);
    w.Text(m_strMaker);
    w.Text(m_strModelName);
    w.Text(m_strFirmware);
    for (LONG x : m_nIdentity) w.I32(x);
    w.IntList(m_videoCodecs);
    for (const auto* list : {&m_resolutions, &m_frameRates}) {
        w.U32(static_cast<DWORD>(list->size()));
        for (const CModelOption& o : *list) w.Option(o);
    }
    w.U32(static_cast<DWORD>(m_qualities.size()));
    for (const CModelGroupOption& o : m_qualities) {
        w.Text(o.m_strGroup);
        w.Option(o);
    }
    for (LONG x : m_nVideo) w.I32(x);
    w.KeyTable(m_keyTableA);
    w.KeyTable(m_keyTableB);
    w.IntList(m_audioInCodecs);
    w.Wave(m_audioInFormat);
    w.IntList(m_audioOutCodecs);
    w.Wave(m_audioOutFormat);
    for (LONG x : m_nControl) w.I32(x);
    w.IntList(m_extra);
    for (LONG x : {m_nVideoChannels, m_nAudioInputs, m_nAudioOutputs, m_nRelayOutputs, m_nSensorInputs}) w.I32(x);
    for (LONG x : m_nTail) w.I32(x);
    w.U32(m_dwEventMask);
    return w.Bytes();
}

HRESULT CModelDefinition::Load(const CString& path) {
    CBinFile file;
    if (!file.Open(path)) return kDefinitionFailed;
    ULONGLONG size = file.GetFileSize();
    if (size > 64u * 1024 * 1024) {  // no definition comes near this
        file.Close();
        return kDefinitionFailed;
    }
    std::string bytes(static_cast<size_t>(size), '\0');
    // An empty file reads as 0 bytes and then fails in Parse, at the length of the version text.
    int read = bytes.empty() ? 0 : file.Read(bytes.data(), static_cast<int>(bytes.size()));
    file.Close();
    if (read != static_cast<int>(bytes.size())) return kDefinitionFailed;
    return Parse(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) ? kDefinitionOk
                                                                                     : kDefinitionFailed;
}

HRESULT CModelDefinition::Save(const CString& path) {
    // Changes the object too: a definition loaded from an older file carries this version after
    // saving, to match the layout Serialize writes.
    m_strVersion = "1.2.7.10";
    const std::string bytes = Serialize();
    CBinFile file;
    if (!file.Create(path)) return kDefinitionFailed;
    if (!file.Write(bytes.data(), static_cast<int>(bytes.size()))) {
        file.Cancel(TRUE);
        return kDefinitionFailed;
    }
    file.Close();
    return kDefinitionOk;
}

// ---- CPatchPackage -------------------------------------------------------------------

bool CPatchPackage::Parse(const unsigned char* data, size_t size) {
    m_items.clear();
    // The last 16 bytes are the trailer: the block's offset in 4, the tag in 12. A file without
    // the tag at its very end carries no patch data.
    if (size < 16 || std::memcmp(data + size - kTagSize, kPatchTag, kTagSize) != 0) return false;
    Reader trailer(data + size - 16, 4);
    DWORD offset = 0;
    trailer.U32(offset);
    // The first test keeps the subtraction in the second from wrapping; the 16 bytes asked for are
    // the tag and the count at the block's head.
    if (offset > size - 16 || size - 16 - offset < 16) return false;
    Reader r(data + offset, size - 16 - offset);
    if (std::memcmp(r.Here(), kPatchTag, kTagSize) != 0) return false;
    r.Skip(kTagSize);
    DWORD count = 0;
    r.U32(count);
    std::vector<std::unique_ptr<Item>> items;
    // The lowest bit is the target, the rest the number of records: 7 means 3 records for the NVR
    // database.
    for (DWORD i = 0; i < count / 2; ++i) {
        DWORD nameLength = 0, dataLength = 0;
        // The name is tested first, so that the subtraction for the data cannot wrap.
        if (!r.U32(nameLength) || !r.U32(dataLength) || nameLength > r.Left() || dataLength > r.Left() - nameLength)
            return false;
        auto item = std::make_unique<Item>();
        item->name = std::string(reinterpret_cast<const char*>(r.Here()), nameLength).c_str();
        r.Skip(nameLength);
        // The record's definition is read where it stands: no file is written.
        if (!item->definition.Parse(r.Here(), dataLength)) return false;
        r.Skip(dataLength);
        items.push_back(std::move(item));
    }
    // Reached only when every record was read; after a failure the list stays empty, as cleared at
    // the top.
    m_items = std::move(items);
    m_bSetupDbTarget = (count & 1) == 0;
    return true;
}

BOOL CPatchPackage::LoadFromFile(const CString& path) {
    m_items.clear();
    CBinFile file;
    if (!file.Open(path, CFile::modeRead | CFile::typeBinary | CFile::shareDenyWrite)) return FALSE;
    ULONGLONG size = file.GetFileSize();
    if (size > 512u * 1024 * 1024) {
        file.Close();
        return FALSE;
    }
    std::string bytes(static_cast<size_t>(size), '\0');
    int read = bytes.empty() ? 0 : file.Read(bytes.data(), static_cast<int>(bytes.size()));
    file.Close();
    if (read != static_cast<int>(bytes.size())) return FALSE;
    return Parse(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Destroys the item, so a pointer got from GetFirst must not be used afterwards.
void CPatchPackage::RemoveFirst() {
    if (!m_items.empty()) m_items.erase(m_items.begin());
}

// fileSize is the length of the program before the block is added, and so the block's offset. The
// result must go exactly there and stay the last bytes of the file, or Parse will not find it.
// Without records it is 32 bytes: tag, count, offset, tag.
std::string CPatchPackage::MakeBlock(const std::vector<std::pair<std::string, std::string>>& records, bool nvrTarget,
                                     DWORD fileSize) {
    Writer w;
    w.Bytes().append(kPatchTag, kTagSize);
    w.U32(static_cast<DWORD>(records.size() * 2 + (nvrTarget ? 1 : 0)));
    for (const auto& [name, data] : records) {
        w.U32(static_cast<DWORD>(name.size()));
        w.U32(static_cast<DWORD>(data.size()));
        w.Bytes() += name;
        w.Bytes() += data;
    }
    w.U32(fileSize);
    w.Bytes().append(kPatchTag, kTagSize);
    return w.Bytes();
}
