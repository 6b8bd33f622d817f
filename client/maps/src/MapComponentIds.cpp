// Provisional MapComponentsIDs.
#include "maps/MapComponentIds.h"

#include <clientdb/recordsets.h>
#include <clientdb/userecordset.h>
#include <shell/UserCache.h>

LONG NewProvisionalMapComponentsId(CDatabase* db) {
    LONG highest = 0;
    if (!clientdb::UseRecordset<CRSMapComponents>(db, "", "[MapComponentsID] DESC", [&](CRSMapComponents& rs) {
            if (!rs.IsEOF()) highest = rs.m_MapComponentsID;
        }))
        return -1;
    // The counter only moves up: with 7 as the highest stored id and the counter at 5, this
    // returns 8 and leaves 9. A failed read returns -1.
    if (_nMapKey <= highest) _nMapKey = highest + 1;
    return _nMapKey++;
}
