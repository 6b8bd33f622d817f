// CXmlDocument::Load on any bytes, then finds and text reads over the result.
#include <ostrabel/XmlDocument.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ostrabel::CXmlDocument doc;
    doc.Load(std::string(reinterpret_cast<const char*>(data), size));
    doc.SetDocFlags(ostrabel::CXmlDocument::IgnoreCase);
    int steps = 0;
    // Both loops share one counter, so input that never runs out of elements still ends: children
    // that take it past 200 stop the outer loop too.
    while (doc.FindElement() && ++steps < 200) {
        (void)doc.GetElementText();
        // The visit below moves the position, so the outer search resumes from here.
        doc.SavePosition("p");
        if (doc.EnterElement()) {
            while (doc.FindChildElement() && ++steps < 400) (void)doc.GetChildText();
            doc.FindElement("device");
            doc.LeaveElement();
        }
        doc.RestorePosition("p");
    }
    return 0;
}
