/*
 * Keeps running counts for 16 channels and three kinds and shows them in a modeless dialog.
 * Messages add to the counts through OnCount, while a one-second timer redraws the fields and then
 * copies the counts as the baseline for the next last-second figures. The object deletes itself
 * once its window is gone.
 */
#include <playershell/DialogStatistics.h>
#include <playershell/resource.h>

#include <mfc/winuser.h>

namespace {
constexpr UINT_PTR kStatisticsTimer = 8000;
// Each entry is the field ID of channel 0 and channel c adds c, so kind 0 fills 1724 to 1739 with
// its total at 1740. The resource IDs must stay consecutive.
constexpr UINT kAccumulated[3] = {1724, 1741, 1759};
constexpr UINT kLastSecond[3] = {1776, 1793, 1810};
constexpr UINT kTotalAccumulated[3] = {1740, 1757, 1775};
constexpr UINT kTotalLastSecond[3] = {1792, 1809, 1826};
constexpr UINT kStartField = 1758, kElapsedField = 1827;
}  // namespace

BEGIN_MESSAGE_MAP(CDialogStatistics, CDialog)
ON_MESSAGE(WM_FRAME_STATISTICS, OnCount)
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDialogStatistics::CDialogStatistics(std::function<void()> onGone)
    : CDialog(IDD_STATISTICS, nullptr), m_onGone(std::move(onGone)) {}

BOOL CDialogStatistics::CreateModeless() { return Create(IDD_STATISTICS, nullptr); }

BOOL CDialogStatistics::OnInitDialog() {
    CDialog::OnInitDialog();
    SetTimer(kStatisticsTimer, 1000, nullptr);
    m_start = time(nullptr);
    Refresh();
    return TRUE;
}

void CDialogStatistics::OnDestroy() {
    KillTimer(kStatisticsTimer);
    CDialog::OnDestroy();
}

void CDialogStatistics::PostNcDestroy() {
    // The callback is a member, so it has to run before the delete. The object must have been
    // created with new.
    if (m_onGone) m_onGone();
    delete this;
}

LRESULT CDialogStatistics::OnCount(WPARAM wParam, LPARAM lParam) {
    // The high word carries the kind plus 2: wParam 0x00030005 means channel 5, kind 1.
    const int channel = static_cast<int>(wParam & 0xFFFF), kind = static_cast<int>((wParam >> 16) & 0xFFFF) - 2;
    if (channel > 15 || kind < 0 || kind > 2) return 0;
    m_current[channel][kind] += static_cast<int>(lParam);
    return 0;
}

void CDialogStatistics::OnTimer(UINT_PTR id) {
    if (id == kStatisticsTimer) Tick();
    else CDialog::OnTimer(id);
}

void CDialogStatistics::Tick() {
    // Drawing comes before the copy; the other way round, each last-second difference would be
    // zero.
    Refresh();
    for (int k = 0; k < 3; ++k) m_snapshotTotal[k] = 0;
    for (int c = 0; c < 16; ++c)
        for (int k = 0; k < 3; ++k) {
            m_snapshot[c][k] = m_current[c][k];
            m_snapshotTotal[k] += m_current[c][k];
        }
}

CString CDialogStatistics::FormatElapsed(long long seconds) {
    // A clock set back counts as zero. Hours wrap at 24, so 90061 seconds gives 01:01:01.
    if (seconds < 0) seconds = 0;
    CString text;
    text.Format("%02d:%02d:%02d", static_cast<int>((seconds / 3600) % 24), static_cast<int>((seconds / 60) % 60),
                static_cast<int>(seconds % 60));
    return text;
}

void CDialogStatistics::Refresh() {
    if (!m_hWnd) return;
    struct tm local {};
    localtime_r(&m_start, &local);
    char start[32] = {};
    strftime(start, sizeof start, "%Y-%m-%d %H:%M:%S", &local);
    SetDlgItemText(kStartField, start);
    const long long elapsed = static_cast<long long>(time(nullptr) - m_start);
    SetDlgItemText(kElapsedField, FormatElapsed(elapsed));
    auto number = [](int v) {
        CString s;
        s.Format("%d", v);
        return s;
    };
    int total[3] = {};
    for (int c = 0; c < 16; ++c)
        for (int k = 0; k < 3; ++k) {
            total[k] += m_current[c][k];
            SetDlgItemText(kAccumulated[k] + c, number(m_current[c][k]));
            // A dash stands in until the clock has moved on by a second.
            SetDlgItemText(kLastSecond[k] + c, elapsed > 0 ? number(m_current[c][k] - m_snapshot[c][k]) : CString("-"));
        }
    for (int k = 0; k < 3; ++k) {
        SetDlgItemText(kTotalAccumulated[k], number(total[k]));
        SetDlgItemText(kTotalLastSecond[k], elapsed > 0 ? number(total[k] - m_snapshotTotal[k]) : CString("-"));
    }
}
