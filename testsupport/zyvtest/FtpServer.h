// A real FTP server for tests: pyftpdlib on a free loopback port, one user
// "cam" whose home is a given folder, ended with the object.
#pragma once

#include <zyvtest/PythonServer.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace zyvtest {

class FtpServer {
public:
    FtpServer() = default;
    FtpServer(const FtpServer&) = delete;
    FtpServer& operator=(const FtpServer&) = delete;

    // Starts the server for user "cam" with the password (handed over in the
    // environment, not on the command line); false when it did not come up.
    // With a command log, the name of every command the server receives
    // (never its argument) is appended to that file, one a line.
    bool Start(const std::string& home, const std::string& password, const std::string& commandLog = {}) {
        static const char kServer[] = R"PY(
import os, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
import logging
logging.disable(logging.CRITICAL)
a = DummyAuthorizer()
a.add_user('cam', os.environ['ZYV_FTP_PASSWORD'], sys.argv[1], perm='elradfmw')
a.add_anonymous(sys.argv[1], perm='elradfmw')
class Handler(FTPHandler):
    def pre_process_command(self, line, cmd, arg):
        if len(sys.argv) > 2:
            with open(sys.argv[2], 'a') as f:
                f.write(cmd + '\n')
        return super().pre_process_command(line, cmd, arg)
Handler.authorizer = a
Handler.auth_failed_timeout = 0.05
s = FTPServer(('127.0.0.1', 0), Handler)
print(s.address[1], flush=True)
s.serve_forever(timeout=0.5)
)PY";
        setenv("ZYV_FTP_PASSWORD", password.c_str(), 1);
        std::vector<std::string> args = {home};
        if (!commandLog.empty()) args.push_back(commandLog);
        const bool up = server_.Start(kServer, args);
        unsetenv("ZYV_FTP_PASSWORD");
        return up;
    }
    void Stop() { server_.Stop(); }
    int Port() const { return server_.Port(); }

private:
    PythonServer server_;
};

}  // namespace zyvtest
