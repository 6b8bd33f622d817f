// Holmtrev, the setup-database converter: brings a setup database of any
// older revision up to 2.3.64 through its version steps, after a backup that
// it puts back when a step fails, and leaves the outcome in
// "ConvertDBResult".
//
// Every statement runs alone (its own transaction), its values bound as
// parameters. A schema statement that the database refuses because what it
// adds is there already is passed over; any other refused schema statement,
// and a refused or missing Version update, fail their step.
#pragma once

#include <holmtrev/ModelLists.h>

#include <setupdb/SetupDbApp.h>

#include <vector>

namespace holmtrev {

// The codes of "ConvertDBResult".
enum ConvertResult : DWORD {
    kConvertUnchanged = 0,  // not found, unreadable, already current, or no backup
    kConvertDone = 1,       // every due step ran and the Version row was written
    kConvertRestored = 2,   // a step failed; the backup was put back and deleted
};

// One row of the model list (the Model table's columns).
struct MODEL_ROW {
    LONG ModelID = 0;
    CString ModelName;
    LONG NumberOfChannels = 0;
    LONG NumberOfSensorInputs = 0;
    LONG NumberOfRelayOutputs = 0;
    LONG NumberOfAudioInputs = 0;
    LONG NumberOfAudioOutputs = 0;
};

// The rows derived from the model list, one entry per row to insert.
struct MODEL_VIDEO_ROW {
    LONG ModelVideoID = 0, ModelID = 0;  // every other field 0
};
struct MODEL_AUDIO_ROW {
    LONG ModelAudioID = 0, ModelID = 0;
    BOOL Speaker = FALSE;
    LONG SpeakerStart = 0, SpeakerEnd = 0, SpeakerDefault = 0;
    BOOL Mic = FALSE;
    LONG MicStart = 0, MicEnd = 0, MicDefault = 0;
};
struct FIRMWARE_ROW {
    LONG FirmwareID = 0, ModelID = 0;
    CString FirmwareName;
};
struct ITEM_ROW {  // Action (ActionItemID) and Event (EventItemID)
    LONG ID = 0, ModelID = 0, ItemID = 0;
};

class CHolmtrevApp : public setupdb::CSetupDbApp {
public:
    CHolmtrevApp();
    ~CHolmtrevApp() override;

    // The whole run; writes the result (nothing for an invalid command line)
    // and returns FALSE, so the program ends.
    BOOL InitInstance() override;
    DWORD m_dwResult = 0;  // the code written by the last run (0 when none)

    // The backup beside the database (<name><yyyymmdd_hhmmss>(n).mdb, n the
    // first free of 1 to 1000), or on the server a copy of the setup schema.
    BOOL BackupDatabase(const CString& path);
    // Copies the backup back over the database and deletes it; a backup that
    // could not be copied back is kept.
    void RestoreBackup();
    BOOL WriteTargetVersion(const CString& path);
    // The step to 2.3.<build>; true when it has nothing to do.
    BOOL RunStep(int build, const CString& path);
    // The chain: every step whose revision is above the packed revision, in
    // order; false at the first that fails.
    BOOL RunSteps(LONG packedRevision, const CString& path, int lastBuild = 64);

    CString m_strBackupPath;

    // ---- the helpers of the steps, on the open connection ----------------------
    BOOL AddVideoOpt2ModelID();
    BOOL AddWindowOptYUVRGB();
    BOOL CreateEventViewTable();
    BOOL AddWindowOptRenderOSD();
    BOOL AddWindowOptDeinterlace();
    BOOL ExecuteStatement(const char* statement);  // a schema statement
    BOOL RenameBrandModels();
    BOOL RenameMoreBrandModels();
    BOOL RenameWoojuModel();
    BOOL SetSingleChannelModels();

    void AddModelRow(LONG modelId, const char* name, LONG channels, LONG audioInputs, LONG audioOutputs,
                     LONG sensorInputs, LONG relayOutputs);
    void AddModelList(const ModelList& list);
    BOOL InsertModelRows();
    BOOL UpdateModelRows();
    BOOL GetHighestModelVideoId(LONG& id);
    BOOL GetHighestModelAudioId(LONG& id);
    BOOL GetHighestFirmwareId(LONG& id);
    BOOL GetHighestActionId(LONG& id);
    BOOL GetHighestEventId(LONG& id);
    BOOL ReadHighestIds(LONG& video, LONG& audio, LONG& firmware, LONG& action, LONG& event);
    BOOL GetModelAudioCaps(LONG modelId, bool& hasAudioInput, bool& hasAudioOutput) const;
    BOOL ModelHasRelayOutputs(LONG modelId) const;
    void BuildModelVideoRows();
    void BuildModelAudioRows();
    void BuildFirmwareRows();
    void BuildActionRows();
    void BuildEventRows();
    BOOL InsertModelVideoRows();
    BOOL InsertModelAudioRows();
    BOOL InsertFirmwareRows();
    BOOL InsertActionRows();
    BOOL InsertEventRows();
    BOOL InsertDerivedRows();
    BOOL InsertCheckedModels();

    std::vector<MODEL_ROW> m_models;
    std::vector<MODEL_VIDEO_ROW> m_modelVideoRows;
    std::vector<MODEL_AUDIO_ROW> m_modelAudioRows;
    std::vector<FIRMWARE_ROW> m_firmwareRows;
    std::vector<ITEM_ROW> m_actionRows, m_eventRows;
    CheckValues m_check{0, 0, 0, 0, 0};

private:
    BOOL RunDataStep(const DataStep& step, const CString& path);
    BOOL GuardedInsert(const ModelList& list, const CheckValues& check);
    BOOL InsertPart(const ModelList& list);
    BOOL UpdatePart(const ModelList& list);
    BOOL RunOperation(StepOperation op);
    BOOL SchemaStep(BOOL (CHolmtrevApp::*helper)());
    BOOL Schema(const char* statement);
    BOOL Rename(const char* name, LONG modelId);
    BOOL HighestId(const char* table, const char* column, LONG& id);
    BOOL BackupSchema();
    void RestoreSchema();
};

}  // namespace holmtrev
