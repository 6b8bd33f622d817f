/*
 * Defines the stock rows of the client database as text cells: the fixed tables, the device
 * models, and the per-model tables computed from them. Build() is the centre: it turns the
 * constant lists above it into tables and passes the model list through Derived() for video,
 * audio, firmware, action and event rows. StockTables() runs Build() on its first call and hands
 * out that one result from then on. DerivedActionItems() and DerivedEventItems() hold the rules
 * for what a model supports, so Build() and outside callers get the same answer. The INSERT texts
 * at the end cover the model table and those derived from it.
 */
#include <clientdb/stock.h>
#include <zyvcommon/ModelId.h>

#include <string>

namespace clientdb {

namespace {

// Packs the parts into one number: number takes bits 0 to 10, kind bits 11 to 14, vendor bits 15
// to 23 and brand the bits from 24 up. Nothing masks the parts, so number must stay below 2048,
// kind below 16 and vendor below 512, or they spill into the next field. Id(0, 0, 2, 1) is 2 *
// 2048 + 1 = 4097; Id(0, 15, 3, 3) is 491520 + 6144 + 3 = 497667.
constexpr long Id(long brand, long vendor, long kind, long number) {
    return (brand << 24) | (vendor << 15) | (kind << 11) | number;
}

// The maker's recorders and cameras (vendor code 0), Panasonic cameras and
// encoders (vendor code 15, numbers 0 to 11, which later revisions rewrite in
// place).
const std::vector<StockModel> kModels = {
    // The maker's NVRs: stream mode and HTTP-CGI mode (kind 2).
    {Id(0, 0, 2, 0), "[Zyv] NVR-0410", 4, 4, 1, 4, 1},
    {Id(0, 0, 2, 1), "[Zyv] NVR-0820", 8, 8, 2, 8, 1},
    {Id(0, 0, 2, 2), "[Zyv] NVR-1640", 16, 16, 4, 16, 1},
    {Id(0, 0, 2, 3), "[Zyv] NVR-3240", 32, 16, 4, 32, 1},
    {Id(0, 0, 2, 4), "[Zyv] NVR-6440", 64, 16, 4, 64, 1},
    // The maker's IP cameras (kind 0) and its four-sensor camera (kind 4).
    {Id(0, 0, 0, 1), "[Zyv] IPC-1100", 1, 1, 1, 1, 1},
    {Id(0, 0, 0, 2), "[Zyv] IPC-1200D", 1, 1, 1, 1, 1},
    {Id(0, 0, 0, 3), "[Zyv] IPC-2100", 1, 1, 1, 1, 1},
    {Id(0, 0, 0, 4), "[Zyv] IPC-2200PTZ", 1, 1, 1, 1, 1},
    {Id(0, 0, 4, 0), "[Zyv] IPC-4400Q", 4, 1, 1, 1, 1},
    // Panasonic network cameras (kind 0) and encoders (kind 3).
    {Id(0, 15, 0, 0), "[Panasonic] WV-NP304", 1, 1, 1, 1, 1},
    {Id(0, 15, 0, 1), "[Panasonic] WV-NW484S", 1, 1, 1, 0, 0},
    {Id(0, 15, 0, 2), "[Panasonic] WV-NS954", 1, 3, 1, 1, 1},
    {Id(0, 15, 3, 3), "[Panasonic] WJ-NT304", 4, 0, 4, 1, 1},
    {Id(0, 15, 0, 4), "[Panasonic] WV-NP244", 1, 1, 1, 1, 1},
    {Id(0, 15, 0, 5), "[Panasonic] WV-NS202A", 1, 3, 1, 1, 1},
    {Id(0, 15, 0, 6), "[Panasonic] WV-NS202", 1, 0, 0, 1, 1},
    {Id(0, 15, 0, 7), "[Panasonic] WV-NP1004", 1, 0, 0, 1, 1},
    {Id(0, 15, 0, 8), "[Panasonic] WV-NF284", 1, 3, 1, 1, 1},
    {Id(0, 15, 0, 9), "[Panasonic] WV-NW964", 1, 3, 1, 1, 1},
    {Id(0, 15, 0, 10), "[Panasonic] WV-NF302", 1, 3, 1, 1, 1},
    {Id(0, 15, 3, 11), "[Panasonic] WJ-NT314", 4, 0, 0, 1, 1},
};

// A numeric code with its display text. Build() makes the id the row's key, so ids must be unique
// within a list, though they may have gaps and need not start at 1.
struct Item {
    long id;
    const char* name;
};

// The event codes the plug-ins report (pairs: on, off).
const std::vector<Item> kEventItems = {
    {19, "Обнаружено движение"},
    {20, "Движение прекратилось"},
    {21, "Потеря видео"},
    {22, "Видео восстановлено"},
    {23, "Вход включён"},
    {24, "Вход выключен"},
    {25, "Вход датчика включён"},
    {26, "Вход датчика выключен"},
    {27, "Ввод текста начат"},
    {28, "Ввод текста окончен"},
    {29, "Выход реле включён"},
    {30, "Выход реле выключен"},
    {58, "Видеособытие"},
    {59, "Видеособытие начато"},
    {60, "Видеособытие окончено"},
    {61, "Тревога канала начата"},
    {62, "Тревога канала окончена"},
    {100, "Событие NVR начато"},
    {101, "Событие NVR окончено"},
    {102, "Событие NVR"},
    {103, "Изменено назначение камеры"},
};

// The actions an alarm rule can carry out.
const std::vector<Item> kActionItems = {
    {1, "Всплывающее видео"},       {2, "Мгновенный просмотр"}, {3, "Мгновенное воспроизведение"},
    {7, "Переход к предустановке"}, {12, "Звуковой сигнал"},    {13, "Отправка e-mail"},
    {14, "Отправка на FTP"},        {15, "Телефонный вызов"},   {16, "Выход реле"},
};

// The kind decides which actions and events a model gets. The cast to int loses nothing for the
// ids in kModels, which all stay below 500000.
long Kind(long modelId) { return ZyvModelKind(static_cast<int>(modelId)); }

std::string N(long v) { return std::to_string(v); }

// Rows derived from the models, numbered so that the last row of each table
// carries the stock revision's highest key.
template <class PerModel>
StockTable Derived(const char* table, std::vector<std::string> columns, long highest, PerModel perModel) {
    // The rows start empty and each perModel call appends as many as it needs, without the key
    // cell. A row therefore has to hold one cell fewer than there are columns.
    StockTable t{table, std::move(columns), {}};
    for (const StockModel& m : kModels) perModel(m, t.rows);
    // The keys are counted back from the highest one, which is possible only once all rows exist.
    // With 22 rows and a highest key of 100, first is 79 and the last row gets 79 + 21 = 100. The
    // row count is cast to long so that the subtraction is done in signed numbers.
    long first = highest - static_cast<long>(t.rows.size()) + 1;
    // The key goes in front of the cells perModel wrote, so the key column must come first in the
    // column list. Keys run on without gaps from one model to the next; reordering kModels gives
    // existing rows other keys.
    for (size_t i = 0; i < t.rows.size(); ++i) t.rows[i].insert(t.rows[i].begin(), N(first + static_cast<long>(i)));
    return t;
}

// Cells are matched to columns by position alone, so a column added to or moved in a list here
// needs the same change in each of its rows. All values are text, numbers included; "-1" stands
// for a flag that is set and "0" for one that is not.
std::vector<StockTable> Build() {
    std::vector<StockTable> all;
    // The administrators' group: every right.
    all.push_back(
        {"UserGroup",
         {"UserGroupID", "Name", "Description", "AccessLevel", "SetupDevice", "SetupUserUserGroup", "SetupSite",
          "SetupViewSet", "SetupViewRights", "SetupOptions", "FunctionImageQuality", "FunctionQuickRecording",
          "FunctionSaveImage", "FunctionPrintImage", "Note", "SetupMap", "SetupGoWebpage", "SetupLogHistory"},
         {{"1", "Администраторы", "", "", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "", "-1", "-1",
           "-1"}}});
    // The default user (string 548); no password yet: the first login sets it.
    all.push_back(
        {"User",
         {"UserID", "UserName", "FullName", "Description", "UserGroupID", "Password", "PhoneNumber", "Email", "Note"},
         {{"1", "Администратор", "", "", "1", "", "", "", ""}}});
    // The device lists' 22 columns (the last four titled by the custom
    // captions), and the four captions of the device fields Notes1 to Notes4,
    // which every start reads (an empty table is reported).
    static const char* const kDeviceColumns[22] = {"Имя",
                                                   "Описание",
                                                   "Модель",
                                                   "Встроенное ПО",
                                                   "Камеры",
                                                   "Мас-адрес",
                                                   "Тип подключения",
                                                   "Подключение",
                                                   "Порт",
                                                   "Имя пользователя",
                                                   "Пароль",
                                                   "Администратор устройства",
                                                   "Контактный телефон",
                                                   "Улица",
                                                   "Город",
                                                   "Штат / провинция",
                                                   "Почтовый индекс / код",
                                                   "Область / страна",
                                                   "Настройка 1",
                                                   "Настройка 2",
                                                   "Настройка 3",
                                                   "Настройка 4"};
    StockTable columns{"DeviceList", {"ListID", "Title", "Width", "Note"}, {}};
    // ListID runs from 1 to 22 in the order of the titles, and the bound must match the size of
    // kDeviceColumns.
    for (int i = 0; i < 22; ++i) columns.rows.push_back({N(i + 1), kDeviceColumns[i], "100", ""});
    // Pushes a copy; the captions further down read kDeviceColumns again, not this table.
    all.push_back(columns);
    // The column layouts of the user manager's two lists and of the group
    // property's member list (the headings the dialogs' tabs and labels use).
    all.push_back({"UserList",
                   {"ListID", "Title", "Width", "Note"},
                   {{"1", "Пользователь", "150", ""}, {"2", "Группа пользователей", "150", ""}}});
    all.push_back({"UserGroupList", {"ListID", "Title", "Width", "Note"}, {{"1", "Группа пользователей", "200", ""}}});
    all.push_back({"UserGroupMemberList",
                   {"ListID", "Title", "Width", "Note"},
                   {{"1", "Пользователь", "150", ""}, {"2", "Описание", "200", ""}}});
    // The two columns of the screen layout manager's list (name, description)
    // and of the layout property's screens list (screen, camera).
    all.push_back({"ScreenLayoutList",
                   {"ListID", "Title", "Width", "Note"},
                   {{"1", "Custom Salvo", "150", ""}, {"2", "Описание", "250", ""}}});
    // The two columns of the site manager's list (name, description).
    all.push_back({"SiteList",
                   {"ListID", "Title", "Width", "Note"},
                   {{"1", "Сайт", "150", ""}, {"2", "Описание", "250", ""}}});
    all.push_back(
        {"ScreensList", {"ListID", "Title", "Width", "Note"}, {{"1", "Экран", "100", ""}, {"2", "Камера", "250", ""}}});
    // The two columns of the e-mail target, FTP server and schedule managers' lists.
    for (const char* list : {"EMailList", "FtpList", "WorkingHoursList"})
        all.push_back(
            {list, {"ListID", "Title", "Width", "Note"}, {{"1", "Имя", "150", ""}, {"2", "Описание", "250", ""}}});
    // The four columns of the alarm rule manager's action list (action, device, camera, preset).
    all.push_back({"ActionItemList",
                   {"ListID", "Title", "Width", "Note"},
                   {{"1", "Действие", "150", ""},
                    {"2", "Устройство", "150", ""},
                    {"3", "Камера", "150", ""},
                    {"4", "Пресет", "80", ""}}});
    StockTable captions{"CustomCaption", {"CustomCaptionID", "CustomCaption", "Note"}, {}};
    // Index 18 + i picks the last four titles, so caption 1 is the title of DeviceList row 19 and
    // caption 4 that of row 22. A title inserted before them shifts this offset, and the two
    // tables would then disagree.
    for (int i = 0; i < 4; ++i) captions.rows.push_back({N(i + 1), kDeviceColumns[18 + i], ""});
    all.push_back(captions);
    StockTable events{"EventItem", {"EventItemID", "Name", "Description", "Mode"}, {}};
    // The key is the event code itself, not a running number, because the Event rows below refer
    // to it in their EventItemID column.
    for (const Item& i : kEventItems) events.rows.push_back({N(i.id), i.name, "", "0"});
    all.push_back(events);
    // The two columns of the camera lists (device properties), read at every
    // opening of the dialog.
    all.push_back(StockTable{"CameraNameList",
                             {"ListID", "Title", "Width", "Note"},
                             {{"1", "Имя", "142", ""}, {"2", "Описание", "236", ""}}});
    StockTable actions{"ActionItem", {"ActionItemID", "Name", "Description", "Mode"}, {}};
    // As with the events, the action's own code is the key that the Action rows refer to.
    for (const Item& i : kActionItems) actions.rows.push_back({N(i.id), i.name, "", "0"});
    all.push_back(actions);
    StockTable models{"Model",
                      {"ModelID", "ModelName", "NumberOfChannels", "NumberOfSensorInputs", "NumberOfRelayOutputs",
                       "NumberOfAudioInputs", "NumberOfAudioOutputs", "Note"},
                      {}};
    // ModelID is the packed id, for example 497667 for the WJ-NT304. The tables derived below
    // repeat it in their second column to point back to this row.
    for (const StockModel& m : kModels)
        models.rows.push_back({N(m.modelId), m.name, N(m.channels), N(m.sensorInputs), N(m.relayOutputs),
                               N(m.audioInputs), N(m.audioOutputs), ""});
    all.push_back(models);
    all.push_back(Derived("ModelVideo", {"ModelVideoID",   "ModelID",
                                         "Resolution",     "ResolutionDefaultValue",
                                         "Quality",        "QualityStart",
                                         "QualityEnd",     "QualityDefault",
                                         "FrameRate",      "FrameRateStart",
                                         "FrameRateEnd",   "FrameRateDefault",
                                         "BitRate",        "BitRateStart",
                                         "BitRateEnd",     "BitRateDefault",
                                         "VideoFormat",    "VideoFormatDefault",
                                         "Compression",    "CompressionStart",
                                         "CompressionEnd", "CompressionDefault"},
                          kStockHighestIds.modelVideo, [](const StockModel& m, auto& rows) {
                              // The row begins with the model id and is filled up with "0" to 21
                              // cells. Derived() puts the key in front, which makes the 22 that
                              // the column list needs. A change to the number of columns has to
                              // change the 21 as well.
                              std::vector<std::string> r{N(m.modelId)};
                              r.resize(21, "0");
                              rows.push_back(r);
                          }));
    all.push_back(Derived("ModelAudio",
                          {"ModelAudioID", "ModelID", "Speaker", "SpeakerStart", "SpeakerEnd", "SpeakerDefault", "Mic",
                           "MicStart", "MicEnd", "MicDefault"},
                          kStockHighestIds.modelAudio, [](const StockModel& m, auto& rows) {
                              // A speaker for audio from the device, a mic for audio to it.
                              auto part = [](bool on) {
                                  // The four cells are the flag, the start, the end and the
                                  // default. A present part gets the range 0 to 100 with 50 as the
                                  // default, an absent one zeros throughout.
                                  return on ? std::vector<std::string>{"-1", "0", "100", "50"}
                                            : std::vector<std::string>{"0", "0", "0", "0"};
                              };
                              // The id and two groups of four make nine cells, and the key from
                              // Derived() makes ten, one for each column. The speaker group has to
                              // come first because its columns do.
                              std::vector<std::string> r{N(m.modelId)};
                              // The directions cross over here: an audio input of the device is
                              // what the client plays, so it switches on the speaker, while an
                              // audio output of the device switches on the client's mic.
                              for (auto& v : part(m.audioInputs > 0)) r.push_back(v);
                              for (auto& v : part(m.audioOutputs > 0)) r.push_back(v);
                              rows.push_back(r);
                          }));
    all.push_back(Derived("Firmware", {"FirmwareID", "ModelID", "FirmwareName", "Note"}, kStockHighestIds.firmware,
                          [](const StockModel& m, auto& rows) {
                              // Each model gets exactly one firmware row, so with the 22 models
                              // the keys run from the highest id minus 21 up to the highest id.
                              rows.push_back({N(m.modelId), "1.0", ""});
                          }));
    all.push_back(Derived("Action", {"ActionID", "ModelID", "ActionItemID", "Note"}, kStockHighestIds.action,
                          [](const StockModel& m, auto& rows) {
                              // The number of rows differs from model to model: six or seven by
                              // kind, and one more where there are relay outputs. A change to
                              // DerivedActionItems() thus moves the first key of the whole table,
                              // while the last one stays fixed.
                              for (long item : DerivedActionItems(m.modelId, m.relayOutputs > 0))
                                  rows.push_back({N(m.modelId), N(item), ""});
                          }));
    all.push_back(Derived("Event", {"EventID", "ModelID", "EventItemID", "Note"}, kStockHighestIds.event,
                          [](const StockModel& m, auto& rows) {
                              // Six or eight rows for each model, depending on its kind. As in the
                              // Action table, another number of rows moves the keys of the earlier
                              // rows.
                              for (long item : DerivedEventItems(m.modelId))
                                  rows.push_back({N(m.modelId), N(item), ""});
                          }));
    all.push_back({"Version",
                   {"VersionID", "VersionName", "Description"},
                   {{"1", kStockVersion.versionName, kStockVersion.description}}});
    return all;
}

}  // namespace

// The reference is to the list itself, which lives as long as the program; its order is also the
// order in which the derived tables are numbered.
const std::vector<StockModel>& StockModels() { return kModels; }

// Lists the ActionItem keys a model offers, in ascending order. Kinds 0 and 3, the cameras and
// encoders, go without 3 (instant playback); any other kind gets it, the four-sensor camera of
// kind 4 included. Code 16 (relay output) is added last and only with relays: kind 0 with relays
// gives 1, 2, 7, 12, 13, 14, 16. No kind gets 15, though kActionItems names it. Codes returned
// here need an entry in kActionItems, or the Action rows point to nothing.
std::vector<long> DerivedActionItems(long modelId, bool hasRelays) {
    long kind = Kind(modelId);
    std::vector<long> items =
        (kind == 0 || kind == 3) ? std::vector<long>{1, 2, 7, 12, 13, 14} : std::vector<long>{1, 2, 3, 7, 12, 13, 14};
    if (hasRelays) items.push_back(16);
    return items;
}

// Lists the EventItem keys a model can report, as on and off pairs. Kind 0 goes without 21 and 22
// (video lost and restored), which leaves six codes; the other kinds get eight. A code added here
// needs a row in kEventItems too.
std::vector<long> DerivedEventItems(long modelId) {
    return Kind(modelId) == 0 ? std::vector<long>{19, 20, 25, 26, 29, 30}
                              : std::vector<long>{19, 20, 21, 22, 25, 26, 29, 30};
}

// The tables are built on the first call and shared afterwards, and the reference stays good until
// the program ends. Do not call this while another source file's globals are being initialised:
// kModels and the item lists are built at run time too and may still be empty then, and the
// incomplete result would be kept.
const std::vector<StockTable>& StockTables() {
    static const std::vector<StockTable> all = Build();
    return all;
}

// Names the columns of the Model table in Build() in the same order, but without the closing Note,
// so a stock row has one cell more than there are values to bind.
const char kInsertModel[] =
    "INSERT INTO Model (ModelID, ModelName, NumberOfChannels, NumberOfSensorInputs, NumberOfRelayOutputs, "
    "NumberOfAudioInputs, NumberOfAudioOutputs) VALUES (?, ?, ?, ?, ?, ?, ?)";
// The same 22 columns in the same order as the ModelVideo table in Build(); the two lists have to
// change together.
const char kInsertModelVideo[] =
    "INSERT INTO ModelVideo (ModelVideoID, ModelID, Resolution, ResolutionDefaultValue, Quality, QualityStart, QualityEnd, "
    "QualityDefault, FrameRate, FrameRateStart, FrameRateEnd, FrameRateDefault, BitRate, BitRateStart, BitRateEnd, "
    "BitRateDefault, VideoFormat, VideoFormatDefault, Compression, CompressionStart, CompressionEnd, CompressionDefault) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// The same ten columns as the ModelAudio table in Build(), speaker group before mic group. The key
// is the first value to bind here as well, so the caller must supply it.
const char kInsertModelAudio[] =
    "INSERT INTO ModelAudio (ModelAudioID, ModelID, Speaker, SpeakerStart, SpeakerEnd, SpeakerDefault, Mic, MicStart, "
    "MicEnd, MicDefault) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// This statement and the two after it leave out Note, the last column of their tables in Build(),
// so each takes only the first three cells of a stock row.
const char kInsertFirmware[] = "INSERT INTO Firmware (FirmwareID, ModelID, FirmwareName) VALUES (?, ?, ?)";
const char kInsertAction[] = "INSERT INTO Action (ActionID, ModelID, ActionItemID) VALUES (?, ?, ?)";
const char kInsertEvent[] = "INSERT INTO Event (EventID, ModelID, EventItemID) VALUES (?, ?, ?)";

}  // namespace clientdb
