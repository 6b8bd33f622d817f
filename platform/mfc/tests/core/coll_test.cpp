/*
 * Checks the array, list and map classes and the run-time class information of the MFC layer.
 * Items and Forward copy a collection into a vector of strings, so a single comparison covers
 * order, count and content, while the map test applies its edits to a std::map as well and
 * compares the two. ThrowsInvalidArg turns a refused index or an access to an empty list into a
 * bool. Within a test the steps build on one another: expected sizes and sequences depend on the
 * edits before them, so moving a step changes later results.
 */
#include <mfc/afx.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Reports whether fn threw CInvalidArgException. The exception arrives as a pointer, so the
// handler has to release it with Delete; an exception of an unrelated type passes through to the
// test.
template <class T>
bool ThrowsInvalidArg(T fn) {
    try {
        fn();
    } catch (CInvalidArgException* e) {
        e->Delete();
        return true;
    }
    return false;
}

std::vector<std::string> Items(const CStringArray& a) {
    std::vector<std::string> v;
    for (INT_PTR i = 0; i < a.GetSize(); ++i) v.push_back(a[i].Str());
    return v;
}

TEST(Arrays, GrowInsertRemoveAndBounds) {
    CStringArray a;
    EXPECT_EQ(a.Add("один"), 0);
    a.Add(CString("два"));
    a.InsertAt(1, "полтора");
    a.InsertAt(5, "пять");  // past the end: the gap is filled with empty texts
    EXPECT_EQ(Items(a), (std::vector<std::string>{"один", "полтора", "два", "", "", "пять"}));
    EXPECT_EQ(a.GetUpperBound(), 5);
    // Takes out the two empty fillers at 3 and 4, so "пять" moves from index 5 down to 3.
    a.RemoveAt(3, 2);
    EXPECT_EQ(Items(a), (std::vector<std::string>{"один", "полтора", "два", "пять"}));

    // Adding an element of the array itself while it grows.
    for (int i = 0; i < 40; ++i) a.Add(a[0]);
    EXPECT_EQ(a[a.GetUpperBound()], "один");
    // The array holds 4 + 40 = 44 elements here, so writing index 60 grows it to 61 and leaves 44
    // to 59 empty.
    a.SetAtGrow(60, a[1]);
    EXPECT_EQ(a.GetSize(), 61);
    EXPECT_EQ(a[60], "полтора");
    EXPECT_TRUE(a[59].IsEmpty());

    CStringArray b;
    b.Copy(a);
    // Append returns the index of the first appended element, which is the old size, not the new
    // one.
    EXPECT_EQ(b.Append(a), 61);
    EXPECT_EQ(b.GetSize(), 122);
    b.Append(b);
    EXPECT_EQ(b.GetSize(), 244);
    a.SetSize(2);
    EXPECT_EQ(Items(a), (std::vector<std::string>{"один", "полтора"}));

    // Two elements are left, so index 2 is the first bad one. RemoveAt(1, 2) starts at a valid
    // index but would also need element 2, and is refused as a whole.
    EXPECT_TRUE(ThrowsInvalidArg([&] { (void)a.GetAt(2); }));
    EXPECT_TRUE(ThrowsInvalidArg([&] { a.SetAt(-1, "x"); }));
    EXPECT_TRUE(ThrowsInvalidArg([&] { a.RemoveAt(1, 2); }));
    EXPECT_TRUE(ThrowsInvalidArg([&] { a.SetSize(-1); }));

    CDWordArray d;
    d.SetSize(4);
    for (INT_PTR i = 0; i < d.GetSize(); ++i) EXPECT_EQ(d[i], 0u);  // new elements are zero
    d[2] = 7;
    EXPECT_EQ(d.GetData()[2], 7u);
    CByteArray bytes;
    EXPECT_EQ(bytes.GetData(), nullptr);
    CPtrArray ptrs;
    int x = 0;
    ptrs.Add(&x);
    EXPECT_EQ(ptrs[0], &x);
}

// GetNext returns the element at p and moves p on in the same call; p becomes null after the tail,
// which ends the loop.
std::vector<std::string> Forward(const CStringList& l) {
    std::vector<std::string> v;
    for (POSITION p = l.GetHeadPosition(); p;) v.push_back(l.GetNext(p).Str());
    return v;
}

TEST(Lists, PositionsInsertRemoveFind) {
    CStringList l;
    l.AddTail("b");
    l.AddHead("a");
    POSITION c = l.AddTail("c");
    l.InsertBefore(c, "b2");
    l.InsertAfter(c, "d");
    // A null position means the end of the list for InsertAfter and its start for InsertBefore,
    // hence "e" last and "0" first.
    l.InsertAfter(nullptr, "e");
    l.InsertBefore(nullptr, "0");
    EXPECT_EQ(Forward(l), (std::vector<std::string>{"0", "a", "b", "b2", "c", "d", "e"}));

    std::vector<std::string> back;
    for (POSITION p = l.GetTailPosition(); p;) back.push_back(l.GetPrev(p).Str());
    EXPECT_EQ(back, (std::vector<std::string>{"e", "d", "c", "b2", "b", "a", "0"}));

    // Removing while walking, the usual way: keep the position before GetNext.
    for (POSITION p = l.GetHeadPosition(); p;) {
        POSITION cur = p;
        // Only "b2" is two bytes long. By the time cur is removed, p already stands on the next
        // node, so the walk goes on undisturbed.
        if (l.GetNext(p).GetLength() == 2) l.RemoveAt(cur);
    }
    EXPECT_EQ(Forward(l), (std::vector<std::string>{"0", "a", "b", "c", "d", "e"}));

    POSITION f = l.Find("c");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(l.GetAt(f), "c");
    // The search begins after the given position, so the "c" at f is not found a second time.
    EXPECT_EQ(l.Find("c", f), nullptr);
    EXPECT_EQ(l.Find("zz"), nullptr);
    EXPECT_EQ(l.FindIndex(2), l.Find("b"));
    EXPECT_EQ(l.FindIndex(6), nullptr);
    EXPECT_EQ(l.FindIndex(-1), nullptr);
    l.SetAt(f, "C");
    EXPECT_EQ(l.RemoveHead(), "0");
    EXPECT_EQ(l.RemoveTail(), "e");
    EXPECT_EQ(l.GetHead(), "a");
    EXPECT_EQ(l.GetTail(), "d");

    l.AddTail(&l);  // appending the list to itself doubles it
    EXPECT_EQ(Forward(l), (std::vector<std::string>{"a", "b", "C", "d", "a", "b", "C", "d"}));
    CStringList other;
    other.AddTail("x");
    l.AddHead(&other);
    EXPECT_EQ(l.GetHead(), "x");
    EXPECT_EQ(l.GetCount(), 9);

    l.RemoveAll();
    EXPECT_TRUE(l.IsEmpty());
    EXPECT_TRUE(ThrowsInvalidArg([&] { l.RemoveHead(); }));
    EXPECT_TRUE(ThrowsInvalidArg([&] { (void)l.GetTail(); }));

    CPtrList pl;
    int v1 = 1, v2 = 2;
    pl.AddTail(&v1);
    pl.AddHead(&v2);
    CTypedPtrList<CPtrList, int*> typed;
    typed.AddTail(&v1);
    typed.AddTail(&v2);
    EXPECT_EQ(*typed.GetHead(), 1);
    EXPECT_EQ(*typed.GetTail(), 2);
    EXPECT_EQ(pl.GetCount(), 2);
}

// Key type for the CMap below. A map key needs both an equality test and a HashKey; here equality
// compares x and y.
struct PointKey {
    int x, y;
    bool operator==(const PointKey&) const = default;
};

}  // namespace

// Has to stand outside the unnamed namespace, since it specializes a template declared elsewhere,
// and before the first map that uses it. The argument is const PointKey& to match the second
// parameter of that CMap. Equal keys must give equal hashes: {1, 2} gives 33 and {2, 1} gives 63.
template <>
UINT AFXAPI HashKey<const PointKey&>(const PointKey& k) {
    return static_cast<UINT>(k.x * 31 + k.y);
}

namespace {

TEST(Maps, LookupGrowIterateRemove) {
    CMapStringToString m;
    std::map<std::string, std::string> model;
    for (int i = 0; i < 2000; ++i) {
        CString k, v;
        k.Format("ключ-%d", i);
        v.Format("%d", i * i);
        m.SetAt(k, v);
        model[k.Str()] = v.Str();
    }
    // Assigning through an existing key replaces its value, so the count stays at 2000.
    m["ключ-5"] = "replaced";
    model["ключ-5"] = "replaced";
    EXPECT_EQ(m.GetCount(), 2000);
    EXPECT_GT(m.GetHashTableSize(), 17u);  // the table grew with the keys

    CString value;
    EXPECT_TRUE(m.Lookup("ключ-1999", value));
    EXPECT_EQ(value, "3996001");
    EXPECT_FALSE(m.Lookup("КЛЮЧ-1", value));  // keys compare exactly
    // Removes 0, 3, ... 1998, which is 667 keys, and leaves 1333. Key 5 survives and is used again
    // further down.
    for (int i = 0; i < 2000; i += 3) {
        CString k;
        k.Format("ключ-%d", i);
        EXPECT_TRUE(m.RemoveKey(k));
        model.erase(k.Str());
    }
    EXPECT_FALSE(m.RemoveKey("ключ-0"));

    // Iteration visits every key once; values may be changed on the way.
    std::map<std::string, std::string> seen;
    for (POSITION p = m.GetStartPosition(); p;) {
        CString k, v;
        m.GetNextAssoc(p, k, v);
        EXPECT_TRUE(seen.emplace(k.Str(), v.Str()).second) << "twice: " << k.Str();
        // The key exists, so this adds no entry while p is in use. The old value is already in
        // seen, which is why seen still equals the model afterwards.
        m[k] = v + "!";
    }
    EXPECT_EQ(seen, model);
    ASSERT_NE(m.PLookup("ключ-5"), nullptr);
    EXPECT_EQ(m.PLookup("ключ-5")->value, "replaced!");
    size_t pairs = 0;
    for (auto* p = m.PGetFirstAssoc(); p; p = m.PGetNextAssoc(p)) ++pairs;
    EXPECT_EQ(pairs, model.size());

    m.RemoveAll();
    EXPECT_EQ(m.GetStartPosition(), nullptr);
    EXPECT_TRUE(m.IsEmpty());

    CMapWordToPtr w;
    int a = 1;
    w[7] = &a;
    void* got = nullptr;
    EXPECT_TRUE(w.Lookup(7, got));
    EXPECT_EQ(got, &a);
    EXPECT_FALSE(w.Lookup(8, got));

    CMap<PointKey, const PointKey&, int, int> points;
    points[PointKey{1, 2}] = 12;
    points[PointKey{2, 1}] = 21;
    int n = 0;
    EXPECT_TRUE(points.Lookup(PointKey{2, 1}, n));
    EXPECT_EQ(n, 21);
    EXPECT_EQ(points.GetCount(), 2);
}

// DECLARE_DYNAMIC gives type information only, while DECLARE_DYNCREATE in CCircle also allows
// creation through the run-time class. The test relies on this difference.
class CShape : public CObject {
    DECLARE_DYNAMIC(CShape)
};
class CCircle : public CShape {
    DECLARE_DYNCREATE(CCircle)
public:
    int radius = 5;
};
IMPLEMENT_DYNAMIC(CShape, CObject)
IMPLEMENT_DYNCREATE(CCircle, CShape)

TEST(RuntimeClass, KindOfCreateAndFromName) {
    CCircle circle;
    CShape shape;
    EXPECT_TRUE(circle.IsKindOf(RUNTIME_CLASS(CShape)));
    EXPECT_TRUE(circle.IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(shape.IsKindOf(RUNTIME_CLASS(CCircle)));
    EXPECT_FALSE(circle.IsKindOf(RUNTIME_CLASS(CFile)));
    EXPECT_STREQ(circle.GetRuntimeClass()->m_lpszClassName, "CCircle");

    // CreateObject default-constructs the object and leaves it to the caller, so it is deleted
    // below through the CObject pointer.
    CObject* made = RUNTIME_CLASS(CCircle)->CreateObject();
    ASSERT_NE(made, nullptr);
    CCircle* asCircle = DYNAMIC_DOWNCAST(CCircle, made);
    ASSERT_NE(asCircle, nullptr);
    EXPECT_EQ(asCircle->radius, 5);
    EXPECT_EQ(DYNAMIC_DOWNCAST(CFile, made), nullptr);
    delete made;
    EXPECT_EQ(RUNTIME_CLASS(CShape)->CreateObject(), nullptr);  // not creatable
    EXPECT_EQ(CRuntimeClass::FromName("CCircle"), RUNTIME_CLASS(CCircle));
    EXPECT_EQ(CRuntimeClass::FromName("CStdioFile"), RUNTIME_CLASS(CStdioFile));
    EXPECT_EQ(CRuntimeClass::FromName("CNothing"), nullptr);

    CException* e = new CFileException(CFileException::diskFull);
    EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(CException)));
    EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(CFileException)));
    EXPECT_FALSE(e->IsKindOf(RUNTIME_CLASS(CMemoryException)));
    e->Delete();
    CMemoryException onStack(FALSE);
    onStack.Delete();  // not made with new: nothing happens
}

}  // namespace
