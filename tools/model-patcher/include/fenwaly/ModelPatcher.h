// The patchers that write device-model definitions into a database: the
// client's setup databases (target 0) and the NVR's own database (target 1),
// and the runner that holds one patcher at a time.
#pragma once

#include <fenwaly/ModelDefinition.h>

#include <db/ado.h>

#include <memory>

// The patch range of model ids: bit 9 set, bit 10 clear. A model of that
// range that is present already is replaced; any other is left as it is.
inline bool IsPatchRangeModel(DWORD modelId) { return (modelId & 0x200) && !(modelId & 0x400); }

class CModelPatcher {
public:
    virtual ~CModelPatcher() = default;
    // Applies a definition file, or a folder of them, to the target.
    virtual void Apply(int target, const CString& path, const CString& option) = 0;
    // Called before the runner destroys the patcher.
    virtual void Release() = 0;
};

// One patcher at a time: each Run makes the patcher of its target (0 the
// setup databases, 1 the NVR database), destroying the one before.
class CPatchRunner {
public:
    ~CPatchRunner();
    void Run(int target, const CString& path, const CString& option);

private:
    void ReleasePatcher();
    std::unique_ptr<CModelPatcher> m_pPatcher;
};

// The setup databases of one folder ("QBSetup*.mdb"; with the installation's
// server setting, the setup schema on that server). Every value is bound as a
// parameter. Replacing a model of the patch range removes its rows in every
// model table, and each definition goes in with one transaction, so a model
// is never left half written.
class CSetupDbPatcher : public CModelPatcher {
public:
    ~CSetupDbPatcher() override;
    // The option is the database folder; empty: the current folder.
    void Apply(int target, const CString& path, const CString& option) override;
    void Release() override {}

    void PatchAllSetupDbs(const CString& folder, const CString& path);
    // Opens the database (silently skipped when it does not open), applies a
    // single file or a folder of definitions, closes.
    void PatchSetupDb(const CString& connect, const CString& path);
    // True on success, also when the model is present and nothing is inserted.
    BOOL InsertDefinition(const CString& file);
    BOOL ModelExists(LONG modelId);
    // Deletes the model's rows from Model and the five tables derived from it.
    BOOL DeleteModel(LONG modelId);
    // The next id of a table (its highest plus 1; 1 for an empty table); false
    // when the query cannot be run.
    BOOL NextId(const char* table, const char* column, LONG& id);

private:
    BOOL InsertRows(const CModelDefinition& d);
    BOOL ReplaceFile(const CString& path);
    void PatchFolder(const CString& path);
    std::unique_ptr<CADODataBase> m_pDb;
};

// The NVR's own database (catalog NVRSetupInfo on the machine's database
// server), only where the NVR server product is installed.
class CNvrDbPatcher : public CModelPatcher {
public:
    ~CNvrDbPatcher() override;
    void Apply(int target, const CString& path, const CString& option) override;
    void Release() override {}

    BOOL OpenDb();
    void PatchFile(const CString& path);
    void WalkFolder(const CString& folder);
    void SyncBrandModels(const CString& folder);
    // The two halves of replacing a model, each in one transaction.
    BOOL DeleteModelRows(const CString& modelId, const CModelDefinition& d);
    BOOL InsertModelRows(const CString& modelId, const CModelDefinition& d);
    BOOL ModelVideoExists(const CString& modelId);

    CString m_strPort;

private:
    BOOL Replace(const CString& modelId, const CModelDefinition& d);
    BOOL Run(const CString& modelId, const std::string& sql, std::vector<zyv::db::BoundValue> values);
    std::unique_ptr<CADODataBase> m_pDb;
};

// The model id of a definition file: the decimal number of its title (the
// name between the last separator and the four-character extension), 0 when
// there is none.
LONG ModelIdOfFile(const CString& path);
bool HasDefinitionExtension(const CString& path);
