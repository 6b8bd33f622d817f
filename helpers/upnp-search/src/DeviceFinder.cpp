/*
 * Runs the asynchronous UPnP search and turns the devices it reports into trees of CDeviceNode and
 * CServiceNode objects. StartSearch creates the finder and passes this object as its callback;
 * DeviceAdded then reads the root's description, attaches services and child devices, fetches the
 * service descriptions and hands the finished root to the device sink. Roots belong to m_roots,
 * while parent links and the node pointer given to the sink are plain pointers, good only as long
 * as the root stays there.
 */
#include <ostrabel/DeviceFinder.h>

#include <win/utf8text.h>

#include <cstring>

namespace ostrabel {

using zyv::upnp::UPnPDevice;

// Meant to run once per node, since it appends to m_services and m_children without clearing them.
// Child devices without a unique name are left out together with everything below them.
void CDeviceNode::Attach(const std::shared_ptr<UPnPDevice>& device) {
    for (const auto& s : device->Services) {
        auto node = std::make_unique<CServiceNode>();
        node->m_strServiceId = s.id;
        node->m_service = s;
        node->m_pParent = this;
        m_services.push_back(std::move(node));
    }
    m_pDevice = device;
    // Needs m_pDevice, which is why it comes after the assignment; without it the name would fall
    // back to the UDN.
    MakeDisplayName();
    if (!device->HasChildren()) return;
    for (const auto& c : device->Children) {
        if (!c || c->UniqueDeviceName.empty()) continue;
        auto child = std::make_unique<CDeviceNode>(c->UniqueDeviceName, this);
        child->Attach(c);
        m_children.push_back(std::move(child));
    }
}

HRESULT CServiceCallback::StateVariableChanged(const zyv::upnp::UPnPService&, const std::string& name,
                                               const std::string& value) {
    if (m_pSink) m_pSink->OnStateVariableChanged(name, std::string(value));
    return S_OK;
}

HRESULT CServiceCallback::ServiceInstanceDied(const zyv::upnp::UPnPService&) {
    if (m_pSink && m_pNode) m_pSink->OnServiceInstanceDied(m_pNode);
    return S_OK;
}

// Takes the first that is not empty of model name, friendly name and UDN. Model name "M1" and UDN
// "uuid:7" give "M1 (uuid:7)".
void CDeviceNode::MakeDisplayName() {
    std::string name = m_pDevice ? m_pDevice->ModelName : std::string();
    if (name.empty() && m_pDevice) name = m_pDevice->FriendlyName;
    if (name.empty()) name = m_strUdn;
    m_strDisplayName = name + " (" + m_strUdn + ")";
}

CDeviceNode* CDeviceNode::Root() {
    CDeviceNode* n = this;
    while (n->m_pParent) n = n->m_pParent;
    return n;
}

// Leaves the service as it is when a step fails, so it stays in the tree without action names. The
// document and URL base are read from the root node, because DeviceAdded stores the description
// only there.
void ReadServiceDescription(CServiceNode& service, const FetchLimits& limits) {
    CDeviceNode* root = service.m_pParent->Root();
    const std::string scpd = FindScpdUrl(root->m_description.strDocument, service.m_strServiceId);
    if (scpd.empty()) return;
    service.m_strDescriptionUrl = JoinUrl(root->m_description.strUrlBase, scpd);
    std::string address, path;
    uint16_t port = 0;
    if (!SplitUrl(service.m_strDescriptionUrl, &address, &port, &path)) return;
    HttpBody body;
    if (!HttpGet(address, port, path, &body, limits) || body.total == 0) return;
    const std::string text = body.Joined();
    if (!text.empty()) ReadActionNames(text, &service.m_actionNames);
}

void ReadServiceDescriptions(CDeviceNode& node, const FetchLimits& limits) {
    for (auto& s : node.m_services) ReadServiceDescription(*s, limits);
    for (auto& c : node.m_children) ReadServiceDescriptions(*c, limits);
}

void ReadIcons(CDeviceNode& root) {
    auto icons = ReadIconList(root.m_description.strDocument);
    if (!icons.empty()) root.m_icons = std::move(icons);
}

tagUPnPDeviceInfo BuildDeviceRecord(const UPnPDevice& d) {
    tagUPnPDeviceInfo info;
    // Clears padding and unused field ends as well, since the record is later sent as raw bytes.
    std::memset(&info, 0, sizeof info);
    zyv::Utf8CopyToField(info.ModelName, d.ModelName.c_str());
    zyv::Utf8CopyToField(info.FriendlyName, d.FriendlyName.c_str());
    zyv::Utf8CopyToField(info.Description, d.Description.c_str());
    zyv::Utf8CopyToField(info.ManufacturerName, d.ManufacturerName.c_str());
    zyv::Utf8CopyToField(info.ModelNumber, d.ModelNumber.c_str());
    zyv::Utf8CopyToField(info.PresentationURL, d.PresentationURL.c_str());
    zyv::Utf8CopyToField(info.SerialNumber, d.SerialNumber.c_str());
    return info;
}

CDeviceFinder::~CDeviceFinder() {
    if (m_pFinder) m_pFinder->CancelAsyncFind(m_lFindData);
}

// A search still running is cancelled first, and the sink is told that it is complete. The old
// roots are dropped only after the new search has started, so a failed start leaves them in place.
bool CDeviceFinder::StartSearch(const std::string& type) {
    if (m_pFinder) {
        if (SUCCEEDED(m_pFinder->CancelAsyncFind(m_lFindData)) && m_pDeviceSink) m_pDeviceSink->OnSearchComplete();
        m_pFinder.reset();
    }
    m_pFinder = std::make_unique<zyv::upnp::CUPnPDeviceFinder>();
    if (FAILED(m_pFinder->CreateAsyncFind(type, 0, this, &m_lFindData))) {
        m_pFinder.reset();
        return false;
    }
    if (FAILED(m_pFinder->StartAsyncFind(m_lFindData))) {
        m_pFinder->CancelAsyncFind(m_lFindData);
        m_pFinder.reset();
        return false;
    }
    m_roots.clear();
    if (m_pDeviceSink) m_pDeviceSink->OnSearchStarted();
    return true;
}

void CDeviceFinder::RegisterServiceCallbacks(CDeviceNode& node) {
    for (auto& s : node.m_services) {
        s->m_pCallback->m_pSink = m_pServiceSink;
        // A service without events, or one that refuses, is still kept.
        s->m_service.AddCallback(s->m_pCallback);
    }
    for (auto& c : node.m_children) RegisterServiceCallbacks(*c);
}

// The order matters: the description must be in the root before services and icons are read from
// it, and Attach must have made the service nodes before they are filled and given callbacks. A
// device that cannot be used is passed over with S_OK.
HRESULT CDeviceFinder::DeviceAdded(LONG, const std::shared_ptr<UPnPDevice>& device) {
    if (!device || device->UniqueDeviceName.empty()) return S_OK;
    CDeviceDescription desc;
    desc.strDocumentUrl = device->DocumentURL;
    if (!ReadDeviceDescription(desc, m_limits)) return S_OK;
    auto root = std::make_unique<CDeviceNode>(device->UniqueDeviceName, nullptr);
    root->m_description = desc;
    root->Attach(device);
    ReadServiceDescriptions(*root, m_limits);
    RegisterServiceCallbacks(*root);
    ReadIcons(*root);
    // Stored before the sink is called, so the pointer it receives already has its owner.
    m_roots.push_back(std::move(root));
    if (m_pDeviceSink) m_pDeviceSink->OnDeviceAdded(m_roots.back().get(), (int)m_roots.size() - 1);
    return S_OK;
}

HRESULT CDeviceFinder::DeviceRemoved(LONG, const std::string& udn) {
    for (size_t i = 0; i < m_roots.size(); ++i) {
        if (m_roots[i]->m_strUdn != udn) continue;
        // The name is copied because erase destroys the node. The sink gets the index the root had
        // before it was removed; roots after it move down by one.
        const std::string name = m_roots[i]->m_strDisplayName;
        m_roots.erase(m_roots.begin() + (ptrdiff_t)i);
        if (m_pDeviceSink) m_pDeviceSink->OnDeviceRemoved(name, udn, (int)i);
        break;
    }
    return S_OK;
}

HRESULT CDeviceFinder::SearchComplete(LONG) {
    if (m_pDeviceSink) m_pDeviceSink->OnSearchComplete();
    return S_OK;
}

}  // namespace ostrabel
