// The view's side of the export tab: the file player's pictures of a
// conversion come back from the tile's queue thread decoded and go into the
// export page's AVI file; the export channel's sound goes there decoded; the
// end of the file ends the conversion; the page probes a file's picture size
// through the view.
#include <playershell/DialogPlayerExportPage.h>
#include <playershell/PlayerHelpers.h>
#include <playershell/PlayerTime.h>
#include <playershell/TalPlayerView.h>
#include <playershell/WndPlayerMonitor.h>
#include <playershell/WndPlayerMonitorManager.h>

#include <zyvcodec/ZyvCodec.h>
#include <zyvisdk/ZyviFileFormat.h>
#include <zyvisdk/ZyviPlayback.h>
#include <zyvisdk/ZyviSDK.h>
#include <zyvisdk/ZyviTypes.h>

#include <cstring>

BOOL CTalPlayerView::WriteExportFrame(const CZyvPicture& picture, time_t time, int milliseconds) {
    CDialogPlayerExportPage* page = m_pExportPage;
    if (!page) return FALSE;
    return page->FrameWriter().WritePicture(picture, time, milliseconds);
}

// A local file's sound: at normal forward play only; on the export tab the
// decoded samples of the export channel go into the conversion.
void CTalPlayerView::OnFileAudioFrame(const void* packet) {
    const auto* p = static_cast<const ZYVI_NVR_VIDEO_DATA*>(packet);
    if (!p || !p->pHeader || !IsStreamAccepted()) return;
    if ((m_nPlayControl & 0xFFFF) != 1 || m_nPlaySpeed != 1) return;
    if (m_nPageTab != 1 && m_nPageTab != 3) return;
    ZYVI_FRAME_HEADER h;
    std::memcpy(&h, p->pHeader, sizeof h);
    if (!IsChannelInMask(h.wChannel, m_fileInfo.masks, m_fileInfo.masks + 2)) return;
    const BYTE* data = p->pData ? static_cast<const BYTE*>(p->pData)
                                : static_cast<const BYTE*>(p->pHeader) + ZYVI_FRAME_HEADER_SIZE;
    const bool exporting = m_nPageTab == 3 && m_pExportPage && m_pExportPage->IsConverting();
    if (!DecodeAudioFrame(static_cast<int>(h.dwCodec), static_cast<int>(h.dwLength), data,
                          exporting ? &m_exportSound : nullptr) ||
        !exporting)
        return;
    const time_t t =
        ::RecorderTimeToLocal(h.dwTime, m_fileZone.Zone, m_fileZone.Dst, m_fileZone.Correction, m_pcZone.Correction);
    m_pExportPage->FrameWriter().WriteSound(m_exportSound.data(), static_cast<int>(m_exportSound.size()), t,
                                            h.wMillisecond);
}

void CTalPlayerView::FinishExportAtFileEnd() {
    if (m_pExportPage && m_pExportPage->IsConverting()) m_pExportPage->FinishAviExport();
}

void CTalPlayerView::SetFilePlayUnpaced(bool unpaced) {
    if (CZyviSDK* sdk = Sdk()) sdk->FilePlaySetUnpaced(unpaced ? TRUE : FALSE);
}

BOOL CTalPlayerView::ProbeFrameSize(int codecId, const BYTE* data, int size, int* width, int* height) {
    if (width) *width = 0;
    if (height) *height = 0;
    if (!data || size <= 0) return FALSE;
    CZyvCodec codec;
    const int params[2] = {codecId == 0x40002 ? 6 : 0, 0};
    if (!codec.Open(codecId, params)) return FALSE;
    // Some decoders give their first picture only after a second frame.
    CZyvPicturePtr picture;
    codec.Decode(data, size, &picture);
    if (codecId != 8 || !picture) codec.Decode(data, size, &picture);
    if (!picture) picture = codec.GetLastDecode();
    if (!picture || picture->GetWidth() <= 0 || picture->GetHeight() <= 0) return FALSE;
    if (width) *width = picture->GetWidth();
    if (height) *height = picture->GetHeight();
    return TRUE;
}
