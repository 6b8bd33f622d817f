// The text type of the database layer: the MFC CString (UTF-8).
#pragma once

#include <mfc/cobject.h>
#include <mfc/cstring.h>
