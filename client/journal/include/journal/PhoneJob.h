// The job a telephone sender thread receives: whom to call, over which line
// settings, and which message file to play.
#pragma once

#include <win/types.h>

#include <cstddef>

// Posted with PostThreadMessage to a telephone sender thread; lParam is a
// heap tagPhoneJob that the thread frees. A job arriving during a call is dropped.
#define WM_PHONEJOB 0x4F1

// One Phone row.
struct tagPhoneInfo {
    int PhoneID;
    int UserID;
    char Name[256];
    char Description[256];
    BYTE Default;  // 0 or 1
    char Tel1[256];
    char Tel2[256];
    char Tel3[256];
};
static_assert(sizeof(tagPhoneInfo) == 1292, "tagPhoneInfo size");

// The telephone line settings: the user's DevicePhoneInfo row or the start-up defaults.
struct tagPhoneLineInfo {
    char AreaCode[256];
    char OutsideLine[256];
    int AvailableLineCount;
};
static_assert(sizeof(tagPhoneLineInfo) == 516, "tagPhoneLineInfo size");

struct tagPhoneJob {
    tagPhoneInfo Phone;
    tagPhoneLineInfo Line;
    int PhoneMessageFileType;  // 1 wav, 2 vox
    char PhoneMessageFullName[256];
    char PhoneMessageFileName[256];
};
static_assert(sizeof(tagPhoneJob) == 2324, "tagPhoneJob size");
static_assert(offsetof(tagPhoneJob, Line) == 1292 && offsetof(tagPhoneJob, PhoneMessageFileType) == 1808 &&
                  offsetof(tagPhoneJob, PhoneMessageFullName) == 1812 &&
                  offsetof(tagPhoneJob, PhoneMessageFileName) == 2068,
              "tagPhoneJob layout");
