// The small XML reader with which the UPnP search reads device and service
// descriptions. One sweep over the text builds a flat array of element
// records holding offsets into the text; a load never fails on bad input, it
// keeps the first problem as a text. A cursor of three positions (parent,
// main, child) finds elements by name and reads their text. No writer, no
// attributes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ostrabel {

class CXmlDocument {
public:
    // Element names compare without regard to case (read when a comparison
    // happens: set after Load it affects finding, not end-tag matching).
    static constexpr int IgnoreCase = 8;

    // Element record flags (high 16 bits of the flags-and-level word).
    static constexpr uint32_t kFirstChild = 0x00010000;
    static constexpr uint32_t kNotEnded = 0x00020000;
    static constexpr uint32_t kContainsError = 0x00040000;
    static constexpr uint32_t kIllFormed = 0x00080000;

    struct ElemRec {
        uint32_t nStart;       // offset of the start tag's '<'
        uint32_t nLength;      // through the end tag's '>' (start tag only when empty or not ended)
        uint32_t nTagLengths;  // start tag length (low 22 bits), end tag length (high 10 bits)
        uint32_t nFlags;       // nesting level in the low 16 bits, flags above
        uint32_t iElemParent, iElemChild, iElemNext, iElemPrev;
        uint32_t StartTagLen() const { return nTagLengths & 0x3FFFFF; }
        uint32_t EndTagLen() const { return nTagLengths >> 22; }
    };
    static_assert(sizeof(ElemRec) == 32);

    CXmlDocument() = default;
    CXmlDocument(const CXmlDocument&) = delete;
    CXmlDocument& operator=(const CXmlDocument&) = delete;

    // Replaces the document, parses it and resets the positions. True when no
    // error was found and there is exactly one top-level element.
    bool Load(const std::string& text);
    const std::string& GetError() const { return m_strError; }
    const std::string& GetDoc() const { return m_strDoc; }
    void SetDocFlags(int flags) { m_nFlags = flags; }
    int GetDocFlags() const { return m_nFlags; }

    // Null or an empty name matches any element. Finds among the parent's
    // children after the main position; on success the main position moves
    // there and the child position is cleared.
    bool FindElement(const char* name = nullptr);
    bool EnterElement();
    bool LeaveElement();
    bool FindChildElement(const char* name = nullptr);
    void ResetChildPosition() { m_iPosChild = 0; }
    std::string GetElementText() const { return ElementText(m_iPos); }
    std::string GetChildText() const { return ElementText(m_iPosChild); }
    void SavePosition(const char* name);
    bool RestorePosition(const char* name);

    // Entities and character references of a text replaced.
    static std::string DecodeText(const char* text, size_t len);

    // For the tests: the record at an index (the index must be in use).
    const ElemRec& Rec(uint32_t i) const;
    uint32_t RecordCount() const { return m_nUsed; }
    uint32_t MainPosition() const { return m_iPos; }

private:
    static constexpr uint32_t kBlockSize = 65536;

    ElemRec& R(uint32_t i) { return m_blocks[i >> 16][i & 0xFFFF]; }
    const ElemRec& R(uint32_t i) const { return m_blocks[i >> 16][i & 0xFFFF]; }
    void Reserve(uint32_t count);
    uint32_t NewRecord();
    void ParseElements();
    void LinkLastChild(uint32_t parent, uint32_t child);
    void MarkNotEnded(uint32_t elem);
    void SetError(const std::string& text);
    bool NameMatches(uint32_t elem, const char* name, bool ignoreCase) const;
    std::string TagName(uint32_t offset) const;
    std::string ElementText(uint32_t elem) const;
    uint32_t NextMatch(uint32_t from, const char* name) const;

    struct SavedPos {
        std::string name;
        uint32_t index;
        int which;  // 2 child, 1 main, 0 parent
    };

    std::string m_strDoc;
    std::vector<std::unique_ptr<ElemRec[]>> m_blocks;
    std::vector<uint32_t> m_blockCap;
    uint32_t m_nUsed = 0;
    uint32_t m_nCapacity = 0;
    uint32_t m_iPosParent = 0, m_iPos = 0, m_iPosChild = 0;
    int m_nNodeType = 0;  // 1 while the main position is an element
    std::vector<SavedPos> m_saved[7];
    std::string m_strError;
    bool m_bErrorSet = false;
    int m_nFlags = 0;
};

}  // namespace ostrabel
