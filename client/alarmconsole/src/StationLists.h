// The device and camera lists that the station's pages fill from the
// device cache and the user's camera access.
#pragma once

#include <mfc/afxwin.h>

namespace alarmstation {

CString Str(UINT id);
// The device of the name, the newest cache entry first; -1 when none.
int FindDeviceIdByName(const CString& name);
// The first camera of the device with the name; -1 when none.
int FindCameraNumberByName(int device, const CString& name);
// The cached name of the device's camera n; empty when none.
CString CameraNameOf(int device, int n);
CString DeviceNameOf(int device);
CString SelectedText(CComboBox& c);
void SelectFirst(CComboBox& c);
// True when one of the access row's camera flags is set.
bool AnyCameraFlag(const struct tagDeviceAccessInfo& a);
// The cameras of the first device of the name that the user may see, in
// camera-number order, empty names left out; the first selected.
void FillCamerasFor(const CString& deviceText, CComboBox& cameras);

}  // namespace alarmstation
