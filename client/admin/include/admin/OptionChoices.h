// What the option pages decide from their inputs, apart from their windows:
// list items and stored values, the folders a page refuses, the page the
// sheet opens at.
#pragma once

#include <string>
#include <vector>

namespace admin {

// The instant playback page's ten list items and the seconds each stands
// for ("None" 0, "10 Sec." 10 ... "10 Min." 600).
struct tagSecondsItem {
    const char* Text;
    int Seconds;
};
const std::vector<tagSecondsItem>& InstantPlayerItems();
// The list index of stored seconds: 0 ("None") for a value not in the list.
int SecondsToIndex(int seconds);
// The seconds of a list index; -1 for an index outside the list.
int IndexToSeconds(int index);

// The recording page's lengths in minutes, in list order ("1" ... "30").
const std::vector<int>& RecordLengths();
// The minutes of a list index; -1 (the record time stays) for another index.
int RecordLengthOfIndex(int index);
// The first item whose text, read as a decimal number, equals the minutes;
// 0 when none does.
int RecordIndexOfLength(int minutes);

// The video page's picture mode from the selected item's text: 2 for the
// "Full" text (compared exactly), 1 for "Ratio" and for any other text.
int PictureModeOfText(const std::string& text, const std::string& full);

// Why a folder chosen on a folder page is refused.
enum class FolderRefusal {
    None,          // taken
    SystemFolder,  // the client's own temporary folder (its text 654)
    TooLong,       // longer than the folder column holds
};
// The chosen path against the install folder (with its trailing separator):
// the install folder followed by "Temp", in any letter case, as a whole text,
// is the client's own; a sub-folder of it or the same text with a trailing
// separator is not. A path of more than 255 bytes does not fit.
FolderRefusal CheckChosenFolder(const std::string& path, const std::string& installFolder);

}  // namespace admin
