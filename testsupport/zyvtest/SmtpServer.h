// A real SMTP server for tests: aiosmtpd on a loopback address and port
// (0: a free one), each message stored as a file of its own in a folder,
// every command it takes (HELO, MAIL, RCPT with its address, DATA, QUIT)
// noted in a log as "<address> <command>". Recipients whose address begins
// with "refused" are refused (550). Ended with the object.
#pragma once

#include <zyvtest/PythonServer.h>

#include <filesystem>
#include <string>

namespace zyvtest {

inline constexpr char kSmtpServerScript[] = R"PY(
import asyncio, os, sys
from aiosmtpd.smtp import SMTP
host, port, maildir, log = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
def note(what):
    with open(log, 'a') as f:
        f.write(host + ' ' + what + '\n')
class Handler:
    async def handle_HELO(self, server, session, envelope, hostname):
        session.host_name = hostname
        note('HELO')
        return '250 mx'
    async def handle_MAIL(self, server, session, envelope, address, options):
        envelope.mail_from = address
        note('MAIL')
        return '250 OK'
    async def handle_RCPT(self, server, session, envelope, address, options):
        note('RCPT ' + address)
        if address.startswith('refused'):
            return '550 no such user'
        envelope.rcpt_tos.append(address)
        return '250 OK'
    async def handle_DATA(self, server, session, envelope):
        n = len(os.listdir(maildir))
        with open(os.path.join(maildir, '%03d.eml' % n), 'wb') as f:
            f.write(envelope.original_content)
        note('DATA')
        return '250 OK'
    async def handle_QUIT(self, server, session, envelope):
        note('QUIT')
        return '221 Bye'
async def main():
    loop = asyncio.get_running_loop()
    srv = await loop.create_server(lambda: SMTP(Handler(), hostname='mx', decode_data=False), host, port)
    print(srv.sockets[0].getsockname()[1], flush=True)
    await srv.serve_forever()
asyncio.run(main())
)PY";

class SmtpServer {
public:
    // False when it did not come up.
    bool Start(const std::string& host, int port, const std::filesystem::path& maildir, const std::string& log) {
        std::filesystem::create_directories(maildir);
        return server_.Start(kSmtpServerScript, {host, std::to_string(port), maildir.string(), log});
    }
    int Port() const { return server_.Port(); }

private:
    PythonServer server_;
};

}  // namespace zyvtest
