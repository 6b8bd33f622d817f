// The helpers the version steps share: the schema statements, the fixed
// corrections of Model rows, and the addition of models with their derived
// rows, all on the connection the step has opened.
#include <holmtrev/HolmtrevApp.h>

#include <clientdb/stock.h>

#include <db/jet.h>

namespace holmtrev {

using zyv::db::BoundValue;

namespace {

BoundValue Int(LONG v) { return BoundValue::OfInt(v); }
// A Yes/No value as the setup database keeps it.
BoundValue Flag(BOOL on) { return BoundValue::OfInt(on ? -1 : 0); }

}  // namespace

// ---- schema ------------------------------------------------------------------

BOOL CHolmtrevApp::Schema(const char* statement) {
    // When Execute refuses, the last error decides: a column or table that is there already counts
    // as done, so the step can run on a database that has it. The text is read at once, before
    // another statement can replace it.
    if (m_pConnection->Execute(statement)) return TRUE;
    return zyv::db::IsAlreadyExistsError(m_pConnection->GetLastErrorString().GetString());
}

BOOL CHolmtrevApp::AddVideoOpt2ModelID() { return Schema("ALTER TABLE VideoOpt2 ADD ModelID INT NULL"); }

BOOL CHolmtrevApp::AddWindowOptYUVRGB() { return Schema("ALTER TABLE WindowOpt ADD YUVRGB SMALLINT NOT NULL"); }

BOOL CHolmtrevApp::CreateEventViewTable() {
    return Schema(
        "Create Table EventView ( EventViewID COUNTER(1, 1) NOT NULL PRIMARY KEY, UserID INT NOT NULL, "
        "Popup BIT NOT NULL, Sound BIT NOT NULL )");
}

BOOL CHolmtrevApp::AddWindowOptRenderOSD() {
    // Both statements run before their results are joined. Written as one && expression, a refused
    // Render would keep OSD from being added.
    BOOL render = Schema("ALTER TABLE WindowOpt ADD Render SMALLINT NOT NULL");
    BOOL osd = Schema("ALTER TABLE WindowOpt ADD OSD BIT NOT NULL");
    return render && osd;
}

BOOL CHolmtrevApp::AddWindowOptDeinterlace() { return Schema("ALTER TABLE WindowOpt ADD Deinterlace BIT NOT NULL"); }

// Gives code outside the class, such as AddCameraFavorite, access to the private Schema and its
// tolerance for what exists already.
BOOL CHolmtrevApp::ExecuteStatement(const char* statement) { return Schema(statement); }

// ---- fixed corrections (a refused one is passed over) --------------------------

BOOL CHolmtrevApp::Rename(const char* name, LONG modelId) {
    // Values bind in the order of the question marks, so the name comes before the id. The callers
    // drop the result, which is what lets a refused rename pass.
    return m_pConnection->Execute("UPDATE Model SET ModelName = ? WHERE ModelID = ?",
                                  {BoundValue::OfText(name), Int(modelId)});
}

BOOL CHolmtrevApp::RenameBrandModels() {
    size_t n = 0;
    const RenamePair* pairs = BrandRenames(n);
    for (size_t i = 0; i < n; ++i) Rename(pairs[i].name, pairs[i].modelId);
    return TRUE;
}

BOOL CHolmtrevApp::RenameMoreBrandModels() {
    size_t n = 0;
    const RenamePair* pairs = MoreBrandRenames(n);
    for (size_t i = 0; i < n; ++i) Rename(pairs[i].name, pairs[i].modelId);
    return TRUE;
}

BOOL CHolmtrevApp::RenameWoojuModel() {
    Rename("[Wooju/TNH] CN-S3500", 67469330);
    return TRUE;
}

BOOL CHolmtrevApp::SetSingleChannelModels() {
    for (LONG modelId : {464900, 464901})
        m_pConnection->Execute("UPDATE Model SET NumberOfChannels = ? WHERE ModelID = ?", {Int(1), Int(modelId)});
    return TRUE;
}

// ---- the model list ------------------------------------------------------------

void CHolmtrevApp::AddModelRow(LONG modelId, const char* name, LONG channels, LONG audioInputs, LONG audioOutputs,
                               LONG sensorInputs, LONG relayOutputs) {
    // The parameters put the audio counts before the sensor and relay counts, while MODEL_ROW and
    // ListedModel hold them the other way round. All are plain integers, so a swapped pair would
    // compile silently.
    MODEL_ROW r;
    r.ModelID = modelId;
    r.ModelName = name;
    r.NumberOfChannels = channels;
    r.NumberOfSensorInputs = sensorInputs;
    r.NumberOfRelayOutputs = relayOutputs;
    r.NumberOfAudioInputs = audioInputs;
    r.NumberOfAudioOutputs = audioOutputs;
    m_models.push_back(r);
}

void CHolmtrevApp::AddModelList(const ModelList& list) {
    for (size_t i = 0; i < list.count; ++i) {
        const ListedModel& m = list.rows[i];
        AddModelRow(m.modelId, m.name, m.channels, m.audioInputs, m.audioOutputs, m.sensorInputs, m.relayOutputs);
    }
}

BOOL CHolmtrevApp::InsertModelRows() {
    // A refused model does not stop the others. Its derived rows are still built and sent, since
    // the builders read m_models and not the table.
    for (auto r = m_models.rbegin(); r != m_models.rend(); ++r)
        m_pConnection->Execute(clientdb::kInsertModel,
                               {Int(r->ModelID), BoundValue::OfText(r->ModelName.GetString()), Int(r->NumberOfChannels),
                                Int(r->NumberOfSensorInputs), Int(r->NumberOfRelayOutputs), Int(r->NumberOfAudioInputs),
                                Int(r->NumberOfAudioOutputs)});
    return TRUE;
}

BOOL CHolmtrevApp::UpdateModelRows() {
    // Unlike the inserts, the first refused update ends the step. Updates already made stay in the
    // table, as each statement is its own transaction; undoing them is left to the backup that
    // InitInstance restores.
    for (const MODEL_ROW& r : m_models)
        if (!m_pConnection->Execute(
                "UPDATE Model SET ModelName = ?, NumberOfChannels = ?, NumberOfAudioInputs = ?, "
                "NumberOfAudioOutputs = ?, NumberOfSensorInputs = ?, NumberOfRelayOutputs = ? WHERE ModelID = ?",
                {BoundValue::OfText(r.ModelName.GetString()), Int(r.NumberOfChannels), Int(r.NumberOfAudioInputs),
                 Int(r.NumberOfAudioOutputs), Int(r.NumberOfSensorInputs), Int(r.NumberOfRelayOutputs),
                 Int(r.ModelID)}))
            return FALSE;
    return TRUE;
}

// ---- highest identifiers ---------------------------------------------------------

BOOL CHolmtrevApp::HighestId(const char* table, const char* column, LONG& id) {
    try {
        CADORecordSet rs;
        // Table and column names cannot be bound as parameters, so they are joined into the text;
        // they come only from the getters below.
        std::string sql = std::string("SELECT MAX(") + column + ") FROM " + table;
        m_pConnection->OpenRecordSet(sql.c_str(), rs);
        // MAX over an empty table gives one row holding NULL, which the second test catches. id
        // then keeps its value, and a step that inserts models fails, because it has no number to
        // count on from.
        if (rs.IsEOF() || rs.IsFieldNull(0)) return FALSE;  // an empty table
        id = rs.GetLong(0);
        return TRUE;
    } catch (const _com_error&) {
        return FALSE;
    }
}

BOOL CHolmtrevApp::GetHighestModelVideoId(LONG& id) { return HighestId("ModelVideo", "ModelVideoID", id); }
BOOL CHolmtrevApp::GetHighestModelAudioId(LONG& id) { return HighestId("ModelAudio", "ModelAudioID", id); }
BOOL CHolmtrevApp::GetHighestFirmwareId(LONG& id) { return HighestId("Firmware", "FirmwareID", id); }
BOOL CHolmtrevApp::GetHighestActionId(LONG& id) { return HighestId("Action", "ActionID", id); }
BOOL CHolmtrevApp::GetHighestEventId(LONG& id) { return HighestId("Event", "EventID", id); }

BOOL CHolmtrevApp::ReadHighestIds(LONG& video, LONG& audio, LONG& firmware, LONG& action, LONG& event) {
    // The chain stops at the first failure and leaves the remaining outputs as they were, so the
    // five values are usable only after TRUE.
    return GetHighestModelVideoId(video) && GetHighestModelAudioId(audio) && GetHighestFirmwareId(firmware) &&
           GetHighestActionId(action) && GetHighestEventId(event);
}

BOOL CHolmtrevApp::GetModelAudioCaps(LONG modelId, bool& hasAudioInput, bool& hasAudioOutput) const {
    // The first entry with the id answers. With none the outputs stay untouched, so the caller has
    // to set them beforehand.
    for (const MODEL_ROW& r : m_models)
        if (r.ModelID == modelId) {
            hasAudioInput = r.NumberOfAudioInputs > 0;
            hasAudioOutput = r.NumberOfAudioOutputs > 0;
            return TRUE;
        }
    return FALSE;
}

BOOL CHolmtrevApp::ModelHasRelayOutputs(LONG modelId) const {
    for (const MODEL_ROW& r : m_models)
        if (r.ModelID == modelId) return r.NumberOfRelayOutputs > 0;
    return FALSE;
}

// ---- derived rows ------------------------------------------------------------------
// Each builder counts on from its check value, walking the model list from its
// last row to its first, and leaves the check value at the last id given.

void CHolmtrevApp::BuildModelVideoRows() {
    // The counter is raised before use, because the check value itself is the id of an existing
    // row. With a check value of 200 and models A, B, C, the rows become C 201, B 202, A 203, and
    // m_check.modelVideo ends at 203.
    m_modelVideoRows.clear();
    for (auto r = m_models.rbegin(); r != m_models.rend(); ++r)
        m_modelVideoRows.push_back({++m_check.modelVideo, r->ModelID});
}

void CHolmtrevApp::BuildModelAudioRows() {
    m_modelAudioRows.clear();
    for (auto r = m_models.rbegin(); r != m_models.rend(); ++r) {
        MODEL_AUDIO_ROW a;
        a.ModelAudioID = ++m_check.modelAudio;
        a.ModelID = r->ModelID;
        bool in = false, out = false;
        GetModelAudioCaps(r->ModelID, in, out);
        // Audio inputs fill the Speaker fields and audio outputs the Mic fields. A model without
        // either still gets its row, with flags FALSE and levels 0. InsertList in the benchmark
        // repeats this pairing, so the two must change together.
        if (in) {
            a.Speaker = TRUE;
            a.SpeakerEnd = 100;
            a.SpeakerDefault = 50;
        }
        if (out) {
            a.Mic = TRUE;
            a.MicEnd = 100;
            a.MicDefault = 50;
        }
        m_modelAudioRows.push_back(a);
    }
}

void CHolmtrevApp::BuildFirmwareRows() {
    m_firmwareRows.clear();
    for (auto r = m_models.rbegin(); r != m_models.rend(); ++r)
        m_firmwareRows.push_back({++m_check.firmware, r->ModelID, "1.0"});
}

void CHolmtrevApp::BuildActionRows() {
    m_actionRows.clear();
    // Ids run on by item, not by model. If the check value is 500 and the last model has two
    // items, it takes 501 and 502, and the model before it starts at 503.
    for (auto r = m_models.rbegin(); r != m_models.rend(); ++r)
        for (long item : clientdb::DerivedActionItems(r->ModelID, ModelHasRelayOutputs(r->ModelID)))
            m_actionRows.push_back({++m_check.action, r->ModelID, static_cast<LONG>(item)});
}

void CHolmtrevApp::BuildEventRows() {
    m_eventRows.clear();
    for (auto r = m_models.rbegin(); r != m_models.rend(); ++r)
        for (long item : clientdb::DerivedEventItems(r->ModelID))
            m_eventRows.push_back({++m_check.event, r->ModelID, static_cast<LONG>(item)});
}

// Each list from its last entry to its first, so rows reach the database in
// model-list order; a refused row is passed over.

BOOL CHolmtrevApp::InsertModelVideoRows() {
    for (auto e = m_modelVideoRows.rbegin(); e != m_modelVideoRows.rend(); ++e) {
        std::vector<BoundValue> v{Int(e->ModelVideoID), Int(e->ModelID)};
        // 22 values go with the statement: the two ids, then twenty zeros for the fields that
        // MODEL_VIDEO_ROW does not carry.
        v.resize(22, Int(0));
        m_pConnection->Execute(clientdb::kInsertModelVideo, std::move(v));
    }
    return TRUE;
}

BOOL CHolmtrevApp::InsertModelAudioRows() {
    // Flag sends TRUE as -1, where Int would send 1.
    for (auto e = m_modelAudioRows.rbegin(); e != m_modelAudioRows.rend(); ++e)
        m_pConnection->Execute(
            clientdb::kInsertModelAudio,
            {Int(e->ModelAudioID), Int(e->ModelID), Flag(e->Speaker), Int(e->SpeakerStart), Int(e->SpeakerEnd),
             Int(e->SpeakerDefault), Flag(e->Mic), Int(e->MicStart), Int(e->MicEnd), Int(e->MicDefault)});
    return TRUE;
}

BOOL CHolmtrevApp::InsertFirmwareRows() {
    for (auto e = m_firmwareRows.rbegin(); e != m_firmwareRows.rend(); ++e)
        m_pConnection->Execute(clientdb::kInsertFirmware,
                               {Int(e->FirmwareID), Int(e->ModelID), BoundValue::OfText(e->FirmwareName.GetString())});
    return TRUE;
}

BOOL CHolmtrevApp::InsertActionRows() {
    // Walking back also reverses the items within one model: of the ids 501 to 503, 503 is sent
    // first.
    for (auto e = m_actionRows.rbegin(); e != m_actionRows.rend(); ++e)
        m_pConnection->Execute(clientdb::kInsertAction, {Int(e->ID), Int(e->ModelID), Int(e->ItemID)});
    return TRUE;
}

BOOL CHolmtrevApp::InsertEventRows() {
    for (auto e = m_eventRows.rbegin(); e != m_eventRows.rend(); ++e)
        m_pConnection->Execute(clientdb::kInsertEvent, {Int(e->ID), Int(e->ModelID), Int(e->ItemID)});
    return TRUE;
}

BOOL CHolmtrevApp::InsertDerivedRows() {
    // Each insert returns TRUE even when rows were refused, so all five run and the chain only
    // fixes their order.
    return InsertModelVideoRows() && InsertModelAudioRows() && InsertFirmwareRows() && InsertActionRows() &&
           InsertEventRows();
}

BOOL CHolmtrevApp::InsertCheckedModels() {
    // Needs m_models filled and m_check set by the caller. m_check serves twice: first as the ids
    // that the database must hold, then as the counters that the builders raise, so the builders
    // must come after the comparison.
    CheckValues found{};
    if (!ReadHighestIds(found.modelVideo, found.modelAudio, found.firmware, found.action, found.event)) return FALSE;
    // A difference in one of the five values fails the step. Once they match, the counters start
    // at the real maxima, and new ids lie above those in use.
    if (!(found == m_check)) return FALSE;  // nothing written so far
    if (!InsertModelRows()) return FALSE;
    BuildModelVideoRows();
    BuildModelAudioRows();
    BuildFirmwareRows();
    BuildActionRows();
    BuildEventRows();
    return InsertDerivedRows();
}

// ---- the data steps ------------------------------------------------------------------

BOOL CHolmtrevApp::RunOperation(StepOperation op) {
    switch (op) {
    case StepOperation::None: return TRUE;
    case StepOperation::AddVideoOpt2ModelIDAfter: return AddVideoOpt2ModelID();
    case StepOperation::RenameBrandModelsBefore: return RenameBrandModels();
    case StepOperation::SetSingleChannelModelsAfter: return SetSingleChannelModels();
    case StepOperation::RenameWoojuModelBefore: return RenameWoojuModel();
    }
    return FALSE;
}

BOOL CHolmtrevApp::GuardedInsert(const ModelList& list, const CheckValues& check) {
    // AddModelList only appends, so the former list must go first. Otherwise the second list of a
    // two-part step would carry the first list's models again.
    m_models.clear();
    AddModelList(list);
    m_check = check;
    return InsertCheckedModels();
}

BOOL CHolmtrevApp::InsertPart(const ModelList& list) {
    m_models.clear();
    AddModelList(list);
    // The ids just read become the check values, so the comparison in InsertCheckedModels passes
    // unless something else wrote in between. That lets both kinds of insert share one path.
    if (!ReadHighestIds(m_check.modelVideo, m_check.modelAudio, m_check.firmware, m_check.action, m_check.event))
        return FALSE;
    return InsertCheckedModels();
}

BOOL CHolmtrevApp::UpdatePart(const ModelList& list) {
    m_models.clear();
    AddModelList(list);
    return UpdateModelRows();
}

BOOL CHolmtrevApp::RunDataStep(const DataStep& step, const CString& path) {
    (void)path;
    // Tells on which side of the insert the operation runs. None counts as after, where
    // RunOperation simply answers TRUE.
    const bool before =
        step.op == StepOperation::RenameBrandModelsBefore || step.op == StepOperation::RenameWoojuModelBefore;
    // Closes after a failed opening too, so the code below can return at once.
    auto open = [&] {
        if (OpenSetupDatabase(m_strConnect)) return true;
        CloseSetupDatabase();
        return false;
    };
    BOOL ok = FALSE;
    switch (step.form) {
    case StepForm::GuardedInsert:
    case StepForm::TwoGuardedInserts:
        if (!open()) return FALSE;
        // The operation runs once at most. With before set, the rename goes first and the last
        // term is true by itself; otherwise the first term passes and the operation runs only
        // after a successful insert.
        ok = (!before || RunOperation(step.op)) && GuardedInsert(step.first, GuardValues(step.build, 0)) &&
             (before || RunOperation(step.op));
        // The check values for list 1 count in the rows of the first list, so this insert must
        // follow a successful first one. If the first adds three models, the ModelVideo value
        // expected here is three higher.
        if (ok && step.form == StepForm::TwoGuardedInserts) ok = GuardedInsert(step.second, GuardValues(step.build, 1));
        break;
    case StepForm::Insert:
        if (!open()) return FALSE;
        ok = InsertPart(step.first);
        break;
    case StepForm::Update:
        if (!open()) return FALSE;
        ok = UpdatePart(step.first);
        break;
    case StepForm::InsertThenUpdate: {
        // A failed insert part does not stop the update part, whose result is
        // the step's, unless the second opening fails.
        BOOL inserted = FALSE;
        if (open()) {
            inserted = InsertPart(step.first);
            CloseSetupDatabase();
        }
        // open has already closed the connection here. inserted is still FALSE if the first
        // opening failed as well.
        if (!open()) return inserted;
        ok = UpdatePart(step.second);
        break;
    }
    }
    CloseSetupDatabase();
    return ok;
}

}  // namespace holmtrev
