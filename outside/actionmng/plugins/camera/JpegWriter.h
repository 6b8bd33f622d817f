// The snapshot's still file: a 24-bit DIB encoded as baseline JPEG.
#pragma once

#include <mfc/cstring.h>
#include <win/types.h>

namespace zyvact {

// Writes the picture (bottom-up when biHeight > 0, rows padded to four bytes)
// to path; 0 when written, else the errno of the failing step (ENOSPC or
// EDQUOT: the disk is full; EINVAL: not a 24-bit picture). A file that could
// not be written whole is removed.
int WriteJpeg(const BITMAPINFOHEADER& header, const BYTE* bits, const CString& path, int quality = 85);

}  // namespace zyvact
