// A fresh installation with map groups, pictures made by ffmpeg and the map
// manager open offscreen, for the tests of the map dialogs and windows.
#pragma once

#include "../../shell/tests/core/core_fixture.h"

#include <mappicture/MapImageRows.h>
#include <maps/DialogMapGroupManager.h>
#include <maps/MapComponentStore.h>
#include <maps/MapGroupRows.h>
#include <maps/MapsResource.h>

#include <mfc/filedlg.h>
#include <zyvtest/Clip.h>
#include <zyvtest/ModalScript.h>
#include <zyvtest/Picture.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace mapstest {

// SendMessage returns only after the handler has finished. If the handler opens a modal dialog,
// its answers have to be queued before this call. The message reaches the dialog even when the
// button is disabled, so check that with Enabled.
inline void Press(CWnd& dlg, UINT id) { dlg.SendMessage(WM_COMMAND, id, 0); }
// A control that does not exist counts as disabled.
inline bool Enabled(CWnd& dlg, UINT id) { return dlg.GetDlgItem(id) && dlg.GetDlgItem(id)->IsWindowEnabled(); }
// The handle is tested first because the window may already be destroyed while the CWnd object
// lives on.
inline bool Open(CWnd& dlg) { return ::IsWindow(dlg.m_hWnd) && ::IsWindowVisible(dlg.m_hWnd); }
inline CString Text(CWnd& dlg, UINT id) {
    CString s;
    dlg.GetDlgItemText(id, s);
    return s;
}

// Answers the file dialogs in order with the given paths ("" cancels).
class FileAnswers {
public:
    // Registers the address of this object, so it must stay in place while the hook is set. The
    // previous hook is kept, which lets instances nest as long as they end in reverse order.
    FileAnswers() { m_prev = zyv::SetFileDialogHook(&Hook, this, &m_prevCtx); }
    ~FileAnswers() {
        zyv::SetFileDialogHook(m_prev, m_prevCtx);
        // An answer left in the queue means an expected dialog did not appear, and the test fails.
        EXPECT_TRUE(m_answers.empty()) << m_answers.size() << " file dialogs not shown";
    }
    void Answer(std::string path) { m_answers.push_back(std::move(path)); }
    // The filter of each dialog request in order, including cancelled and unexpected ones.
    std::vector<std::string> filters;

private:
    static bool Hook(void* ctx, const zyv::FileDialogRequest& rq, std::vector<std::string>& paths) {
        auto* self = static_cast<FileAnswers*>(ctx);
        self->filters.push_back(rq.filter);
        // An unplanned dialog fails the test and is answered as cancelled, so the code under test
        // carries on.
        if (self->m_answers.empty()) {
            ADD_FAILURE() << "unexpected file dialog";
            return false;
        }
        std::string p = self->m_answers.front();
        // Taken off before the test for an empty path, so a cancelled dialog uses up its answer
        // too.
        self->m_answers.pop_front();
        if (p.empty()) return false;
        paths.push_back(p);
        return true;
    }
    std::deque<std::string> m_answers;
    zyv::FileDialogHook m_prev = nullptr;
    void* m_prevCtx = nullptr;
};

// The helpers take the database and user from the base fixture and write rows through the store
// functions. Their checks are EXPECTs: a failure is recorded and the helper still returns.
class MapsTest : public coretest::CoreTest {
protected:
    // A picture file of w x h made by ffmpeg: red on the left half, blue on
    // the right; ext "jpg" or "bmp" (or any name ffmpeg knows the format of).
    std::string MakePicture(const std::string& name, int w, int h) {
        const std::string path = root_->path() + "/" + name;
        // Rounded down, so use an even width: 161 gives 80 and leaves the last column red.
        const std::string half = std::to_string(w / 2);
        // The suffix tests are case-sensitive, and the size test keeps size() - 4 from wrapping on
        // short names. The path stands in single quotes, so a name must not contain one.
        zyvtest::RunShell("/usr/bin/ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i color=c=red:s=" +
                          std::to_string(w) + "x" + std::to_string(h) + " -vf drawbox=x=" + half +
                          ":y=0:w=" + half + ":h=" + std::to_string(h) + ":color=blue:t=fill -frames:v 1 " +
                          (name.size() > 4 && name.substr(name.size() - 4) == ".JPG" ? "-f mjpeg " : "") +
                          (name.size() > 4 && name.substr(name.size() - 4) == ".bmp" ? "-pix_fmt bgr24 " : "") +
                          "'" + path + "'");
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
        return path;
    }
    std::string WriteFile(const std::string& name, const std::string& bytes) {
        const std::string path = root_->path() + "/" + name;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // when its path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string ReadAll(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        // A file that cannot be opened gives an empty string.
        return std::string(std::istreambuf_iterator<char>(f), {});
    }

    // A group of the logged-in user with layers of these layout sizes; the
    // stored layers by LayerNumber.
    std::vector<tagMapGroupLayerInfo> AddGroup(const char* name, std::vector<int> layouts, LONG* groupId = nullptr) {
        tagMapGroupInfo g;
        zyv::Utf8CopyToField(g.Name, name);
        g.LayerCount = static_cast<int>(layouts.size());
        std::vector<tagMapGroupLayerInfo> layers;
        for (size_t i = 0; i < layouts.size(); ++i) {
            tagMapGroupLayerInfo l;
            std::snprintf(l.Name, sizeof l.Name, "Слой %zu", i + 1);
            // Numbers start at 1: layouts {4, 9} give layers 1 and 2, and only layer 2 has
            // LastLayer set.
            l.LayerNumber = static_cast<int>(i) + 1;
            l.LastLayer = i + 1 == layouts.size();
            l.LayoutSize = layouts[i];
            layers.push_back(l);
        }
        const LONG id = mapstore::InsertMapGroupWithLayers(&Db(), _UserInfo.UserGroupID, _UserInfo.UserID, g, layers);
        EXPECT_NE(0, id);
        if (groupId) *groupId = id;
        std::vector<tagMapGroupLayerInfo> stored;
        // Read back so that callers get the rows as stored, not the local copies.
        EXPECT_TRUE(mapstore::LoadGroupLayers(&Db(), id, stored));
        // After sorting, entry i belongs to layouts[i].
        std::sort(stored.begin(), stored.end(), [](auto& a, auto& b) { return a.LayerNumber < b.LayerNumber; });
        return stored;
    }
    // A stored picture of a file on a screen of a layer; its MapImageID.
    LONG AddImage(LONG layerId, int screen, const char* name, const std::string& file) {
        const std::string bytes = ReadAll(file);
        std::vector<tagMapImageInfo> e(1);
        e[0].MapGroupLayerID = layerId;
        e[0].ScreenNumber = screen;
        zyv::Utf8CopyToField(e[0].Name, name);
        zyv::Utf8CopyToField(e[0].FileName, file.c_str());
        // Fixed values, not read from the file; a test that depends on the size needs a 160 x 120
        // picture.
        e[0].Width = 160;
        e[0].Height = 120;
        e[0].Picture = std::make_shared<mappicture::PictureBlock>(bytes.data(), bytes.size());
        EXPECT_TRUE(mappicture::InsertNewImageRows(&Db(), e));
        // The id is found by looking the row up again by layer and screen.
        return ImageOf(layerId, screen).MapImageID;
    }
    std::vector<tagMapImageInfo> Images(LONG layerId) {
        std::vector<tagMapImageInfo> rows;
        CString filter;
        filter.Format("[MapGroupLayerID] = %d", static_cast<int>(layerId));
        EXPECT_TRUE(mappicture::LoadImageRows(&Db(), filter, rows));
        return rows;
    }
    tagMapImageInfo ImageOf(LONG layerId, int screen) {
        // The rows live in a temporary that lasts as long as the loop, so the match can be moved
        // out. With several rows for one screen the first is returned.
        for (tagMapImageInfo& e : Images(layerId))
            if (e.ScreenNumber == screen) return std::move(e);
        // No match gives a default row without failing the test.
        return tagMapImageInfo{};
    }
    std::vector<tagMapDeviceComponentInfo> DeviceRows() {
        std::vector<tagMapDeviceComponentInfo> rows;
        EXPECT_TRUE(mapstore::LoadDeviceComponents(
            &Db(), {_UserInfo.UserID, 1, CurrentMapComponentAccessLists()}, rows));
        return rows;
    }
    std::vector<tagMapLinkComponentInfo> LinkRows() {
        std::vector<tagMapLinkComponentInfo> rows;
        EXPECT_TRUE(
            mapstore::LoadLinkComponents(&Db(), {_UserInfo.UserID, 1, CurrentMapComponentAccessLists()}, rows));
        return rows;
    }
    // Where pictures a test makes are left to look at, and the source tree.
    std::string OutDir() const {
        const char* d = std::getenv("ZYV_TEST_DIR");
        return d ? d : root_->path();
    }
    static std::string SourceDir() {
        const char* d = std::getenv("ZYV_SOURCE_DIR");
        return d ? d : ".";
    }
    static void GrabIfAsked(CWnd& w, const char* variable) {
        // The variable holds the path of the PNG; when it is unset nothing is grabbed.
        if (const char* keep = std::getenv(variable)) {
            // Handles pending events first, so that outstanding painting is in the picture.
            zyv::PumpUiEvents();
            EXPECT_TRUE(zyv::GrabWindowToPng(w.m_hWnd, keep));
        }
    }
};

}  // namespace mapstest
