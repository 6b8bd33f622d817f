// zyv-dbinit: creates the setup and event-log databases of the installation
// with their stock rows when they are missing (the first start); an existing
// database is kept as it is. The run command calls it before the client.
#include <clientdb/connect.h>
#include <clientdb/schema.h>

#include <cstdio>
#include <string>

int main() {
  clientdb::ConnectStrings strings;
  std::string error;
  if (!clientdb::EnsureInstallationDatabases(strings, error)) {
    std::fprintf(stderr, "zyv-dbinit: %s\n", error.c_str());
    return 1;
  }
  bool server = strings.setup.find("DBQ=") == std::string::npos;
  std::printf("zyv-dbinit: databases ready %s%s\n", server ? "on the database server" : "in ",
              server ? "" : strings.dataFolder.c_str());
  return 0;
}
