/*
 * Turns the device models described by the loaded plug-ins into list entries, packs and unpacks
 * model ids, and looks up stored models and firmware in the database. Plug-in data comes from the
 * CZyvDPM singleton: LoadedModelSpecs copies it into plain ModelSpecFields, and BuildModelList
 * makes from these the entries that ManufacturersOf, ModelsOf and FindModelLabel search.
 * ComposeModelId writes the bit fields that ProtocolClassOf reads back, so the two must change
 * together. Nothing is cached here, so each lookup sees the plug-ins or rows as they are at that
 * moment.
 */
#include <devices/ModelCatalogue.h>

#include <clientdb/recordsets.h>
#include <shell/Helpers.h>
#include <win/utf8text.h>
#include <zyvcommon/Console.h>
#include <zyvcommon/SingleTone.h>
#include <zyvdpm/ZyvDPM.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace devices {

namespace {

ModelSpecFields FieldsOf(CZyvModelSpec& spec) {
    const CZyvModelBasicSpec& b = spec.GetBasicSpec();
    ModelSpecFields f;
    f.modelID = b.GetModelID();
    f.modelType = b.GetModelType();
    f.vendorID = b.GetVendorID();
    f.oemID = b.GetOEMID();
    f.countPort = b.GetCountPort();
    f.modelName = b.GetModelName().GetString();
    f.vendorName = b.GetVendorName().GetString();
    f.oemName = b.GetOEMName().GetString();
    return f;
}

// Calls fn for every plug-in's description of the model id, in the manager's order.
void ForEachHolder(int modelID, const std::function<void(CZyvModelSpec&)>& fn) {
    // Without a manager fn is not called at all, so callers must preset the result they want for
    // an unknown model.
    CZyvDPM* dpm = CSingleTone<CZyvDPM>::GetInstance();
    if (!dpm) return;
    for (int i = 0; i < dpm->GetCount(); ++i)
        if (CZyvDP* dp = dpm->GetAt(i))
            if (CZyvModelSpec* spec = dp->GetDPModelSpec().Get(modelID)) fn(*spec);
}

// The Model rows of a label, read in order until fn returns false.
void ReadModelRows(CDatabase& db, const std::string& label, const std::function<bool(int)>& fn) {
    // A database exception ends the reading quietly. Rows already passed to fn keep their effect,
    // so a caller can't tell a failed read from a short one.
    try {
        CRSModel rs(&db);
        rs.m_strFilter = "[ModelName] = ?";
        // The label is bound as a parameter, so quotes or brackets in a model name can't break the
        // SQL.
        rs.AddFilterParam(CString(label.c_str()));
        // In key order: "first" and "last" of a label's rows are then the
        // same on every engine (PostgreSQL moves a rewritten row).
        rs.m_strSort = "[ModelID]";
        if (!rs.Open()) return;
        for (; !rs.IsEOF(); rs.MoveNext())
            if (!fn(rs.m_ModelID)) break;
    } catch (CException* e) {
        e->Delete();
    }
}

}  // namespace

std::string ModelLabel(const std::string& manufacturer, const std::string& model) {
    return "[" + manufacturer + "] " + model;
}

// The OEM name wins and the vendor name is the fallback: vendor "A" with OEM "B" is listed under
// "B", and under "A" once the OEM name is empty.
std::string ModelManufacturer(const ModelSpecFields& spec) {
    return spec.oemName.empty() ? spec.vendorName : spec.oemName;
}

std::vector<tagModelListEntry> BuildModelList(const std::vector<ModelSpecFields>& specs) {
    std::vector<tagModelListEntry> list;
    for (const ModelSpecFields& s : specs) {
        // Models of these four vendor ids are left out of the list, and so out of everything
        // derived from it.
        if (s.vendorID == 6 || s.vendorID == 8 || s.vendorID == 14 || s.vendorID == 15) continue;
        tagModelListEntry e;
        std::memset(&e, 0, sizeof e);
        e.ModelID = s.modelID;
        const std::string manufacturer = ModelManufacturer(s);
        zyv::Utf8CopyToField(e.Label, ModelLabel(manufacturer, s.modelName).c_str());
        zyv::Utf8CopyToField(e.Manufacturer, manufacturer.c_str());
        zyv::Utf8CopyToField(e.ModelName, s.modelName.c_str());
        CConsole::Trace("### Model Name = %s\n", e.Label);
        list.push_back(e);
    }
    return list;
}

// Gives each manufacturer once, in order of first appearance. The comparison is by text because
// std::find compares a std::string with the field.
std::vector<std::string> ManufacturersOf(const std::vector<tagModelListEntry>& list) {
    std::vector<std::string> out;
    for (const tagModelListEntry& e : list)
        if (std::find(out.begin(), out.end(), e.Manufacturer) == out.end()) out.emplace_back(e.Manufacturer);
    return out;
}

std::vector<tagModelListEntry> ModelsOf(const std::vector<tagModelListEntry>& list, const std::string& manufacturer,
                                        bool collapseVariants) {
    std::vector<tagModelListEntry> out;
    for (const tagModelListEntry& e : list) {
        if (manufacturer != e.Manufacturer) continue;
        // Only an entry with vendor code 0 can be dropped, and only when an entry of the same name
        // is already in the output. The first one therefore represents its variants, and the order
        // of the input list decides which id that is.
        if (collapseVariants && GetModelVendorCode(e.ModelID) == 0 &&
            std::any_of(out.begin(), out.end(),
                        [&](const tagModelListEntry& o) { return std::strcmp(o.ModelName, e.ModelName) == 0; }))
            continue;
        out.push_back(e);
    }
    return out;
}

// The first entry with this model name wins, whatever its manufacturer. When none matches, label
// keeps its old value.
bool FindModelLabel(const std::vector<tagModelListEntry>& list, const std::string& model, std::string& label) {
    for (const tagModelListEntry& e : list)
        if (model == e.ModelName) {
            label = e.Label;
            return true;
        }
    return false;
}

// Packs an id as follows: model number from bit 0, variant flag in bit 10, model type in bits
// 11-14, vendor in bits 15-23, OEM from bit 24. Number 5 with OEM 1, vendor 0, type 1 and variant
// 2 gives 5 + 1024 + 256 + (8193 << 11) = 16780549.
int ComposeModelId(const ModelSpecFields& spec, int variant) {
    const unsigned id = static_cast<unsigned>(spec.modelID);
    // If the id already carries a variant, bits 7-9 hold it and only the low seven bits are the
    // model number. Masking them off lets one variant's id be turned into another's.
    const unsigned n = (id & 0x400) ? (id & 0x7F) : (id & 0x3FF);
    const unsigned c = (static_cast<unsigned>(spec.oemID) << 13) |
                       ((static_cast<unsigned>(spec.vendorID) << 4) & 0x1FFF) |
                       (static_cast<unsigned>(spec.modelType) & 0xF);
    // A variant outside 0-7 doesn't fit its three bits and means an id without the variant flag.
    if (variant < 0 || variant > 7) return static_cast<int>(n | (c << 11));
    return static_cast<int>(n | 0x400 | (static_cast<unsigned>(variant) << 7) | (c << 11));
}

int ProtocolClassOf(int modelType, int modelID) {
    if (modelType == 0) return kProtocolNone;
    const unsigned id = static_cast<unsigned>(modelID);
    // These are the vendor bits 15-23, so just ids with vendor 0 have a protocol class.
    if (id & 0xFF8000) return kProtocolNone;
    if (!(id & 0x400)) return kProtocolDirect;
    // Reads the variant back from bits 7-9: for 16780549 this is 2, which gives kProtocolRtsp.
    switch ((id >> 7) & 7) {
    case 0: return kProtocolNvr;
    case 1: return kProtocolCgi;
    case 2: return kProtocolRtsp;
    default: return kProtocolNone;
    }
}

int VariantOfClass(int protocolClass) {
    return protocolClass >= kProtocolNvr && protocolClass <= kProtocolRtsp ? protocolClass - 2 : kNoVariant;
}

std::vector<ModelSpecFields> LoadedModelSpecs() {
    std::vector<ModelSpecFields> out;
    CZyvDPM* dpm = CSingleTone<CZyvDPM>::GetInstance();
    if (!dpm) return out;
    for (int i = 0; i < dpm->GetCount(); ++i) {
        CZyvDP* dp = dpm->GetAt(i);
        if (!dp) continue;
        auto& map = dp->GetDPModelSpec();
        for (int k = 0; k < map.GetCount(); ++k)
            if (CZyvModelSpec* spec = map.GetAt(k)) out.push_back(FieldsOf(*spec));
    }
    return out;
}

int ComposeLoadedModelId(const std::string& modelName, int variant) {
    int id = -1;
    // The loop doesn't stop at a match, so when several plug-ins describe the name the last one
    // supplies the id. The result is -1 when none does.
    for (const ModelSpecFields& s : LoadedModelSpecs())
        if (s.modelName == modelName) id = ComposeModelId(s, variant);
    return id;
}

// The last plug-in holding the id decides, unlike LoadedStoredProtocol, where the first one does.
int LoadedProtocolClass(int modelID) {
    int cls = kProtocolNone;
    ForEachHolder(modelID, [&](CZyvModelSpec& spec) {
        if (spec.GetBasicSpec().GetModelType() == 0) cls = kProtocolNone;
        else if ((static_cast<unsigned>(modelID) & 0xFF8000) == 0) cls = ProtocolClassOf(1, modelID);
    });
    return cls;
}

bool LoadedStoredProtocol(int modelID, int& protocolClass, int& variant) {
    bool found = false;
    ForEachHolder(modelID, [&](CZyvModelSpec& spec) {
        // ForEachHolder can't be stopped early, so this flag keeps the first holder's answer. If
        // there is no holder, both output arguments stay untouched.
        if (found) return;
        found = true;
        if (spec.GetBasicSpec().GetModelType() == 0) {
            protocolClass = kProtocolNone;
            variant = -2;
            return;
        }
        protocolClass = ProtocolClassOf(1, modelID);
        variant = VariantOfClass(protocolClass);
    });
    return found;
}

// The caller's current count comes back unchanged when no plug-in holds the id; otherwise the last
// holder's count is returned.
int LoadedPortCount(int modelID, int current) {
    ForEachHolder(modelID, [&](CZyvModelSpec& spec) { current = spec.GetBasicSpec().GetCountPort(); });
    return current;
}

int LoadedPortCountByName(const std::string& modelName, int current) {
    for (const ModelSpecFields& s : LoadedModelSpecs())
        if (s.modelName == modelName) current = s.countPort;
    return current;
}

int FindModelIdByLabel(CDatabase& db, const std::string& label) {
    int found = -1;
    ReadModelRows(db, label, [&](int id) {
        found = id;
        // Stops at the first row whose OEM byte is 1. If no row has it, found ends up as the
        // label's last row in key order, and it stays -1 without rows.
        return ((static_cast<unsigned>(id) >> 24) & 0xFF) != 1;
    });
    return found;
}

std::vector<int> ModelIdsOfLabel(CDatabase& db, const std::string& label) {
    std::vector<int> out;
    ReadModelRows(db, label, [&](int id) {
        out.push_back(id);
        return true;
    });
    return out;
}

int FirstFirmwareId(CDatabase& db, int modelID) {
    try {
        CRSFirmware rs(&db);
        rs.m_strFilter.Format("[ModelID] = %d", modelID);
        if (rs.Open() && !rs.IsEOF()) return rs.m_FirmwareID;
    } catch (CException* e) {
        e->Delete();
    }
    // Reached for no row, a failed open and an exception alike.
    return -1;
}

}  // namespace devices
