// fenwaly-pack <definition list> <program>: makes a definition file of each
// line of the list and appends them to the program as its patch data (target
// the setup databases). Run by the build after the program is linked.
#include <fenwaly/ModelDefinition.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

CModelOption Option(LONG value, DWORD number, const char* label, LONG attr2 = 0) {
    CModelOption o;
    o.m_value.m_lVal = value;
    o.m_nNumber = number;
    o.m_strLabel = label;
    o.m_attr[1] = attr2;
    return o;
}

// One definition of the list: the identity and counts of the line, the
// options of its kind.
bool MakeDefinition(const std::string& line, CModelDefinition& d) {
    std::istringstream in(line);
    int number = 0, kind = 0, channels = 0, audioIn = 0, audioOut = 0, relays = 0, sensors = 0;
    std::string name, firmware, codecs;
    // Ten fields parted by white space, so a name cannot hold a space and the codec list is one
    // word such as 8,28. Text after the tenth field is ignored.
    if (!(in >> number >> kind >> name >> firmware >> channels >> audioIn >> audioOut >> relays >> sensors >> codecs))
        return false;
    // 512 to 1023 are the numbers with bit 9 set and bit 10 clear, the test of IsPatchRangeModel;
    // staying under 2048 also keeps them clear of the kind, which starts at bit 11.
    if (number < 512 || number > 1023 || (kind != 0 && kind != 2)) return false;  // the patch range
    d = CModelDefinition();
    // Number 512 of kind 2 gives 16777216 + 360448 + 4096 + 512 = 17142272.
    d.m_dwModelId = (1u << 24) | (11u << 15) | (static_cast<DWORD>(kind) << 11) | static_cast<DWORD>(number);
    d.m_strOemTag = "WK";
    d.m_strMaker = "Seyeon Tech";
    d.m_strModelName = name.c_str();
    d.m_strFirmware = firmware.c_str();
    std::istringstream cs(codecs);
    // The order counts: the NVR patcher writes the first codec as the model's default format.
    for (std::string c; std::getline(cs, c, ',');) d.m_videoCodecs.push_back(std::stol(c));
    const char* const cameraSizes[] = {"160x112", "320x240", "640x480", "704x480"};
    const char* const recorderSizes[] = {"QCIF", "CIF", "2CIF", "4CIF"};
    // Values count from 0 and numbers from 1; the NVR patcher stores the number, so 320x240 goes
    // in as 2.
    for (DWORD i = 0; i < 4; ++i)
        d.m_resolutions.push_back(Option(static_cast<LONG>(i), i + 1, (kind == 0 ? cameraSizes : recorderSizes)[i]));
    const char* const rates[] = {"30", "15", "7.5", "3.25", "1"};
    for (DWORD i = 0; i < 5; ++i) d.m_frameRates.push_back(Option(static_cast<LONG>(i), i + 1, rates[i], 1));
    const char* const qualities[] = {"Low Compression", "Highest", "High", "Normal", "Low", "Lowest"};
    for (DWORD i = 0; i < 6; ++i) {
        CModelGroupOption q;
        // Assigns the base part alone; the group is a member of the derived type and is set apart.
        static_cast<CModelOption&>(q) = Option(static_cast<LONG>(i), i + 1, qualities[i]);
        q.m_strGroup = "Quality";
        d.m_qualities.push_back(q);
    }
    d.m_keyTableA[0] = 15;
    d.m_keyTableB[0] = 15;
    if (audioIn > 0 || audioOut > 0) {
        // Mu-law, mono, 8000 samples of 8 bits a second: 1 byte a block, hence 8000 bytes a
        // second.
        WAVEFORMATEX ulaw{7, 1, 8000, 8000, 1, 8, 0};
        if (audioIn > 0) {
            d.m_audioInCodecs = {7};
            d.m_audioInFormat = ulaw;
        }
        if (audioOut > 0) {
            d.m_audioOutCodecs = {7};
            d.m_audioOutFormat = ulaw;
        }
    }
    d.m_nVideoChannels = channels;
    d.m_nAudioInputs = audioIn;
    d.m_nAudioOutputs = audioOut;
    d.m_nRelayOutputs = relays;
    d.m_nSensorInputs = sensors;
    // Must follow the id, from which the mask is worked out: kind 0 gives 35, kind 2 gives 51.
    d.m_dwEventMask = CModelDefinition::DefaultEventMask(d.m_dwModelId);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: fenwaly-pack <definition list> <program>\n";
        return 2;
    }
    std::ifstream list(argv[1]);
    if (!list) {
        std::cerr << "fenwaly-pack: cannot read " << argv[1] << "\n";
        return 1;
    }
    // The whole list is turned into records before the program is opened, so a bad line leaves it
    // unchanged.
    std::vector<std::pair<std::string, std::string>> records;
    int lineNumber = 0;
    for (std::string line; std::getline(list, line);) {
        ++lineNumber;
        if (line.empty() || line[0] == '#') continue;
        CModelDefinition d;
        if (!MakeDefinition(line, d)) {
            std::cerr << "fenwaly-pack: " << argv[1] << ":" << lineNumber << ": not a definition\n";
            return 1;
        }
        d.m_strVersion = "1.2.7.10";
        // The dialog puts this name behind the current folder, and the patchers read the model id
        // back from its decimal title.
        records.emplace_back("\\deviceplugin\\seyeon\\" + std::to_string(d.m_dwModelId) + ".kvq", d.Serialize());
    }
    std::fstream program(argv[2], std::ios::in | std::ios::out | std::ios::binary | std::ios::ate);
    if (!program) {
        std::cerr << "fenwaly-pack: cannot open " << argv[2] << "\n";
        return 1;
    }
    // The program was opened at its end, so this is both its size and the place where the block
    // will start; the trailer stores it.
    const auto size = static_cast<DWORD>(program.tellp());
    const std::string block = CPatchPackage::MakeBlock(records, false, size);
    program.write(block.data(), static_cast<std::streamsize>(block.size()));
    return program ? 0 : 1;
}
