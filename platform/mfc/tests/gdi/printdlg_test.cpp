// The print dialog: the printer the operator picks is the one printed on;
// Cancel, a printer not offered and a machine without printers give no context.
#include <zyvtest/TempRoot.h>
#include <zyvtest/ScratchFolder.h>
#include <memory>
#include <gtest/gtest.h>
#include <mfc/afxwin.h>
#include <mfc/printdlg.h>
#include <win/roots.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// One folder for the whole process, which is why SetUp has to remove the PDF of the test before.
std::string PrintTempDir() {
    static std::string dir = zyvtest::NewScratchFolder("zyv-mfcprint");
    return dir;
}

// The first three members are what the hook answers; asked, offered and flags record what it was
// given, for the test to check afterwards.
struct Script {
    bool ok = true;
    std::string printer = "PDF";
    int copies = 1;
    int asked = 0;
    std::vector<std::string> offered;
    DWORD flags = 0;
};

// Stands in for the operator. The answer is filled in even when ok is false, so the Cancel case
// names a valid printer and the dialog must go by the return value.
bool Answer(void* ctx, const zyv::PrintDialogRequest& rq, zyv::PrintDialogAnswer& a) {
    auto* s = static_cast<Script*>(ctx);
    ++s->asked;
    s->offered = rq.printers;
    s->flags = rq.flags;
    a.printer = s->printer;
    a.copies = s->copies;
    return s->ok;
}

class PrintDialogTest : public ::testing::Test {
protected:
    std::unique_ptr<zyvtest::TempRoot> root_;  // the test's isolated root
    void SetUp() override {
        root_ = std::make_unique<zyvtest::TempRoot>();
        ASSERT_TRUE(AfxWinInit());
        pdf_ = PrintTempDir() + "/chosen.pdf";
        // Without this a file from an earlier test could satisfy the PDF check or break the one
        // that expects no file.
        std::filesystem::remove(pdf_);
        setenv("ZYV_PRINT_TO_PDF", pdf_.c_str(), 1);
        zyv::SetPrintDialogHook(&Answer, &script_);
    }
    void TearDown() override {
        // The hook holds the address of script_, which dies with the fixture.
        zyv::SetPrintDialogHook(nullptr, nullptr);
        unsetenv("ZYV_PRINT_TO_PDF");
    }
    Script script_;
    std::string pdf_;
};

TEST_F(PrintDialogTest, TheChosenPrinterGetsTheJob) {
    script_.copies = 2;
    CPrintDialog dlg(FALSE, PD_NOSELECTION | PD_NOPAGENUMS | PD_USEDEVMODECOPIESANDCOLLATE | PD_HIDEPRINTTOFILE);
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(script_.asked, 1);
    ASSERT_FALSE(script_.offered.empty());
    // Just the last entry is checked, as the machine's own printers may be listed before it.
    EXPECT_EQ(script_.offered.back(), "PDF");
    EXPECT_TRUE(script_.flags & PD_NOSELECTION);
    EXPECT_EQ(std::string(dlg.GetDeviceName()), "PDF");
    EXPECT_EQ(dlg.GetCopies(), 2);
    ASSERT_NE(dlg.GetPrinterDC(), nullptr);
    {
        // The CDC merely borrows the dialog's context. Detach has to come before the scope ends,
        // or its destructor would delete a context it does not own.
        CDC dc;
        ASSERT_TRUE(dc.Attach(dlg.GetPrinterDC()));
        ASSERT_GT(dc.StartDoc("Печать"), 0);
        ASSERT_GT(dc.StartPage(), 0);
        dc.TextOut(100, 100, "x", 1);
        dc.EndPage();
        dc.EndDoc();
        dc.Detach();
    }
    // Read after EndDoc has finished the job; the four bytes are the signature that opens a PDF
    // file.
    std::ifstream in(pdf_, std::ios::binary);
    std::string head(4, '\0');
    ASSERT_TRUE(in.read(head.data(), 4));
    EXPECT_EQ(head, "%PDF");
}

TEST_F(PrintDialogTest, CancelOrAPrinterNotOfferedGivesNoContext) {
    struct Case {
        bool ok;
        const char* printer;
    } cases[] = {{false, "PDF"}, {true, "no such printer here"}};
    for (const Case& c : cases) {
        script_.ok = c.ok;
        script_.printer = c.printer;
        CPrintDialog dlg(FALSE);
        // The second case returns true from the hook, yet a printer outside the offered list must
        // end like Cancel.
        EXPECT_EQ(dlg.DoModal(), IDCANCEL) << c.printer;
        EXPECT_EQ(dlg.GetPrinterDC(), nullptr);
    }
    // The set-up only dialog chooses without making a context.
    script_.ok = true;
    script_.printer = "PDF";
    CPrintDialog setup(TRUE);
    EXPECT_EQ(setup.DoModal(), IDOK);
    EXPECT_EQ(setup.GetPrinterDC(), nullptr);
    // Nothing in this test starts a document, so the file removed in SetUp must not have come
    // back.
    EXPECT_FALSE(std::filesystem::exists(pdf_));
}

TEST_F(PrintDialogTest, WithoutPrintersTheDialogIsNotShown) {
    unsetenv("ZYV_PRINT_TO_PDF");
    // Dropping the variable takes away the PDF printer but not those set up on the machine, so
    // there the test has nothing to show.
    if (!zyv::AvailablePrinters().empty()) GTEST_SKIP() << "printers are configured here";
    CPrintDialog dlg(FALSE);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // Tells a dialog that was never shown from one that was shown and cancelled, since both return
    // IDCANCEL.
    EXPECT_EQ(script_.asked, 0);
    EXPECT_EQ(dlg.GetPrinterDC(), nullptr);
}

}  // namespace
