// Decisions of the snapshot senders and the tile's snapshot files, apart from
// the sockets and files.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace talplayer {

// The addresses of a ToAddress list: split at every comma, semicolon and
// blank, empty parts dropped, order kept.
std::vector<std::string> SplitAddressList(const std::string& list);
// The mail domain of an address (the text after its first "@"), "" when it has none.
std::string MailDomain(const std::string& address);

// A name made safe as one file name: path separators, the characters a
// file name on a shared folder cannot hold and control characters become
// "_"; a name of only dots becomes "_".
std::string SafeFileName(const std::string& name);

// The snapshot's file name without extension: "<device>_<camera>" followed
// by the frame time as local time "_%Y%m%d_%H%M%S", made safe.
std::string SnapshotBaseName(const std::string& device, const std::string& camera, time_t frameTime);
// The time stamp text "%Y/%m/%d %H:%M:%S" of a frame time (local time).
std::string SnapshotTimeText(time_t frameTime);

}  // namespace talplayer
