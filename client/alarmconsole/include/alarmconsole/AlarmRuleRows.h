// The in-memory rows of the alarm rules' tables and the loaders that fill an
// owner's lists with them. A row mirrors its table's columns one to one and
// in column order: Long and Int columns as 32-bit values (Int columns hold
// 16-bit values, widened with their sign), Bool columns as 0 or 1, Text
// columns as char[256] cut at a character boundary.
//
// Every loader reads the setup database on the application's shared
// connection (opened first when closed; string 285 and the failure result
// when that fails). Lists hold the newest-read row first, as the rule
// manager's caches do: a walk in the order the table returned the rows goes
// from the back to the front.
#pragma once

#include <alarms/AlarmRecords.h>
#include <shell/FrameRecords.h>
#include <instantviewer/InstantViewer.h>
#include <videowall/MonitorRecords.h>

#include <deque>
#include <string>

#define ZYV_ROWFIELD_Long(name) int name;
#define ZYV_ROWFIELD_Int(name) int name;
#define ZYV_ROWFIELD_Bool(name) BYTE name;
#define ZYV_ROWFIELD_Text(name) char name[256];
#define ZYV_ROWFIELD_Sealed(name) char name[256];
#define ZYV_ROWFIELD_LongBinary(name)
#define ZYV_ROWFIELD_Date(name)

#define ZYV_ACTION_ROW(table)         \
    struct tag##table##Row {          \
        ZYV_ACTION_ROW_FIELDS_##table \
    };
// Column lists of the rows the alarm pane runs (the tables' order).
#define ZYV_ACTION_ROW_FIELDS_SubAlarmAction                                                                      \
    ZYV_ROWFIELD_Long(SubAlarmActionID) ZYV_ROWFIELD_Long(AlarmID) ZYV_ROWFIELD_Long(DeviceID)                    \
        ZYV_ROWFIELD_Text(DeviceName) ZYV_ROWFIELD_Long(ModelID) ZYV_ROWFIELD_Long(ActionID)                      \
            ZYV_ROWFIELD_Long(ActionItemID) ZYV_ROWFIELD_Int(ActionChannelNumber) ZYV_ROWFIELD_Text(ActionName)   \
                ZYV_ROWFIELD_Text(ActionDescription) ZYV_ROWFIELD_Long(WorkingHoursID) ZYV_ROWFIELD_Int(Priority) \
                    ZYV_ROWFIELD_Int(ChannelNumber) ZYV_ROWFIELD_Long(DwellTime) ZYV_ROWFIELD_Long(PreTime)       \
                        ZYV_ROWFIELD_Int(PresetID) ZYV_ROWFIELD_Text(DriveName) ZYV_ROWFIELD_Text(DirectoryName)  \
                            ZYV_ROWFIELD_Text(FileName) ZYV_ROWFIELD_Int(RelayChNo) ZYV_ROWFIELD_Bool(RelayOn)
#define ZYV_ACTION_ROW_FIELDS_SubAlarmAppAction                                                                  \
    ZYV_ROWFIELD_Long(SubAlarmAppActionID) ZYV_ROWFIELD_Long(AlarmID) ZYV_ROWFIELD_Long(ActionItemID)            \
        ZYV_ROWFIELD_Int(ActionChannelNumber) ZYV_ROWFIELD_Text(ActionName) ZYV_ROWFIELD_Text(ActionDescription) \
            ZYV_ROWFIELD_Long(WorkingHoursID) ZYV_ROWFIELD_Int(Priority) ZYV_ROWFIELD_Int(ChannelNumber)         \
                ZYV_ROWFIELD_Long(DwellTime) ZYV_ROWFIELD_Long(PreTime) ZYV_ROWFIELD_Int(PresetID)               \
                    ZYV_ROWFIELD_Text(DriveName) ZYV_ROWFIELD_Text(DirectoryName) ZYV_ROWFIELD_Text(FileName)    \
                        ZYV_ROWFIELD_Int(RelayChNo) ZYV_ROWFIELD_Bool(RelayOn)
#define ZYV_ACTION_ROW_FIELDS_SubAlarmFtpAction                                                                   \
    ZYV_ROWFIELD_Long(SubAlarmFtpActionID) ZYV_ROWFIELD_Long(AlarmID) ZYV_ROWFIELD_Long(DeviceID)                 \
        ZYV_ROWFIELD_Text(DeviceName) ZYV_ROWFIELD_Long(ModelID) ZYV_ROWFIELD_Long(ActionID)                      \
            ZYV_ROWFIELD_Long(ActionItemID) ZYV_ROWFIELD_Int(ActionChannelNumber) ZYV_ROWFIELD_Text(ActionName)   \
                ZYV_ROWFIELD_Text(ActionDescription) ZYV_ROWFIELD_Long(WorkingHoursID) ZYV_ROWFIELD_Int(Priority) \
                    ZYV_ROWFIELD_Int(ChannelNumber) ZYV_ROWFIELD_Bool(FtpDefault) ZYV_ROWFIELD_Long(FtpID)        \
                        ZYV_ROWFIELD_Text(FtpName)
#define ZYV_ACTION_ROW_FIELDS_SubAlarmEMailAction                                                                 \
    ZYV_ROWFIELD_Long(SubAlarmEMailActionID) ZYV_ROWFIELD_Long(AlarmID) ZYV_ROWFIELD_Long(DeviceID)               \
        ZYV_ROWFIELD_Text(DeviceName) ZYV_ROWFIELD_Long(ModelID) ZYV_ROWFIELD_Long(ActionID)                      \
            ZYV_ROWFIELD_Long(ActionItemID) ZYV_ROWFIELD_Int(ActionChannelNumber) ZYV_ROWFIELD_Text(ActionName)   \
                ZYV_ROWFIELD_Text(ActionDescription) ZYV_ROWFIELD_Long(WorkingHoursID) ZYV_ROWFIELD_Int(Priority) \
                    ZYV_ROWFIELD_Int(ChannelNumber) ZYV_ROWFIELD_Bool(EMailDefault) ZYV_ROWFIELD_Long(EMailID)    \
                        ZYV_ROWFIELD_Text(EMailName) ZYV_ROWFIELD_Bool(MailMessageDefault)                        \
                            ZYV_ROWFIELD_Text(MailSenderName) ZYV_ROWFIELD_Text(MailSubject)                      \
                                ZYV_ROWFIELD_Text(MailMessage) ZYV_ROWFIELD_Bool(MailAttach)                      \
                                    ZYV_ROWFIELD_Long(lEMailMessageID) ZYV_ROWFIELD_Long(lEMailUserDefineMessageID)
#define ZYV_ACTION_ROW_FIELDS_SubAlarmPhoneAction                                                                \
    ZYV_ROWFIELD_Long(SubAlarmPhoneActionID) ZYV_ROWFIELD_Long(AlarmID) ZYV_ROWFIELD_Long(ActionItemID)          \
        ZYV_ROWFIELD_Int(ActionChannelNumber) ZYV_ROWFIELD_Text(ActionName) ZYV_ROWFIELD_Text(ActionDescription) \
            ZYV_ROWFIELD_Long(WorkingHoursID) ZYV_ROWFIELD_Int(Priority) ZYV_ROWFIELD_Int(ChannelNumber)         \
                ZYV_ROWFIELD_Bool(PhoneDefault) ZYV_ROWFIELD_Long(PhoneID) ZYV_ROWFIELD_Text(PhoneName)          \
                    ZYV_ROWFIELD_Int(PhoneMessageFileType) ZYV_ROWFIELD_Text(PhoneMessageFullName)               \
                        ZYV_ROWFIELD_Text(PhoneMessageFileName)
#define ZYV_ACTION_ROW_FIELDS_SubWorkingHours                                                                          \
    ZYV_ROWFIELD_Long(SubWorkingHoursID) ZYV_ROWFIELD_Long(WorkingHoursID) ZYV_ROWFIELD_Int(FormDayOfWeek)             \
        ZYV_ROWFIELD_Int(FromHour) ZYV_ROWFIELD_Int(FromMinute) ZYV_ROWFIELD_Int(ToDayOfWeek) ZYV_ROWFIELD_Int(ToHour) \
            ZYV_ROWFIELD_Int(ToMinute)

// tagSubAlarmActionRow and tagSubAlarmAppActionRow are the frame's rule rows (shell/FrameRecords.h).
ZYV_ACTION_ROW(SubAlarmFtpAction)
ZYV_ACTION_ROW(SubAlarmEMailAction)
ZYV_ACTION_ROW(SubAlarmPhoneAction)
ZYV_ACTION_ROW(SubWorkingHours)

// One range of a working-hour schedule (a SubWorkingHours row).
using TimeRange = tagSubWorkingHoursRow;

// The owner's lists, newest-read row first.
using SubAlarmActionList = std::deque<tagSubAlarmActionRow>;
using SubAlarmAppActionList = std::deque<tagSubAlarmAppActionRow>;
using SubAlarmFtpActionList = std::deque<tagSubAlarmFtpActionRow>;
using SubAlarmEMailActionList = std::deque<tagSubAlarmEMailActionRow>;
using SubAlarmPhoneActionList = std::deque<tagSubAlarmPhoneActionRow>;
using TimeRangeList = std::deque<TimeRange>;

// Every row of "[AlarmID] = %d" put at the front of the owner's list; true
// when any row was read.
bool LoadSubAlarmActions(int nAlarmID, SubAlarmActionList& list);
bool LoadSubAlarmAppActions(int nAlarmID, SubAlarmAppActionList& list);
bool LoadSubAlarmFtpActions(int nAlarmID, SubAlarmFtpActionList& list);
bool LoadSubAlarmEMailActions(int nAlarmID, SubAlarmEMailActionList& list);
bool LoadSubAlarmPhoneActions(int nAlarmID, SubAlarmPhoneActionList& list);
// Every SubWorkingHours row of "[WorkingHoursID] = %d", in table order, put
// at the front of the list; no rows and database failures leave it as it was.
void LoadTimeRanges(int nWorkingHoursID, TimeRangeList& list);

// One EMail row into the zeroed record.
class CRSEMail;
void CopyEMailRow(const CRSEMail& rs, tagEMailInfo& info);
// One Ftp row into the zeroed record, all but the password, which callers
// take from the row as stored (sealed) where they need it.
class CRSFtp;
void CopyFtpRow(const CRSFtp& rs, tagFtpInfo& info);
// The first EMail row of "[EMailID] = %d AND [UserID] = %d AND [Name] = '%s'"
// into the zeroed record; true when found.
bool LoadEMailByName(int nUserID, int nEMailID, const char* pszName, tagEMailInfo& info);
// Clears the context, then fills its device block from the Device row with
// the model's and firmware's names and the channel count; true when found,
// string 296 when not.
bool FindDeviceInfoById(int nDeviceID, tagSmallCameraInfo& context);
// CameraID and Name of the first Camera row of the device's camera number
// into the context; true when found, string 301 when not.
bool LoadCameraByNumber(int nDeviceID, int nCameraNumber, tagSmallCameraInfo& context);
// The instant viewer's request for a camera of a loaded device: its id,
// name, model, address, ports and login, -1 after the model, the camera
// number; every other byte zero.
void FillInstantViewerRequest(int nDeviceID, const tagDeviceInfo& device, int nCameraNumber,
                              tagPlugInDeviceInfo& request);
// The device's ModelID; -1 when absent or on failure.
int LoadDeviceModelId(int nDeviceID);

// ---- e-mail messages and event items -------------------------------------------
struct tagEventItemRecord {
    int EventItemID;
    char Name[256];
    char Description[256];
    int Mode;
};
struct tagEMailMessageRecord {
    int EMailMessageID, UserID, EventItemID;
    char Subject[256], Message[256], DefaultMessage[256];
};
struct tagEMailUserDefineMessageRecord {
    int EMailUserDefineMessageID, UserID;
    char UserDefineName[256], Subject[256], Message[256], DefaultMessage[256];
};
using EventItemList = std::deque<tagEventItemRecord>;
using UserDefineNameList = std::deque<std::string>;

// Every EventItem row, in table order, into the emptied list; false (after
// string 285) when the setup database cannot be opened.
bool LoadAllEventItems(EventItemList& list);
// EventItemID of the first EventItem row of the name; -1 when none.
int FindEventItemIdByName(const char* pszName);
// The user's first EMailMessage row of the event item into the cleared
// record; true when found.
bool LoadDefaultMailMessage(int nUserID, int nEventItemID, tagEMailMessageRecord& record);
// The user's first EMailUserDefineMessage row of the name; true when found.
bool LoadUserDefineMailMessage(int nUserID, const char* pszName, tagEMailUserDefineMessageRecord& record);
// The ten user-defined message names: string 533 and " %d" with 1 to 10.
void MakeUserDefineNames(UserDefineNameList& names);
// "%s - " of each name, in order, into the emptied list.
void FillUserDefineMessageNames(const UserDefineNameList& names, UserDefineNameList& list);

// The event items tied to one channel of their device (17 to 31, 52, 53, 55
// to 60): a rule, an alarm's journal look-up and a source text name the channel.
bool IsChannelEventItem(int nEventItemID);
