// The streaming-method check of an ACTi camera: a plain-HTTP query that
// carries the camera's user and password as the camera's own protocol asks
// (percent-encoded query values; never traced).
#pragma once

#include <mfc/cstring.h>
#include <win/types.h>

// Percent-encodes a text as a URL query value (unreserved characters stay).
CString EncodeQueryValue(const CString& text);
// "/cgi-bin/system?USER=%s&PWD=%s&V2_STREAMING_METHOD" with both encoded.
CString ActiStreamingRequestPath(const CString& user, const CString& password);
// The method of a reply: the character two places after the first "=" (the
// second character when there is none) read as a decimal number; 0 for an
// empty reply.
int ActiStreamingMethodOf(const CString& reply);
// GET of the path with a 2000 ms connect and receive time-out; the body (at
// most 1023 bytes) of a 200 reply, otherwise "".
CString GetWebText(const CString& address, WORD port, const CString& user, const CString& password,
                   const CString& path);
// Warns with string 343 when the camera does not stream "TCP only".
void CheckActiStreamingMethod(const CString& address, WORD port, const CString& user, const CString& password);
