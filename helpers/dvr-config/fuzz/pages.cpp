// The page codecs on any bytes: a received array into each block and page,
// a few edits, then the collection back into a block.
#include <tulverin/Pages.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The first byte steers the edits and the rest is the received array. A section runs only when the
// array is long enough for its block: 60 bytes reach the System page, while the Screen page needs
// 345.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::vector<BYTE> array(data + 1, data + size);
    tulverin::SetupBlocks blocks;
    tulverin::CLinkPage link(blocks);
    tulverin::CWebPage web(blocks);
    // The model code is set before LoadPage, as the form's channel count depends on it.
    web.m_wModelCode = (data[0] & 1) ? 8194 : 16400;
    size_t width = 0;
    std::vector<BYTE> out;
    if (tulverin::FromTransfer(tulverin::BLOCK_LINK, array, &blocks.link)) {
        link.LoadPage();
        link.ValidateAddress();
        link.SetSerialType(data[0] & 1);
        link.SetSerial(tulverin::CLinkPage::kParity, data[0]);
        link.CollectPage(&out, &width);
    }
    if (tulverin::FromTransfer(tulverin::BLOCK_WEB, array, &blocks.web)) {
        web.LoadPage();
        web.ChooseChannel(data[0] % 4);
        web.SetFrameRate(data[0] % 30);
        web.CollectPage(&out, &width);
    }
    const int pick = data[0];
    if (tulverin::FromTransfer(tulverin::BLOCK_SCREEN, array, &blocks.screen)) {
        tulverin::CScreenPage screen(blocks);
        screen.m_wModelCode = (pick & 2) ? 32771 : 32769;
        screen.LoadPage();
        // The remainder reaches 16, which is out of range for both models, so the refused choice
        // is exercised too and channel 0 stays chosen.
        screen.ChooseChannel(pick % 17);
        screen.SetContrast(pick % 20);
        screen.SetTitle(
            std::string(reinterpret_cast<const char*>(array.data()), array.size() < 40 ? array.size() : 40));
        screen.CollectPage(&out, &width);
    }
    if (tulverin::FromTransfer(tulverin::BLOCK_EVENT, array, &blocks.event)) {
        tulverin::CEventPage event(blocks);
        event.LoadPage();
        // With 16 channels, index 16 is "ALL" and 17 is past the list and ignored.
        event.ChooseSensorChannel(pick % 18);
        event.SetSensorType(pick & 1);
        event.ChooseMotionChannel(pick % 17);
        event.SetMotion(pick & 1);
        event.CollectPage(&out, &width);
    }
    if (tulverin::FromTransfer(tulverin::BLOCK_SYSTEM, array, &blocks.system)) {
        tulverin::CSystemPage system(blocks);
        system.LoadPage();
        system.ChooseChannel(pick % 17);
        // The number can exceed a byte: 255 * 7 = 1785 is stored as its low 8 bits, 249.
        system.SetCameraId(std::to_string(pick * 7));
        system.CollectPage(&out, &width);
    }
    return 0;
}
