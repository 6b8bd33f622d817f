/*
 * Checks CString as a holder of UTF-8 text, together with the string table and the zyv conversion
 * helpers. Lengths, positions and buffer sizes count bytes, so a Cyrillic letter counts as two,
 * while case changes, trimming, reversing and cutting must keep characters whole. Several tests
 * run a table of cases through one loop and print the case text on failure. The editing tests
 * instead change one string step by step, so their expected values depend on the order of calls.
 */
#include <mfc/afx.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Compares and prints as std::string, so a check does not depend on the comparison operators of
// CString.
std::string S(const CString& s) { return s.Str(); }

TEST(CStringCase, UpperLowerAndNoCaseCompareAreUnicodeAware) {
    struct Case {
        const char* text;
        const char* upper;
        const char* lower;
    };
    const Case cases[] = {
        {"abc XYZ 123", "ABC XYZ 123", "abc xyz 123"},
        {"Привет, Мир", "ПРИВЕТ, МИР", "привет, мир"},
        {"ёлка Ёж", "ЁЛКА ЁЖ", "ёлка ёж"},
        {"Ça été", "ÇA ÉTÉ", "ça été"},
        {"Ωμέγα", "ΩΜΈΓΑ", "ωμέγα"},
        {"bad\xff byte", "BAD\xff BYTE", "bad\xff byte"},  // invalid bytes are kept as they are
        {"", "", ""},
    };
    for (const auto& c : cases) {
        CString up(c.text), low(c.text);
        up.MakeUpper();
        low.MakeLower();
        EXPECT_EQ(S(up), c.upper) << c.text;
        EXPECT_EQ(S(low), c.lower) << c.text;
        EXPECT_EQ(CString(c.upper).CompareNoCase(c.lower), 0) << c.text;
    }

    struct Order {
        const char* a;
        const char* b;
        int noCase;
        int exact;
    };
    // Results are exactly -1, 0 or 1, not just a sign. For "abc" and "ABD" the exact order is 1
    // because 'a' (0x61) follows 'A' (0x41), but without case 'c' against 'd' decides and gives
    // -1.
    const Order orders[] = {
        {"Привет", "пРИВЕТ", 0, -1},  // 'П' (U+041F) sorts before 'п' (U+043F)
        {"abc", "ABD", -1, 1},       {"ab", "abc", -1, -1}, {"яблоко", "Яблоко", 0, 1}, {"", "", 0, 0},
    };
    for (const auto& o : orders) {
        EXPECT_EQ(CString(o.a).CompareNoCase(o.b), o.noCase) << o.a << " / " << o.b;
        EXPECT_EQ(CString(o.a).Compare(o.b), o.exact) << o.a << " / " << o.b;
        EXPECT_EQ(CString(o.b).CompareNoCase(o.a), -o.noCase) << o.b << " / " << o.a;
    }
}

// Stands for a class that merely converts to const char*. The pointer belongs to text, so it is
// valid only while the object lives; a temporary lasts until the end of the full expression, long
// enough for AppendFormat.
struct PathLike {
    std::string text;
    operator const char*() const { return text.c_str(); }
};

TEST(CStringFormat, CStringArgumentsTravelAsTheirText) {
    const CString name("Камера 1");
    CString mutableName("ch");
    CString s;
    s.Format("%s|%d|%s|%s|%5.2f", name, 42, mutableName, CString("tmp") + "x", 3.14159);
    EXPECT_EQ(S(s), "Камера 1|42|ch|tmpx| 3.14");

    s.AppendFormat(" [%s]", PathLike{"/opt/talvora"});
    EXPECT_EQ(S(s), "Камера 1|42|ch|tmpx| 3.14 [/opt/talvora]");

    // The only member is the character pointer, as the system's code expects.
    static_assert(sizeof(CString) == sizeof(const char*));
    // Reads the object's own bytes as a pointer, which must be the address of the characters
    // themselves and not of a header before them.
    EXPECT_EQ(*reinterpret_cast<const char* const*>(&name), name.GetString());

    // A format that uses the string's own text as an argument.
    CString self("abc");
    // The arguments point to the text being replaced, so the result has to be complete before the
    // old text goes.
    self.Format("%s-%s", self, self);
    EXPECT_EQ(S(self), "abc-abc");

    // Results longer than the first formatting buffer.
    CString big;
    // The width pads 7 with zeros to 300 digits, and the "x" makes it 301.
    big.Format("%s%0300d", "x", 7);
    EXPECT_EQ(big.GetLength(), 301);
    EXPECT_EQ(big.Right(2), "07");
}

TEST(CStringFormat, FormatByStringIdAndLoadString) {
    const zyv::StringTableEntry table[] = {{101, "Канал %d: %s"}, {102, "Не установлен ODBC-драйвер для доступа."}};
    zyv::RegisterStringTable(table);
    CString s;
    // The unsigned literal selects the overload that takes a string id rather than a format text.
    s.Format(101u, 3, CString("вход"));
    EXPECT_EQ(S(s), "Канал 3: вход");

    CString t("unchanged");
    EXPECT_FALSE(t.LoadString(999));
    EXPECT_EQ(S(t), "unchanged");
    EXPECT_TRUE(t.LoadString(102));
    EXPECT_EQ(S(t), "Не установлен ODBC-драйвер для доступа.");

    char buf[7];
    // 6 bytes fit, and the cut falls inside 'у' (bytes 6-7), so it is dropped.
    EXPECT_EQ(AfxLoadString(102, buf, sizeof buf), 5);
    // Two letters of two bytes each and a space make the 5 bytes returned above.
    EXPECT_STREQ(buf, "Не ");
    // An unknown id still terminates the buffer, so the earlier text does not remain in it.
    EXPECT_EQ(AfxLoadString(999, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    // The table is shared beyond this test, so it is cleared at the end; id 102 then no longer
    // loads.
    zyv::ClearStringTable();
    EXPECT_FALSE(t.LoadString(102));
}

TEST(CStringBuffer, GetBufferReleaseBuffer) {
    CString s("old");
    char* p = s.GetBuffer(64);
    ASSERT_GE(s.GetAllocLength(), 64);
    // GetBuffer(64) leaves room for 64 characters plus the terminator, hence the size of 65.
    // ReleaseBuffer without an argument then takes the length from the terminator.
    std::snprintf(p, 65, "%s-%d", "written", 7);
    s.ReleaseBuffer();
    EXPECT_EQ(S(s), "written-7");

    // The old text stays in the buffer: "written-7" becomes "Written-7", and the release cuts it
    // to three bytes.
    p = s.GetBuffer(10);
    p[0] = 'W';
    s.ReleaseBuffer(3);
    EXPECT_EQ(S(s), "Wri");

    CString empty;
    p = empty.GetBufferSetLength(4);
    std::memcpy(p, "abcd", 4);
    // memcpy wrote no terminator, so the length is passed explicitly instead of being searched
    // for.
    empty.ReleaseBuffer(4);
    EXPECT_EQ(S(empty), "abcd");
    EXPECT_EQ(empty.GetLength(), 4);

    CString e2;
    e2.GetBuffer(0);
    e2.ReleaseBuffer();
    EXPECT_TRUE(e2.IsEmpty());

    CString big("x");
    // A length beyond the buffer must throw. The inner handler releases the exception object and
    // throws an int in its place, which gives EXPECT_THROW a type to match without leaking the
    // pointer.
    EXPECT_THROW(
        {
            try {
                big.GetBuffer(4);
                big.ReleaseBuffer(1000);
            } catch (CException* e) {
                e->Delete();
                throw 1;
            }
        },
        int);
}

TEST(CStringTokens, TokenizeSpanAndTrim) {
    struct Case {
        const char* text;
        const char* delims;
        std::vector<std::string> tokens;
    };
    const Case cases[] = {
        {"a,b,,c", ",", {"a", "b", "c"}},
        {",,lead;trail,;", ",;", {"lead", "trail"}},
        {",,", ",", {}},
        {"", ",", {}},
        {"один—два——три", "—", {"один", "два", "три"}},  // a three-byte delimiter
        {"whole text", "", {"whole text"}},              // no delimiters: the rest, once
    };
    for (const auto& c : cases) {
        CString text(c.text);
        std::vector<std::string> got;
        int pos = 0;
        // Tokenize moves pos past the token and sets it to -1 when none is left, so pos is tested
        // before the result is kept. The guard ends the loop if pos never gets there.
        for (int guard = 0; guard < 20; ++guard) {
            CString tok = text.Tokenize(c.delims, pos);
            if (pos == -1) break;
            got.push_back(S(tok));
        }
        EXPECT_EQ(got, c.tokens) << c.text;
        EXPECT_EQ(pos, -1) << c.text;
    }

    CString s("ёжик в тумане");
    EXPECT_EQ(S(s.SpanIncluding("жёи")), "ёжи");
    EXPECT_EQ(S(s.SpanExcluding(" ")), "ёжик");
    // Sets are matched by whole characters: 'ё' (D1 91) and 'т' (D1 82) share their first byte, so
    // a bytewise search would stop at 0 instead of 9.
    EXPECT_EQ(s.FindOneOf("вт"), static_cast<int>(std::strlen("ёжик ")));
    EXPECT_EQ(s.FindOneOf("xyz"), -1);

    struct TrimCase {
        const char* text;
        const char* set;  // null: white space
        const char* both;
        const char* left;
        const char* right;
    };
    const TrimCase trims[] = {
        {"  \t текст \r\n", nullptr, "текст", "текст \r\n", "  \t текст"},
        {"««цитата»»", "«»", "цитата", "цитата»»", "««цитата"},
        {"xxabcxx", "x", "abc", "abcxx", "xxabc"},
        {"»", "«»", "", "", ""},
    };
    for (const auto& t : trims) {
        CString both(t.text), left(t.text), right(t.text);
        if (t.set) {
            both.Trim(t.set), left.TrimLeft(t.set), right.TrimRight(t.set);
        } else {
            both.Trim(), left.TrimLeft(), right.TrimRight();
        }
        EXPECT_EQ(S(both), t.both) << t.text;
        EXPECT_EQ(S(left), t.left) << t.text;
        EXPECT_EQ(S(right), t.right) << t.text;
    }
    CString c("--x--");
    EXPECT_EQ(S(c.Trim('-')), "x");
}

TEST(CStringEdit, ExtractSearchAndChange) {
    CString s("Hello, world");
    struct Mid {
        int first, count;
        const char* expect;
    };
    // A negative start counts as 0 with the count unchanged, so {-3, 2} gives "He". A count past
    // the end is clipped, and a negative one gives an empty text.
    for (const Mid& m : {Mid{0, 5, "Hello"}, Mid{7, 100, "world"}, Mid{-3, 2, "He"}, Mid{50, 2, ""}, Mid{3, -1, ""}})
        EXPECT_EQ(S(s.Mid(m.first, m.count)), m.expect) << m.first << "," << m.count;
    EXPECT_EQ(S(s.Left(-1)), "");
    EXPECT_EQ(S(s.Left(99)), "Hello, world");
    EXPECT_EQ(S(s.Right(5)), "world");
    EXPECT_EQ(S(s.Mid(7)), "world");

    EXPECT_EQ(s.Find('o'), 4);
    EXPECT_EQ(s.Find('o', 5), 8);
    EXPECT_EQ(s.Find("world"), 7);
    EXPECT_EQ(s.Find("world", 8), -1);
    // An empty search text is found at the start position itself.
    EXPECT_EQ(s.Find("", 3), 3);
    EXPECT_EQ(s.Find("x", 100), -1);
    EXPECT_EQ(s.ReverseFind('o'), 8);
    EXPECT_EQ(s.ReverseFind('z'), -1);

    CString r("a.b.c");
    EXPECT_EQ(r.Replace(".", "::"), 2);
    EXPECT_EQ(S(r), "a::b::c");
    EXPECT_EQ(r.Replace("", "x"), 0);
    // Single characters are counted here, and "a::b::c" holds four colons.
    EXPECT_EQ(r.Replace(':', '/'), 4);
    EXPECT_EQ(S(r), "a//b//c");
    EXPECT_EQ(r.Remove('/'), 4);
    EXPECT_EQ(S(r), "abc");
    // Insert and Delete return the new length in bytes: 3 + 4 = 7. Positions past the end are
    // accepted: Insert appends there and Delete changes nothing.
    EXPECT_EQ(r.Insert(1, "ЖЖ"), 7);
    EXPECT_EQ(S(r), "aЖЖbc");
    EXPECT_EQ(r.Insert(100, '!'), 8);
    EXPECT_EQ(r.Delete(1, 4), 4);
    EXPECT_EQ(S(r), "abc!");
    EXPECT_EQ(r.Delete(2, 100), 2);
    EXPECT_EQ(r.Delete(10, 1), 2);
    EXPECT_EQ(S(r), "ab");

    // Reversal goes by character; reversing the bytes would break the two-byte letters.
    CString rev("абв-xyz");
    EXPECT_EQ(S(rev.MakeReverse()), "zyx-вба");

    EXPECT_EQ(s.GetAt(0), 'H');
    // The text has 12 bytes. Index 12 may be read and gives the terminator, 13 is refused, and
    // writing at 12 is refused too.
    EXPECT_EQ(s[s.GetLength()], '\0');
    for (int bad : {-1, 13}) {
        try {
            (void)s.GetAt(bad);
            ADD_FAILURE() << "no exception for index " << bad;
        } catch (CInvalidArgException* e) {
            e->Delete();
        }
    }
    try {
        s.SetAt(s.GetLength(), 'x');
        ADD_FAILURE() << "SetAt past the end";
    } catch (CInvalidArgException* e) {
        e->Delete();
    }
}

TEST(CStringBasics, ConstructAssignConcatCompare) {
    // The cast picks the const char* constructor; a null pointer gives an empty string.
    EXPECT_TRUE(CString(static_cast<const char*>(nullptr)).IsEmpty());
    EXPECT_EQ(S(CString("abcdef", 3)), "abc");
    EXPECT_EQ(S(CString('z', 3)), "zzz");
    EXPECT_EQ(S(CString(u"Камера \U0001F600")), "Камера \U0001F600");
    EXPECT_EQ(CString("Кам").ToUtf16(), std::u16string(u"Кам"));
    EXPECT_EQ(S(CString(std::string_view("view"))), "view");

    CString a("ab");
    a += 'c';
    a += CString("de");
    a += "f";
    EXPECT_EQ(S(a), "abcdef");
    a = a.Mid(2);  // assignment from a part of itself
    EXPECT_EQ(S(a), "cdef");
    a += a;  // appending itself
    EXPECT_EQ(S(a), "cdefcdef");
    EXPECT_EQ(S("<" + a + '>'), "<cdefcdef>");

    CString moved(std::move(a));
    EXPECT_EQ(S(moved), "cdefcdef");
    EXPECT_TRUE(a.IsEmpty());  // NOLINT: moved-from strings are empty

    EXPECT_TRUE(CString("x") == "x");
    EXPECT_TRUE("x" == CString("x"));
    EXPECT_TRUE(CString("a") < CString("b"));
    EXPECT_TRUE(CString("b") > "a");
    EXPECT_TRUE(CString("a") != "b");
    const char* p = moved;
    EXPECT_STREQ(p, "cdefcdef");
    // The conversion to const char* also offers the built-in subscript, so this checks that a
    // size_t index still compiles without ambiguity.
    size_t idx = 1;
    EXPECT_EQ(moved[idx], 'd');
}

TEST(Utf8Helpers, FieldCopyCutsAtCharacterBoundary) {
    struct Case {
        const char* text;
        size_t field;
        const char* expect;
    };
    const Case cases[] = {
        {"Привет", 6, "Пр"},       // 5 bytes fit; 'и' would need bytes 5 and 6
        {"Привет", 13, "Привет"},  // exactly fits with the terminator
        {"Привет", 12, "Приве"},  {"hello world", 6, "hello"},
        {"a€b", 3, "a"},  // the euro sign takes three bytes
        {"a€b", 5, "a€"},         {"", 4, ""},
    };
    for (const auto& c : cases) {
        char field[16];
        // The 'Z' fill shows which bytes were written: the rest of the field must be zeroed and
        // the byte after it untouched. Field sizes in the table must stay below 16 for that byte
        // to exist.
        std::memset(field, 'Z', sizeof field);
        size_t n = zyv::Utf8CopyToField(field, c.field, c.text);
        EXPECT_STREQ(field, c.expect) << c.text << " in " << c.field;
        EXPECT_EQ(n, std::strlen(c.expect));
        for (size_t i = n; i < c.field; ++i) EXPECT_EQ(field[i], '\0') << "byte " << i << " of " << c.text;
        EXPECT_EQ(field[c.field], 'Z') << "wrote past the field";
    }
    char fixed[4];
    // The size comes from the array type: of 4 bytes 3 can hold text, which fits one two-byte
    // letter.
    zyv::Utf8CopyToField(fixed, "ЖЖЖ");
    EXPECT_STREQ(fixed, "Ж");

    EXPECT_EQ(zyv::Utf16ToUtf8(u"\xD83D\xDE00 ok"), "\U0001F600 ok");
    // EF BF BD is U+FFFD, the replacement character. The invalid byte C0 below also becomes one
    // U+FFFD, and the text after it is kept.
    EXPECT_EQ(zyv::Utf16ToUtf8(std::u16string(1, u'\xD83D')), "\xEF\xBF\xBD");  // unpaired surrogate
    EXPECT_EQ(zyv::Utf8ToUtf16("\xC0 x"), u"\xFFFD x");
}

}  // namespace
