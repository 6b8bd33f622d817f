// The senders' targets as the setup database holds them: the user's default
// FTP and e-mail targets (the FTP row's copy is the alarm rules' CopyFtpRow).
#pragma once

#include <alarms/AlarmRecords.h>

// The user's row "[UserID] = %d AND [Default] = TRUE" into the zeroed
// record, the FTP password as stored; false when there is none (or the
// database failed).
bool LoadDefaultFtpTarget(int nUserID, tagFtpInfo& info);
bool LoadDefaultEMailTarget(int nUserID, tagEMailInfo& info);
