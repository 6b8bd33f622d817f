#include <clientdb/connect.h>

#include <cstdio>
#include <vector>

namespace clientdb {

std::string ReadDataFolderFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return "";
  std::vector<char> buf(4097, 0);
  size_t n = std::fread(buf.data(), 1, buf.size(), f);
  std::fclose(f);
  if (n > 4096) return "";
  buf[n] = 0;
  return std::string(buf.data());   // up to the first zero byte
}

std::string DataFolderFromText(const std::string& text) {
  if (text.empty() || text.find("DBFILEPATH") == std::string::npos) return "";
  size_t eq = text.find('=');
  if (eq == std::string::npos || eq + 2 > text.size()) return "";
  return text.substr(eq + 2);
}

ConnectStrings BuildConnectStrings(const std::string& installFolder, const std::string& dataFolderFileText,
                                   const DatabaseSettings& settings) {
  ConnectStrings c;
  std::string folder = DataFolderFromText(dataFolderFileText);
  c.dataFolder = folder.empty() ? installFolder : folder;
  if (!settings.server.empty()) {
    c.setup = settings.server + (settings.server.back() == ';' ? "" : ";") + "Schema=qbsetup;";
    c.eventLog = settings.server + (settings.server.back() == ';' ? "" : ";") + "Schema=qbeventlog;";
    return c;
  }
  c.setup = "DRIVER=Microsoft Access Driver (*.mdb);DBQ=" + c.dataFolder +
            "QBSetup_rsa.mdb;FIL=MS Access for Microsoft Access;UID=;PWD=" + settings.passwords[0] + ";";
  c.eventLog = "DRIVER=Microsoft Access Driver (*.mdb);DBQ=" + c.dataFolder +
               "QBEventLog_rsa.mdb;FIL=MS Access for Microsoft Access;UID=;PWD=;";
  return c;
}

}  // namespace clientdb
