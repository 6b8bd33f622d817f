// The audio page and its mixer lines.
#include <admin/DialogPropertyPageAudio.h>
#include <admin/OptionsResource.h>

#include <shell/FrameRecords.h>

#include <zyvcommon/Console.h>

#include <cstring>

// ---- CAudioMixer ---------------------------------------------------------------------

CAudioMixer::CAudioMixer(DWORD dwComponentType) : m_dwComponentType(dwComponentType) {}

// A second Close is harmless: the handle is null after the first, as when the page's destructor
// has already closed the mixer.
CAudioMixer::~CAudioMixer() { Close(); }

// Opens mixer device 0 and has Windows report its changes to hNotifyWnd as MM_MIXM_CONTROL_CHANGE.
// A machine without a mixer still gives TRUE, but the handle stays null, so the Init methods fail
// and the page treats the line as unavailable.
BOOL CAudioMixer::Open(HWND hNotifyWnd) {
    m_nDeviceCount = mixerGetNumDevs();
    m_hMixer = nullptr;
    std::memset(&m_caps, 0, sizeof m_caps);
    m_dwMinimum = m_dwMaximum = 0;
    m_ulVolumeCtrlID = 0;
    if (m_nDeviceCount == 0) return TRUE;
    if (mixerOpen(&m_hMixer, 0, static_cast<DWORD_PTR>(HwndToValue(hNotifyWnd)), 0, CALLBACK_WINDOW) !=
        MMSYSERR_NOERROR) {
        m_hMixer = nullptr;
        return FALSE;
    }
    return mixerGetDevCaps(reinterpret_cast<UINT_PTR>(m_hMixer), &m_caps, sizeof m_caps) == MMSYSERR_NOERROR;
}

BOOL CAudioMixer::Close() {
    if (!m_hMixer) return TRUE;
    const BOOL ok = mixerClose(m_hMixer) == MMSYSERR_NOERROR;
    m_hMixer = nullptr;
    return ok;
}

// Searches in two steps: the line of this component type, then the one control of the wanted type
// on that line. FALSE when there is no open mixer, no such line or no such control; control may be
// used only after TRUE.
BOOL CAudioMixer::FindControl(DWORD dwControlType, MIXERCONTROLA& control) {
    if (!m_hMixer) return FALSE;
    HMIXEROBJ obj = reinterpret_cast<HMIXEROBJ>(m_hMixer);
    MIXERLINEA line{};
    line.cbStruct = sizeof line;
    line.dwComponentType = m_dwComponentType;
    if (mixerGetLineInfo(obj, &line, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE) != MMSYSERR_NOERROR)
        return FALSE;
    std::memset(&control, 0, sizeof control);
    MIXERLINECONTROLSA controls{};
    controls.cbStruct = sizeof controls;
    controls.dwLineID = line.dwLineID;
    controls.dwControlType = dwControlType;
    controls.cControls = 1;
    controls.cbmxctrl = sizeof control;
    controls.pamxctrl = &control;
    return mixerGetLineControls(obj, &controls, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE) ==
           MMSYSERR_NOERROR;
}

// The control's bounds are kept because the page uses them as the slider's range, which keeps the
// positions given to SetVolume within what the control accepts.
BOOL CAudioMixer::InitVolumeControl() {
    MIXERCONTROLA control;
    if (!FindControl(MIXERCONTROL_CONTROLTYPE_VOLUME, control)) return FALSE;
    m_ulVolumeCtrlID = control.dwControlID;
    m_dwMinimum = control.Bounds.dwMinimum;
    m_dwMaximum = control.Bounds.dwMaximum;
    return TRUE;
}

BOOL CAudioMixer::InitMuteControl() {
    MIXERCONTROLA control;
    if (!FindControl(MIXERCONTROL_CONTROLTYPE_MUTE, control)) return FALSE;
    m_ulMuteCtrlID = control.dwControlID;
    return TRUE;
}

// Shared by the volume and mute methods. One channel means that all channels of the line are
// treated as uniform. The fixed size of 4 bytes fits both the unsigned and the boolean detail
// structure, so value must point to one of these.
BOOL CAudioMixer::Details(DWORD dwControlID, void* value, bool set) {
    if (!m_hMixer) return FALSE;
    MIXERCONTROLDETAILS d{};
    d.cbStruct = sizeof d;
    d.dwControlID = dwControlID;
    d.cChannels = 1;
    d.cMultipleItems = 0;
    d.cbDetails = 4;
    d.paDetails = value;
    HMIXEROBJ obj = reinterpret_cast<HMIXEROBJ>(m_hMixer);
    const MMRESULT r = set ? mixerSetControlDetails(obj, &d, MIXER_OBJECTF_HMIXER | MIXER_SETCONTROLDETAILSF_VALUE)
                           : mixerGetControlDetails(obj, &d, MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_VALUE);
    return r == MMSYSERR_NOERROR;
}

// On failure dwValue keeps what the caller put in, and GetMute treats its argument the same way.
BOOL CAudioMixer::GetVolume(DWORD& dwValue) {
    MIXERCONTROLDETAILS_UNSIGNED v{};
    if (!Details(m_ulVolumeCtrlID, &v, false)) return FALSE;
    dwValue = v.dwValue;
    return TRUE;
}

BOOL CAudioMixer::SetVolume(DWORD dwValue) {
    MIXERCONTROLDETAILS_UNSIGNED v{dwValue};
    return Details(m_ulVolumeCtrlID, &v, true);
}

BOOL CAudioMixer::GetMute(LONG& lValue) {
    MIXERCONTROLDETAILS_BOOLEAN v{};
    if (!Details(m_ulMuteCtrlID, &v, false)) return FALSE;
    lValue = v.fValue;
    return TRUE;
}

BOOL CAudioMixer::SetMute(LONG lValue) {
    MIXERCONTROLDETAILS_BOOLEAN v{lValue};
    return Details(m_ulMuteCtrlID, &v, true);
}

// ---- the page ------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialogPropertyPageAudio, COptionPage)
ON_MESSAGE(MM_MIXM_CONTROL_CHANGE, OnMixerControlChange)
ON_BN_CLICKED(IDC_OPT_AU_SPEAKER_MUTE, OnSpeakerMute)
ON_BN_CLICKED(IDC_OPT_AU_MIC_MUTE, OnMicMute)
ON_NOTIFY(NM_RELEASEDCAPTURE, IDC_OPT_AU_SPEAKER, OnReleasedCapture)
ON_NOTIFY(NM_RELEASEDCAPTURE, IDC_OPT_AU_MIC, OnReleasedCapture)
END_MESSAGE_MAP()

CDialogPropertyPageAudio::CDialogPropertyPageAudio()
    : COptionPage(IDD_OPT_AUDIO, WM_AUDIOOPTIONSCHANGED, true),
      m_pVolMicMixerCtrl(new CAudioMixer(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE)),
      m_pVolSpkMixerCtrl(new CAudioMixer(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS)) {}

// The mixers belong to the page and are closed before they are deleted, which ends their
// notifications to its window.
CDialogPropertyPageAudio::~CDialogPropertyPageAudio() {
    m_pVolMicMixerCtrl->Close();
    m_pVolSpkMixerCtrl->Close();
    delete m_pVolMicMixerCtrl;
    delete m_pVolSpkMixerCtrl;
}

void CDialogPropertyPageAudio::DoDataExchange(CDataExchange* pDX) {
    COptionPage::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_OPT_AU_SPEAKER_MUTE, m_nSpeakerMute);
    DDX_Check(pDX, IDC_OPT_AU_MIC_MUTE, m_nMicMute);
}

// ShowSettings sets range and position through these two members, so they must be attached before
// it runs.
void CDialogPropertyPageAudio::InitControls() {
    m_sliderSpeaker.SubclassDlgItem(IDC_OPT_AU_SPEAKER, this);
    m_sliderMic.SubclassDlgItem(IDC_OPT_AU_MIC, this);
}

void CDialogPropertyPageAudio::ShowSettings() {
    m_bMicAvailable = m_bSpeakerAvailable = 0;
    // Each line: its slider's range and position, its mute flag; available
    // only with both a volume and a mute control.
    auto open = [&](CAudioMixer& mixer, CSliderCtrl& slider, int& mute, bool speakers) -> BYTE {
        // With no open mixer the slider and the mute flag stay as they are, and the caller
        // disables the line's controls.
        if (!mixer.Open(m_hWnd)) return 0;
        const BOOL volume = mixer.InitVolumeControl();
        if (volume) {
            slider.SetRange(static_cast<int>(mixer.m_dwMinimum), static_cast<int>(mixer.m_dwMaximum), FALSE);
            DWORD value = 0;
            if (mixer.GetVolume(value)) {
                slider.SetPos(static_cast<int>(value));
                if (speakers) CConsole::Trace("1. SPK Volume = %d\n", static_cast<int>(value));
            }
        }
        const BOOL muteControl = mixer.InitMuteControl();
        LONG muted = 0;
        if (muteControl && mixer.GetMute(muted)) mute = muted != 0 ? 1 : 0;
        // A line with a volume but no mute control has its slider positioned above, yet counts as
        // unavailable, so it is shown disabled and SaveSettings passes over it.
        return volume && muteControl ? 1 : 0;
    };
    m_bMicAvailable = open(*m_pVolMicMixerCtrl, m_sliderMic, m_nMicMute, false);
    m_bSpeakerAvailable = open(*m_pVolSpkMixerCtrl, m_sliderSpeaker, m_nSpeakerMute, true);
    // The starting point for a cancel. It is taken after the mixer was read, so it holds the real
    // state and not the member's old value.
    m_lMicMuteAtOpen = m_nMicMute;
    m_bMicMuteTouched = false;
    m_sliderMic.EnableWindow(m_bMicAvailable ? TRUE : FALSE);
    if (CWnd* w = GetDlgItem(IDC_OPT_AU_MIC_MUTE)) w->EnableWindow(m_bMicAvailable ? TRUE : FALSE);
    m_sliderSpeaker.EnableWindow(m_bSpeakerAvailable ? TRUE : FALSE);
    if (CWnd* w = GetDlgItem(IDC_OPT_AU_SPEAKER_MUTE)) w->EnableWindow(m_bSpeakerAvailable ? TRUE : FALSE);
    // The lambda changed only the mute members; this puts them into the check boxes.
    UpdateData(FALSE);
}

// Follows changes made outside the page, such as in the system's volume control, and those the
// page makes itself. wParam is the mixer handle and lParam the control's ID. Both are compared:
// the handle picks the line's mixer, the ID tells volume from mute and drops the device's other
// controls.
LRESULT CDialogPropertyPageAudio::OnMixerControlChange(WPARAM wParam, LPARAM lParam) {
    CAudioMixer& mic = *m_pVolMicMixerCtrl;
    CAudioMixer& spk = *m_pVolSpkMixerCtrl;
    CConsole::Trace(
        "m_pVolMicMixerCtrl->m_hMixer = %d, m_pVolMicMixerCtrl->m_ulVolumeCtrlID = %d, m_pVolSpkMixerCtrl->m_hMixer = "
        "%d, m_pVolSpkMixerCtrl->m_ulVolumeCtrlID = %d\n",
        static_cast<int>(reinterpret_cast<intptr_t>(mic.m_hMixer)), static_cast<int>(mic.m_ulVolumeCtrlID),
        static_cast<int>(reinterpret_cast<intptr_t>(spk.m_hMixer)), static_cast<int>(spk.m_ulVolumeCtrlID));
    const HMIXER from = reinterpret_cast<HMIXER>(wParam);
    const DWORD control = static_cast<DWORD>(lParam);
    auto refresh = [&](CAudioMixer& mixer, CSliderCtrl& slider, int& mute, bool speakers) {
        if (from != mixer.m_hMixer) return;
        if (control == mixer.m_ulVolumeCtrlID) {
            DWORD value = 0;
            if (mixer.GetVolume(value)) {
                slider.SetPos(static_cast<int>(value));
                UpdateData(FALSE);
                if (speakers) CConsole::Trace("2. SPK Volume = %d\n", static_cast<int>(value));
            }
        }
        if (control == mixer.m_ulMuteCtrlID) {
            LONG muted = 0;
            if (mixer.GetMute(muted)) {
                mute = muted != 0 ? 1 : 0;
                UpdateData(FALSE);
            }
        }
    };
    if (m_bMicAvailable) refresh(mic, m_sliderMic, m_nMicMute, false);
    if (m_bSpeakerAvailable) {
        CConsole::Trace("SPEAKER\n");
        refresh(spk, m_sliderSpeaker, m_nSpeakerMute, true);
    }
    return 0;
}

// Flips the flag instead of reading the check box, so both must agree before the click; the
// UpdateData(FALSE) calls see to that. The speakers' mute reaches the mixer only in SaveSettings,
// unlike the microphone's.
void CDialogPropertyPageAudio::OnSpeakerMute() {
    SetChanged();
    m_nSpeakerMute = m_nSpeakerMute ? 0 : 1;
}

void CDialogPropertyPageAudio::OnMicMute() {
    SetChanged();
    // Only the first click saves the old state. Unmuted at the start, then clicked three times,
    // the flag runs 1, 0, 1 while m_lMicMuteAtOpen stays 0, the value a cancel restores. Taking it
    // at the click also covers a change made outside the page since it was opened.
    if (!m_bMicMuteTouched) {
        m_bMicMuteTouched = true;
        m_lMicMuteAtOpen = m_nMicMute;
    }
    m_nMicMute = m_nMicMute ? 0 : 1;
    m_pVolMicMixerCtrl->SetMute(m_nMicMute);
}

// Sent when the mouse lets go of a slider. It only marks the page as changed; SaveSettings reads
// the position later.
void CDialogPropertyPageAudio::OnReleasedCapture(NMHDR*, LRESULT* pResult) {
    SetChanged();
    if (pResult) *pResult = 0;
}

// Writes slider positions and mute flags for the available lines only, because an unavailable one
// may have no valid control ID or range.
bool CDialogPropertyPageAudio::SaveSettings() {
    if (m_bMicAvailable) {
        m_pVolMicMixerCtrl->SetVolume(static_cast<DWORD>(m_sliderMic.GetPos()));
        m_pVolMicMixerCtrl->SetMute(m_nMicMute);
    }
    if (m_bSpeakerAvailable) {
        m_pVolSpkMixerCtrl->SetVolume(static_cast<DWORD>(m_sliderSpeaker.GetPos()));
        m_pVolSpkMixerCtrl->SetMute(m_nSpeakerMute);
    }
    m_bMicMuteTouched = false;  // applied: a later cancel keeps it
    return true;
}

void CDialogPropertyPageAudio::OnCancel() {
    // The microphone's mute reached the mixer at the click; a cancelled
    // sheet puts back what it was.
    if (m_bMicMuteTouched && m_bMicAvailable) m_pVolMicMixerCtrl->SetMute(m_lMicMuteAtOpen);
    // Cleared so that a further cancel does not write the old state once more.
    m_bMicMuteTouched = false;
    COptionPage::OnCancel();
}
