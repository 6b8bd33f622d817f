// The models the add and edit device dialogs offer: the model descriptions
// of the loaded device plug-ins as manufacturer and model lists, the model id
// of a choice (found in the Model table or composed from the description
// and a protocol variant), the protocol classes of a model id, and the Model
// and Firmware look-ups of a chosen model.
#pragma once

#include <db/afxdb.h>

#include <string>
#include <vector>

namespace devices {

// One model offered by the dialogs.
struct tagModelListEntry {
    int ModelID;      // GetModelID of the basic model description
    char Label[256];  // "[manufacturer] model", the Model table's ModelName
    char Manufacturer[256];
    char ModelName[256];
};

// The fields of a plug-in's basic model description the catalogue reads.
struct ModelSpecFields {
    int modelID = 0;
    int modelType = 0;
    int vendorID = 0;
    int oemID = 0;
    int countPort = 1;
    std::string modelName, vendorName, oemName;
};

// Protocol classes of a model id, as combo 1094 lists them.
enum ProtocolClass : int {
    kProtocolNone = 0,    // model type 0, or a vendor code that is not 0
    kProtocolDirect = 1,  // "Directly from IP camera" (string 794)
    kProtocolNvr = 2,     // "Streaming through NVR" (795)
    kProtocolCgi = 3,     // "CGI" (796)
    kProtocolRtsp = 4,    // "RTSP" (797)
};
// String of a class 1 to 4: kProtocolTextBase + class - 1.
constexpr unsigned kProtocolTextBase = 794;

// No protocol variant in a composed id.
constexpr int kNoVariant = -1;

// "[%s] %s" of manufacturer and model name.
std::string ModelLabel(const std::string& manufacturer, const std::string& model);
// The OEM name when not empty, else the vendor name.
std::string ModelManufacturer(const ModelSpecFields& spec);

// The model list in plug-in and map order, without the vendor ids 6, 8, 14
// and 15 (texts cut to their fields at a character boundary).
std::vector<tagModelListEntry> BuildModelList(const std::vector<ModelSpecFields>& specs);
// The manufacturers of the list, each once, in the order of first use.
std::vector<std::string> ManufacturersOf(const std::vector<tagModelListEntry>& list);
// The entries of one manufacturer in list order; with collapseVariants an
// entry of vendor code 0 is left out when its model name was listed already
// (the add dialog lists each model once).
std::vector<tagModelListEntry> ModelsOf(const std::vector<tagModelListEntry>& list, const std::string& manufacturer,
                                        bool collapseVariants);
// The label of the first entry with the model name; false when none.
bool FindModelLabel(const std::vector<tagModelListEntry>& list, const std::string& model, std::string& label);

// The model id of a model description with protocol variant 0 to 7, or
// kNoVariant for none.
int ComposeModelId(const ModelSpecFields& spec, int variant);
// The class of a model id for its plug-in's model type.
int ProtocolClassOf(int modelType, int modelID);
// The variant a class of combo 1094 composes: kNoVariant for class 1 (and
// for none), class - 2 for classes 2 to 4.
int VariantOfClass(int protocolClass);

// ---- against the loaded plug-ins (the plug-in manager's instance) ------------------
// Every plug-in's model descriptions, in the manager's and map order; empty
// without a manager.
std::vector<ModelSpecFields> LoadedModelSpecs();
// ComposeModelId of the last model description named so; -1 when none is.
int ComposeLoadedModelId(const std::string& modelName, int variant);
// The class of the id by the last plug-in holding it; 0 when none holds it.
int LoadedProtocolClass(int modelID);
// The single protocol entry of a stored id, by the first plug-in holding
// it: its class (0 for model type 0) and the variant it composes (-2 for
// model type 0, kNoVariant for class 1). False when no plug-in holds the id.
bool LoadedStoredProtocol(int modelID, int& protocolClass, int& variant);
// GetCountPort of the last plug-in holding the id / of the model description
// named so; `current` when there is none.
int LoadedPortCount(int modelID, int current);
int LoadedPortCountByName(const std::string& modelName, int current);

// ---- the setup database -------------------------------------------------------------
// The first ModelID of the label's Model rows (in ModelID order) whose
// brand (bits 24-31) is 1, else that of the last row; -1 when there is none.
// A database error ends the look-up with the value found so far.
int FindModelIdByLabel(CDatabase& db, const std::string& label);
// The ModelIDs of the label's Model rows in ModelID order.
std::vector<int> ModelIdsOfLabel(CDatabase& db, const std::string& label);
// The FirmwareID of the model's first Firmware row; -1 when none.
int FirstFirmwareId(CDatabase& db, int modelID);

}  // namespace devices
