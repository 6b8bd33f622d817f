// Tulverin's pages: each shows the fields of one setup block and writes them
// back for a Save. A page's controls are mirrored in a form record (the value
// of each control); LoadPage fills it from the block, editing changes it (and
// stores the per-channel values in the block at once), CollectPage writes it
// into a copy of the block. A page made as a window (a child dialog of the
// main one) shows the form in its controls and takes it back from them
// before every edit and every collection; without a window the form alone
// is worked on.
#pragma once

#include <tulverin/Blocks.h>

#include <mfc/afxwin.h>
#include <mfc/dialog.h>

#include <array>
#include <string>
#include <vector>

namespace tulverin {

// The five blocks, shared by the main dialog and the pages.
struct SetupBlocks {
    std::vector<BYTE> screen = std::vector<BYTE>(kScreenBlockSize, 0);
    std::vector<BYTE> event = std::vector<BYTE>(kEventBlockSize, 0);
    std::vector<BYTE> link = std::vector<BYTE>(kLinkBlockSize, 0);
    std::vector<BYTE> system = std::vector<BYTE>(kSystemBlockSize, 0);
    std::vector<BYTE> web = std::vector<BYTE>(kWebBlockSize, 0);
    std::vector<BYTE>* Of(int type);
};

// Dialog resources of the pages.
enum : UINT { IDD_SCREEN = 133, IDD_EVENT = 151, IDD_LINK = 155, IDD_SYSTEM = 159, IDD_WEB = 166 };

class CSetupPage : public CDialog {
public:
    CSetupPage(SetupBlocks& blocks, int type, UINT idd);
    ~CSetupPage() override = default;
    int BlockType() const { return m_nType; }
    std::vector<BYTE>& Block() { return *m_blocks.Of(m_nType); }

    // The page as a child dialog of the main dialog (hidden until shown).
    BOOL CreatePage(CWnd* owner);
    // The form into the controls, and back (nothing without a window).
    void ShowForm();
    void TakeForm();

    // Fills the controls from the block and marks the page loaded.
    virtual void LoadPage() { m_bLoaded = true; }
    // The block with the controls' values written in, into *out; false (out
    // unchanged) when a text does not fit its field. *failedWidth names the
    // field's width then.
    virtual bool CollectPage(std::vector<BYTE>* out, size_t* failedWidth) {
        *out = Block();
        return true;
    }
    virtual bool ValidateAddress() { return true; }
    bool m_bLoaded = false;
    WORD m_wModelCode = 0;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // A control was changed by the user: the form holds the controls' values.
    virtual void OnEdited(UINT, UINT) {}
    // The lists whose items depend on the block or the model, and the
    // controls shown, hidden, enabled or disabled by the form's values.
    virtual void FillLists() {}
    virtual void ApplyRules() {}
    // LoadPage's end: lists, controls and rules from the form.
    void Refresh();
    void FillList(UINT id, const std::vector<std::string>& items);
    void Show(UINT id, bool show);
    void Enable(UINT id, bool enable);

    struct Binding {
        enum Kind { Radio, Check, List, Edit, Number, Address } kind;
        UINT id, onId;
        int* value;
        std::string* text;
        uint32_t* address;
    };
    void BindRadio(UINT offId, UINT onId, int* v) {
        m_bindings.push_back({Binding::Radio, offId, onId, v, nullptr, nullptr});
    }
    void BindCheck(UINT id, int* v) { m_bindings.push_back({Binding::Check, id, 0, v, nullptr, nullptr}); }
    void BindList(UINT id, int* v) { m_bindings.push_back({Binding::List, id, 0, v, nullptr, nullptr}); }
    void BindEdit(UINT id, std::string* t) { m_bindings.push_back({Binding::Edit, id, 0, nullptr, t, nullptr}); }
    void BindNumber(UINT id, int* v) { m_bindings.push_back({Binding::Number, id, 0, v, nullptr, nullptr}); }
    void BindAddress(UINT id, uint32_t* a) { m_bindings.push_back({Binding::Address, id, 0, nullptr, nullptr, a}); }

    SetupBlocks& m_blocks;
    int m_nType;
    std::vector<Binding> m_bindings;
    bool m_bShowing = false;
};

// The channels of the Screen and Event pages: 9 for model code 32771, else 16.
int ChannelCount(WORD modelCode);

// The Screen page (type 1).
class CScreenPage : public CSetupPage {
public:
    explicit CScreenPage(SetupBlocks& b);
    void LoadPage() override;
    bool CollectPage(std::vector<BYTE>* out, size_t* failedWidth) override;

    // Editing: per-channel values are stored at once for the chosen channel.
    void ChooseChannel(int channel);        // list 1067
    void ChooseCovertChannel(int channel);  // list 1085
    void SetBrightness(int index);
    void SetContrast(int index);
    void SetSharpness(int index);
    void SetLiveCovert(int on);
    void SetPlaybackCovert(int on);
    // A key released in the title edit: the text cut to 8 UTF-16 code units.
    void SetTitle(const std::string& text);

    struct Form {
        int channels = 16;
        int chosen = -1, covertChosen = -1;
        std::string title;  // the title edit
        int brightness = -1, contrast = -1, sharpness = -1;
        std::vector<std::string> contrastItems;
        std::string videoOutput;
        std::array<int, 5> display{};  // date and time, free space, record status, title, remote id
        int liveCovert = 0, playbackCovert = 0;
        std::array<int, 3> spot{};  // title display, mode, event screen
        bool spotTitleEnabled = true;
        std::array<std::u16string, 16> titles;
    } m_form;

protected:
    void OnEdited(UINT id, UINT code) override;
    void FillLists() override;
    void ApplyRules() override;
};

// The Event page (type 3).
class CEventPage : public CSetupPage {
public:
    explicit CEventPage(SetupBlocks& b);
    void LoadPage() override;
    bool CollectPage(std::vector<BYTE>* out, size_t* failedWidth) override;

    void ChooseSensorChannel(int index);  // list 1116 (its last item "ALL")
    void ChooseMotionChannel(int index);  // list 1119
    // NO/NC for the chosen channel (for every channel while "ALL" is chosen).
    void SetSensorType(int nc);
    void SetMotion(int on);
    void SetAreaDisplay(int on);

    struct Form {
        int channels = 16;
        std::array<int, 5> radios{};  // check, message, buzzer, switch to event screen, text monitoring
        int minTime = -1, maxTime = -1, syncChannel = -1;
        int sensorChosen = 0, motionChosen = 0;
        int sensorType = 0, motion = 0, area = 0;
        std::array<int, 16> relays{};
        int checkProtocol = 0;
        std::string header1, header2, delimiter;
        int lines = 1;
    } m_form;

protected:
    void OnEdited(UINT id, UINT code) override;
    void FillLists() override;
    void ApplyRules() override;
};

// The System page (type 5).
class CSystemPage : public CSetupPage {
public:
    explicit CSystemPage(SetupBlocks& b);
    void LoadPage() override;
    bool CollectPage(std::vector<BYTE>* out, size_t* failedWidth) override;

    void ChooseChannel(int channel);  // list 1055
    void SetProtocol(int index);
    // A key released in the camera id edit: the number's low 8 bits stored.
    void SetCameraId(const std::string& digits);

    struct Form {
        int language = -1, keyBuzzer = 0, remoteId = -1, dateFormat = -1, daylightSaving = 0;
        std::string alias;
        int chosen = 0;
        std::string cameraId;
        int protocol = -1;
    } m_form;

protected:
    void OnEdited(UINT id, UINT code) override;
    void FillLists() override;
    void ApplyRules() override;
};

// The Link page (type 4) of four-page DVRs.
class CLinkPage : public CSetupPage {
public:
    explicit CLinkPage(SetupBlocks& b);
    void LoadPage() override;
    bool CollectPage(std::vector<BYTE>* out, size_t* failedWidth) override;
    bool ValidateAddress() override;

    // Editing: the link type and DHCP are stored in the block at once, as
    // are the serial settings (RS 232, or the chosen RS 422/485 port).
    void SetLinkType(int type);
    void SetDhcp(int on);
    void SetSerialType(int type);
    void SetSerialPort(int port);
    enum SerialField { kBaud = 0, kDataBits = 1, kParity = 2, kStopBits = 3 };
    void SetSerial(SerialField field, int value);
    void SetSystemId(const std::string& text);
    // What the serial controls show now.
    int SerialValue(SerialField field) const;

    LinkForm m_form;

protected:
    void OnEdited(UINT id, UINT code) override;
    void FillLists() override;
    void ApplyRules() override;
};

// The Web page (type 9) of one-page DVRs.
class CWebPage : public CSetupPage {
public:
    explicit CWebPage(SetupBlocks& b);
    void Reset();
    void LoadPage() override;
    bool CollectPage(std::vector<BYTE>* out, size_t* failedWidth) override;
    bool ValidateAddress() override;

    // Editing: a channel chosen shows its title and frame rate; a frame rate
    // and a title typed are stored in the chosen channel's record at once.
    void ChooseChannel(int channel);
    void SetFrameRate(int index);
    void SetTitle(const std::string& text);

    WebForm m_form;

protected:
    bool m_bTypeEdited = false;  // the link type was changed since the load
    void OnEdited(UINT id, UINT code) override;
    void FillLists() override;
    void ApplyRules() override;
};

}  // namespace tulverin
