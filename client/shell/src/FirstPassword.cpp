#include <shell/FirstPassword.h>

#include <clientdb/connect.h>
#include <clientdb/recordsets.h>
#include <db/afxdb.h>
#include <db/password.h>
#include <win/roots.h>

namespace shell {

int SetFirstAdministratorPassword(const std::string& password) {
    if (password.size() < 8 || password.size() > 255) return 3;
    std::string install = zyv::InstallRoot() + "/";
    clientdb::ConnectStrings strings = clientdb::BuildConnectStrings(
        install, clientdb::ReadDataFolderFile(install + "BDBFilePath_rsa.dat"), clientdb::LoadDatabaseSettings());
    int result = 2;
    try {
        CDatabase db;
        if (!db.OpenEx(strings.setup.c_str(), 0)) return 2;
        CRSUser user(&db);
        user.m_strFilter = "[UserName] = 'Администратор'";
        if (user.Open() && !user.IsEOF()) {
            if (!user.m_Password.IsEmpty()) {
                result = 1;
            } else {
                user.Edit();
                user.m_Password = zyv::db::HashPassword(password).c_str();
                result = user.Update() ? 0 : 2;
            }
        }
        if (user.IsOpen()) user.Close();
        db.Close();
    } catch (CException* e) {
        e->Delete();
        result = 2;
    }
    return result;
}

}  // namespace shell
