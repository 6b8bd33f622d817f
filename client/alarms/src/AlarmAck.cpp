// Acknowledgement, comments and opening an alarm in the alarm control station.
#include <alarms/DialogDockWindow2.h>

#include <alarmconsole/AlarmDialogs.h>
#include <alarmconsole/DialogAlarmControl.h>
#include <shell/Helpers.h>

#include <cstring>
#include <ctime>

// Stamps either the semi or the full acknowledgement and leaves the other set of fields alone, so
// an alarm that passes through both stages keeps both times. The bias is refreshed first because
// it is stored next to the time.
void CDialogDockWindow2::StampAck(tagAlarmInfo& a, bool semi) {
    UpdateTimeZoneBias();
    int now = static_cast<int>(std::time(nullptr));
    if (semi) {
        a.SemiAckTime = now;
        a.SemiAckTimezone = PcTimeZoneInfo.nBias;
        a.SemiAckDST = PcTimeZoneInfo.nDaylight;
    } else {
        a.AckTime = now;
        a.AckTimezone = PcTimeZoneInfo.nBias;
        a.AckDST = PcTimeZoneInfo.nDaylight;
    }
}

// Moves only a new alarm on; one already semi or fully acknowledged keeps its state and first
// stamp, so callers may call this at each opening.
void CDialogDockWindow2::SemiAcknowledge(AlarmEntry& e) {
    if (e.info.AckState != kAlarmNew) return;
    e.info.AckState = kAlarmSemiAcknowledged;
    StampAck(e.info, true);
    SyncEntry(e);
    UpdateAlarmAckRow(e);
}

// Shifts the stored time by its zone minutes, splits it as wall clock time and reads that back in
// this PC's zone. For PCTime 36000, PCTimezone 60 and PCDST 0, w is 39600, or 11:00; on a PC one
// hour ahead of UTC mktime returns 36000, and with a delay of 30 the alarm is due from 36031.
bool IsAutoAckDue(const tagAlarmInfo& a, int64_t now) {
    std::time_t w = static_cast<std::time_t>(a.PCTime) + static_cast<std::time_t>(a.PCTimezone + a.PCDST) * 60;
    if (w <= 0) return false;
    std::tm tm{};
    gmtime_r(&w, &tm);
    // Lets mktime work out daylight saving itself; the zero from gmtime_r would claim standard
    // time.
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return false;
    return now > static_cast<int64_t>(t) + a.AutoAckDelay;
}

void CDialogDockWindow2::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent == kAckTimer) {
        WritePendingRows();
        // Read once, so both lists are judged against the same moment.
        int64_t now = std::time(nullptr);
        for (AlarmEntry& e : m_dataAlarmEvent) {
            if (!e.info.AutoAckMode || e.info.AckState == kAlarmAcknowledged || !IsAutoAckDue(e.info, now)) continue;
            e.info.AckState = kAlarmAcknowledged;
            e.info.AutoAck = 1;
            StampAck(e.info, false);
            UpdateAlarmAckRow(e);
            for (AlarmEntry& shown : m_dataAlarmList)
                if (shown.info.AlarmEventID == e.info.AlarmEventID && shown.file == e.file) {
                    // The shown list holds its own copies, so the changed entry is copied over; id
                    // and file must both match for it to be the same alarm.
                    shown = e;
                    break;
                }
        }
        for (AlarmEntry& e : m_dataAlarmList) {
            // Entries copied above are already acknowledged and drop out here; what is left are
            // shown entries the first pass did not bring up to date.
            if (!e.info.AutoAckMode || e.info.AckState == kAlarmAcknowledged || !IsAutoAckDue(e.info, now)) continue;
            e.info.AckState = kAlarmAcknowledged;
            e.info.AutoAck = 1;
            StampAck(e.info, false);
            RefreshItemCount();
        }
    }
    CDialog::OnTimer(nIDEvent);
}

void CDialogDockWindow2::OnAck() {
    if (m_nSelected < 0 || m_nSelected >= static_cast<int>(m_dataAlarmList.size())) return;
    AlarmEntry& e = m_dataAlarmList[static_cast<size_t>(m_nSelected)];
    if (e.info.AckState == kAlarmAcknowledged) return;
    e.info.AckState = kAlarmAcknowledged;
    StampAck(e.info, false);
    SyncEntry(e);
    UpdateAlarmAckRow(e);
}

CDialogDockWindow2::AlarmEntry* CDialogDockWindow2::FindStationAlarm(int id) {
    // For the alarm last shown in the station the remembered file is compared as well, so another
    // entry with the same id but a different file is not taken for it.
    if (id == m_nStationAlarmID)
        for (AlarmEntry& e : m_dataAlarmEvent)
            if (e.info.AlarmEventID == id && e.file == m_strStationFile) return &e;
    // Handed over before its row was written: its id then is unique in the run.
    return FindAlarmEvent(id);
}

void CDialogDockWindow2::ShowInStation(const AlarmEntry& entry) {
    // Remembered before the host is called, so that an acknowledgement or comment coming back with
    // this id finds the same entry through FindStationAlarm.
    m_nStationAlarmID = entry.info.AlarmEventID;
    m_strStationFile = entry.file;
    if (CAlarmPaneHost* host = GetAlarmPaneHost()) host->ShowAlarmControl(MakeAlarmControlRequest(entry.info));
}

void CDialogDockWindow2::AcknowledgeAlarm(const int* pAlarmEventID) {
    if (!pAlarmEventID) return;
    AlarmEntry* e = FindStationAlarm(*pAlarmEventID);
    if (!e) return;
    if (e->info.AckState != kAlarmAcknowledged) {
        e->info.AckState = kAlarmAcknowledged;
        StampAck(e->info, false);
        SyncEntry(*e);
        UpdateAlarmAckRow(*e);
    }
    // Sent even when the alarm was acknowledged before, so the control is given the present state.
    if (CAlarmPaneHost* host = GetAlarmPaneHost()) host->UpdateAlarmControl(MakeAlarmControlRequest(e->info));
}

void CDialogDockWindow2::SetSelectedAlarmComment(const char* pszText) {
    if (m_nSelected < 0 || m_nSelected >= static_cast<int>(m_dataAlarmList.size())) return;
    AlarmEntry& e = m_dataAlarmList[static_cast<size_t>(m_nSelected)];
    CopyAlarmComment(e.info, pszText);
    SyncEntry(e);
    UpdateAlarmAckRow(e);
}

void CDialogDockWindow2::SetAlarmComment(int nAlarmEventID, const char* pszText) {
    AlarmEntry* e = FindStationAlarm(nAlarmEventID);
    if (!e) return;
    CopyAlarmComment(e->info, pszText);
    SyncEntry(*e);
    UpdateAlarmAckRow(*e);
    if (CAlarmPaneHost* host = GetAlarmPaneHost()) host->UpdateAlarmControl(MakeAlarmControlRequest(e->info));
}

void CDialogDockWindow2::EditAlarmComment(const tagAlarmInfo& alarm) {
    CDialogAlarmEventComment dlg(this);
    dlg.SetAlarmItem(this, alarm);
    dlg.DoModal();
}

void CDialogDockWindow2::OnComment() {
    CDialogAlarmEventComment dlg(this);
    dlg.SetAlarmPane(this);
    dlg.DoModal();
}

void CDialogDockWindow2::OnDetails() {
    if (m_nSelected < 0 || m_nSelected >= static_cast<int>(m_dataAlarmList.size())) return;
    AlarmEntry& e = m_dataAlarmList[static_cast<size_t>(m_nSelected)];
    // Must come before SetAlarm, so the dialog gets the state and time just stamped.
    SemiAcknowledge(e);
    CDialogAlarmListDetails dlg(this);
    dlg.SetAlarm(this, e.info);
    dlg.DoModal();
}

LRESULT CDialogDockWindow2::OnOpenSelectedAlarm(WPARAM, LPARAM) {
    if (m_nSelected < 0 || m_nSelected >= static_cast<int>(m_dataAlarmList.size())) return 0;
    AlarmEntry& e = m_dataAlarmList[static_cast<size_t>(m_nSelected)];
    SemiAcknowledge(e);
    OnAlarmControl();
    return 0;
}

LRESULT CDialogDockWindow2::OnOpenAlarm(WPARAM wParam, LPARAM) {
    if (!wParam) return 0;
    tagThumbNailAlarmEventInfo block;
    // wParam is the address of the sender's block, which must stay valid until this copy is made;
    // zero is ignored above.
    std::memcpy(&block, reinterpret_cast<const void*>(wParam), sizeof block);
    AlarmEntry* e = FindAlarmByBlock(&block);
    if (!e) return 0;
    if (e->info.AckState == kAlarmNew) {
        e->info.AckState = kAlarmSemiAcknowledged;
        StampAck(e->info, true);
        CString location;
        // Tried only while the alarm is still new, and the current folder changes only if the read
        // succeeds.
        if (ReadAlarmStillImage(*e, location)) CurrentAlarmStillFolder = location;
        SyncEntry(*e);
        UpdateAlarmAckRow(*e);
    }
    ShowInStation(*e);
    return 0;
}

void CDialogDockWindow2::OnAlarmControl() {
    if (m_nSelected < 0 || m_nSelected >= static_cast<int>(m_dataAlarmList.size())) return;
    ShowInStation(m_dataAlarmList[static_cast<size_t>(m_nSelected)]);
}
