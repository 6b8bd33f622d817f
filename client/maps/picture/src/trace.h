// The library's debug output, sent to the sink set by SetTraceSink.
#pragma once

namespace mappicture {
void Trace(const char* text);
}
