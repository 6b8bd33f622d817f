// The UPnP device finder: an asynchronous search for a device type, each
// root device reported once (by its unique device name) with the properties,
// services and embedded devices of its description, and the end of the
// search window reported as the search's completion: the window lasts
// exactly SearchSeconds() from StartAsyncFind, and every device that answered
// within it is reported (its description read or given up) before the
// completion.
//
// Calls into the callback arrive on the thread that started the find, one at
// a time, from its message queue (as an apartment-threaded finder delivers
// them); none arrives after CancelAsyncFind has returned. A service of a
// found device takes event callbacks (a GENA subscription of the finder's);
// their calls arrive the same way, until the find is cancelled.
#pragma once

#include <win/types.h>

#include <memory>
#include <string>
#include <vector>

namespace zyv::upnp {

class IUPnPServiceCallback;
struct FinderEvents;  // the subscriptions of the finder that read a service

struct UPnPService {
    std::string id;           // serviceId
    std::string type;         // serviceType
    std::string eventSubUrl;  // absolute; empty when the service has none
    std::weak_ptr<FinderEvents> finder;

    // Subscribes to the service's events; the callback is held until the
    // find ends. E_FAIL when the service has no event URL or its find has ended.
    HRESULT AddCallback(std::shared_ptr<IUPnPServiceCallback> callback) const;
};

class IUPnPServiceCallback {
public:
    virtual ~IUPnPServiceCallback() = default;
    virtual HRESULT StateVariableChanged(const UPnPService& service, const std::string& name,
                                         const std::string& value) = 0;
    // The subscription is lost (it expired or could not be renewed).
    virtual HRESULT ServiceInstanceDied(const UPnPService& service) = 0;
};

// One device of a description (a root device or an embedded one).
struct UPnPDevice {
    std::string UniqueDeviceName;
    std::string FriendlyName, ModelName, Description, ManufacturerName, ModelNumber, PresentationURL, SerialNumber;
    std::string DocumentURL;  // the root device's description location
    std::vector<UPnPService> Services;
    std::vector<std::shared_ptr<UPnPDevice>> Children;
    bool HasChildren() const { return !Children.empty(); }
};

class IUPnPDeviceFinderCallback {
public:
    virtual ~IUPnPDeviceFinderCallback() = default;
    virtual HRESULT DeviceAdded(LONG lFindData, const std::shared_ptr<UPnPDevice>& device) = 0;
    virtual HRESULT DeviceRemoved(LONG lFindData, const std::string& udn) = 0;
    virtual HRESULT SearchComplete(LONG lFindData) = 0;
};

class CUPnPDeviceFinder {
public:
    CUPnPDeviceFinder();
    ~CUPnPDeviceFinder();
    CUPnPDeviceFinder(const CUPnPDeviceFinder&) = delete;
    CUPnPDeviceFinder& operator=(const CUPnPDeviceFinder&) = delete;

    // E_FAIL when the UPnP stack cannot start on this machine's interfaces.
    HRESULT CreateAsyncFind(const std::string& type, DWORD flags, IUPnPDeviceFinderCallback* callback, LONG* find);
    HRESULT StartAsyncFind(LONG find);
    HRESULT CancelAsyncFind(LONG find);

    struct Impl;

private:
    std::shared_ptr<Impl> m_impl;
};

// The search window in seconds (the devices' answer delay): the setting
// ZYV_UPNP_SEARCH_SECONDS, 3 by default (1 to 30).
int SearchSeconds();

}  // namespace zyv::upnp
