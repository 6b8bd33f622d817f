/*
 * Checks how message boxes get their answer without a user: from the default button, from a hook
 * function, or from a MessageBoxScript that takes over the hook while it lives. A script matches
 * each box against its next expectation, records it, and falls back to the default button when the
 * two do not fit. The hook, string table and caption are shared by the whole process, so each test
 * that sets them puts them back.
 */
#include <mfc/afx.h>
#include <win/sync.h>
#include <zyvtest/ScopedEnv.h>

#include <gtest/gtest.h>

namespace {

TEST(MessageBoxes, DefaultButtonsOfEachType) {
    struct Case {
        UINT type;
        int expect;
    };
    // MB_DEFBUTTONn counts along the buttons in display order. With MB_YESNOCANCEL these are yes,
    // no and cancel, so MB_DEFBUTTON3 gives IDCANCEL. MB_HELP adds its button after the others,
    // which makes it the second one beside OK.
    const Case cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {MB_RETRYCANCEL, IDRETRY},
        {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, IDCONTINUE},
        {MB_OK | MB_HELP | MB_DEFBUTTON2, IDHELP},
        {MB_OK | MB_DEFBUTTON4, IDOK},  // past the last button: the first
    };
    for (const auto& c : cases) EXPECT_EQ(zyv::MessageBoxDefaultButton(c.type), c.expect) << std::hex << c.type;
    EXPECT_EQ(zyv::MessageBoxButtons(MB_YESNOCANCEL), (std::vector<int>{IDYES, IDNO, IDCANCEL}));

    // Without a hook or presenter the box goes to stderr and takes its default.
    EXPECT_EQ(MessageBox(HWND(), "no hook", "caption", MB_YESNO | MB_DEFBUTTON2), IDNO);
}

TEST(MessageBoxes, ScriptAnswersAndRecordsBoxes) {
    const zyv::StringTableEntry table[] = {{285, "Не установлен ODBC-драйвер для доступа."}};
    zyv::RegisterStringTable(table);
    zyv::SetMessageBoxCaption("Talvora");
    zyvtest::ScopedEnv english;  // the caption of a box given none is the system's, in English here
    english.Set("LC_ALL", "C.UTF-8");
    {
        zyv::MessageBoxScript script;
        // Each expectation is a piece of the box's text and the button to press, used in the order
        // given.
        script.Expect("Удалить", IDNO).Expect("ODBC", IDOK).Expect("окно", IDCANCEL);
        EXPECT_EQ(AfxMessageBox("Удалить запись?", MB_YESNO | MB_ICONQUESTION), IDNO);
        // A numeric prompt is looked up in the string table, and the same number becomes the help
        // id of the recorded box.
        EXPECT_EQ(AfxMessageBox(285u, MB_OK), IDOK);
        // A direct MessageBox does not use the application caption set above; its null caption
        // becomes "Error". The owner 77 only has to come back unchanged.
        EXPECT_EQ(MessageBox(HwndFromValue(77), "Закрыть окно?", nullptr, MB_OKCANCEL), IDCANCEL);
        EXPECT_TRUE(script.Done());
        auto boxes = script.Boxes();
        ASSERT_EQ(boxes.size(), 3u);
        EXPECT_EQ(boxes[0].caption, "Talvora");
        EXPECT_EQ(boxes[0].type, MB_YESNO | MB_ICONQUESTION);
        EXPECT_EQ(boxes[1].text, "Не установлен ODBC-драйвер для доступа.");
        EXPECT_EQ(boxes[1].helpId, 285u);
        EXPECT_EQ(boxes[2].caption, "Error");
        EXPECT_EQ(HwndToValue(boxes[2].owner), 77u);
    }
    {
        // Three ways to miss: the text differs, the answer is not on the box, and no expectation
        // is left. Each box still returns its default, so the calling code goes on, and the script
        // notes one failure for each.
        zyv::MessageBoxScript script;
        script.Expect("expected text", IDYES).Expect("no such button", IDRETRY);
        EXPECT_EQ(AfxMessageBox("other text", MB_YESNO | MB_DEFBUTTON2), IDNO);  // mismatch: the default
        EXPECT_EQ(AfxMessageBox("no such button", MB_OK), IDOK);
        EXPECT_EQ(AfxMessageBox("surplus", MB_OKCANCEL), IDOK);
        auto failures = script.Failures();
        ASSERT_EQ(failures.size(), 3u);
        EXPECT_NE(failures[0].find("does not contain"), std::string::npos);
        EXPECT_NE(failures[1].find("no button"), std::string::npos);
        EXPECT_NE(failures[2].find("unexpected"), std::string::npos);
        // Both expectations are used up by now, so it is the failures that keep Done false.
        EXPECT_FALSE(script.Done());
    }
    zyv::ClearStringTable();
    zyv::SetMessageBoxCaption(nullptr);
}

// IDABORT is also the default of these boxes, so the counter in ctx is what proves that the hook
// ran.
int Outer(void* ctx, const ZYV_MESSAGEBOX&) {
    ++*static_cast<int*>(ctx);
    return IDABORT;
}

UINT ShowFromWorker(LPVOID p) {
    *static_cast<int*>(p) = AfxMessageBox("from a worker", MB_ABORTRETRYIGNORE);
    return 0;
}

TEST(MessageBoxes, ScriptsNestAndWorkersUseTheHook) {
    int outerCalls = 0;
    zyv::SetMessageBoxHook(&Outer, &outerCalls);
    {
        // Replaces Outer until the end of the block; then the earlier hook and its context are
        // back in force.
        zyv::MessageBoxScript inner;
        inner.Expect("inner", IDIGNORE);
        EXPECT_EQ(AfxMessageBox("inner", MB_ABORTRETRYIGNORE), IDIGNORE);
        EXPECT_EQ(outerCalls, 0);
    }
    EXPECT_EQ(AfxMessageBox("outer", MB_ABORTRETRYIGNORE), IDABORT);
    EXPECT_EQ(outerCalls, 1);

    int answer = 0;
    CWinThread* t = AfxBeginThread(&ShowFromWorker, &answer, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(t, nullptr);
    // Must be cleared while the thread is still suspended. Otherwise the thread could delete its
    // object before the wait below uses the handle.
    t->m_bAutoDelete = FALSE;
    t->ResumeThread();
    ASSERT_EQ(WaitForSingleObject(t->m_hThread, 30000), WAIT_OBJECT_0);
    delete t;
    EXPECT_EQ(answer, IDABORT);
    EXPECT_EQ(outerCalls, 2);
    // Outer's context is a local variable, so the hook is removed before the test ends, and before
    // the script below takes note of the hook it will put back.
    zyv::SetMessageBoxHook(nullptr, nullptr);

    // An exception's report goes through the same hook.
    zyv::MessageBoxScript script;
    script.Expect("/data/x.avi: disk full", IDOK);
    CFileException e(CFileException::diskFull, 112, "/data/x.avi");
    EXPECT_EQ(e.ReportError(), IDOK);
    EXPECT_TRUE(script.Done());
}

}  // namespace
