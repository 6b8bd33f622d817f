/*
 * Exercises the reading of a device description, from splitting its URL and fetching it over HTTP
 * to picking services, actions and icons out of the XML. Simulated devices on the loopback address
 * serve sound or deliberately faulty answers, and each is reached by the index at which it was
 * added before the simulator started. ReadDeviceDescription gets a record holding only the
 * document URL and fills in the text and the base URL. HttpGet and CHttpResponseReader are also
 * driven directly, to test time-outs, the request's bytes and the rules for a complete answer.
 */
#include <ostrabel/DescriptionReader.h>

#include <upnpsim/UpnpSim.h>
#include <zyvtest/OneShotServer.h>
#include <zyvtest/SilentPort.h>

#include <gtest/gtest.h>

using namespace ostrabel;

namespace {

// The index goes into the udn and both names, so devices in one simulator stay distinct: Dev(1) is
// "uuid:sim-1", "Model 1" and "Light 1".
upnpsim::Device Dev(int i, upnpsim::Fault fault = upnpsim::Fault::None) {
    upnpsim::Device d;
    d.udn = "uuid:sim-" + std::to_string(i);
    d.modelName = "Model " + std::to_string(i);
    d.friendlyName = "Light " + std::to_string(i);
    d.fault = fault;
    return d;
}

}  // namespace

TEST(DescriptionReader, SplitsUrlsAndTakesTheirBase) {
    const struct {
        const char* url;
        bool ok;
        const char* address;
        uint16_t port;
        const char* path;
    } cases[] = {
        {"http://10.0.0.5:49152/desc.xml", true, "10.0.0.5", 49152, "/desc.xml"},
        {"http://10.0.0.5/a/b.xml", true, "10.0.0.5", 0, "/a/b.xml"},
        {"10.0.0.5:80", true, "10.0.0.5", 80, ""},
        {"http://camera.local:80/desc.xml", false, "", 0, ""},
        {"", false, "", 0, ""},
    };
    for (const auto& c : cases) {
        std::string address, path;
        uint16_t port = 1;
        ASSERT_EQ(SplitUrl(c.url, &address, &port, &path), c.ok) << c.url;
        // For a refused URL only the return value is pinned; what the outputs then hold is left
        // open.
        if (!c.ok) continue;
        EXPECT_EQ(address, c.address) << c.url;
        EXPECT_EQ(port, c.port) << c.url;
        EXPECT_EQ(path, c.path) << c.url;
    }
    std::string base;
    EXPECT_TRUE(GetUrlBaseFromUrl("http://10.0.0.5:49152/desc.xml", &base));
    EXPECT_EQ(base, "http://10.0.0.5:49152");
    EXPECT_FALSE(GetUrlBaseFromUrl("http:///x", &base));
    // One slash joins the two parts, whether the base ends with it, the path starts with it, or
    // neither has one.
    EXPECT_EQ(JoinUrl("http://h/", "s.xml"), "http://h/s.xml");
    EXPECT_EQ(JoinUrl("http://h", "s.xml"), "http://h/s.xml");
    EXPECT_EQ(JoinUrl("http://h", "/s.xml"), "http://h/s.xml");
    // Ports 0 and 65535 both count as "no port given" and are left out of the host text.
    EXPECT_EQ(HostText("10.0.0.5", 0), "10.0.0.5");
    EXPECT_EQ(HostText("10.0.0.5", 65535), "10.0.0.5");
    EXPECT_EQ(HostText("10.0.0.5", 8080), "10.0.0.5:8080");
}

TEST(DescriptionReader, ReadsADescriptionOverSeveralChunksAndItsServices) {
    upnpsim::UpnpSim sim;
    sim.AddDevice(Dev(0));
    upnpsim::Device big = Dev(1, upnpsim::Fault::MixedCase);
    big.description = std::string(9000, 'd');  // more than two receive buffers
    sim.AddDevice(big);
    ASSERT_TRUE(sim.Start());
    for (size_t i : {0u, 1u}) {
        CDeviceDescription desc;
        desc.strDocumentUrl = sim.DescriptionUrl(i);
        ASSERT_TRUE(ReadDeviceDescription(desc)) << i;
        EXPECT_EQ(desc.strDocument, sim.DescriptionText(i));
        // This base ends in a slash; the device with the NoUrlBase fault, tested further down,
        // gets one without it.
        EXPECT_EQ(desc.strUrlBase, "http://127.0.0.1:" + std::to_string(sim.Port()) + "/");
        const std::string scpd = FindScpdUrl(desc.strDocument, "URN:upnp-org:serviceId:SwitchPower");
        EXPECT_EQ(scpd, "d" + std::to_string(i) + "/scpd.xml") << "element names in any case";
        std::vector<std::u16string> names;
        // ScpdText is a static text, so the action names are parsed here without a second fetch.
        EXPECT_TRUE(ReadActionNames(upnpsim::UpnpSim::ScpdText(), &names));
        EXPECT_EQ(names, (std::vector<std::u16string>{u"GetStatus", u"SetTarget"}));
        const auto icons = ReadIconList(desc.strDocument);
        ASSERT_EQ(icons.size(), 1u);
        EXPECT_EQ(icons[0].url, "/icon.png");
        EXPECT_EQ(icons[0].width, 48);
        EXPECT_EQ(icons[0].depth, 24);
    }
}

TEST(DescriptionReader, FindsTheScpdOfAServiceOfAnEmbeddedDevice) {
    // Service a belongs to the root device, b to a device inside it and c to one deeper still, so
    // the search has to descend through nested device lists.
    const std::string doc =
        "<root><device><serviceList><service><serviceId>a</serviceId><SCPDURL>/a.xml</SCPDURL></service>"
        "</serviceList><deviceList><device><serviceList><service><serviceId>b</serviceId><SCPDURL>/b.xml"
        "</SCPDURL></service></serviceList><deviceList><device><serviceList><service><serviceId>c</serviceId>"
        "<SCPDURL>/c.xml</SCPDURL></service></serviceList></device></deviceList></device></deviceList>"
        "</device></root>";
    EXPECT_EQ(FindScpdUrl(doc, "a"), "/a.xml");
    // The id matches in either case, and the URL comes back as the document writes it.
    EXPECT_EQ(FindScpdUrl(doc, "B"), "/b.xml");
    EXPECT_EQ(FindScpdUrl(doc, "c"), "/c.xml");
    EXPECT_EQ(FindScpdUrl(doc, "d"), "");
}

TEST(DescriptionReader, FaultyAnswersLeaveTheDeviceUnreported) {
    upnpsim::UpnpSim sim;
    sim.AddDevice(Dev(0, upnpsim::Fault::No200));
    sim.AddDevice(Dev(1, upnpsim::Fault::ShortBody));
    sim.AddDevice(Dev(2, upnpsim::Fault::SilentAccept));
    sim.AddDevice(Dev(3, upnpsim::Fault::EndlessBody));
    sim.AddDevice(Dev(4, upnpsim::Fault::NoContentLength));
    sim.AddDevice(Dev(5, upnpsim::Fault::NoUrlBase));
    ASSERT_TRUE(sim.Start());
    FetchLimits limits;
    // Bounds the wait for the device that accepts and then stays silent; maxBody does the same for
    // the body that never ends.
    limits.receiveMs = 1500;
    limits.maxBody = 64 * 1024;
    // Indexed in the order of the AddDevice calls above. A missing Content-Length or URL base is
    // tolerated, so the last two succeed.
    const bool expected[] = {false, false, false, false, true, true};
    for (size_t i = 0; i < 6; ++i) {
        CDeviceDescription desc;
        desc.strDocumentUrl = sim.DescriptionUrl(i);
        EXPECT_EQ(ReadDeviceDescription(desc, limits), expected[i]) << i;
    }
    // Device 5 is read again to look at its base, which is derived from the document's own URL.
    CDeviceDescription noBase;
    noBase.strDocumentUrl = sim.DescriptionUrl(5);
    ASSERT_TRUE(ReadDeviceDescription(noBase, limits));
    EXPECT_EQ(noBase.strUrlBase, "http://127.0.0.1:" + std::to_string(sim.Port()));

    // Nobody accepts: the connect's time-out ends the fetch.
    SilentPort silent(SilentPort::kAcceptsNothing);
    HttpBody body;
    limits.connectMs = 500;
    EXPECT_FALSE(HttpGet("127.0.0.1", silent.Port(), "/", &body, limits));
    EXPECT_EQ(body.total, 0u);
}

TEST(DescriptionReader, SendsTheRequestWholeHoweverLongThePath) {
    const std::string path = "/" + std::string(5000, 'p');
    // The answer names no length, so the body runs until the peer closes the connection.
    zyvtest::OneShotServer peer("HTTP/1.1 200 OK\r\n\r\nbody");
    HttpBody body;
    ASSERT_TRUE(HttpGet("127.0.0.1", peer.Port(), path, &body));
    EXPECT_EQ(body.Joined(), "body");
    // Comparing the whole request shows that no part of the 5000-character path was lost or sent
    // twice.
    EXPECT_EQ(peer.Request(),
              "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(peer.Port()) + "\r\n\r\n");
}

TEST(DescriptionReader, ResponseReaderChecksStatusHeadAndLength) {
    // A stated length must be met: 4 announced with 3 received fails, as does a number too large
    // for 64 bits. An empty body, a head without its blank line, and a 404 whose body says "200
    // OK" fail too.
    const struct {
        std::string answer;
        bool ok;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc", true},
        {"HTTP/1.1 200 OK\r\nCONTENT-LENGTH:3\r\n\r\nabc", true},
        {"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nabc", false},
        {"HTTP/1.1 200 OK\r\n\r\n", false},
        {"HTTP/1.1 404 Not Found\r\n\r\n200 OK", false},
        {"HTTP/1.1 200 OK\r\nX: y\r\n", false},
        {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nabc", false},
    };
    for (const auto& c : cases) {
        CHttpResponseReader r;
        r.Handle(c.answer.data(), c.answer.size());
        EXPECT_EQ(r.Finish(), c.ok) << c.answer;
    }
    // The body bound.
    CHttpResponseReader r(10);
    // The bound of 10 covers the body alone, since the head is already 19 bytes. Ten digits just
    // fit; one byte more is refused, and Finish then fails as well.
    const std::string head = "HTTP/1.1 200 OK\r\n\r\n0123456789";
    EXPECT_TRUE(r.Handle(head.data(), head.size()));
    EXPECT_FALSE(r.Handle("x", 1));
    EXPECT_FALSE(r.Finish());
}
