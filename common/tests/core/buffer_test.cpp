/*
 * Checks the byte containers of the common library: CBuffer, the CDequeue pointer list, the
 * CGrowBuffer chunk queue and CBitset. Contents are compared as strings or raw bytes, and the
 * CBuffer edits run from a table of start text, edit and expected text. Ownership in the list is
 * measured with Counted, whose static live counter follows construction and destruction. That
 * counter is shared by the tests, so a test that checks it sets it to 0 first and lets its lists
 * go out of scope before the final check.
 */
#include <zyvcommon/Buffer.h>

#include <mfc/cstring.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The length comes from GetSize, not from a terminator, so zero bytes inside the buffer are
// compared too.
std::string Bytes(const CBuffer& b) { return std::string(static_cast<const char*>(b.GetBuffer()), b.GetSize()); }

// The terminating zero is left out: "abc" gives a buffer of 3 bytes.
CBuffer Make(const char* s) { return CBuffer(s, static_cast<int>(std::strlen(s))); }

TEST(Buffer, EmptyForNonPositiveSizes) {
    CBuffer a(0);
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(a.GetBuffer(), nullptr);
    CBuffer b(8);
    // A negative size on a buffer that already holds 8 bytes must drop them and bring the pointer
    // back to null.
    b.SetBuffer(-5);
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(b.GetBuffer(), nullptr);
    EXPECT_EQ(b.GetSize(), 0);
}

TEST(Buffer, AddGrowsToTheExactSizeAndKeepsBytes) {
    CBuffer b;
    b.AddBuffer(nullptr, 10);  // size grows, nothing copied
    EXPECT_EQ(b.GetSize(), 10);
    EXPECT_EQ(b.GetCapacity(), 10);
    // Replaces the 10 bytes from above. The capacity check expects 3 + 2 = 5 afterwards, so the
    // earlier capacity of 10 must not linger.
    b.SetBuffer("abc", 3);
    b.AddBuffer("de", 2);
    EXPECT_EQ(Bytes(b), "abcde");
    EXPECT_EQ(b.GetCapacity(), 5);
    // Source and target are the same block here, and growing from 5 to 10 bytes must not lose the
    // source before it has been copied.
    b.AddBuffer(&b);  // the buffer onto itself
    EXPECT_EQ(Bytes(b), "abcdeabcde");
}

TEST(Buffer, AddWithinCapacityDoesNotReallocate) {
    CBuffer b;
    // Reserves 16 bytes while the size stays 0. The steps below give "0123456789", "456789",
    // "456789ab" and "456", never more than 16 bytes, so the block address must stay the same.
    b.InitBuffer(16);
    void* block = b.GetBuffer();
    b.AddBuffer("0123456789", 10);
    b.RemoveBuffer(4, 0);
    b.AddBuffer("ab", 2);
    b.ResizeBuffer(3);
    EXPECT_EQ(b.GetBuffer(), block);
    EXPECT_EQ(Bytes(b), "456");
}

// The edit is a plain function pointer, so the lambdas in the table cannot capture anything.
struct EditCase {
    const char* name;
    const char* start;
    void (*edit)(CBuffer&);
    const char* expected;
};

// Insert takes bytes, size and position; remove takes size and position. In the row that inserts
// its own bytes the source points into the block being changed: "ab" put at position 3 of "abcde"
// must give "abcabde", even though the insertion moves or replaces that block.
const EditCase kEdits[] = {
    {"insert beyond the end appends", "abcde", [](CBuffer& b) { b.InsertBuffer("xyz", 3, 100); }, "abcdexyz"},
    {"insert at a negative position prepends", "abcde", [](CBuffer& b) { b.InsertBuffer("x", 1, -3); }, "xabcde"},
    {"insert in the middle", "abcde", [](CBuffer& b) { b.InsertBuffer("XY", 2, 2); }, "abXYcde"},
    {"insert within capacity", "abcde",
     [](CBuffer& b) {
         // Leaves "abc" and two spare bytes, so the two inserted bytes fit without a larger block.
         b.RemoveBuffer(2, 3);
         b.InsertBuffer("XY", 2, 1);
     },
     "aXYbc"},
    {"insert of its own bytes", "abcde", [](CBuffer& b) { b.InsertBuffer(b.GetBuffer(), 2, 3); }, "abcabde"},
    {"remove beyond the end is cut", "abcde", [](CBuffer& b) { b.RemoveBuffer(10, 2); }, "ab"},
    {"remove from past the end does nothing", "abcde", [](CBuffer& b) { b.RemoveBuffer(1, 6); }, "abcde"},
    {"remove at the end does nothing", "abcde", [](CBuffer& b) { b.RemoveBuffer(2, 5); }, "abcde"},
    {"resize smaller keeps the bytes", "abcde", [](CBuffer& b) { b.ResizeBuffer(2); }, "ab"},
    {"set from itself keeps it", "abcde", [](CBuffer& b) { b.SetBuffer(&b); }, "abcde"},
    {"set from a null buffer empties", "abcde", [](CBuffer& b) { b.SetBuffer(static_cast<CBuffer*>(nullptr)); }, ""},
};

TEST(Buffer, EditTable) {
    for (const auto& c : kEdits) {
        // A new buffer for each row keeps one edit from influencing the next.
        CBuffer b = Make(c.start);
        c.edit(b);
        EXPECT_EQ(Bytes(b), c.expected) << c.name;
    }
}

TEST(Buffer, ResizeAboveCapacityReallocates) {
    CBuffer b = Make("abc");
    b.ResizeBuffer(100);
    EXPECT_EQ(b.GetSize(), 100);
    EXPECT_EQ(b.GetCapacity(), 100);
}

TEST(Buffer, AttachDetachAndMemSet) {
    CBuffer b;
    void* block = CBuffer::AllocBlock(4);
    std::memcpy(block, "wxyz", 4);
    // The buffer takes over the block, which is why it has to come from AllocBlock and is not
    // freed here.
    b.Attach(block, 4);
    EXPECT_EQ(Bytes(b), "wxyz");
    // The size is 0 again after this. MemSet fills the six reserved bytes, and AddBuffer(6) then
    // moves the size over them without writing, so the 0x5A bytes show up as "ZZZZZZ".
    b.InitBuffer(6);
    b.MemSet(0x5A);  // the whole capacity
    b.AddBuffer(6);
    EXPECT_EQ(Bytes(b), "ZZZZZZ");
    // Ownership returns to the caller, who must release the block with FreeBlock.
    void* out = b.Detach();
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(b.GetBuffer(), nullptr);
    CBuffer::FreeBlock(out);
}

TEST(Buffer, Find) {
    CBuffer b("ab\r\ncd", 6);
    EXPECT_EQ(b.Find("\r\n", 2, 0, 1), 2);
    // The pair sits at 2 and 3. From position 3 on there is a line feed but no carriage return
    // before it, so nothing matches.
    EXPECT_EQ(b.Find("\r\n", 2, 3, 1), -1);
    CBuffer pattern("cd", 2);
    EXPECT_EQ(b.Find(&pattern), 4);
    // The string's terminator is not part of the pattern, otherwise the line feed after the
    // carriage return would prevent the match.
    EXPECT_EQ(b.Find(CString("b\r")), 1);
    const WCHAR wide[] = {u'a', u'b', 0};
    // Four bytes are the two characters without their terminator, so the match at 0 shows that the
    // terminator is not searched for.
    CBuffer w(wide, 4);
    EXPECT_EQ(w.Find(wide), 0);
}

// ---- CDequeue ------------------------------------------------------------------------

struct Counted {
    // Number of Counted objects in existence. It is a plain int, so it suits single-threaded
    // tests.
    static inline int live = 0;
    int value = 0;
    Counted() { ++live; }
    explicit Counted(int v) : value(v) { ++live; }
    Counted(const Counted& o) : value(o.value) { ++live; }
    // Copies the value and leaves live alone, because no object is created or destroyed.
    Counted& operator=(const Counted& o) {
        value = o.value;
        return *this;
    }
    ~Counted() { --live; }
};

// Joins the values in list order without separators, so single digits keep the result readable. A
// null element must not be in the list, as each one is dereferenced.
std::string Values(const CDequeue<Counted>& q) {
    std::string s;
    for (int i = 0; i < q.GetCount(); ++i) s += std::to_string(q.GetAt(i)->value);
    return s;
}

TEST(Dequeue, PositionsAndInsertion) {
    CDequeue<Counted> q;
    q.AddTail(new Counted(2));
    q.AddHead(new Counted(1));
    // Positions outside the list are clamped: -1 puts the element first and 1000 puts it last. The
    // list goes from 12 to 012, 0124 and, with 3 at position 3, 01234.
    q.AddAt(-1, new Counted(0));
    q.AddAt(1000, new Counted(4));
    q.AddAt(3, new Counted(3));
    EXPECT_EQ(Values(q), "01234");
    EXPECT_EQ(q.GetAt(-1), nullptr);
    EXPECT_EQ(q.GetAt(5), nullptr);
    EXPECT_EQ(q.Find(q.GetAt(3)), 3);
    EXPECT_EQ(q.GetNext(q.GetAt(1)), q.GetAt(2));
    EXPECT_EQ(q.GetPrev(q.GetHead()), nullptr);
    // Never linked into the list, so it must be recognised as foreign and have no neighbour.
    Counted outsider;
    EXPECT_FALSE(q.IsValid(&outsider));
    EXPECT_EQ(q.GetNext(&outsider), nullptr);
}

TEST(Dequeue, RemovalDeletesWhileAutoDeleteIsSet) {
    Counted::live = 0;
    {
        CDequeue<Counted> q;
        // AddTail without an argument creates the element itself and returns it.
        for (int i = 0; i < 25; ++i) q.AddTail()->value = i % 10;  // three node blocks
        EXPECT_EQ(Counted::live, 25);
        q.RemoveHead();
        q.RemoveTail();
        q.RemoveAt(3);
        EXPECT_EQ(Counted::live, 22);
        Counted* kept = q.GetHead();
        // FALSE unlinks without deleting, whatever the auto-delete flag says. The count stays 22
        // and the caller has to delete the element.
        q.Remove(kept, FALSE);
        EXPECT_EQ(Counted::live, 22);
        delete kept;
        q.SetAutoDelete(FALSE);
        // The pointer is saved first, because the list will neither delete the element nor refer
        // to it afterwards.
        Counted* other = q.GetHead();
        q.RemoveHead();
        EXPECT_EQ(Counted::live, 21);  // not deleted with the flag off
        delete other;
        q.SetAutoDelete(TRUE);
        // The 20 elements still linked are deleted here, which brings the count to 0.
        q.RemoveAll();
        EXPECT_EQ(q.GetCount(), 0);
        EXPECT_EQ(Counted::live, 0);
        q.AddTail(new Counted(7));  // blocks are made again after all were released
        EXPECT_EQ(Values(q), "7");
    }
    EXPECT_EQ(Counted::live, 0);
}

TEST(Dequeue, AssignmentCopiesElementsAndTurnsAutoDeleteOn) {
    Counted::live = 0;
    Counted a(1), b(2);
    CDequeue<Counted> target;
    // Needed because the element added next lives on the stack and must not be deleted by the
    // list.
    target.SetAutoDelete(FALSE);
    target.AddTail(&a);  // not deleted by the assignment: auto-delete was off
    CDequeue<Counted> source;
    source.AddTail(new Counted(5));
    // A null element does not reach the copies: the target reads "56" and the copied list counts
    // 2.
    source.AddTail(nullptr);
    source.AddTail(new Counted(6));
    target = source;
    EXPECT_TRUE(target.GetAutoDelete());
    EXPECT_EQ(Values(target), "56");
    // Different addresses show that the elements themselves were copied, so both lists can delete
    // their own.
    EXPECT_NE(target.GetHead(), source.GetHead());
    EXPECT_EQ(a.value, 1);
    target = target;  // self-assignment keeps the elements
    EXPECT_EQ(Values(target), "56");
    CDequeue<Counted> copy(source);
    EXPECT_EQ(copy.GetCount(), 2);
    (void)b;
}

// ---- CGrowBuffer -----------------------------------------------------------------------

TEST(GrowBuffer, ReadAcrossChunksAndRemove) {
    CGrowBuffer g;
    g.Write("abc", 3);
    g.Write("defg", 4);
    EXPECT_EQ(g.GetWrittenSize(), 7);
    char out[8] = {};
    // Takes the whole first chunk and two bytes of the second. TRUE also removes what was read,
    // which leaves one chunk with "fg".
    EXPECT_EQ(g.Read(out, 5, TRUE), 5);
    EXPECT_EQ(std::string(out, 5), "abcde");
    ASSERT_EQ(g.GetCount(), 1);
    EXPECT_EQ(Bytes(*g.GetHead()), "fg");
    // Asks for more than there is and gets 2. FALSE leaves the bytes in place, so the written size
    // does not change.
    EXPECT_EQ(g.Read(out, 8, FALSE), 2);
    EXPECT_EQ(g.GetWrittenSize(), 2);
    EXPECT_EQ(g.Remove(0), 0);
    EXPECT_EQ(g.Remove(10), 2);
    EXPECT_EQ(g.GetCount(), 0);
}

TEST(GrowBuffer, RemoveExactChunkBoundary) {
    CGrowBuffer g;
    g.Write("ab", 2);
    g.Write("cd", 2);
    // Ends exactly between two chunks, so the first must go entirely and not stay behind as an
    // empty head.
    EXPECT_EQ(g.Remove(2), 2);
    ASSERT_EQ(g.GetCount(), 1);
    EXPECT_EQ(Bytes(*g.GetHead()), "cd");
}

// ---- CBitset -------------------------------------------------------------------------

TEST(Bitset, InitialValueAndSerialisedSize) {
    // The value fills the bits from the lowest up: 0x0F0F sets 0 to 3 and 8 to 11, 8 bits in two
    // bytes.
    CBitset s(12, 0x0F0F);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(s.Test(i), (i < 4 || i >= 8) ? TRUE : FALSE) << i;
    EXPECT_EQ(s.GetCount(), 8);
    EXPECT_EQ(s.GetBuffer().GetSize(), 2);
    // A null target returns the size needed: 4 bytes for the bit count, lowest byte first, plus 2
    // bytes of bits.
    EXPECT_EQ(s.Write(nullptr, 0), 6);
    BYTE out[6];
    EXPECT_EQ(s.Write(out, 5), -1);
    EXPECT_EQ(s.Write(out, 6), 6);
    const BYTE expected[6] = {12, 0, 0, 0, 0x0F, 0x0F};
    EXPECT_EQ(std::memcmp(out, expected, 6), 0);
}

TEST(Bitset, AllBitOperations) {
    CBitset s(12, 0);
    EXPECT_TRUE(s.None());
    // An index of -1 addresses the whole set, here and in Reset and Flip.
    s.Set(-1);
    EXPECT_EQ(s.GetCount(), 12);  // the spare high bits do not count
    s.Reset(-1);
    s.Set(3).Set(11);
    const CBitset before(s);
    s.Flip(-1).Flip(-1);
    EXPECT_TRUE(s == before);
    s.Flip(3);
    EXPECT_FALSE(s.Test(3));
    EXPECT_FALSE(s.Test(-7));  // outside: never set
    EXPECT_FALSE(s.Test(12));
}

TEST(Bitset, ShiftsCrossByteBoundaries) {
    // Bit 7 is the last of the first byte, so one step up must carry it into bit 8 and one step
    // down must bring it back.
    CBitset s(16, 0x0080);
    CBitset up = s << 5;  // one position, whatever the argument
    EXPECT_TRUE(up.Test(8));
    EXPECT_FALSE(up.Test(7));
    CBitset down = up >> 1;
    EXPECT_TRUE(down.Test(7));
    CBitset top(16, 0x8000);
    top <<= 1;  // moved out of the buffer
    EXPECT_TRUE(top.None());
}

// Takes a copy, so the result of an operator can be passed in directly. The set must have at least
// one byte.
int Byte0(CBitset s) { return static_cast<BYTE*>(s.GetBuffer().GetBuffer())[0]; }

TEST(Bitset, CombinationsAndComparison) {
    // In binary 1100 and 1010: the common bits give 1000, the joined ones 1110 and the differing
    // ones 0110.
    CBitset a(8, 0x0C), b(8, 0x0A);
    EXPECT_EQ(Byte0(a & b), 0x08);
    EXPECT_EQ(Byte0(a | b), 0x0E);
    EXPECT_EQ(Byte0(a ^ b), 0x06);
    EXPECT_EQ(Byte0(~a), 0xF3);
    EXPECT_TRUE(a != b);
    CBitset empty;
    // The left side has no bytes that could differ, so it equals a set that has bits.
    EXPECT_TRUE(empty == a);
    CBitset shorter(4, 0x0C);
    CBitset wide(16, 0x0C);
    EXPECT_TRUE(wide == shorter);  // bytes the other lacks count as 0
    // Bit 9 lies in the second byte, which the shorter set lacks and which therefore counts as 0.
    wide.Set(9);
    EXPECT_FALSE(wide == shorter);
}

TEST(Bitset, LoadRejectsShortOrMalformedInput) {
    CBitset s(12, 0x0123);
    const CBitset before(s);
    const BYTE announcesMore[5] = {16, 0, 0, 0, 0xFF};  // needs 2 bytes, has 1
    EXPECT_EQ(s.Load(announcesMore, 5), -1);
    // The count reads as -1.
    const BYTE negative[8] = {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4};
    EXPECT_EQ(s.Load(negative, 8), -1);
    // A count of 0x7FFFFFFF: adding 7 to round it up to bytes would overflow a 32-bit int, so it
    // must be refused without such a sum.
    const BYTE huge[6] = {0xFF, 0xFF, 0xFF, 0x7F, 1, 2};
    EXPECT_EQ(s.Load(huge, 6), -1);
    EXPECT_EQ(s.Load(announcesMore, 3), -1);  // not even the count
    // After four refused loads both the bits and the size must be as before, so input has to be
    // checked before anything is stored.
    EXPECT_TRUE(s == before);
    EXPECT_EQ(s.GetSize(), 12);
    // Ten bits: 0x01 in the first byte is bit 0, and 0x02 in the second is bit 8 + 1 = 9.
    const BYTE good[6] = {10, 0, 0, 0, 0x01, 0x02};
    EXPECT_EQ(s.Load(good, 6), 6);
    EXPECT_EQ(s.GetSize(), 10);
    EXPECT_TRUE(s.Test(0));
    EXPECT_TRUE(s.Test(9));
    EXPECT_EQ(s.GetCount(), 2);
}

}  // namespace
