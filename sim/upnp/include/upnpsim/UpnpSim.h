// Simulated UPnP root devices for the search's tests and benchmark. One
// HTTP server (on the address it is started on) serves every device's
// description at /d<index>/desc.xml and its one service's description at
// /d<index>/scpd.xml, and takes event subscriptions at /d<index>/event
// (each answered, then followed by one event message to the subscriber that
// carries the service's Status variable); an SSDP responder answers searches for
// "upnp:rootdevice" and "ssdp:all" sent to 239.255.255.250:1900 with one
// answer per device. Faults are scripted per device.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace upnpsim {

enum class Fault {
    None,
    No200,            // the description answers "404 Not Found"
    ShortBody,        // "Content-Length: 500" and 400 bytes, then the close
    NoUrlBase,        // the description has no URLBase element
    MixedCase,        // element names in mixed case (URLBase, serviceList, SCPDURL)
    SilentAccept,     // the connection is accepted and never answered
    EndlessBody,      // a body that never ends
    NoContentLength,  // the answer has no Content-Length
    UrlWithoutPort,   // its location and URL base name no port (as a device on port 80 writes them)
};

struct Device {
    std::string udn;  // "uuid:..."
    std::string modelName, friendlyName, manufacturer, modelNumber, serialNumber, presentationUrl, description;
    std::string status = "1";  // the value the event message carries
    Fault fault = Fault::None;
};

class UpnpSim {
public:
    UpnpSim() = default;
    ~UpnpSim();
    UpnpSim(const UpnpSim&) = delete;
    UpnpSim& operator=(const UpnpSim&) = delete;

    // Devices are added before Start.
    size_t AddDevice(Device d);
    // The HTTP server on address:port (port 0: one the system picks).
    bool Start(const std::string& address = "127.0.0.1", uint16_t port = 0);
    // The SSDP responder on the multicast group, on the interface of the
    // server's address (call from the namespace the devices live in).
    bool StartSsdp();
    void Stop();

    uint16_t Port() const { return port_; }
    const std::string& Address() const { return address_; }
    std::string DescriptionUrl(size_t index) const;
    // The body the description answer carries.
    std::string DescriptionText(size_t index) const;
    static std::string ScpdText();
    int RequestCount() const { return requests_.load(); }
    int SearchCount() const { return searches_.load(); }
    int SubscriptionCount() const { return subscriptions_.load(); }
    // Event messages that the subscriber answered with 200.
    int NotificationCount() const { return notifications_.load(); }
    int UnsubscriptionCount() const { return unsubscriptions_.load(); }
    // The Host line of the last description request, as sent.
    std::string LastDescriptionHost() const;

private:
    void Serve();
    void Handle(int fd);
    void AnswerSearches();

    std::vector<Device> devices_;
    std::string address_;
    uint16_t port_ = 0;
    int listen_ = -1;
    int ssdp_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::atomic<int> searches_{0};
    std::atomic<int> subscriptions_{0}, notifications_{0}, unsubscriptions_{0};
    std::thread server_, ssdpThread_;
    mutable std::mutex lock_;
    std::vector<std::thread> conns_;
    std::string lastHost_;
};

}  // namespace upnpsim
