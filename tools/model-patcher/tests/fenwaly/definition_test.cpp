// Definition files of every version rule and the appended patch data,
// against hand-written bytes.
#include <fenwaly/ModelDefinition.h>

#include <zyvtest/ScratchFolder.h>
#include <zyvtest/TempRoot.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace {

// Bytes from hex text (blanks ignored).
std::string Hex(const std::string& hex) {
    // Blanks are dropped before pairing, so "0182 0501" and "01820501" give the same four bytes.
    // An odd last digit would be left out.
    std::string out, digits;
    for (char c : hex)
        if (c != ' ') digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    return out;
}

// A text field: its count, then its ASCII bytes.
std::string Txt(const std::string& s) {
    // The count is four bytes, lowest first, and only the lowest is set, which limits the text to
    // 255 bytes. "WK" becomes 02 00 00 00 57 4B.
    std::string out = Hex("00000000");
    out[0] = static_cast<char>(s.size());
    return out + s;
}

// The pieces of the fixtures, field by field in file order.
const std::string kIdentity = Hex("0182 0501") + Txt("WK") + Txt("Seyeon Tech") + Txt("NC-1") + Txt("4.11");
// These numbers differ from one another, so a field that is read from its neighbour's place fails
// the comparison.
const std::string kId1 = Hex("a1000000"), kId2 = Hex("a2000000"), kId3 = Hex("a3000000");
// Four lists, each led by its count: two codecs, one resolution labelled "320x240", no frame
// rates, and one option in the group "Quality" with type 3, value 5 and label "Low".
const std::string kVideoLists = Hex("02000000 1c000000 08000000")  // codecs 28, 8
                                + Hex("01000000 16000000 03000000 01000000") + Txt("320x240") +
                                Hex("00000000 02000000 00000000 00000000 00000000") + Hex("00000000")  // no frame rates
                                + Hex("01000000") + Txt("Quality") + Hex("03000000 05000000 02000000") + Txt("Low") +
                                Hex("00000000 00000000 00000000 00000000 00000000");
const std::string kVideo12 = Hex("b1000000 b2000000"), kVideo3 = Hex("b3000000"), kVideo4 = Hex("b4000000");
// The 13 is expected in table B under key 0. The 0x99 turns up in neither table, and the 15
// expected in table A does not come from these bytes.
const std::string kLegacyPair = Hex("99000000 0d000000");
// Three pairs of key and value: 0 to 15, 1 to 7, 2 to 13. In table B the 15 of key 0 is expected
// back as 5, unless the later key tables replace it.
const std::string kLegacyTable = Hex("03000000 00000000 0f000000 01000000 07000000 02000000 0d000000");
const std::string kKeyTables = Hex("01000000 00000000 0f000000") + Hex("01000000 00000000 0e000000");
// Holds two 18-byte WAVEFORMATEX structures. The first is PCM, mono, 8000 samples and 16000 bytes
// a second, 16 bits; the second is zero but for a cbSize of 18.
const std::string kAudio = Hex("01000000 07000000") + Hex("0100 0100 401f0000 803e0000 0200 1000 0000") +
                           Hex("00000000") + Hex("0000 0000 00000000 00000000 0000 0000 1200");
const std::string kControl13 = Hex("c1000000 c2000000 c3000000"), kControl4 = Hex("c4000000");
// The last two numbers are the relay outputs (2) and the sensor inputs (3).
const std::string kCounts = Hex("00000000") + Hex("01000000 01000000 01000000 02000000 03000000");
const std::string kTail15 = Hex("d1000000 d2000000 d3000000 d4000000 d5000000"), kTail6 = Hex("d6000000");
const std::string kDropped = Hex("ee000000 ee000000"), kMask = Hex("21000000");

// The flags say which optional pieces Fixture writes for a version; a and b are the key tables
// expected after reading.
struct Layout {
    const char* version;
    bool id2, id3, video3, video4, pair, table, keys, control4, tail6, dropped, mask;
    std::map<LONG, LONG> a, b;
};

const Layout kLayouts[] = {
    {"1.0.0.0", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}, {}},
    {"1.2.3.0", 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, {}, {}},
    {"1.2.4.0", 1, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, {{0, 15}}, {{0, 13}}},
    {"1.2.4.1", 1, 0, 1, 1, 1, 0, 0, 1, 0, 0, 0, {{0, 15}}, {{0, 13}}},
    {"1.2.4.2", 1, 0, 1, 1, 1, 1, 0, 1, 0, 0, 0, {{0, 15}}, {{0, 5}, {1, 7}, {2, 13}}},
    {"1.2.5.0", 1, 0, 1, 1, 1, 1, 0, 1, 0, 0, 0, {{0, 15}}, {{0, 5}, {1, 7}, {2, 13}}},
    {"1.2.6.5", 1, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, {{0, 15}}, {{0, 14}, {1, 7}, {2, 13}}},
    {"1.2.7.0", 1, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, {{0, 15}}, {{0, 14}}},
    {"1.2.7.1", 1, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0, {{0, 15}}, {{0, 14}}},
    {"1.2.7.2", 1, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1, {{0, 15}}, {{0, 14}}},
    {"1.2.7.3", 1, 0, 1, 1, 0, 0, 1, 1, 1, 0, 1, {{0, 15}}, {{0, 14}}},
    {"1.2.7.8", 1, 1, 1, 1, 0, 0, 1, 1, 1, 0, 1, {{0, 15}}, {{0, 14}}},
    {"1.2.7.10", 1, 1, 1, 1, 0, 0, 1, 1, 1, 0, 1, {{0, 15}}, {{0, 14}}},
};

// Joins the pieces in file order. A piece the version lacks leaves no gap, so a wrong version rule
// shifts everything read after it.
std::string Fixture(const Layout& l) {
    std::string f = Txt(l.version) + kIdentity + kId1;
    if (l.id2) f += kId2;
    if (l.id3) f += kId3;
    f += kVideoLists + kVideo12;
    if (l.video3) f += kVideo3;
    if (l.video4) f += kVideo4;
    if (l.pair) f += kLegacyPair;
    if (l.table) f += kLegacyTable;
    if (l.keys) f += kKeyTables;
    f += kAudio + kControl13;
    if (l.control4) f += kControl4;
    f += kCounts + kTail15;
    if (l.tail6) f += kTail6;
    if (l.dropped) f += kDropped;
    if (l.mask) f += kMask;
    return f;
}

// Points into the string without copying, so the string must outlive the use; a temporary lasts to
// the end of the full call expression.
const unsigned char* U(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

TEST(ModelDefinition, EveryVersionRule) {
    for (const Layout& l : kLayouts) {
        SCOPED_TRACE(l.version);
        const std::string bytes = Fixture(l);
        CModelDefinition d;
        ASSERT_TRUE(d.Parse(U(bytes), bytes.size()));
        EXPECT_EQ(std::string(d.m_strVersion.GetString()), l.version);
        // The bytes 01 82 05 01, read lowest first.
        EXPECT_EQ(d.m_dwModelId, 0x01058201u);
        EXPECT_EQ(std::string(d.m_strMaker.GetString()), "Seyeon Tech");
        EXPECT_EQ(std::string(d.m_strFirmware.GetString()), "4.11");
        EXPECT_EQ(d.m_nIdentity[0], 0xa1);
        // Absent fields have defaults of their own: 1 for the second identity number, 0 for the
        // third, and further down 4 for the last control number.
        EXPECT_EQ(d.m_nIdentity[1], l.id2 ? 0xa2 : 1);
        EXPECT_EQ(d.m_nIdentity[2], l.id3 ? 0xa3 : 0);
        EXPECT_EQ(d.m_videoCodecs, (std::vector<LONG>{28, 8}));
        ASSERT_EQ(d.m_resolutions.size(), 1u);
        EXPECT_EQ(std::string(d.m_resolutions[0].m_strLabel.GetString()), "320x240");
        EXPECT_EQ(d.m_resolutions[0].m_attr[1], 2);
        ASSERT_EQ(d.m_qualities.size(), 1u);
        EXPECT_EQ(d.m_qualities[0].m_value.m_vt, 22u) << "type 3 reads back as 22";
        EXPECT_EQ(d.m_qualities[0].m_value.m_lVal, 5);
        EXPECT_EQ(std::string(d.m_qualities[0].m_strGroup.GetString()), "Quality");
        EXPECT_EQ(d.m_nVideo[2], l.video3 ? 0xb3 : 0);
        EXPECT_EQ(d.m_nVideo[3], l.video4 ? 0xb4 : 0);
        EXPECT_EQ(d.m_keyTableA, l.a);
        EXPECT_EQ(d.m_keyTableB, l.b);
        EXPECT_EQ(d.m_audioInFormat.nSamplesPerSec, 8000u);
        EXPECT_EQ(d.m_audioOutFormat.cbSize, 18);
        EXPECT_EQ(d.m_nControl[3], l.control4 ? 0xc4 : 4);
        EXPECT_EQ(d.m_nRelayOutputs, 2);
        EXPECT_EQ(d.m_nSensorInputs, 3);
        EXPECT_EQ(d.m_nTail[4], 0xd5);
        EXPECT_EQ(d.m_nTail[5], l.tail6 ? 0xd6 : 0);
        EXPECT_EQ(d.m_dwEventMask, l.mask ? 33u : 35u) << "kind 0 without a mask: 35";
        // Bytes after the last field are not looked at; one byte short fails and
        // changes nothing.
        std::string longer = bytes + "xyz";
        CModelDefinition more;
        EXPECT_TRUE(more.Parse(U(longer), longer.size()));
        CModelDefinition kept;
        kept.m_strModelName = "kept";
        EXPECT_FALSE(kept.Parse(U(bytes), bytes.size() - 1));
        EXPECT_EQ(std::string(kept.m_strModelName.GetString()), "kept");
    }
}

TEST(ModelDefinition, SaveWritesTheNewestLayout) {
    // With the type every shipped option has (22), load then save gives the
    // same bytes.
    std::string newest = Fixture(kLayouts[std::size(kLayouts) - 1]);
    const std::string type3 = Hex("03000000 05000000 02000000") + Txt("Low");
    // The search uses the whole option, since a lone 3 also occurs elsewhere. Only its first four
    // bytes, the type, are replaced, so the length stays the same. With type 3 left in, the saved
    // bytes would differ, as it reads back as 22.
    newest.replace(newest.find(type3), 4, Hex("16000000"));
    CModelDefinition d;
    ASSERT_TRUE(d.Parse(U(newest), newest.size()));
    EXPECT_EQ(d.Serialize(), newest);
    // An old file saves with every field, the absent ones at their defaults.
    const std::string old = Fixture(kLayouts[2]);  // 1.2.4.0
    // The object still holds the newest file, so this also checks that nothing is left over: key 0
    // of table B goes from 14 to 13, the mask from 33 to 35.
    ASSERT_TRUE(d.Parse(U(old), old.size()));
    const std::string folder = zyvtest::NewScratchFolder("fenwaly-def");
    const CString path = (folder + "/17138177.KVQ").c_str();
    ASSERT_EQ(d.Save(path), kDefinitionOk);
    CModelDefinition back;
    ASSERT_EQ(back.Load(path), kDefinitionOk);
    EXPECT_EQ(std::string(back.m_strVersion.GetString()), "1.2.7.10");
    EXPECT_EQ(back.m_nControl[3], 4);
    EXPECT_EQ(back.m_dwEventMask, 35u);
    EXPECT_EQ(back.m_keyTableB, (std::map<LONG, LONG>{{0, 13}}));
    EXPECT_EQ(back.Serialize(), d.Serialize());
    // Texts leave in the code page and come back as they were.
    d.m_strModelName = "Камера";
    ASSERT_EQ(d.Save(path), kDefinitionOk);
    ASSERT_EQ(back.Load(path), kDefinitionOk);
    EXPECT_EQ(std::string(back.m_strModelName.GetString()), "Камера");
    // Six bytes, one per letter in Windows-1251; UTF-8 would take twelve.
    EXPECT_NE(d.Serialize().find("\xCA\xE0\xEC\xE5\xF0\xE0"), std::string::npos);
    // A file that cannot be opened for writing is not loaded.
    if (::geteuid() != 0) {
        std::filesystem::permissions(path.GetString(), std::filesystem::perms::owner_read);
        EXPECT_EQ(back.Load(path), kDefinitionFailed);
    }
    EXPECT_EQ(back.Load((folder + "/missing.KVQ").c_str()), kDefinitionFailed);
    // Removing the read-only file works because deletion needs write permission on the folder, not
    // on the file.
    std::filesystem::remove_all(folder);
}

TEST(ModelDefinition, CountsBeyondTheBytesLeftFail) {
    const std::string newest = Fixture(kLayouts[std::size(kLayouts) - 1]);
    // A huge text count in the version, and a huge codec count.
    std::string text = Hex("ffffffff") + newest.substr(4);
    CModelDefinition d;
    EXPECT_FALSE(d.Parse(U(text), text.size()));
    std::string list = newest;
    // The codec count follows the version text (12 bytes), the identity (41) and three ids of four
    // bytes, so it starts at offset 65. The 12 holds only for layouts that have all three ids.
    const size_t codecs = Txt("1.2.7.10").size() + kIdentity.size() + 12;
    // This is 0x7FFFFFFF, the largest positive 32-bit number, so a check for negative counts alone
    // would let it through.
    list.replace(codecs, 4, Hex("ffffff7f"));
    EXPECT_FALSE(d.Parse(U(list), list.size()));
}

// The package of appended data: junk (the program), the block head, the
// records, the trailer with the head's offset.
std::string Package(DWORD count, const std::string& records, size_t junk = 40) {
    // A 12-byte tag and a four-byte count, whose lowest byte is therefore at index 12.
    std::string head = Hex("4b5651506174636844617461") + Hex("00000000");
    head[12] = static_cast<char>(count);
    std::string trailer = Hex("00000000") + Hex("4b5651506174636844617461");
    // The head starts right after the junk, so the junk length is its offset. Only one byte is
    // set, which keeps junk below 256.
    trailer[0] = static_cast<char>(junk);
    return std::string(junk, '\x7f') + head + records + trailer;
}

// Two four-byte lengths, then the name and the data. The data length uses two bytes, so 300 is
// written as 2C 01 and the limit is 65535; names stay below 256.
std::string Record(const std::string& name, const std::string& data) {
    std::string lengths = Hex("00000000 00000000");
    lengths[0] = static_cast<char>(name.size());
    lengths[4] = static_cast<char>(data.size() & 0xFF);
    lengths[5] = static_cast<char>(data.size() >> 8);
    return lengths + name + data;
}

TEST(PatchPackage, RecordsTargetAndDamage) {
    const std::string def = Fixture(kLayouts[std::size(kLayouts) - 1]);
    const std::string two =
        Record("\\deviceplugin\\seyeon\\17138177.kvq", def) + Record("\\deviceplugin\\seyeon\\x.kvq", def);
    CPatchPackage p;
    // The count holds twice the number of records, plus 1 for the NVR database: 4 is two records
    // for the setup database, 5 is two for the NVR one.
    std::string bytes = Package(4, two);
    ASSERT_TRUE(p.Parse(U(bytes), bytes.size()));
    EXPECT_EQ(p.GetCount(), 2u);
    EXPECT_TRUE(p.IsSetupDbTarget());
    EXPECT_EQ(std::string(p.GetFirst()->name.GetString()), "\\deviceplugin\\seyeon\\17138177.kvq");
    p.RemoveFirst();
    EXPECT_EQ(std::string(p.GetFirst()->name.GetString()), "\\deviceplugin\\seyeon\\x.kvq");
    // The packer's block is these bytes.
    EXPECT_EQ(std::string(40, '\x7f') + CPatchPackage::MakeBlock({{"\\deviceplugin\\seyeon\\17138177.kvq", def},
                                                                  {"\\deviceplugin\\seyeon\\x.kvq", def}},
                                                                 false, 40),
              bytes);
    bytes = Package(5, two);
    ASSERT_TRUE(p.Parse(U(bytes), bytes.size()));
    EXPECT_FALSE(p.IsSetupDbTarget()) << "count 5: two records for the NVR database";
    // Half of 0 and of 1 is no record for either target. Such a package still parses.
    for (DWORD empty : {0u, 1u}) {
        bytes = Package(empty, "");
        EXPECT_TRUE(p.Parse(U(bytes), bytes.size()));
        EXPECT_EQ(p.GetCount(), 0u);
    }
    // Damage: a record cut short, a definition that does not read, a wrong
    // trailer tag, an offset past the end. Each fails with no item left.
    std::string cut = two.substr(0, two.size() - 5);
    // The lengths match the data here; only the definition inside stops after 30 bytes.
    std::string badDef = Record("\\a.kvq", def.substr(0, 30));
    std::string wrongTag = Package(4, two);
    wrongTag[wrongTag.size() - 1] = 'b';
    std::string farOffset = Package(4, two);
    // The trailer is 16 bytes, so this is the second byte of the offset, which goes from 40 to
    // 0x7F28, or 32552. The bare tag in the list below is shorter than a trailer.
    farOffset[farOffset.size() - 15] = 0x7f;
    for (const std::string& b :
         {Package(4, cut), Package(2, badDef), wrongTag, farOffset, std::string("KVQPatchData")}) {
        // Two records are loaded before each damaged block, so the count of 0 proves that the
        // failed Parse removed them.
        ASSERT_TRUE(p.Parse(U(Package(4, two)), Package(4, two).size()));
        EXPECT_FALSE(p.Parse(U(b), b.size()));
        EXPECT_EQ(p.GetCount(), 0u);
    }
    // From a file, opened read-only.
    const std::string folder = zyvtest::NewScratchFolder("fenwaly-pkg");
    zyvtest::WriteFile(folder + "/prog", Package(4, two));
    EXPECT_TRUE(p.LoadFromFile((folder + "/prog").c_str()));
    EXPECT_EQ(p.GetCount(), 2u);
    std::filesystem::remove_all(folder);
}

}  // namespace
