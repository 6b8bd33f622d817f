// The "Аудио" page: the volume and mute of the PC's own speakers and
// microphone, set straight on the first mixer device of the machine (nothing
// is kept in the database). While the page is open it follows the changes
// other programs make to the same controls.
#pragma once

#include <admin/OptionPage.h>

#include <mfc/afxcmn.h>
#include <win/mmsystem.h>

// One line of the mixer (the speakers destination or the microphone source)
// with its volume and mute controls. Every call but Open and Close fails
// while no mixer is open.
class CAudioMixer {
public:
    explicit CAudioMixer(DWORD dwComponentType);
    ~CAudioMixer();
    CAudioMixer(const CAudioMixer&) = delete;
    CAudioMixer& operator=(const CAudioMixer&) = delete;

    // Opens mixer device 0 with the window told of control changes; TRUE
    // without opening anything when the machine has no mixer device.
    BOOL Open(HWND hNotifyWnd);
    BOOL Close();
    BOOL InitVolumeControl();
    BOOL GetVolume(DWORD& dwValue);
    BOOL SetVolume(DWORD dwValue);
    BOOL InitMuteControl();
    BOOL GetMute(LONG& lValue);
    BOOL SetMute(LONG lValue);

    UINT m_nDeviceCount = 0;
    HMIXER m_hMixer{};
    MIXERCAPSA m_caps{};
    DWORD m_dwComponentType;
    DWORD m_dwMinimum = 0, m_dwMaximum = 0;
    DWORD m_ulVolumeCtrlID = 0;
    DWORD m_ulMuteCtrlID = 0;

private:
    BOOL FindControl(DWORD dwControlType, MIXERCONTROLA& control);
    BOOL Details(DWORD dwControlID, void* value, bool set);
};

class CDialogPropertyPageAudio : public COptionPage {
public:
    CDialogPropertyPageAudio();
    ~CDialogPropertyPageAudio() override;

    CAudioMixer* m_pVolMicMixerCtrl;
    CAudioMixer* m_pVolSpkMixerCtrl;
    BYTE m_bMicAvailable = 0, m_bSpeakerAvailable = 0;
    CSliderCtrl m_sliderSpeaker, m_sliderMic;
    int m_nSpeakerMute = 0, m_nMicMute = 0;

    // What the page's window does with them; the cancel of the sheet.
    void OnCancel() override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void InitControls() override;
    void ShowSettings() override;
    bool SaveSettings() override;
    afx_msg LRESULT OnMixerControlChange(WPARAM wParam, LPARAM lParam);
    afx_msg void OnSpeakerMute();
    afx_msg void OnMicMute();
    afx_msg void OnReleasedCapture(NMHDR* pNMHDR, LRESULT* pResult);
    DECLARE_MESSAGE_MAP()

private:
    // The microphone's mute state before the page's first click on it: a
    // cancelled sheet puts it back.
    bool m_bMicMuteTouched = false;
    LONG m_lMicMuteAtOpen = 0;
};
