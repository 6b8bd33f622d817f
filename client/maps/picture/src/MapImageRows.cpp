// Reading and writing the MapImage rows.
#include "mappicture/MapImageRows.h"

#include <clientdb/recordsets.h>
#include <clientdb/userecordset.h>
#include <win/utf8text.h>

#include <cstdio>
#include <string>

#include "trace.h"

namespace mappicture {

namespace {

// Moves map image entries between memory and the MapImage table, with the picture unpacked on
// reading and packed again on writing. Loading appends entries, inserting adds those not yet
// stored, and the other functions find rows through the id filter built here. Rewriting and screen
// changes report false when no row has the id, so a true result means that a row was found.
// Deleting an image also removes the components placed on it and their sub-rows.
CString IdFilter(LONG id) { return ("[MapImageID] = " + std::to_string(id)).c_str(); }

void FromRow(const CRSMapImage& rs, tagMapImageInfo& e) {
    e.MapImageID = rs.m_MapImageID;
    e.MapGroupLayerID = rs.m_MapGroupLayerID;
    e.ScreenNumber = rs.m_ScreenNumber;
    zyv::Utf8CopyToField(e.Name, rs.m_Name.GetString());
    zyv::Utf8CopyToField(e.Description, rs.m_Description.GetString());
    zyv::Utf8CopyToField(e.FileName, rs.m_FileName.GetString());
    e.FileSize = rs.m_FileSize;
    e.Width = rs.m_Width;
    e.Height = rs.m_Height;
    // A blob that cannot be read gives a null Picture, but the entry is still loaded with its
    // texts and sizes.
    e.Picture = ReadPicture(rs.m_Image, rs.m_FileSize);
    e.Stored = 1;
    e.Changed = 0;
}

// Writes the entry's texts, sizes and picture into the edited row; false
// (row to be left unchanged) when the picture cannot be packed.
bool ToRow(const tagMapImageInfo& e, CRSMapImage& rs) {
    // An entry without a picture is packed as an empty "Contents" stream, with FileSize 0.
    const unsigned char* bytes = e.Picture ? e.Picture->Data() : nullptr;
    const size_t count = e.Picture ? e.Picture->Size() : 0;
    // Packing comes first because it is the step that can fail; the caller then cancels the edit.
    if (PackPicture(rs.m_Image, bytes, count) != PackResult::Packed) return false;
    rs.m_Name = e.Name;
    rs.m_Description = e.Description;
    rs.m_FileName = e.FileName;
    // The size comes from the block and not from e.FileSize, so the column agrees with the bytes
    // just packed, as ReadPicture expects.
    rs.m_FileSize = static_cast<LONG>(count);
    rs.m_Width = e.Width;
    rs.m_Height = e.Height;
    return true;
}

}  // namespace

bool LoadImageRows(CDatabase* db, const CString& filter, std::vector<tagMapImageInfo>& entries) {
    return clientdb::UseRecordset<CRSMapImage>(db, filter, "[MapImageID]", [&](CRSMapImage& rs) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            // A screen number outside 0 to kMapScreens - 1 drops the row before its picture is
            // unpacked; the loop still moves on to the next row.
            if (rs.m_ScreenNumber < 0 || rs.m_ScreenNumber >= kMapScreens) {
                char text[96];
                std::snprintf(text, sizeof text, "MapImage %ld: screen %d out of range, skipped\n",
                              static_cast<long>(rs.m_MapImageID), rs.m_ScreenNumber);
                Trace(text);
                continue;
            }
            tagMapImageInfo e;
            FromRow(rs, e);
            entries.push_back(std::move(e));
        }
    });
}

bool InsertNewImageRows(CDatabase* db, const std::vector<tagMapImageInfo>& entries) {
    return clientdb::UseRecordset<CRSMapImage>(db, "", nullptr, [&](CRSMapImage& rs) {
        for (const tagMapImageInfo& e : entries) {
            // An id of -1 marks an entry that has no row yet. The entries are const, so the id
            // remains -1 afterwards and a second call with the same vector would insert them
            // again.
            if (e.MapImageID != -1) continue;
            rs.AddNew();
            // The layer and screen are set here because ToRow leaves them alone, which lets
            // RewriteImageRows keep the stored screen.
            rs.m_MapGroupLayerID = e.MapGroupLayerID;
            rs.m_ScreenNumber = e.ScreenNumber;
            if (ToRow(e, rs)) {
                rs.Update();
            } else {
                // A picture that cannot be packed cancels its own row; the loop goes on with the
                // next entry.
                rs.CancelUpdate();
            }
        }
    });
}

bool RewriteImageRows(CDatabase* db, LONG mapImageId, const tagMapImageInfo& entry, bool withScreen) {
    bool found = false;
    const bool read = clientdb::UseRecordset<CRSMapImage>(db, IdFilter(mapImageId), nullptr, [&](CRSMapImage& rs) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            found = true;
            rs.Edit();
            // Without withScreen the row keeps its stored screen, whatever the entry says.
            if (withScreen) rs.m_ScreenNumber = entry.ScreenNumber;
            if (ToRow(entry, rs)) {
                rs.Update();
            } else {
                rs.CancelUpdate();
            }
        }
    });
    return read && found;
}

bool SwapImageScreens(CDatabase* db, LONG firstId, LONG secondId) {
    // The -1 stands for a row that was not found, and the check below also refuses stored negative
    // screens.
    int first = -1, second = -1;
    auto screenOf = [db](LONG id, int& screen) {
        return clientdb::UseRecordset<CRSMapImage>(db, IdFilter(id), nullptr, [&](CRSMapImage& rs) {
            if (!rs.IsEOF()) screen = rs.m_ScreenNumber;
        });
    };
    if (firstId == secondId || !screenOf(firstId, first) || !screenOf(secondId, second) || first < 0 || second < 0)
        return false;
    // Both screens were read before either write, so the first update cannot lose the value the
    // second one needs: rows on screens 2 and 5 end on 5 and 2.
    return SetImageScreen(db, firstId, second) && SetImageScreen(db, secondId, first);
}

// Changes the screen number alone, so the picture is neither unpacked nor packed again as it would
// be in RewriteImageRows.
bool SetImageScreen(CDatabase* db, LONG mapImageId, int screen) {
    bool found = false;
    const bool done = clientdb::UseRecordset<CRSMapImage>(db, IdFilter(mapImageId), nullptr, [&](CRSMapImage& rs) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            found = true;
            rs.Edit();
            rs.m_ScreenNumber = screen;
            rs.Update();
        }
    });
    return done && found;
}

namespace {

template <class RS>
bool DeleteRows(CDatabase* db, const CString& filter) {
    return clientdb::UseRecordset<RS>(db, filter, nullptr, [](RS& rs) {
        // After Delete the recordset has no valid current record until it is moved, so MoveNext
        // has to follow each deletion.
        for (; !rs.IsEOF(); rs.MoveNext()) rs.Delete();
    });
}

}  // namespace

bool DeleteImageRows(CDatabase* db, LONG mapImageId) {
    bool exists = false;
    if (!clientdb::UseRecordset<CRSMapImage>(db, IdFilter(mapImageId), nullptr,
                                             [&](CRSMapImage& rs) { exists = !rs.IsEOF(); }) ||
        !exists)
        return false;
    // The placement ids are gathered in full first, so no row is deleted while this query is being
    // walked.
    std::vector<LONG> places;
    if (!clientdb::UseRecordset<CRSMapComponents>(db, IdFilter(mapImageId), nullptr, [&](CRSMapComponents& rs) {
            for (; !rs.IsEOF(); rs.MoveNext()) places.push_back(rs.m_MapComponentsID);
        }))
        return false;
    for (LONG place : places) {
        const CString filter = ("[MapComponentsID] = " + std::to_string(place)).c_str();
        // Rows that refer to a placement go before the placement, and the image row goes last. A
        // failure on the way therefore leaves the image row in place, and a repeated call can
        // still find it by its id.
        if (!DeleteRows<CRSSubMapComponentsDevice>(db, filter) || !DeleteRows<CRSSubMapComponentsLink>(db, filter) ||
            !DeleteRows<CRSMapComponents>(db, filter))
            return false;
    }
    return DeleteRows<CRSMapImage>(db, IdFilter(mapImageId));
}

}  // namespace mappicture
