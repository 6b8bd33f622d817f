// The stock rows of a fresh setup database, as data: the administrators'
// group and the default user, the event and action items, the device models
// that the suite's four device plug-ins serve, the rows derived from each
// model (ModelVideo, ModelAudio, Firmware, Action, Event), the four custom
// captions and the Version row. The database they make is the stock revision 2.3.7 in the shape the
// setup-database converter expects: its highest derived keys are the ones
// that the converter's first model step checks before it adds its models.
#pragma once

#include <string>
#include <vector>

namespace clientdb {

// One model row: ModelID (brand << 24 | vendor << 15 | kind << 11 | number)
// and the counts in the Model table's column order.
struct StockModel {
    long modelId;
    const char* name;
    int channels, sensorInputs, relayOutputs, audioInputs, audioOutputs;
};

// A table's stock rows: the columns written and one value list per row, every
// value as its text (numbers in decimal).
struct StockTable {
    std::string table;
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
};

// The highest keys of the derived tables in the stock revision.
struct StockHighestIds {
    long modelVideo, modelAudio, firmware, action, event;
};

struct StockVersion {
    const char* versionName;  // "Ver.2.0.3.2"
    const char* description;  // "Ver.2.3.7"
};

const std::vector<StockModel>& StockModels();
constexpr StockHighestIds kStockHighestIds{208, 208, 208, 1566, 1512};
constexpr StockVersion kStockVersion{"Ver.2.0.3.2", "Ver.2.3.7"};

// Every stock row, table by table in the order they are written (keys
// explicit).
const std::vector<StockTable>& StockTables();

// The action and event items a model of this id is given (its kind is bits 11
// to 14; relays add the relay action), as the converter derives them.
std::vector<long> DerivedActionItems(long modelId, bool hasRelays);
std::vector<long> DerivedEventItems(long modelId);

// The statements that add a model and the rows derived from it, each value
// bound to its '?' in the order of the column list (the maintenance tools).
extern const char kInsertModel[];       // ModelID, ModelName, then the five counts in the table's order
extern const char kInsertModelVideo[];  // ModelVideoID, ModelID, then the twenty option fields
extern const char kInsertModelAudio[];  // ModelAudioID, ModelID, Speaker and its range, Mic and its range
extern const char kInsertFirmware[];    // FirmwareID, ModelID, FirmwareName
extern const char kInsertAction[];      // ActionID, ModelID, ActionItemID
extern const char kInsertEvent[];       // EventID, ModelID, EventItemID

}  // namespace clientdb
