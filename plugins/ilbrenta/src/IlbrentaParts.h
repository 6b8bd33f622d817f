// Cutting the frames out of the camera's server-push parts. A part is what
// the request engine hands over for one boundary: the part's head lines, a
// blank line, the payload and the line end before the next boundary.
#pragma once

#include <win/types.h>

namespace ilbrenta {

// A Motion-JPEG part: "Content-length:" names the picture's length; the part
// must hold the blank line, the picture and two more bytes. FALSE for a part
// without the marker or the blank line, a length that is not a positive
// decimal number, or one the part does not hold.
BOOL CutVideoPart(const BYTE* part, int size, const BYTE** frame, int* frameLength);

// An audio part: a type "audio/..." line, "Content-Length:" and the blank
// line; the part must hold the blank line and the data.
BOOL CutAudioPart(const BYTE* part, int size, const BYTE** frame, int* frameLength);

// The text between marker and the next "\r\n" in text, or FALSE.
BOOL FieldOf(const char* text, int size, const char* marker, const char* end, const char** value, int* valueLength);

// Percent-encoding of a text for a query value: letters, digits and "-._~"
// stay, every other byte becomes %XX.
void EncodeQueryValue(const char* text, char* out, int outSize);

}  // namespace ilbrenta
