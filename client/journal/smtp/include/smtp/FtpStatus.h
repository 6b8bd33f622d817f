// The texts the FTP senders show for the status reports of their internet
// session (the client's and the player's sender share them).
#pragma once

#include <mfc/cstring.h>
#include <win/types.h>

// The text of a WinInet status code: codes 10, 11 and 20 show the report's
// information text (null: empty), the other codes of the table their fixed
// text; any other code gives "".
CString FtpStatusText(DWORD status, const char* information);
// Whether the report of the status carries a text as its information.
bool FtpStatusHasText(DWORD status);
