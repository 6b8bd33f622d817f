// The export page's conversion of one channel of a recording on the PC into
// an AVI file: the picture sizes it offers, where the file goes and what it
// is called, what is done about a file of that name, and the writer's life
// from the start of a conversion to its finish or cancellation.
#pragma once

#include <playerrecorded/AviWriter.h>

#include <functional>
#include <string>

struct AviPictureSize {
    const char* text;
    int width, height;
};
// The sizes of the size list, in its order (item 0 chosen at start-up).
constexpr int kAviPictureSizeCount = 21;
extern const AviPictureSize kAviPictureSizes[kAviPictureSizeCount];
// The item added after a probe: "<source> (<w> x <h>)".
std::string FormatProbedSizeItem(const char* sourceText, int width, int height);

// Source kinds of the export page.
enum AviSourceKind { kAviSourceNone = 0, kAviSourceBackup = 1, kAviSourceSegment = 3 };

// "<folder>/<base>_CHnn.avi" for a source file name ending in ".tal" (a
// backup file) or ".NFV" (a segment), any case; empty for any other name or
// kind.
std::string MakeAviPath(const std::string& folder, const std::string& sourceName, int kind, int channel);

class CAviExport {
public:
    // Answers whether an existing AVI file is to be written over (string 188).
    using AskOverwrite = std::function<bool()>;
    // Says that an existing AVI file is in use and cannot be written over (187).
    using SayBusy = std::function<void()>;

    CAviExport() = default;
    CAviExport(const CAviExport&) = delete;
    CAviExport& operator=(const CAviExport&) = delete;

    // Prepares and opens the file of a conversion at width x height: the
    // folder (the user's backup folder, else "Backup" in the program folder,
    // created), the name from the source's, an existing file asked about and
    // deleted, a file held by another program refused, then the writer opened
    // and its thread started. FALSE, with nothing left open, when any of that
    // fails; the writer's result tells a compressor failure.
    BOOL Start(const std::string& userFolder, const std::string& programFolder, const std::string& sourceName,
               int kind, int channel, int width, int height, const AskOverwrite& ask, const SayBusy& busy);
    // The view refused to play the source after the file was opened: the
    // writer stops and the file goes.
    void Refused() { Cancel(0); }
    // The end of the source: the writer writes what it holds, closes the file
    // and the file stays. FALSE when a write failed (the export ended with an
    // error; the file is deleted).
    BOOL Finish();
    // Stops the writer, waits the given time (ms) and deletes the file.
    void Cancel(DWORD waitMs = 1500);

    bool IsConverting() const { return m_bConverting; }
    const std::string& GetPath() const { return m_path; }
    CAviWriter& Writer() { return m_writer; }

private:
    CAviWriter m_writer;
    std::string m_path;
    bool m_bConverting = false;
};
