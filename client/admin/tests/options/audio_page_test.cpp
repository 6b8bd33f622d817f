// The audio page over a scripted mixer back end: the rows follow what the
// card has, the microphone's mute reaches the card at the click and a
// cancelled sheet puts it back, apply writes both lines (also when another
// page is shown), and a change made by another program moves the slider.
#include "../../../shell/tests/core/core_fixture.h"

#include <admin/DialogPropertySheetFilter.h>
#include <admin/OptionsResource.h>

#include <win/mixerbackend.h>
#include <win/wake.h>
#include <zyvtest/Pump.h>

#include <memory>
#include <mutex>
#include <vector>

namespace {

using zyv::mixer::Element;
using zyv::mixer::Line;

// One card whose state every opened copy shares, as a sound card's mixer
// is shared by every program that opens it.
struct CardState {
    // Guards the fields below. It is not recursive, so code that already holds it must not call a
    // FakeCard method or ChangeSpeakersElsewhere.
    std::mutex lock;
    bool hasSpeakers = true, hasMic = true, micHasSwitch = true;
    long speakers = 40, mic = 10;
    bool speakersMuted = false, micMuted = false;
    // Not owned. A card adds its descriptor when opened and takes it out when closed, so no
    // pointer outlives its card.
    std::vector<zyv::WakeDescriptor*> wakes;  // the opened copies' descriptors
    // Counts volume and mute writes made through a card; changes from elsewhere leave it alone, so
    // a test can tell whether the page wrote.
    int sets = 0;

    // Another program changes the speakers' volume.
    void ChangeSpeakersElsewhere(long v) {
        std::lock_guard<std::mutex> l(lock);
        speakers = v;
        Wake();
    }
    // Call with the lock held: a card opening or closing on another thread would otherwise change
    // the list during the loop.
    void Wake() {
        for (zyv::WakeDescriptor* w : wakes) w->Signal();
    }
};

class FakeCard : public zyv::mixer::Card {
public:
    explicit FakeCard(std::shared_ptr<CardState> s) : m_s(std::move(s)) {
        std::lock_guard<std::mutex> l(m_s->lock);
        m_s->wakes.push_back(&m_wake);
    }
    // The body runs before the members are destroyed, so the descriptor leaves the list while it
    // is still alive and while m_s still holds the state.
    ~FakeCard() override {
        std::lock_guard<std::mutex> l(m_s->lock);
        std::erase(m_s->wakes, &m_wake);
    }
    std::string Name() override { return "Тестовая карта"; }
    // The element is reset first, so a line the card lacks leaves no values of an earlier call
    // behind. The speakers' range of 0 to 87 is what the slider's maximum is checked against.
    bool Find(Line line, Element& e) override {
        std::lock_guard<std::mutex> l(m_s->lock);
        e = Element{};
        if (line == Line::Speakers) {
            if (!m_s->hasSpeakers) return false;
            e = {"Master", true, 0, 87, true};
        } else {
            if (!m_s->hasMic) return false;
            e = {"Capture", true, 0, 63, m_s->micHasSwitch};
        }
        return true;
    }
    bool GetVolume(Line line, long& v) override {
        std::lock_guard<std::mutex> l(m_s->lock);
        v = line == Line::Speakers ? m_s->speakers : m_s->mic;
        return true;
    }
    // Every open copy is woken, including the one that wrote, so the page also gets an event for
    // its own change and must not take that for someone else's edit.
    bool SetVolume(Line line, long v) override {
        std::lock_guard<std::mutex> l(m_s->lock);
        (line == Line::Speakers ? m_s->speakers : m_s->mic) = v;
        ++m_s->sets;
        m_s->Wake();
        return true;
    }
    bool GetMute(Line line, bool& muted) override {
        std::lock_guard<std::mutex> l(m_s->lock);
        muted = line == Line::Speakers ? m_s->speakersMuted : m_s->micMuted;
        return true;
    }
    bool SetMute(Line line, bool muted) override {
        std::lock_guard<std::mutex> l(m_s->lock);
        (line == Line::Speakers ? m_s->speakersMuted : m_s->micMuted) = muted;
        ++m_s->sets;
        m_s->Wake();
        return true;
    }
    std::vector<int> PollDescriptors() override { return {m_wake.Fd()}; }
    // Draining clears the signal; otherwise the descriptor would stay readable and the poll would
    // report it again at once.
    void HandleEvents() override { m_wake.Drain(); }

private:
    std::shared_ptr<CardState> m_s;
    zyv::WakeDescriptor m_wake;
};

class FakeBackend : public zyv::mixer::Backend {
public:
    unsigned cards = 1;
    // Opened cards hold their own reference, so a test may put a fresh state here; cards opened
    // afterwards use the new one.
    std::shared_ptr<CardState> state = std::make_shared<CardState>();
    unsigned CardCount() override { return cards; }
    std::unique_ptr<zyv::mixer::Card> Open(unsigned card) override {
        // Cards are numbered from 0, so a count of 0 refuses every number.
        if (card >= cards) return nullptr;
        return std::make_unique<FakeCard>(state);
    }
};

class AudioMainWindow : public CWnd {
public:
    int audioChanged = 0;
    BOOL CreateHidden() { return CreateEx(0, nullptr, "main", WS_POPUP, CRect(0, 0, 40, 40), nullptr, 0); }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // The message is counted and still passed on to the base class.
        if (message == WM_AUDIOOPTIONSCHANGED) ++audioChanged;
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class AudioPage : public coretest::CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // asked for here before windows are created.
        if (HasFatalFailure()) return;
        // Installed before a sheet is opened, since the page finds its card through this back end.
        zyv::mixer::SetBackend(&backend_);
        ASSERT_TRUE(main_.CreateHidden());
        coretest::App().m_pMainWnd = &main_;
    }
    void TearDown() override {
        sheet_.reset();  // closes the page's mixers
        zyv::mixer::SetBackend(nullptr);
        coretest::App().m_pMainWnd = nullptr;
        // The handle is null when SetUp stopped early. The window is destroyed here, before the
        // main_ object itself goes.
        if (main_.m_hWnd) main_.DestroyWindow();
        CoreTest::TearDown();
    }
    // Opens a modeless sheet and walks the tree from the root to its first child and that one's
    // first child. The text check catches a reordered tree. The reference returned is valid until
    // sheet_ is reset or another page is opened.
    CDialogPropertyPageAudio& OpenPage() {
        sheet_ = std::make_unique<CDialogPropertySheetFilter>();
        sheet_->SetStartPage("Опции", "", "", "");
        EXPECT_TRUE(sheet_->Create(IDD_OPTIONS_SHEET, nullptr));
        CTreeCtrl& t = sheet_->GetTreeCtrl();
        HTREEITEM viewer = t.GetChildItem(t.GetRootItem());
        HTREEITEM audio = t.GetChildItem(viewer);
        EXPECT_EQ(t.GetItemText(audio), CString("Аудио"));
        t.SelectItem(audio);
        return sheet_->m_pageAudio;
    }
    bool Enabled(CWnd& page, UINT id) { return page.GetDlgItem(static_cast<int>(id))->IsWindowEnabled() != FALSE; }
    // For the sheet's own buttons; clicks on the page's controls are sent to the page itself.
    void Press(UINT id) { sheet_->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

    FakeBackend backend_;
    AudioMainWindow main_;
    std::unique_ptr<CDialogPropertySheetFilter> sheet_;
};

TEST_F(AudioPage, TheRowsFollowWhatTheCardHas) {
    const struct {
        unsigned cards;
        bool speakers, mic, micSwitch;
        bool speakerRow, micRow;
    } cases[] = {
        {1, true, true, true, true, true},
        {1, true, true, false, true, false},  // a microphone without mute: its whole row
        {1, false, true, true, false, true},
        {0, true, true, true, false, false},  // no mixer device at all
    };
    for (const auto& c : cases) {
        backend_.cards = c.cards;
        backend_.state->hasSpeakers = c.speakers;
        backend_.state->hasMic = c.mic;
        backend_.state->micHasSwitch = c.micSwitch;
        CDialogPropertyPageAudio& page = OpenPage();
        EXPECT_EQ(Enabled(page, IDC_OPT_AU_SPEAKER), c.speakerRow) << c.cards << c.speakers << c.micSwitch;
        EXPECT_EQ(Enabled(page, IDC_OPT_AU_SPEAKER_MUTE), c.speakerRow);
        EXPECT_EQ(Enabled(page, IDC_OPT_AU_MIC), c.micRow);
        EXPECT_EQ(Enabled(page, IDC_OPT_AU_MIC_MUTE), c.micRow);
        if (c.speakerRow) {
            EXPECT_EQ(page.m_sliderSpeaker.GetRangeMax(), 87);
            EXPECT_EQ(page.m_sliderSpeaker.GetPos(), 40);
        }
        // A changed page writes the lines it has and still tells the frame.
        const int setsBefore = backend_.state->sets;
        // Sent as a message, the click arrives even when the check box is disabled. That marks the
        // page as changed in the case without any card too, where apply has nothing to write but
        // still notifies the frame.
        page.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_OPT_AU_SPEAKER_MUTE, BN_CLICKED), 0);
        Press(ID_APPLY_NOW);
        // With both rows off the count must not move; with one row on, at least one write is
        // expected.
        EXPECT_EQ(backend_.state->sets > setsBefore, c.speakerRow || c.micRow);
        EXPECT_EQ(main_.audioChanged, 1);
        main_.audioChanged = 0;
        // The sheet closes its cards before the state is replaced, so the next case starts
        // unmuted, with default volumes and no old descriptors.
        sheet_.reset();
        backend_.state = std::make_shared<CardState>();
    }
}

TEST_F(AudioPage, TheMicrophoneMuteActsAtOnceAndCancelPutsItBack) {
    CDialogPropertyPageAudio& page = OpenPage();
    page.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_OPT_AU_MIC_MUTE, BN_CLICKED), 0);
    EXPECT_TRUE(backend_.state->micMuted) << "the click reaches the card";
    page.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_OPT_AU_SPEAKER_MUTE, BN_CLICKED), 0);
    // The two mute boxes differ: the microphone's is written at the click, the speakers' is held
    // back until apply. That is why cancel has to restore the first and simply forgets the second.
    EXPECT_FALSE(backend_.state->speakersMuted) << "the speakers wait for apply";
    Press(IDCANCEL);
    EXPECT_FALSE(backend_.state->micMuted) << "cancel undoes the click";
    EXPECT_FALSE(backend_.state->speakersMuted);
    EXPECT_EQ(main_.audioChanged, 0);
    // Applied from another page, both lines go to the card.
    CDialogPropertyPageAudio& again = OpenPage();
    again.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_OPT_AU_SPEAKER_MUTE, BN_CLICKED), 0);
    // Setting the position from code sends no scroll message, so the page is not told of this
    // move; the value has to be read from the slider on apply.
    again.m_sliderMic.SetPos(33);
    CTreeCtrl& t = sheet_->GetTreeCtrl();
    // Goes to the root's second child and takes its first page, so the audio page is hidden when
    // OK is pressed.
    t.SelectItem(t.GetChildItem(t.GetNextSiblingItem(t.GetChildItem(t.GetRootItem()))));  // another page
    EXPECT_NE(sheet_->GetActivePage(), &sheet_->m_pageAudio);
    Press(IDOK);
    EXPECT_TRUE(backend_.state->speakersMuted);
    EXPECT_EQ(backend_.state->mic, 33);
    // One notice for the whole apply, though two lines were written.
    EXPECT_EQ(main_.audioChanged, 1);
}

TEST_F(AudioPage, AChangeMadeByAnotherProgramMovesTheSlider) {
    CDialogPropertyPageAudio& page = OpenPage();
    ASSERT_EQ(page.m_sliderSpeaker.GetPos(), 40);
    backend_.state->ChangeSpeakersElsewhere(70);
    // The change arrives through the card's descriptor, so messages have to be pumped until the
    // page has handled it; the limit ends the wait if it never does.
    EXPECT_TRUE(zyvtest::PumpMessagesUntil([&] { return page.m_sliderSpeaker.GetPos() == 70; }, 2400));
    EXPECT_FALSE(page.IsChanged()) << "a change from outside is not the user's";
    {
        // Written past the card, so the test takes the lock that Wake expects. The block ends
        // before pumping, because a read of the card during the wait would otherwise block on it.
        std::lock_guard<std::mutex> l(backend_.state->lock);
        backend_.state->micMuted = true;
        backend_.state->Wake();
    }
    EXPECT_TRUE(zyvtest::PumpMessagesUntil([&] { return page.m_nMicMute == 1; }, 2400));
    // The variable and the check box are separate, so both are checked: a page that updated just
    // one would show or save the wrong state.
    EXPECT_EQ(static_cast<CButton*>(page.GetDlgItem(IDC_OPT_AU_MIC_MUTE))->GetCheck(), BST_CHECKED);
}

}  // namespace
