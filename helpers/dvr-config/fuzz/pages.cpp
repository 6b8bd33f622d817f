// The page codecs on any bytes: a received array into each block and page,
// then the collection back into a block.
#include <tulverin/Pages.h>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::vector<BYTE> array(data + 1, data + size);
    tulverin::SetupBlocks blocks;
    tulverin::CLinkPage link(blocks);
    tulverin::CWebPage web(blocks);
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
    return 0;
}
