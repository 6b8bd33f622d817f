// A device plug-in for the client's tests whose one model serves a single
// session at a time (a recorder the player must have to itself). It connects
// nothing: the tests only read its model description.
#include <zyvdpm/ZyvDPM.h>

namespace {

// Publishes a single model description through an exported function, while creating or using a
// session is refused. A static object creates the plug-in when the library loads and deletes it at
// unload; the exported function only hands out the pointer.
constexpr int kModelID = 0x7E02;

class COneSessionDP : public CZyvDP {
public:
    COneSessionDP() {
        auto* spec = new CZyvModelSpec();
        CZyvModelBasicSpec& b = spec->GetBasicSpec();
        b.m_nModelID = kModelID;
        b.m_strModelName = "One-session recorder";
        b.m_nVendorID = 0x7E;
        b.m_strVendorName = "Test";
        b.m_nMaxSession = 1;
        spec->GetChannelSpec().m_nChannels = 4;
        // The key repeats m_nModelID, so a lookup by model number and the description it finds
        // agree.
        m_modelSpecs.Set(kModelID, spec);
    }
    BOOL InitDP() override { return TRUE; }
    void DeinitDP() override {}
    void Hook1(DWORD) override {}
    void Hook2(DWORD) override {}
    BOOL CreateDeviceSession(CZyvSession*) override { return FALSE; }
    void DestroyDeviceSession(CZyvSession*) override {}
    ZYV_RESULT Connect(CZyvSession*) override { return ZYV_ERR_NOT_SUPPORTED; }
    ZYV_RESULT Disconnect(CZyvSession*) override { return ZYV_ERR_NOT_SUPPORTED; }
    ZYV_RESULT SetLiveVideo(CZyvSession*, int64_t&) override { return ZYV_ERR_NOT_SUPPORTED; }
    ZYV_RESULT SetLiveAudio(CZyvSession*, int64_t&) override { return ZYV_ERR_NOT_SUPPORTED; }
    ZYV_RESULT SetMic(CZyvSession*, int64_t&) override { return ZYV_ERR_NOT_SUPPORTED; }
    ZYV_RESULT GetVideoInfo(CZyvSession*, int) override { return ZYV_ERR_NOT_SUPPORTED; }
    ZYV_RESULT SetVideoInfo(CZyvSession*, int, int, int, int, int) override { return ZYV_ERR_NOT_SUPPORTED; }
    ZYV_RESULT ControlPTZ(CZyvSession*, int, int, int, int) override { return ZYV_ERR_NOT_SUPPORTED; }
    ZYV_RESULT RelayOut(CZyvSession*, int, int, int, int) override { return ZYV_ERR_NOT_SUPPORTED; }
};

COneSessionDP* g_dp = nullptr;

// Defined after g_dp, and the destructor clears the pointer so that a late call gets null instead
// of a deleted object.
struct ModuleLife {
    ModuleLife() { g_dp = new COneSessionDP(); }
    ~ModuleLife() {
        delete g_dp;
        g_dp = nullptr;
    }
} g_life;

}  // namespace

// C linkage keeps the name unmangled for lookup by name. The caller borrows the object; g_life
// deletes it.
extern "C" __attribute__((visibility("default"))) CZyvDP* GetZyvDPInterface() { return g_dp; }
