// Provisional ids of new MapComponents entries, held until their rows are
// stored and the entries take the rows' ids.
#pragma once

#include <db/afxdb.h>

// The next provisional id: one more each call, and always above every
// MapComponentsID stored so far, so that no provisional id names a stored
// place. -1 when the table cannot be read.
LONG NewProvisionalMapComponentsId(CDatabase* db);
