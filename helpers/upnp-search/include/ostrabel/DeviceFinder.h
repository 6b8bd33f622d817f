// The search program's device trees and the finder that builds them from the
// UPnP device finder's reports.
#pragma once

#include <ostrabel/DescriptionReader.h>

#include <zyvcommon/DiscoveryRecords.h>
#include <upnpapi/upnp.h>

#include <memory>
#include <string>
#include <vector>

namespace ostrabel {

class CDeviceNode;
class CServiceNode;

class IDeviceFinderSink {
public:
    virtual ~IDeviceFinderSink() = default;
    virtual void OnSearchStarted() = 0;
    virtual void OnSearchComplete() = 0;
    virtual void OnDeviceAdded(CDeviceNode* node, int index) = 0;
    virtual void OnDeviceRemoved(const std::string& displayName, const std::string& udn, int index) = 0;
};

class IServiceSink {
public:
    virtual ~IServiceSink() = default;
    virtual void OnStateVariableChanged(const std::string& name, const std::string& value) = 0;
    virtual void OnServiceInstanceDied(CServiceNode* service) = 0;
};

// The event callback of one service node: hands the service's notifications
// to the service sink; without a sink (before registration, or once its node
// is gone) it does nothing.
class CServiceCallback : public zyv::upnp::IUPnPServiceCallback {
public:
    explicit CServiceCallback(CServiceNode* node) : m_pNode(node) {}
    HRESULT StateVariableChanged(const zyv::upnp::UPnPService& service, const std::string& name,
                                 const std::string& value) override;
    HRESULT ServiceInstanceDied(const zyv::upnp::UPnPService& service) override;

    CServiceNode* m_pNode;
    IServiceSink* m_pSink = nullptr;  // none until registration
};

class CServiceNode {
public:
    CServiceNode() : m_pCallback(std::make_shared<CServiceCallback>(this)) {}
    // The service may still hold the callback: it is cut off from the node.
    ~CServiceNode() {
        m_pCallback->m_pNode = nullptr;
        m_pCallback->m_pSink = nullptr;
    }
    CServiceNode(const CServiceNode&) = delete;
    CServiceNode& operator=(const CServiceNode&) = delete;

    std::string m_strServiceId;
    zyv::upnp::UPnPService m_service;
    std::string m_strDescriptionUrl;
    std::vector<std::u16string> m_actionNames;
    CDeviceNode* m_pParent = nullptr;
    std::shared_ptr<CServiceCallback> m_pCallback;
};

class CDeviceNode {
public:
    CDeviceNode(std::string udn, CDeviceNode* parent) : m_strUdn(std::move(udn)), m_pParent(parent) {}
    // Services, the device, the display name and the children, to any depth.
    void Attach(const std::shared_ptr<zyv::upnp::UPnPDevice>& device);
    void MakeDisplayName();
    CDeviceNode* Root();

    std::string m_strUdn;
    std::string m_strDisplayName;
    std::shared_ptr<zyv::upnp::UPnPDevice> m_pDevice;
    CDeviceNode* m_pParent;
    std::vector<std::unique_ptr<CServiceNode>> m_services;
    std::vector<std::unique_ptr<CDeviceNode>> m_children;
    CDeviceDescription m_description;  // root devices only
    std::vector<CDeviceIcon> m_icons;
};

// Root-first, depth-first: each service's description URL and action names.
void ReadServiceDescription(CServiceNode& service, const FetchLimits& limits = {});
void ReadServiceDescriptions(CDeviceNode& node, const FetchLimits& limits = {});
void ReadIcons(CDeviceNode& root);

// The record of a device: its seven properties, each cut at a character
// boundary to 255 bytes.
tagUPnPDeviceInfo BuildDeviceRecord(const zyv::upnp::UPnPDevice& device);

class CDeviceFinder : public zyv::upnp::IUPnPDeviceFinderCallback {
public:
    CDeviceFinder() = default;
    ~CDeviceFinder() override;

    void SetSinks(IDeviceFinderSink* devices, IServiceSink* services) {
        m_pDeviceSink = devices;
        m_pServiceSink = services;
    }
    // False when the finder cannot be made or the find cannot start.
    bool StartSearch(const std::string& type);

    HRESULT DeviceAdded(LONG find, const std::shared_ptr<zyv::upnp::UPnPDevice>& device) override;
    HRESULT DeviceRemoved(LONG find, const std::string& udn) override;
    HRESULT SearchComplete(LONG find) override;

    const std::vector<std::unique_ptr<CDeviceNode>>& RootDevices() const { return m_roots; }
    FetchLimits m_limits;

private:
    void RegisterServiceCallbacks(CDeviceNode& node);

    std::unique_ptr<zyv::upnp::CUPnPDeviceFinder> m_pFinder;
    LONG m_lFindData = 0;
    std::vector<std::unique_ptr<CDeviceNode>> m_roots;
    IDeviceFinderSink* m_pDeviceSink = nullptr;
    IServiceSink* m_pServiceSink = nullptr;
};

}  // namespace ostrabel
