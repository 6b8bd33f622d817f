// The device-model data of the converter's version steps: for every step
// from 2.3.8 on that adds or corrects models, its form, its model lists (in
// append order), the operation it runs besides them, and for the guarded
// inserts the five highest identifiers the database must hold first.
//
// The lists carry the models of the other firms' devices and of the brands
// Wooju/TNH, Digital Watchdog and Network Server. The rows of the maker's own
// devices, of the maker's devices sold under other names, of the Weskomar
// brand and of the Harvelle Lumvane cameras come with the brands' own model
// data, which this build does not hold: those steps add, correct and rename
// nothing in their place, and the check values of every later guarded insert
// follow from the rows that are inserted (GuardValues).
#pragma once

#include <cstddef>

#include <win/types.h>

namespace holmtrev {

// One listed model, counts in the Model table's column order.
struct ListedModel {
    LONG modelId;
    const char* name;
    int channels, sensorInputs, relayOutputs, audioInputs, audioOutputs;
};

struct ModelList {
    const ListedModel* rows = nullptr;
    size_t count = 0;
};

enum class StepForm {
    GuardedInsert,      // insert only when the five highest ids are the check values
    TwoGuardedInserts,  // the first list, then (on the same connection) the second
    Insert,             // insert, ids counted on from what the database holds
    Update,             // rewrite the rows of the list by ModelID
    InsertThenUpdate,   // an insert part and an update part, each on its own opening
};

// What a data step runs besides its rows.
enum class StepOperation {
    None,
    AddVideoOpt2ModelIDAfter,     // 2.3.10
    RenameBrandModelsBefore,      // 2.3.16
    SetSingleChannelModelsAfter,  // 2.3.19
    RenameWoojuModelBefore,       // 2.3.24
};

struct DataStep {
    int build;  // the step to 2.3.<build>
    StepForm form;
    ModelList first;   // the (first) insert, or the update of an update step
    ModelList second;  // the second guarded insert, or the update part
    StepOperation op;
};

// The five check values, in the order the converter keeps them.
struct CheckValues {
    LONG modelVideo, modelAudio, firmware, action, event;
    bool operator==(const CheckValues&) const = default;
};

// The data step to 2.3.<build>, or null when that step carries no model data.
const DataStep* FindDataStep(int build);
// Every data step in chain order.
const DataStep* DataSteps(size_t& count);
// The check values of a guarded insert (list 0 the first, 1 the second of
// 2.3.9): the stock revision's highest ids, counted on by the rows that the
// guarded inserts before it give (one ModelVideo, ModelAudio and Firmware row
// per model; its Action and Event rows by kind and relays).
CheckValues GuardValues(int build, int list);

// The (name, ModelID) pairs the brand renames of 2.3.16 and 2.3.17 carry:
// rows of the Weskomar brand's own model data, none in this build.
struct RenamePair {
    const char* name;
    LONG modelId;
};
const RenamePair* BrandRenames(size_t& count);
const RenamePair* MoreBrandRenames(size_t& count);

}  // namespace holmtrev
