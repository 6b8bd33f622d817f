// How the notification senders' jobs travel: heap records (smtp/
// SenderRecords.h, tagPhoneJob) that a poster fills with zeros, sets and
// hands over with PostThreadMessage; from the post on the record belongs to
// the receiving sender, which frees it (a poster that cannot post frees it
// itself).
#pragma once

#include <alarms/AlarmRecords.h>
#include <journal/PhoneJob.h>
#include <smtp/SenderRecords.h>
#include <win/types.h>

#include <cstddef>

// Thread messages of the senders.
#define WM_FTPSTATUS 0x4DE  // to the FTP sender from its own session: lParam a heap 260-byte status text
#define WM_FTPJOB 0x4E0     // to the FTP sender: wParam show progress, lParam a heap tagFtpJob
#define WM_EMAILJOB 0x4E1   // to the e-mail sender: wParam show progress, lParam a heap tagEMailJob

// The bytes of a status text of the FTP session.
constexpr size_t kFtpStatusBytes = 260;

static_assert(offsetof(tagPhoneJob, Phone.Tel1) == 521 && offsetof(tagPhoneJob, Line.OutsideLine) == 1548,
              "tagPhoneJob layout");
