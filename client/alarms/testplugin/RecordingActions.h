// The action plug-in the alarm pane's tests load from the test root's
// Actions folder: it records every action it is handed, answers as the test
// scripted, writes an 8 x 8 JPEG at a snapshot's StillPath and reports the
// result through the manager at once (on the caller's thread).
#pragma once

#include <actionmng/ActionMng.h>

#include <string>
#include <vector>

struct RecordedAction {
    int ActionType, ModelID, ChannelNumber, PopupVideo, ActionKey, Snapshot, EMail, Ftp, PtzArg2, DwellTime;
    std::string DeviceName, ChannelName, StillPath, ToAddress, Subject, MessageText, SourceText, FtpAddress,
        FtpPassword, FtpUploadPath, SoundPath, Password;
    int FtpPort;
    ACTION_DATETIME PlayStart, PlayEnd, EventTime;
    long long SoundEnd;
};

// The script: DoAction's answer, the result reported for a snapshot (0
// succeeded) and the status in its result record (2: storage full).
struct ActionScript {
    int accept = 0;
    int snapshotResult = 0;
    int snapshotStatus = 0;
    int snapshot1 = 11, snapshot2 = 22;
    long long stillTime = 0;
};

// Exported by the plug-in: its log and its script.
extern "C" std::vector<RecordedAction>* ZyvTestActionLog();
extern "C" ActionScript* ZyvTestActionScript();
