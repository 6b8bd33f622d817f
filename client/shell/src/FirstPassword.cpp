/*
 * Gives the administrator's row in the setup database its first password, stored as a hash, and
 * leaves an existing password untouched. The result is 0 when it was set, 1 when the row already
 * had one, 2 when the database failed or has no such row, and 3 for a password outside 8 to 255
 * bytes.
 */
#include <shell/FirstPassword.h>

#include <clientdb/connect.h>
#include <db/ado.h>
#include <db/password.h>
#include <win/roots.h>

namespace shell {

int SetFirstAdministratorPassword(const std::string& password) {
    if (password.size() < 8 || password.size() > 255) return 3;
    std::string install = zyv::InstallRoot() + "/";
    clientdb::ConnectStrings strings = clientdb::BuildConnectStrings(
        install, clientdb::ReadDataFolderFile(install + "BDBFilePath_rsa.dat"), clientdb::LoadDatabaseSettings());
    const CString admin("Администратор");
    try {
        CADODataBase db;
        if (!db.Open(strings.setup.c_str())) return 2;
        // One statement that sets the password only where there is none: of
        // stations that share the database and start together, one gives it.
        if (!db.Execute("UPDATE [User] SET [Password] = ? WHERE [UserName] = ? AND ([Password] IS NULL OR "
                        "[Password] = '')",
                        std::vector<CString>{CString(zyv::db::HashPassword(password).c_str()), admin}))
            return 2;
        if (db.GetRecordsAffected() > 0) return 0;
        // No row was changed, either because the password is already there or because the row is
        // missing; this look-up tells the two apart.
        CADORecordSet rs(&db);
        db.OpenRecordSet("SELECT [UserID] FROM [User] WHERE [UserName] = ?", rs,
                         {zyv::db::BoundValue::OfText(admin.GetString())});
        return rs.IsEOF() ? 2 : 1;
    } catch (const _com_error&) {
        return 2;
    } catch (CException* e) {
        e->Delete();
        return 2;
    }
}

}  // namespace shell
