/*
 * Parses XML text in one forward sweep and answers searches by name on the result. ParseNode cuts
 * the text into nodes, and ParseElements turns start and end tags into records with the help of a
 * stack of open elements. Text stays in m_strDoc and is cut out and decoded only when ElementText
 * asks for it. Records refer to one another by index; index 0 is the document itself, so a link of
 * 0 means none. The positions are such indexes too, which is why Load resets them and drops the
 * saved ones.
 */
#include <ostrabel/XmlDocument.h>

#include <cstdio>
#include <cstring>

namespace ostrabel {
namespace {

enum NodeKind {
    kNodeEnd,
    kNodeWhitespace,
    kNodeText,
    kNodeElement,
    kNodeEndTag,
    kNodeInstruction,
    kNodeComment,
    kNodeCData,
    kNodeDocType,
    kNodeDeclaration,
    kNodeError,
};

struct Node {
    NodeKind kind = kNodeEnd;
    size_t start = 0;  // first byte of the node
    size_t end = 0;    // one past its last byte
    bool empty = false;
    std::string error;  // the message of an error node, without its offset filled in
};

bool IsBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Where the tag name at an element's '<' ends: after leading blanks, up to
// one of the characters that end a name.
size_t TagNameEnd(const std::string& d, size_t nameStart) {
    size_t i = nameStart;
    while (i < d.size()) {
        const char c = d[i];
        if (IsBlank((unsigned char)c) || c == '<' || c == '>' || c == '=' || c == '\\' || c == '/' || c == '?' ||
            c == '!')
            break;
        ++i;
    }
    return i;
}

size_t SkipBlanks(const std::string& d, size_t i) {
    while (i < d.size() && IsBlank((unsigned char)d[i])) ++i;
    return i;
}

// Fills in only %s and %d by its own scan, so a percent sign inside a is copied as plain text.
// "Incorrect %s at offset %d" with "tag" and 12 gives "Incorrect tag at offset 12".
std::string Format(const char* fmt, const std::string& a, size_t off) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%zu", off);
    std::string out;
    for (const char* p = fmt; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            out += a;
            ++p;
        } else if (p[0] == '%' && p[1] == 'd') {
            out += buf;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// Finds a terminator from i; npos when the text ends first.
size_t FindFrom(const std::string& d, size_t i, const char* what) { return d.find(what, i); }

// An error that skips to the next '>'.
Node ErrorNode(const std::string& d, size_t start, size_t from, const char* kind) {
    Node n;
    n.kind = kNodeError;
    n.start = start;
    // The node ends after the next '>', or at the end of the text, and so is never empty. The
    // sweep depends on that to move on after an error.
    const size_t gt = d.find('>', from);
    n.end = gt == std::string::npos ? d.size() : gt + 1;
    n.error = Format("Incorrect %s at offset %d", kind, start);
    return n;
}

Node Unterminated(const std::string& d, size_t start, const char* kind) {
    Node n;
    n.kind = kNodeError;
    n.start = start;
    n.end = d.size();
    n.error = Format("%s at offset %d unterminated", kind, start);
    return n;
}

// Past the quoted value that opens at i; npos when it is not closed.
size_t PastQuote(const std::string& d, size_t i) {
    const size_t close = d.find(d[i], i + 1);
    return close == std::string::npos ? std::string::npos : close + 1;
}

// The end of a start tag's '>' outside quotes; a quote opens a value only
// right after '=' (blanks between allowed). npos when the text ends first.
size_t StartTagEnd(const std::string& d, size_t i) {
    // In a="x>y"> the first '>' lies inside the value and is stepped over. A quote that does not
    // follow '=' is an ordinary character, so a stray one cannot swallow the rest of the text.
    bool afterEquals = false;
    while (i < d.size()) {
        const char c = d[i];
        if (c == '>') return i;
        if ((c == '"' || c == '\'') && afterEquals) {
            // An unclosed quote gives npos, which is past the size and ends the loop.
            i = PastQuote(d, i);
            afterEquals = false;
            continue;
        }
        if (c == '=') afterEquals = true;
        else if (!IsBlank((unsigned char)c)) afterEquals = false;
        ++i;
    }
    return std::string::npos;
}

// A declaration inside or outside a document type, from its '<': ends at
// '>' outside quotes. npos when the text ends first.
size_t DeclarationEnd(const std::string& d, size_t i) {
    // Unlike in a start tag, a quote opens a value wherever it stands. The result is the offset of
    // the '>' itself; callers add one.
    while (i < d.size()) {
        const char c = d[i];
        if (c == '>') return i;
        i = c == '"' || c == '\'' ? PastQuote(d, i) : i + 1;
    }
    return std::string::npos;
}

// The end of a document type from after "<!D": the first '>' that is not
// inside a nested declaration or comment. npos when the text ends first.
size_t DocTypeEnd(const std::string& d, size_t i) {
    while (i < d.size()) {
        const char c = d[i];
        if (c == '>') return i;
        if (c == '<') {
            // Comments are skipped whole, because an apostrophe in one would otherwise be taken
            // for an opening quote.
            if (d.compare(i, 4, "<!--") == 0) {
                const size_t e = d.find("-->", i + 4);
                if (e == std::string::npos) return std::string::npos;
                i = e + 3;
                continue;
            }
            if (i + 2 < d.size() && d[i + 1] == '!' && (d[i + 2] == 'E' || d[i + 2] == 'A' || d[i + 2] == 'N')) {
                // In <!DOCTYPE r [<!ENTITY a "x>y">]> the inner declaration is passed over here
                // with its quoted '>', and the last '>' ends the document type.
                const size_t e = DeclarationEnd(d, i + 2);
                if (e == std::string::npos) return std::string::npos;
                i = e + 1;
                continue;
            }
        }
        i = c == '"' || c == '\'' ? PastQuote(d, i) : i + 1;
    }
    return std::string::npos;
}

// Reads the node that starts at pos.
Node ParseNode(const std::string& d, size_t pos) {
    // Decides by the one or two characters after '<'. Apart from the end node, each node covers at
    // least one byte, so a caller that continues at n.end always gets to the end of the text.
    Node n;
    n.start = pos;
    if (pos >= d.size()) return n;
    if (d[pos] != '<') {
        size_t i = pos;
        bool blank = true;
        while (i < d.size() && d[i] != '<') {
            if (!IsBlank((unsigned char)d[i])) blank = false;
            ++i;
        }
        n.kind = blank ? kNodeWhitespace : kNodeText;
        n.end = i;
        return n;
    }
    if (pos + 1 >= d.size()) return Unterminated(d, pos, "tag");
    const unsigned char c = (unsigned char)d[pos + 1];
    if (c == '/') {
        const size_t gt = d.find('>', pos + 2);
        if (gt == std::string::npos) return Unterminated(d, pos, "Element end tag");
        n.kind = kNodeEndTag;
        n.end = gt + 1;
        return n;
    }
    // Values from 0x61 up take in the lowercase letters and also the bytes of non-ASCII UTF-8
    // characters.
    if (c == ':' || c == '_' || (c >= 'A' && c <= 'Z') || c >= 0x61) {
        const size_t nameEnd = TagNameEnd(d, pos + 1);
        const size_t gt = StartTagEnd(d, nameEnd);
        if (gt == std::string::npos) return Unterminated(d, pos, "Element tag");
        n.kind = kNodeElement;
        n.end = gt + 1;
        if (gt > pos + 1 && d[gt - 1] == '/') {
            const size_t slash = gt - 1;
            const unsigned char before = (unsigned char)d[slash - 1];
            // The slash marks an empty element only after the name, a blank or a closing quote.
            // <a/> and <a b="1"/> are empty; in <a b=x/> the slash belongs to the unquoted value,
            // so the element stays open.
            n.empty = slash == nameEnd || IsBlank(before) || before == '"' || before == '\'';
        }
        return n;
    }
    if (c == '?') {
        const size_t e = FindFrom(d, pos + 2, "?>");
        if (e == std::string::npos) return Unterminated(d, pos, "Processing instruction");
        n.kind = kNodeInstruction;
        n.end = e + 2;
        return n;
    }
    if (c == '!') {
        const char c2 = pos + 2 < d.size() ? d[pos + 2] : '\0';
        if (pos + 2 >= d.size()) return Unterminated(d, pos, "tag");
        if (c2 == '-') {
            if (pos + 3 >= d.size()) return Unterminated(d, pos, "Comment");
            if (d[pos + 3] != '-') return ErrorNode(d, pos, pos + 3, "comment tag");
            // Searching from pos + 4 keeps the opening dashes from counting as closing ones, so
            // "<!-->" does not end a comment.
            const size_t e = FindFrom(d, pos + 4, "-->");
            if (e == std::string::npos) return Unterminated(d, pos, "Comment");
            n.kind = kNodeComment;
            n.end = e + 3;
            return n;
        }
        if (c2 == '[') {
            if (pos + 3 >= d.size()) return Unterminated(d, pos, "CDATA Section");
            if (d[pos + 3] != 'C') return ErrorNode(d, pos, pos + 3, "tag");
            const size_t e = FindFrom(d, pos + 3, "]]>");
            if (e == std::string::npos) return Unterminated(d, pos, "CDATA Section");
            n.kind = kNodeCData;
            n.end = e + 3;
            return n;
        }
        if (c2 == 'D') {
            const size_t e = DocTypeEnd(d, pos + 3);
            if (e == std::string::npos) return Unterminated(d, pos, "Doctype");
            n.kind = kNodeDocType;
            n.end = e + 1;
            return n;
        }
        if (c2 == 'E' || c2 == 'A' || c2 == 'N') {
            const size_t e = DeclarationEnd(d, pos + 2);
            if (e == std::string::npos) return Unterminated(d, pos, "tag");
            n.kind = kNodeDeclaration;
            n.end = e + 1;
            return n;
        }
        return ErrorNode(d, pos, pos + 2, "! tag");
    }
    return ErrorNode(d, pos, pos + 1, "tag name character");
}

void AppendUtf8(std::string& out, uint32_t v) {
    // 0x20AC falls in the third range and gives the bytes E2 82 AC: the top 4 bits, the next 6 and
    // the last 6.
    if (v < 0x80) {
        out += (char)v;
    } else if (v < 0x800) {
        out += (char)(0xC0 | (v >> 6));
        out += (char)(0x80 | (v & 0x3F));
    } else if (v < 0x10000) {
        out += (char)(0xE0 | (v >> 12));
        out += (char)(0x80 | ((v >> 6) & 0x3F));
        out += (char)(0x80 | (v & 0x3F));
    } else {
        out += (char)(0xF0 | (v >> 18));
        out += (char)(0x80 | ((v >> 12) & 0x3F));
        out += (char)(0x80 | ((v >> 6) & 0x3F));
        out += (char)(0x80 | (v & 0x3F));
    }
}

// A character reference at text[i] ("&#"): its length through ';' and its
// value, or 0 when it is not one that converts.
size_t CharReference(const char* t, size_t len, size_t i, uint32_t* value) {
    // "&#x41;" gives 4 * 16 + 1 = 65 and the length 6. Up to seven bytes, an x included, may stand
    // before the ';', which is enough for "&#x10FFFF;" and too few for v to overflow.
    size_t j = i + 2;
    const bool hex = j < len && t[j] == 'x';
    if (hex) ++j;
    const size_t digits = j;
    uint32_t v = 0;
    // The ';' must lie within the 7 bytes after "&#".
    while (j < len && j < i + 2 + 7 && t[j] != ';') {
        const char c = t[j];
        uint32_t d;
        if (c >= '0' && c <= '9') d = (uint32_t)(c - '0');
        else if (hex && c >= 'a' && c <= 'f') d = (uint32_t)(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F') d = (uint32_t)(c - 'A' + 10);
        else return 0;
        v = v * (hex ? 16 : 10) + d;
        ++j;
    }
    // j == digits means that no digit was read, as in "&#;" or "&#x;".
    if (j >= len || t[j] != ';' || j == digits) return 0;
    // The run-time's locale is UTF-8 here: every code point but the
    // surrogates converts.
    if (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    *value = v;
    return j + 1 - i;
}

}  // namespace

const CXmlDocument::ElemRec& CXmlDocument::Rec(uint32_t i) const { return R(i); }

// Blocks before the last one are always full, which lets R split an index into block and place.
// Going from 60000 to 90001 records first grows block 0 to 65536 and then adds a block of 24465.
// Growing moves the last block, so a reference from R must not be kept across NewRecord.
void CXmlDocument::Reserve(uint32_t count) {
    while (m_nCapacity < count) {
        const uint32_t block = m_nCapacity >> 16;
        if (block < m_blocks.size()) {
            // The last block grows (up to a full block); nothing before it moves.
            const uint32_t have = m_blockCap[block];
            const uint32_t want = std::min<uint32_t>(kBlockSize, have + (count - m_nCapacity));
            auto grown = std::make_unique<ElemRec[]>(want);
            std::memcpy(grown.get(), m_blocks[block].get(), sizeof(ElemRec) * have);
            m_blocks[block] = std::move(grown);
            m_blockCap[block] = want;
            m_nCapacity += want - have;
        } else {
            const uint32_t want = std::min<uint32_t>(kBlockSize, count - m_nCapacity);
            m_blocks.push_back(std::make_unique<ElemRec[]>(want));
            m_blockCap.push_back(want);
            m_nCapacity += want;
        }
    }
}

uint32_t CXmlDocument::NewRecord() {
    // Growing by half keeps copying rare: 8 used records lead to room for 13.
    if (m_nUsed == m_nCapacity) Reserve(m_nUsed + m_nUsed / 2 + 1);
    const uint32_t i = m_nUsed++;
    R(i) = ElemRec{};
    return i;
}

void CXmlDocument::SetError(const std::string& text) {
    // The first problem wins, since later ones are often only its consequence.
    if (m_bErrorSet) return;
    m_strError = text;
    m_bErrorSet = true;
}

void CXmlDocument::LinkLastChild(uint32_t parent, uint32_t child) {
    ElemRec& p = R(parent);
    ElemRec& c = R(child);
    c.iElemParent = parent;
    // Top-level elements get level 0 because their parent is the document record; their children
    // get 1. The assignment replaces the whole flag word, so other flags must be set after
    // linking.
    c.nFlags = ((p.nFlags & 0xFFFF) + (parent ? 1 : 0)) & 0xFFFF;
    if (!p.iElemChild) {
        p.iElemChild = child;
        c.iElemPrev = child;
        c.nFlags |= kFirstChild;
        return;
    }
    const uint32_t first = p.iElemChild;
    // The first child's iElemPrev points to the last child, which makes appending possible without
    // a walk. With children A, B and C, A's iElemPrev is C while C's iElemNext stays 0.
    const uint32_t last = R(first).iElemPrev;
    R(last).iElemNext = child;
    c.iElemPrev = last;
    R(first).iElemPrev = child;
}

// An open element that is not ended: it covers its start tag only, and its
// children follow it as siblings. It is the last child of its parent.
void CXmlDocument::MarkNotEnded(uint32_t elem) {
    // In <a><b><c></a>, c is marked first and then b: c leaves b, takes a as parent and b's level,
    // and follows b, so a ends up with the children b and c. The caller must go from the innermost
    // element outwards.
    ElemRec& e = R(elem);
    e.nFlags |= kNotEnded;
    e.nLength = e.StartTagLen();
    const uint32_t first = e.iElemChild;
    if (!first) return;
    const uint32_t parent = e.iElemParent;
    const uint32_t last = R(first).iElemPrev;
    for (uint32_t c = first; c; c = R(c).iElemNext) {
        ElemRec& r = R(c);
        r.iElemParent = parent;
        r.nFlags = (r.nFlags & ~(kFirstChild | 0xFFFFu)) | (e.nFlags & 0xFFFF);
    }
    e.iElemChild = 0;
    e.iElemNext = first;
    R(first).iElemPrev = elem;
    // The parent's first child must name the new last sibling. This also holds when elem is that
    // first child, because its own iElemPrev is then updated.
    R(R(parent).iElemChild).iElemPrev = last;
}

std::string CXmlDocument::TagName(uint32_t offset) const {
    const size_t s = SkipBlanks(m_strDoc, offset + 1);
    return m_strDoc.substr(s, TagNameEnd(m_strDoc, s) - s);
}

bool CXmlDocument::NameMatches(uint32_t elem, const char* name, bool ignoreCase) const {
    const size_t s = SkipBlanks(m_strDoc, R(elem).nStart + 1);
    const size_t e = TagNameEnd(m_strDoc, s);
    size_t k = 0;
    for (size_t i = s; i < e; ++i, ++k) {
        char a = m_strDoc[i], b = name[k];
        // The wanted name ended before the element's: "service" does not match a servicelist
        // element.
        if (!b) return false;
        if (ignoreCase) {
            if (a >= 'A' && a <= 'Z') a = (char)(a - 'A' + 'a');
            if (b >= 'A' && b <= 'Z') b = (char)(b - 'A' + 'a');
        }
        if (a != b) return false;
    }
    const char rest = name[k];
    // The wanted name may go on after one of these characters, so "device[2]" matches a device
    // element; the rest is not looked at here.
    return rest == '\0' || rest == ' ' || rest == '=' || rest == '/' || rest == '[' || rest == ']';
}

// Matches an end tag's name (from its '<') against an element's.
static bool EndTagNameMatches(const std::string& d, size_t endTag, const std::string& elemName, bool ignoreCase) {
    // Skips "</" and blanks. Both names must have the same length here, unlike in NameMatches,
    // where the wanted name may carry more.
    const size_t s = SkipBlanks(d, endTag + 2);
    const size_t e = TagNameEnd(d, s);
    if (e - s != elemName.size()) return false;
    for (size_t i = 0; i < elemName.size(); ++i) {
        char a = d[s + i], b = elemName[i];
        if (ignoreCase) {
            if (a >= 'A' && a <= 'Z') a = (char)(a - 'A' + 'a');
            if (b >= 'A' && b <= 'Z') b = (char)(b - 'A' + 'a');
        }
        if (a != b) return false;
    }
    return true;
}

// current is the innermost open element, or 0 for the document, and new elements are linked below
// it. For <a>hi</a> the record ends with nStart 0, start tag length 3, end tag length 4 and
// nLength 9. Text, comments and instructions make no records.
void CXmlDocument::ParseElements() {
    const std::string& d = m_strDoc;
    const bool ignoreCase = (m_nFlags & IgnoreCase) != 0;
    std::vector<uint32_t> open;
    open.reserve(6);
    uint32_t current = 0;
    size_t pos = 0;
    for (;;) {
        const Node n = ParseNode(d, pos);
        if (n.kind == kNodeEnd) break;
        // Moved on before the node is handled, so errors cannot stop the sweep.
        pos = n.end;
        switch (n.kind) {
        case kNodeElement: {
            const uint32_t r = NewRecord();
            ElemRec& e = R(r);
            e.nStart = (uint32_t)n.start;
            const size_t tagLen = n.end - n.start;
            e.nTagLengths = (uint32_t)std::min<size_t>(tagLen, 0x3FFFFF);
            LinkLastChild(current, r);
            // Set only now because LinkLastChild overwrites the flags. The stored length is capped
            // at what its 22 bits can hold.
            if (tagLen > 0x3FFFFF) R(r).nFlags |= kContainsError;
            // Holds for an empty element; for others the end tag replaces it with the full length.
            R(r).nLength = R(r).StartTagLen();
            if (!n.empty) {
                if (open.size() == open.capacity()) open.reserve(open.size() * 2 + 6);
                open.push_back(r);
                current = r;
            }
            break;
        }
        case kNodeEndTag: {
            // Looks from the innermost open element outwards for the nearest one of that name. k
            // ends as its place in the stack counted from 1, or 0 when there is none and the end
            // tag is ignored apart from the error.
            size_t k = open.size();
            while (k > 0 && !EndTagNameMatches(d, n.start, TagName(R(open[k - 1]).nStart), ignoreCase)) --k;
            if (k == 0) {
                R(current).nFlags |= kContainsError;
                R(0).nFlags |= kIllFormed;
                std::string name = d.substr(SkipBlanks(d, n.start + 2),
                                            TagNameEnd(d, SkipBlanks(d, n.start + 2)) - SkipBlanks(d, n.start + 2));
                SetError(Format("No start tag for end tag '%s' at offset %d", name, n.start));
                break;
            }
            if (k != open.size()) {
                R(0).nFlags |= kIllFormed;
                const uint32_t inner = open.back();
                const std::string endName = d.substr(
                    SkipBlanks(d, n.start + 2), TagNameEnd(d, SkipBlanks(d, n.start + 2)) - SkipBlanks(d, n.start + 2));
                std::string msg = "End tag '" + endName + "' at offset " + std::to_string(n.start + 1) +
                                  " does not match start tag '" + TagName(R(inner).nStart) + "' at offset " +
                                  std::to_string(R(inner).nStart);
                SetError(msg);
                // The elements opened inside the matching one were never closed. Taking them from
                // the top of the stack means each is still the last child of its parent, as
                // MarkNotEnded requires.
                while (open.size() > k) {
                    MarkNotEnded(open.back());
                    open.pop_back();
                }
            }
            const uint32_t m = open.back();
            open.pop_back();
            ElemRec& e = R(m);
            const size_t endLen = n.end - n.start;
            e.nLength = (uint32_t)(n.end - e.nStart);
            if (endLen > 0x3FF) e.nFlags |= kContainsError;
            // The end tag length goes into the high 10 bits, capped at 1023, and the start tag
            // length below it is kept.
            e.nTagLengths = (e.nTagLengths & 0x3FFFFF) | ((uint32_t)std::min<size_t>(endLen, 0x3FF) << 22);
            current = open.empty() ? 0 : open.back();
            break;
        }
        case kNodeError:
            R(current).nFlags |= kContainsError;
            R(0).nFlags |= kIllFormed;
            SetError(n.error);
            break;
        default: break;
        }
    }
    // Whatever is still open at the end of the text is closed from the inside out. With no earlier
    // error, <a><b> is reported for b.
    while (!open.empty()) {
        const uint32_t e = open.back();
        R(0).nFlags |= kIllFormed;
        SetError("Element '" + TagName(R(e).nStart) + "' at offset " + std::to_string(R(e).nStart) + " not ended");
        MarkNotEnded(e);
        open.pop_back();
    }
}

bool CXmlDocument::Load(const std::string& text) {
    m_strDoc = text;
    m_strError.clear();
    m_bErrorSet = false;
    m_blocks.clear();
    m_blockCap.clear();
    m_nUsed = m_nCapacity = 0;
    for (auto& b : m_saved) b.clear();
    // A first guess of one record per 64 bytes plus 8, so 6400 bytes reserve 108; NewRecord grows
    // it when needed.
    Reserve((uint32_t)std::min<size_t>(m_strDoc.size() / 64 + 8, 0xFFFFFFF));
    const uint32_t doc = NewRecord();
    R(doc).nLength = (uint32_t)std::min<size_t>(m_strDoc.size(), 0xFFFFFFFF);
    ParseElements();
    m_iPosParent = m_iPos = m_iPosChild = 0;
    m_nNodeType = 0;
    // Kept apart because the checks below write m_strError directly and replace an earlier parse
    // error. In <a><b>x</b> the element a is not ended, b moves up beside it, and the text becomes
    // "Root element has sibling".
    const bool found = m_bErrorSet;
    // The document checks always set the error text.
    const uint32_t top = R(0).iElemChild;
    if (m_strDoc.empty()) m_strError = "Empty document";
    else if (!top) m_strError = "No root element";
    else if (R(top).iElemNext) m_strError = "Root element has sibling";
    else return !found;
    return false;
}

uint32_t CXmlDocument::NextMatch(uint32_t from, const char* name) const {
    const bool ic = (m_nFlags & IgnoreCase) != 0;
    for (uint32_t e = from; e; e = R(e).iElemNext)
        if (!name || !*name || NameMatches(e, name, ic)) return e;
    return 0;
}

bool CXmlDocument::FindElement(const char* name) {
    if (!m_nUsed) return false;
    // Without a main position the search starts at the parent's first child, otherwise after the
    // current element. A failed search moves nothing, so a second search for an earlier sibling
    // needs the position restored first.
    const uint32_t from = m_iPos ? R(m_iPos).iElemNext : R(m_iPosParent).iElemChild;
    const uint32_t found = NextMatch(from, name);
    if (!found) return false;
    m_iPos = found;
    m_iPosChild = 0;
    m_nNodeType = 1;
    return true;
}

bool CXmlDocument::EnterElement() {
    if (!m_nUsed || m_nNodeType != 1 || !m_iPos) return false;
    m_iPosParent = m_iPos;
    // The child position becomes the main one, so entering after FindChildElement lands on that
    // child. With none set, the next FindElement starts at the first child. Entering an element
    // without children succeeds too.
    m_iPos = m_iPosChild;
    m_iPosChild = 0;
    m_nNodeType = m_iPos ? 1 : 0;
    return true;
}

bool CXmlDocument::LeaveElement() {
    if (!m_nUsed || !m_iPosParent) return false;
    // The reverse of EnterElement: the element left becomes the main position, so the next
    // FindElement continues with its following sibling. False at the top level, where there is no
    // parent to return to.
    m_iPosChild = m_iPos;
    m_iPos = m_iPosParent;
    m_iPosParent = R(m_iPos).iElemParent;
    m_nNodeType = 1;
    return true;
}

bool CXmlDocument::FindChildElement(const char* name) {
    if (!m_nUsed) return false;
    // Without a main position this first moves to the next element, and that move stays even if no
    // child is found.
    if (!m_iPos && !FindElement(nullptr)) return false;
    const uint32_t from = m_iPosChild ? R(m_iPosChild).iElemNext : R(m_iPos).iElemChild;
    const uint32_t found = NextMatch(from, name);
    if (!found) return false;
    m_iPosChild = found;
    return true;
}

static size_t Bucket(const char* name) {
    // The sum of the bytes picks one of seven lists: "top" is 116 + 111 + 112 = 339, and 339 % 7 =
    // 3.
    unsigned sum = 0;
    for (const char* p = name; *p; ++p) sum += (unsigned char)*p;
    return sum % 7;
}

// Only the innermost position that is set is stored, since the parent links give the others back.
// Saving under a known name replaces the earlier entry.
void CXmlDocument::SavePosition(const char* name) {
    if (!name) return;
    SavedPos p{name, 0, 0};
    if (m_iPosChild) p = {name, m_iPosChild, 2};
    else if (m_iPos) p = {name, m_iPos, 1};
    else p = {name, m_iPosParent, 0};
    auto& b = m_saved[Bucket(name)];
    for (auto& e : b)
        if (e.name == p.name) {
            e = p;
            return;
        }
    b.push_back(p);
}

bool CXmlDocument::RestorePosition(const char* name) {
    if (!name) return false;
    for (const auto& e : m_saved[Bucket(name)]) {
        if (e.name != name) continue;
        if (e.which == 2) {
            // The main and parent positions are found again by going up from the child. An unknown
            // name changes nothing and gives false.
            m_iPosChild = e.index;
            m_iPos = R(e.index).iElemParent;
            m_iPosParent = R(m_iPos).iElemParent;
        } else if (e.which == 1) {
            m_iPosChild = 0;
            m_iPos = e.index;
            m_iPosParent = R(e.index).iElemParent;
        } else {
            m_iPosChild = m_iPos = 0;
            m_iPosParent = e.index;
        }
        m_nNodeType = m_iPos ? 1 : 0;
        return true;
    }
    return false;
}

// One pass, and decoded characters are not read again, so "&amp;lt;" becomes "&lt;" and not "<". A
// reference that is not known or does not convert is copied as it stands.
std::string CXmlDocument::DecodeText(const char* t, size_t len) {
    std::string out;
    out.reserve(len);
    static const struct {
        const char* name;
        char c;
    } kEntities[] = {{"lt;", '<'}, {"amp;", '&'}, {"gt;", '>'}, {"apos;", '\''}, {"quot;", '"'}};
    for (size_t i = 0; i < len;) {
        if (t[i] != '&') {
            out += t[i++];
            continue;
        }
        if (i + 1 < len && t[i + 1] == '#') {
            uint32_t v = 0;
            const size_t n = CharReference(t, len, i, &v);
            if (n) {
                AppendUtf8(out, v);
                i += n;
                continue;
            }
            out += t[i++];
            continue;
        }
        bool done = false;
        for (const auto& e : kEntities) {
            const size_t n = std::strlen(e.name);
            if (i + 1 + n <= len && std::memcmp(t + i + 1, e.name, n) == 0) {
                out += e.c;
                i += 1 + n;
                done = true;
                break;
            }
        }
        if (!done) out += t[i++];
    }
    return out;
}

std::string CXmlDocument::ElementText(uint32_t elem) const {
    if (!elem || elem >= m_nUsed) return {};
    const ElemRec& e = R(elem);
    // Only an ended element without child elements has a text. An end tag length of 0 is that of
    // an empty element such as <a/>.
    if (e.iElemChild || (e.nFlags & kNotEnded) || e.EndTagLen() == 0) return {};
    const size_t begin = e.nStart + e.StartTagLen();
    // For <a>hi</a> begin is 3 and end is 0 + 9 - 4 = 5, which leaves "hi".
    const size_t end = e.nStart + e.nLength - e.EndTagLen();
    // A tag too long for its length field leaves no readable content.
    if (end < begin || end + 1 >= m_strDoc.size() || m_strDoc[begin - 1] != '>' || m_strDoc[end] != '<' ||
        m_strDoc[end + 1] != '/')
        return {};
    const std::string content = m_strDoc.substr(begin, end - begin);
    // Without markup inside, the content is returned whole, blanks included.
    if (content.find('<') == std::string::npos) return DecodeText(content.data(), content.size());
    std::string out;
    size_t pos = 0;
    // Joins the pieces around comments and sections, so a<!--x-->b gives "ab". Pieces of blanks
    // alone are dropped here, and section content is taken as it is, without decoding entities.
    for (;;) {
        const Node n = ParseNode(content, pos);
        if (n.kind == kNodeEnd) break;
        pos = n.end;
        if (n.kind == kNodeText) out += DecodeText(content.data() + n.start, n.end - n.start);
        // The reader takes "<![C" as the start of a section, so a short one like "<![C]]>" carries no text.
        else if (n.kind == kNodeCData && n.end - n.start >= 12) out.append(content, n.start + 9, n.end - n.start - 12);
    }
    return out;
}

}  // namespace ostrabel
