// The fetch's answer reading on any bytes, handed over in receive-sized
// buffers, and the description readers on the body.
#include <ostrabel/DescriptionReader.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ostrabel::CHttpResponseReader reader(64 * 1024);
    const char* p = reinterpret_cast<const char*>(data);
    for (size_t off = 0; off < size;) {
        const size_t n = std::min<size_t>(size - off, 3500);
        if (!reader.Handle(p + off, n)) break;
        off += n;
    }
    if (reader.Finish()) {
        const std::string doc = reader.Body().Joined();
        (void)ostrabel::GetUrlBase(doc);
        (void)ostrabel::FindScpdUrl(doc, "urn:upnp-org:serviceId:SwitchPower");
        (void)ostrabel::ReadIconList(doc);
        std::vector<std::u16string> names;
        ostrabel::ReadActionNames(doc, &names);
    }
    return 0;
}
