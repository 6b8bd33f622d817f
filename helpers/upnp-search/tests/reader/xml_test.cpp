/*
 * Exercises an XML parser that loads a whole text and is then walked with a cursor. The cursor has
 * a main position and a child position: finds move forward among siblings, EnterElement goes down
 * a level, and LeaveElement goes up and keeps the element it left as the child. Load reports
 * malformed text through its result and GetError, yet the tree it built can still be walked. The
 * tests cover text decoding, error messages, recovery from unended elements, tag endings, saved
 * positions and large documents.
 */
#include <ostrabel/XmlDocument.h>

#include <gtest/gtest.h>

using ostrabel::CXmlDocument;

TEST(XmlDocument, FindsEntersAndReadsTextsWithAndWithoutCase) {
    CXmlDocument doc;
    ASSERT_TRUE(doc.Load("<a><b/><c>x</c></a>")) << doc.GetError();
    EXPECT_TRUE(doc.FindElement());
    EXPECT_EQ(doc.GetElementText(), "") << "a has children";
    ASSERT_TRUE(doc.EnterElement());
    EXPECT_FALSE(doc.FindElement("B"));
    // The flag takes effect on the text already loaded. The failed search for "B" did not move the
    // cursor, so the same search now finds b.
    doc.SetDocFlags(CXmlDocument::IgnoreCase);
    EXPECT_TRUE(doc.FindElement("B"));
    EXPECT_EQ(doc.GetElementText(), "") << "an empty element";
    EXPECT_TRUE(doc.FindElement("c"));
    EXPECT_EQ(doc.GetElementText(), "x");
    EXPECT_FALSE(doc.FindElement("c")) << "nothing after c";
    EXPECT_TRUE(doc.LeaveElement());
    EXPECT_EQ(doc.GetChildText(), "x") << "the former main position is the child";
    EXPECT_FALSE(doc.LeaveElement()) << "no parent above the root";
}

TEST(XmlDocument, DecodesEntitiesReferencesCommentsAndCData) {
    // What cannot be decoded stays as written: &#0;, a reference without its semicolon, or
    // 12345678, which is beyond Unicode's last code point, 1114111. &#x416; becomes the two UTF-8
    // bytes D0 96. Comments add nothing, CDATA is taken literally, and an element with a child has
    // no text, even if characters precede the child.
    const struct {
        const char* doc;
        const char* text;
    } cases[] = {
        {"<a>1 &lt; 2 &#65;&amp;</a>", "1 < 2 A&"},
        {"<a>x<!-- no -->y<![CDATA[<z>]]></a>", "xy<z>"},
        {"<a>1<![C]]>2<![CDAT]]></a>", "12"},
        {"<a>&#x41;&#0;&#65&bogus;&am</a>", "A&#0;&#65&bogus;&am"},
        {"<a>&#x416;</a>", "\xD0\x96"},
        {"<a>&#12345678;</a>", "&#12345678;"},
        {"<a> kept  </a>", " kept  "},
        {"<a>p<?pi x?> <b/></a>", ""},
    };
    for (const auto& c : cases) {
        CXmlDocument doc;
        doc.Load(c.doc);
        ASSERT_TRUE(doc.FindElement()) << c.doc;
        EXPECT_EQ(doc.GetElementText(), c.text) << c.doc;
    }
}

TEST(XmlDocument, KeepsTheFirstErrorAndTheDocumentChecks) {
    // Offsets count from 0, but not always from the same character: in "<a><b></a>" the 7 is the
    // slash after the '<' at 6, while in "<a>x</b></a>" the 4 is the '<' itself. In the last row
    // the '>' inside the quoted entity value and inside the comment must not end the DOCTYPE.
    const struct {
        const char* doc;
        bool ok;
        const char* error;
    } cases[] = {
        {"<a><b></a>", false, "End tag 'a' at offset 7 does not match start tag 'b' at offset 3"},
        {"</a>", false, "No root element"},
        {"", false, "Empty document"},
        {"<a/><b/>", false, "Root element has sibling"},
        {"<a>x</b></a>", false, "No start tag for end tag 'b' at offset 4"},
        {"<a>", false, "Element 'a' at offset 0 not ended"},
        // b, not ended, follows a at the top level.
        {"<a><b>", false, "Root element has sibling"},
        {"<a><!x></a>", false, "Incorrect ! tag at offset 3"},
        {"<a><!-x></a>", false, "Incorrect comment tag at offset 3"},
        {"<a><1></a>", false, "Incorrect tag name character at offset 3"},
        {"<a><!-- x", false, "Comment at offset 3 unterminated"},
        {"<a><![CDATA[ x", false, "CDATA Section at offset 3 unterminated"},
        {"<?xml version='1.0'?><!DOCTYPE a [<!ENTITY e \">\"><!-- > -->]><a/>", true, ""},
    };
    for (const auto& c : cases) {
        CXmlDocument doc;
        EXPECT_EQ(doc.Load(c.doc), c.ok) << c.doc;
        EXPECT_EQ(doc.GetError(), c.error) << c.doc;
    }
}

TEST(XmlDocument, AnElementNotEndedLosesItsTextAndHandsItsChildrenUp) {
    CXmlDocument doc;
    // b at 3 is not ended by </a> at 7; c inside b follows b as a's child.
    EXPECT_FALSE(doc.Load("<a><b></a>"));
    // Load returned false, but the elements it recorded can still be reached.
    ASSERT_TRUE(doc.FindElement("a") && doc.EnterElement() && doc.FindElement("b"));
    EXPECT_TRUE(doc.Rec(doc.MainPosition()).nFlags & CXmlDocument::kNotEnded);
    EXPECT_EQ(doc.GetElementText(), "");
    EXPECT_FALSE(doc.FindChildElement());

    EXPECT_FALSE(doc.Load("<a><b><c>t</c></a>"));
    // Loading again into the same object starts the cursor afresh, so the search finds the new
    // root.
    ASSERT_TRUE(doc.FindElement("a") && doc.EnterElement() && doc.FindElement("b"));
    EXPECT_FALSE(doc.FindChildElement()) << "b keeps no children";
    // The search goes on from b, so c is found only because it was moved up to be b's next
    // sibling.
    ASSERT_TRUE(doc.FindElement("c")) << "c follows b";
    EXPECT_EQ(doc.GetElementText(), "t");
}

TEST(XmlDocument, QuotesAndSlashesDecideWhereATagEndsAndWhetherItIsEmpty) {
    CXmlDocument doc;
    // The '>' inside the quotes belongs to the value; if it ended the tag, the element's text
    // would begin with y.
    ASSERT_TRUE(doc.Load("<r><a v=\"x>y\">t</a></r>")) << doc.GetError();
    ASSERT_TRUE(doc.FindElement() && doc.EnterElement() && doc.FindElement("a"));
    EXPECT_EQ(doc.GetElementText(), "t");

    // An unquoted value up to the slash: not empty, so it stays open.
    EXPECT_FALSE(doc.Load("<r><a v=x/></r>"));
    // The slash makes a tag empty when it follows a closing quote, a blank or the name itself.
    for (const char* empty : {"<r><a v=\"x\"/></r>", "<r><a />x</r>", "<r><a/></r>"}) {
        EXPECT_TRUE(doc.Load(empty)) << empty << ": " << doc.GetError();
    }
}

TEST(XmlDocument, FindsByNamePrefixRulesAndRestoresSavedPositions) {
    CXmlDocument doc;
    ASSERT_TRUE(doc.Load("<r><ab/><a>1</a><a>2</a></r>"));
    ASSERT_TRUE(doc.FindElement() && doc.EnterElement());
    ASSERT_TRUE(doc.FindElement("a")) << "ab is not a";
    EXPECT_EQ(doc.GetElementText(), "1");
    doc.SavePosition("first");
    // The name is compared only up to the blank, so this looks for "a", and it continues from the
    // first one to the second.
    ASSERT_TRUE(doc.FindElement("a bogus")) << "a name continues with a blank";
    EXPECT_EQ(doc.GetElementText(), "2");
    ASSERT_TRUE(doc.RestorePosition("first"));
    EXPECT_EQ(doc.GetElementText(), "1");
    EXPECT_FALSE(doc.RestorePosition("never"));
    EXPECT_TRUE(doc.LeaveElement());
    // LeaveElement left the first a as the child position. Without this reset the next child
    // search would start after it and find the second a.
    doc.ResetChildPosition();
    ASSERT_TRUE(doc.FindChildElement("a"));
    doc.SavePosition("child");
    doc.ResetChildPosition();
    // A saved name brings back the child position too, not just the main one.
    ASSERT_TRUE(doc.RestorePosition("child"));
    EXPECT_EQ(doc.GetChildText(), "1");
}

TEST(XmlDocument, ManyElementsSpanSeveralBlocks) {
    std::string text = "<r>";
    for (int i = 0; i < 70000; ++i) text += "<e>" + std::to_string(i) + "</e>";
    text += "</r>";
    CXmlDocument doc;
    ASSERT_TRUE(doc.Load(text)) << doc.GetError();
    // The 70000 e elements and r make 70001; the count includes one record more than there are
    // elements.
    EXPECT_EQ(doc.RecordCount(), 70002u);
    ASSERT_TRUE(doc.FindElement() && doc.EnterElement());
    // Each find moves on from the last match, so the loop ends by itself after the final e, whose
    // text is 69999 because numbering starts at 0.
    int n = 0;
    std::string last;
    while (doc.FindElement("e")) ++n, last = doc.GetElementText();
    EXPECT_EQ(n, 70000);
    EXPECT_EQ(last, "69999");
}

TEST(XmlDocument, NothingIsFoundBeforeALoad) {
    // Without a Load the cursor has nothing to stand on, and the calls answer false or an empty
    // text.
    CXmlDocument doc;
    EXPECT_FALSE(doc.FindElement());
    EXPECT_FALSE(doc.FindChildElement());
    EXPECT_FALSE(doc.EnterElement());
    EXPECT_EQ(doc.GetElementText(), "");
}
