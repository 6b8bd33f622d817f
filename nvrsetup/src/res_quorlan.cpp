// The setup program's resource source: string table and dialog templates.
#include <quorlan/resource.h>

#include <mfc/controls.h>
#include <mfc/resource.h>
#include <mfc/winuser.h>

namespace {

const std::vector<zyv::StringTableEntry>& Strings() {
    static const std::vector<zyv::StringTableEntry> s = {
        {IDS_OLE_INIT_FAILED, "OLE initialization failed.  Make sure that the OLE libraries are the correct version."},
        {IDS_PROGRAM_TITLE, "NVR Setup"},
        {IDS_SOCKETS_INIT_FAILED, "Windows sockets initialization failed."},
        {IDS_NO_USER, "No user exist in the database."},
        {IDS_USER_NOT_FOUND, "The user does not exist in the database."},
        {IDS_ENTER_PASSWORD, "Please enter a password."},
        {IDS_INVALID_PASSWORD, "Invalid Password. Please try again."},
        {IDS_ASSIGN_FIRST,
         "Before creating a recording schedule, you must first configure the assign at camera setup."},
        {IDS_STORAGE_FIRST,
         "Before creating a recording schedule, you must first configure the storage at storage setup."},
        {IDS_NO_PDF_READER, "PDF related applications could net be found. Install Adobe Acrobat Reader."},
        {IDS_DB_CREATE_FAILED, "NVR DB Create Failed. Please re-open NVR."},
        {IDS_SQL_NOT_RUNNING, "MS SQL server is not running. Please re-open NVR after MS SQL server starts."},
        {IDS_WAIT_CLOSING, "Please waiting for closing..."},
        {IDS_LOGIN_CAPTION, "Login"},
        {IDS_ABOUT_CAPTION, "About NVR"},
        {IDS_ASSIGN_MANAGER_FIRST,
         "Before creating a recording schedule, you must first configure the assign at assign manager"},
        {IDS_WAIT_DISCOVERING, "Please waiting for discovering..."},
        {IDS_WAIT_PROCESSING, "Please waiting for processing..."},
        {IDS_OPERATION_FAILED, "The operation failed."},
        {IDS_DEVICE_LOGIN_WRONG, "The username or password was wrong for the contacted device."},
        {IDS_DEVICE_CONNECT_FAILED, "Connect failed."},
        {IDS_USER_CANCELED, "The user canceled the operation."},
        {IDS_DEVICE_CONNECT_FAIL, "Connect fail."},
        {IDS_CONNECT_FAILED, "Failed to connect to server."},
        {IDS_LOGIN_FAILED, "Login failed."},
        {IDS_LOCAL_SETUP_RUNNING, "Local setup program executing on server."},
        {IDS_SERVER_CLOSED, "Server is closed."},
        {IDS_ACTI_TCP_ONLY,
         "NVR may access ACTi camera only when the camera is set to use 'TCP Only' option in [Video "
         "Setting]-[Streaming Method] menu. Currently, [Streaming Method] is set to use different option than 'TCP "
         "only'. Please change the settings on the camera and connect it with NVR again."},
        {IDS_CHANNEL_NUMBER, "Ch. #"},
        {IDS_CAMERA_NAME, "Camera Name"},
        {IDS_REMOVE_DEVICE, "Are you sure to remove the device named"},
        {IDS_ASSIGNING, "Assigning"},
        {IDS_MODE_CONTINUOUS, "Record Continuous"},
        {IDS_MODE_MOTION, "Record Motion"},
        {IDS_MODE_EVENT, "Record Event"},
        {IDS_MODE_CONTINUOUS_EVENT, "Record Coutinuous/Event"},
        {IDR_MAINFRAME, "Holbrin\n\nHolbrin\n\n\nHolbrin.Document\nHolbrin.Document"},
    };
    return s;
}

std::vector<zyv::res::DlgTemplate> Dialogs() {
    using namespace zyv::res;
    const DWORD popup = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    return {
        {IDD_LOGIN,
         "Network Recorder Login",
         popup,
         0,
         0,
         186,
         74,
         "MS Shell Dlg",
         8,
         {LText("User :", IDC_STATIC, 10, 12, 50, 8), ComboBox(IDC_LOGIN_USER, 62, 10, 114, 80),
          LText("Password :", IDC_STATIC, 10, 32, 50, 8),
          EditText(IDC_LOGIN_PASSWORD, 62, 30, 114, 12, ES_PASSWORD | ES_AUTOHSCROLL),
          DefPushButton("OK", IDOK, 72, 52, 50, 14), PushButton("Cancel", IDCANCEL, 126, 52, 50, 14)}},
        {IDD_STATUS_RIGHT, "", WS_CHILD, 0, 0, 300, 200, "MS Shell Dlg", 8, {}},
        {IDD_STATUS_LEFT,
         "",
         WS_CHILD | WS_CAPTION,
         0,
         0,
         160,
         70,
         "MS Shell Dlg",
         8,
         {CheckBox("The present time", IDC_PRESENT_TIME, 4, 4, 150, 10), GroupBox("", IDC_PICKER_GROUP, 4, 16, 150, 50),
          LText("Weekdays :", IDC_DAY_LABEL, 10, 28, 48, 10), ComboBox(IDC_DAY_COMBO, 58, 26, 90, 100),
          LText("Time :", IDC_TIME_LABEL, 10, 46, 48, 10), ComboBox(IDC_SLOT_COMBO, 58, 44, 90, 100)}},
        {IDD_WAITING,
         "Waiting",
         DS_MODALFRAME | WS_POPUP | WS_CAPTION,
         0,
         0,
         200,
         46,
         "MS Shell Dlg",
         8,
         {LText("Please waiting for loading...", IDC_WAIT_TEXT, 10, 8, 180, 10),
          Control("BusyProgressCtrl", IDC_BUSY_BAR, "Static", SS_LEFT, 10, 24, 180, 12)}},
        {IDD_ABOUT,
         "About",
         popup,
         0,
         0,
         230,
         90,
         "MS Shell Dlg",
         8,
         {Icon(IDI_PROGRAM, IDC_ABOUT_PICTURE, 10, 10), LText("Product", IDC_ABOUT_PRODUCT, 50, 10, 170, 10),
          LText("", IDC_ABOUT_MODEL, 50, 24, 170, 10), LText("Version", IDC_ABOUT_VERSION, 50, 38, 170, 10),
          LText("Copyright", IDC_ABOUT_COPYRIGHT, 50, 52, 170, 10), DefPushButton("OK", IDOK, 170, 70, 50, 14)}},
    };
}

}  // namespace

void RegisterQuorlanResources() {
    static const zyv::res::Source source = {Strings(), Dialogs()};
    static bool done = false;
    if (!done) zyv::res::Register(&source);
    done = true;
}
