// The "Time" page: the NVR PC's own date and time, its time zone with the
// automatic daylight-saving setting, and a one-shot synchronisation with an
// internet time server. The zones come from the machine registry's "Time
// Zones" key (made from the system's time-zone database on the first start
// that finds none), listed once per start by the application object.
#pragma once

#include <mfc/afxwin.h>
#include <mfc/controls.h>
#include <mfc/propsheet.h>
#include <mfc/tabctrl.h>
#include <win/time.h>

#include <vector>

#define IDD_DATE_TIME 177
#define IDI_DATE_TIME 481

#define IDC_DT_TAB 1164
#define IDC_DT_DATE_LABEL 1136
#define IDC_DT_DATE 1138
#define IDC_DT_TIME 1139
#define IDC_DT_ZONE_LABEL 1135
#define IDC_DT_ZONE 1137
#define IDC_DT_DAYLIGHT 1237
#define IDC_DT_SERVER_LABEL 1230
#define IDC_DT_SERVER 1231
#define IDC_DT_UPDATE 1165

#define IDS_TAB_TIME 290
#define IDS_TAB_TIMEZONE 291
#define IDS_TAB_INTERNET_TIME 325

inline constexpr char kTimeZoneInformationKey[] = "SYSTEM\\CurrentControlSet\\Control\\TimeZoneInformation";

// One zone of the registry's list.
struct tagTimeZoneEntry {
    char Display[255];  // up to 254 characters, cut at a character boundary
    char Dlt[255];
    char Std[255];
    LONG Bias;
    LONG StandardBias;
    LONG DaylightBias;
    SYSTEMTIME StandardDate;
    SYSTEMTIME DaylightDate;
    bool HasDaylight() const { return DaylightDate.wMonth != 0; }
};

// A zone's "TZI" value into its entry: the 44-byte record; a shorter one
// fills what it holds, a longer one (which a 44-byte read cannot take)
// leaves the fields zero.
void ReadTziValue(const BYTE* data, DWORD size, tagTimeZoneEntry* entry);

class CTimeZoneList {
public:
    CTimeZoneList() = default;
    ~CTimeZoneList();
    CTimeZoneList(const CTimeZoneList&) = delete;
    CTimeZoneList& operator=(const CTimeZoneList&) = delete;

    // Reads the registry's zones (first making the key from the system's
    // time-zone database when there is none) and sorts them from west to
    // east, equal biases by standard name.
    void Load();
    void Clear();
    // Adds one entry (the list owns it) and sorts again; for Load and tests.
    void Add(tagTimeZoneEntry* entry, const CString& keyName);

    int GetCount() const { return static_cast<int>(m_entries.size()); }
    const tagTimeZoneEntry* GetAt(int i) const { return m_entries[static_cast<size_t>(i)]; }
    const CString& GetKeyName(int i) const { return m_names[static_cast<size_t>(i)]; }

    // The first entry matching the machine's zone (biases and standard
    // name); 0 when none does.
    int FindCurrent() const;
    // Sets the entry's zone as the machine's; false when it was refused.
    bool Apply(int index) const;
    static bool IsAutoDaylightOn();
    static void SetAutoDaylight(bool on);

private:
    void Sort();
    std::vector<tagTimeZoneEntry*> m_entries;
    std::vector<CString> m_names;
};

// The minimal SNTP client of the page.
class CTimeServerQuery {
public:
    DWORD m_dwTimeout = 5000;  // reply time-out, ms
    bool GetServerTime(const CString& server, WORD port, double* offset) const;
    // Sets the machine's clock (UTC), with the system-time privilege where
    // the system has process tokens.
    static bool SetClock(const SYSTEMTIME& utc);
};

void RegisterDateTimePageResources();

class CDateTimeManagerDlg : public CPropertyPage {
public:
    CDateTimeManagerDlg();

    // 1 "Time", 2 "Timezone", 3 "Internet time".
    int m_nTab = 1;
    bool m_bDateTimeChanged = false;
    bool m_bZoneChanged = false;
    bool m_bDaylightChanged = false;
    // The NVR row's TimeChangeValue (-1 without a row), plus the seconds
    // each Apply moved the clock back; kept in memory only.
    LONG m_lTimeChangeValue = -1;
    CTabCtrl m_tab;
    CDateTimeCtrl m_date;
    CDateTimeCtrl m_time;

    void ShowTab(int tab);
    void UpdateDaylightBox();
    // Apply's work (nothing on the "Internet time" tab).
    void ApplyChanges();
    // The internet-time update; true when the clock was set.
    bool UpdateFromServer();

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnTabChange(NMHDR*, LRESULT* result);
    afx_msg void OnDateTimeChange(NMHDR*, LRESULT* result);
    afx_msg void OnZoneChange();
    afx_msg void OnDaylightClick();
    afx_msg void OnUpdate();
    afx_msg void OnApplyButton();
    DECLARE_MESSAGE_MAP()
};
