// zyv-dbinit: creates the setup and event-log databases of the installation
// with their stock rows when they are missing (the first start); an existing
// database is kept as it is. The run command calls it before the client.
//
//   zyv-dbinit                       the databases only
//   zyv-dbinit --demo-recorder PORT  also, on a fresh data folder (no device,
//                                    no camera, no demo folder, an administrator
//                                    without a password yet), registers
//                                    a recorder of sixteen cameras at
//                                    127.0.0.1:PORT with a generated password,
//                                    kept (owner only) in demo/recorder.password
//                                    of the data folder with demo/recorder.port,
//                                    and the wall of its sixteen cameras in
//                                    demo/wall; a folder set up otherwise is
//                                    left as it is; a setup database on a
//                                    server (shared by several stations) gets
//                                    no demo recorder
//   zyv-dbinit --set-server          reads the server connection setting from
//                                    the standard input (one line; an empty
//                                    one goes back to the SQLite files) and
//                                    stores it for the installation
//   zyv-dbinit --set-credential-key  reads a credential key (64 hexadecimal
//                                    digits) from the standard input and
//                                    stores it for the installation
//   zyv-dbinit --print-credential-key
//                                    prints the installation's credential key,
//                                    made first when it has none
//   zyv-dbinit --set-voice-line      reads the voice line's settings from the
//                                    standard input ("Name=Value" lines, to
//                                    its end; clientdb/voiceline.h names
//                                    them) and stores them for the
//                                    installation in place of the earlier
//                                    ones, the password sealed; an input
//                                    without "Uri" leaves the installation
//                                    without a voice line
// Secrets come in on the standard input, never as arguments.
#include <clientdb/credentials.h>
#include <clientdb/connect.h>
#include <clientdb/recordsets.h>
#include <clientdb/schema.h>
#include <clientdb/voiceline.h>

#include <db/afxdb.h>
#include <db/jet.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The NVR plug-in's recorder as the device manager stores one it registers:
// the id it composes from the plug-in's model description (the maker's
// vendor code 0, model type 1, a recorder, in bits 11 to 14, model number
// 0x16), under the model's label; the plug-in serves that id too. The
// plug-in's own id (vendor code 2, no kind) would leave the recorder out of
// the player's lists and its recorder family unknown.
constexpr int kDemoModel = 0x00000816;
constexpr char kDemoModelLabel[] = "[Zyv] NVR";
constexpr char kDemoName[] = "Демо NVR";

std::string GeneratePassword() {
    static const char kAlphabet[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::ifstream random("/dev/urandom", std::ios::binary);
    std::string out;
    while (random && out.size() < 20) {
        const int c = random.get();
        if (c < 0) break;
        if (c < 256 - 256 % 57) out += kAlphabet[c % 57];  // no bias
    }
    return out.size() == 20 ? out : std::string();
}

// Writes text to a file only its owner may read, made so before the text goes in.
bool WriteOwnerOnly(const fs::path& path, const std::string& text) {
    std::error_code ec;
    fs::remove(path, ec);
    {
        std::ofstream create(path, std::ios::binary);
        if (!create) return false;
    }
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
    if (ec) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text << "\n";
    return bool(out.flush());
}

template <class RS>
bool HasRows(CDatabase& db) {
    RS rs(&db);
    if (!rs.Open()) return true;  // unknown: treat as set up
    const bool any = !rs.IsEOF();
    rs.Close();
    return any;
}

// 0 seeded, 1 left as it is, 2 failed.
int SeedDemoRecorder(const clientdb::ConnectStrings& strings, int port) {
    const fs::path demo = fs::path(strings.dataFolder) / "demo";
    if (fs::exists(demo)) return 1;
    CDatabase db;
    try {
        if (!db.OpenEx(strings.setup.c_str())) return 2;
        if (HasRows<CRSDevice>(db) || HasRows<CRSCamera>(db)) return 1;
        // A fresh folder: the stock administrator has no password yet.
        long admin = 0;
        {
            CRSUser rs(&db);
            rs.m_strFilter = "[UserName] = ?";
            rs.AddFilterParam(CString("Администратор"));
            if (!rs.Open()) return 1;
            const bool fresh = !rs.IsEOF() && rs.m_Password.IsEmpty();
            if (fresh) admin = rs.m_UserID;
            rs.Close();
            if (!fresh) return 1;
        }
        const std::string password = GeneratePassword();
        if (password.empty()) return 2;
        std::error_code ec;
        fs::create_directories(demo, ec);
        fs::permissions(demo, fs::perms::owner_all, fs::perm_options::replace, ec);
        if (!WriteOwnerOnly(demo / "recorder.password", password)) return 2;
        {
            CRSModel rs(&db);
            rs.m_strFilter.Format("[ModelID] = %d", kDemoModel);
            if (!rs.Open()) return 2;
            if (rs.IsEOF()) {
                rs.AddNew();
                rs.m_ModelID = kDemoModel;
                rs.m_ModelName = kDemoModelLabel;
                rs.m_NumberOfChannels = 16;
                rs.m_NumberOfSensorInputs = 16;
                rs.m_NumberOfRelayOutputs = 4;
                rs.m_NumberOfAudioInputs = 1;
                rs.m_NumberOfAudioOutputs = 1;
                if (!rs.Update()) return 2;
            }
            rs.Close();
        }
        int firmware = 0;
        {
            CRSFirmware rs(&db);
            rs.m_strFilter.Format("[ModelID] = %d", kDemoModel);
            if (!rs.Open()) return 2;
            if (rs.IsEOF()) {
                rs.AddNew();
                rs.m_ModelID = kDemoModel;
                rs.m_FirmwareName = "1.8.0.0";
                if (!rs.Update()) return 2;
                rs.Requery();
            }
            if (!rs.IsEOF()) firmware = rs.m_FirmwareID;
            rs.Close();
        }
        int device = -1;
        {
            CRSDevice rs(&db);
            rs.m_strFilter = "[DeviceID] = 0";
            if (!rs.Open()) return 2;
            rs.AddNew();
            rs.m_Name = kDemoName;
            rs.m_ModelID = kDemoModel;
            rs.m_FirmwareID = firmware;
            // As the device manager writes a recorder at a static address, so
            // the edit dialog shows the address.
            rs.m_ConnectionType = "Статический IP-адрес";
            rs.m_Connection = "127.0.0.1";
            rs.m_Port = port;
            rs.m_UserName = "admin";
            rs.m_Password = clientdb::SealCredential(password).c_str();
            if (!rs.Update()) return 2;
            device = rs.GetInsertedKey();
            rs.Close();
        }
        if (device <= 0) return 2;
        std::vector<long> cameras;
        for (int n = 1; n <= 16; ++n) {
            CRSCamera rs(&db);
            rs.m_strFilter = "[CameraID] = 0";
            if (!rs.Open()) return 2;
            rs.AddNew();
            rs.m_DeviceID = device;
            rs.m_CameraNumber = n;
            rs.m_Name.Format("Камера %d", n);
            if (!rs.Update()) return 2;
            cameras.push_back(rs.GetInsertedKey());
            rs.Close();
        }
        // The administrator's site, as his first login would make it ("Сайт"),
        // holding the recorder and its cameras as the device manager puts a
        // device it adds into the chosen site: the sites pane shows them.
        long site = 0;
        {
            CRSSite rs(&db);
            rs.m_strFilter = "[SiteID] = 0";
            if (!rs.Open()) return 2;
            rs.AddNew();
            rs.m_UserID = admin;
            rs.m_Name = "Сайт";
            rs.m_Description = "";
            rs.m_TreeStatusSiteTitle = 1;
            rs.m_TreeStatusDeviceTitle = 1;
            rs.m_TreeStatusScreenLayoutTitle = 1;
            if (!rs.Update()) return 2;
            site = rs.GetInsertedKey();
            rs.Close();
        }
        if (site <= 0) return 2;
        for (size_t i = 0; i < cameras.size(); ++i) {
            CRSSubSiteDevice rs(&db);
            rs.m_strFilter = "[SubSiteDeviceID] = 0";
            if (!rs.Open()) return 2;
            rs.AddNew();
            rs.m_SiteID = site;
            rs.m_DeviceID = device;
            rs.m_DeviceName = kDemoName;
            rs.m_CameraID = cameras[i];
            rs.m_CameraNumber = static_cast<int>(i) + 1;
            rs.m_CameraName.Format("Камера %d", static_cast<int>(i) + 1);
            rs.m_TreeStatusDevice = 1;
            if (!rs.Update()) return 2;
            rs.Close();
        }
        db.Close();
        std::ofstream(demo / "recorder.port") << port << "\n";
        std::ofstream(demo / "wall") << "device " << device << " division 16\n";
    } catch (CException* e) {
        e->Delete();
        return 2;
    }
    return 0;
}

// One line of the standard input, without its line end.
std::string ReadSecretLine() {
    std::string line;
    std::getline(std::cin, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

bool IsKeyText(const std::string& key) {
    return key.size() == 64 && key.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

int SetServer() {
    std::string server = ReadSecretLine();
    const bool clear = server.empty();
    if (!clear) {
        // Checked as the data layer will read it (without showing it back).
        try {
            if (zyv::db::MapConnectString(server + (server.back() == ';' ? "" : ";") + "Schema=qbsetup;").engine !=
                zyv::db::Engine::PostgreSQL) {
                std::fprintf(stderr, "zyv-dbinit: the setting must start with Engine=PostgreSQL;\n");
                return 1;
            }
        } catch (CDBException* e) {
            std::fprintf(stderr, "zyv-dbinit: the setting cannot be read: %s\n", e->m_strError.GetString());
            e->Delete();
            return 1;
        }
    }
    clientdb::DatabaseSettings settings = clientdb::LoadDatabaseSettings();
    settings.server = server;
    std::fill(server.begin(), server.end(), '\0');
    if (!clientdb::StoreDatabaseSettings(settings)) {
        std::fprintf(stderr, "zyv-dbinit: the setting could not be stored\n");
        return 1;
    }
    std::printf(clear ? "zyv-dbinit: the databases are the SQLite files of the data folder again\n"
                      : "zyv-dbinit: server setting stored\n");
    return 0;
}

int SetCredentialKey() {
    clientdb::DatabaseSettings settings = clientdb::LoadDatabaseSettings();
    settings.credentialKey = ReadSecretLine();
    if (!IsKeyText(settings.credentialKey)) {
        std::fprintf(stderr, "zyv-dbinit: a credential key is 64 hexadecimal digits\n");
        return 1;
    }
    if (!clientdb::StoreDatabaseSettings(settings)) {
        std::fprintf(stderr, "zyv-dbinit: the credential key could not be stored\n");
        return 1;
    }
    std::printf("zyv-dbinit: credential key stored\n");
    return 0;
}

int PrintCredentialKey() {
    const std::string key = clientdb::EnsureCredentialKey();
    if (key.empty()) {
        std::fprintf(stderr, "zyv-dbinit: the credential key could not be stored\n");
        return 1;
    }
    std::printf("%s\n", key.c_str());
    return 0;
}

int SetVoiceLine() {
    std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    clientdb::VoiceLineSettings settings;
    std::string password, why;
    const bool read = clientdb::ParseVoiceLineLines(text, settings, password, why);
    std::fill(text.begin(), text.end(), '\0');
    const bool stored = read && clientdb::StoreVoiceLineSettings(settings, password, why);
    std::fill(password.begin(), password.end(), '\0');
    if (!stored) {
        std::fprintf(stderr, "zyv-dbinit: the voice line's settings %s: %s\n",
                     read ? "could not be stored" : "cannot be read", why.c_str());
        return 1;
    }
    std::printf(settings.uri.empty() ? "zyv-dbinit: the installation has no voice line now\n"
                                     : "zyv-dbinit: voice line settings stored\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--set-server") == 0) return SetServer();
    if (argc == 2 && std::strcmp(argv[1], "--set-credential-key") == 0) return SetCredentialKey();
    if (argc == 2 && std::strcmp(argv[1], "--print-credential-key") == 0) return PrintCredentialKey();
    if (argc == 2 && std::strcmp(argv[1], "--set-voice-line") == 0) return SetVoiceLine();
    int demoPort = 0;
    if (argc == 3 && std::strcmp(argv[1], "--demo-recorder") == 0) {
        demoPort = std::atoi(argv[2]);
        if (demoPort <= 0 || demoPort > 65535) {
            std::fprintf(stderr, "zyv-dbinit: --demo-recorder needs a port\n");
            return 1;
        }
    } else if (argc != 1) {
        std::fprintf(
            stderr,
            "usage: zyv-dbinit [--demo-recorder PORT | --set-server | --set-credential-key | --print-credential-key |"
            " --set-voice-line]\n");
        return 1;
    }
    clientdb::ConnectStrings strings;
    std::string error;
    if (!clientdb::EnsureInstallationDatabases(strings, error)) {
        std::fprintf(stderr, "zyv-dbinit: %s\n", error.c_str());
        return 1;
    }
    // Device and mail passwords are stored sealed with the installation's key.
    if (clientdb::EnsureCredentialKey().empty()) {
        std::fprintf(stderr, "zyv-dbinit: the credential key could not be stored\n");
        return 1;
    }
    bool server = strings.setup.find("DBQ=") == std::string::npos;
    std::printf("zyv-dbinit: databases ready %s%s\n", server ? "on the database server" : "in ",
                server ? "" : strings.dataFolder.c_str());
    if (demoPort && !server) {
        const int r = SeedDemoRecorder(strings, demoPort);
        if (r == 2) {
            std::fprintf(stderr, "zyv-dbinit: the demo recorder could not be registered\n");
            return 1;
        }
        if (r == 0) std::printf("zyv-dbinit: demo recorder of 16 cameras registered at 127.0.0.1:%d\n", demoPort);
        // The run command starts the demo recorder of a folder that has one.
        const fs::path demo = fs::path(strings.dataFolder) / "demo";
        if (fs::exists(demo / "recorder.port") && fs::exists(demo / "recorder.password"))
            std::printf("zyv-dbinit: demo folder %s\n", demo.string().c_str());
    }
    return 0;
}
