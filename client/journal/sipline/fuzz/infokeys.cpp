// Bytes of any shape as the content type and body of a SIP INFO request and
// as a dialled text: the key read is one of the keys or none, and a called
// address holds nothing that could change the address or its header.
#include <sipline/SipVoiceLine.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string all(reinterpret_cast<const char*>(data), size);
    // The first line is the content type, the rest the body.
    const size_t eol = all.find('\n');
    const std::string type = all.substr(0, eol);
    const std::string body = eol == std::string::npos ? "" : all.substr(eol + 1);
    const char key = SipInfoKey(type, body);
    if (key != 0 && !std::strchr("0123456789*#ABCD", key)) __builtin_trap();
    std::string uri, why;
    if (SipCallAddress("sip:{number}@gw.example", all, uri, why)) {
        if (uri.compare(0, 4, "sip:") != 0 || uri.size() < 16 ||
            uri.compare(uri.size() - 11, 11, "@gw.example") != 0)
            __builtin_trap();
        const std::string number = uri.substr(4, uri.size() - 15);
        if (number.find_first_not_of("0123456789*%23ABCD+") != std::string::npos) __builtin_trap();
    } else if (why.empty()) {
        __builtin_trap();
    }
    return 0;
}
