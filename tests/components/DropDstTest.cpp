#include "components/DROPDST.h"

#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "GuiFixture.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "components/EllipsEd.h"
#include "platform/SysUtils.h"
#include "platform/Text.h"
#include "ui/StdCtrls.h"

using namespace quirn;
using namespace quirn::test;

namespace {

// A form whose description ends as the program's does: its components are
// told that loading is over, then OnCreate runs.
class TDescribedForm : public TForm {
public:
    using TForm::TForm;
    void EndLoading() { DoCreate(); }
};

// The shell's drop data: a DROPFILES header, then the wide names, each ended
// by a zero, and one more zero.
HGLOBAL MakeDrop(const std::vector<std::string>& names, POINT point) {
    std::wstring list;
    for (const auto& name : names) list += Utf8ToWide(name) + L'\0';
    list += L'\0';
    const SIZE_T size = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
    HGLOBAL drop = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    auto* header = static_cast<DROPFILES*>(::GlobalLock(drop));
    header->pFiles = sizeof(DROPFILES);
    header->pt = point;
    header->fNC = FALSE;
    header->fWide = TRUE;
    std::copy(list.begin(), list.end(), reinterpret_cast<wchar_t*>(header + 1));
    ::GlobalUnlock(drop);
    return drop;
}

// DragFinish gives the drop memory back; a freed handle has no size.
bool Finished(HGLOBAL drop) { return ::GlobalSize(drop) == 0; }

struct TDrop {
    TComponent* sender = nullptr;
    std::vector<std::string> files;
    int x = -1, y = -1;
};

class DropDstTest : public GuiTest {
protected:
    void SetUp() override {
        Application().Initialize();
        auto made = std::make_unique<TDescribedForm>(nullptr);
        described = made.get();
        form = std::move(made);
        form->SetBounds(40, 40, 0, 0);
        form->SetClientSize(432, 368);
        box = &form->Make<TEllipsesEdit>();
        box->SetBounds(224, 24, 201, 20);
        box->SetParent(form.get());
        drop = &form->Make<TDropDst>();
        drop->SetControl(box);
        drop->OnFileDrop = [this](TComponent* sender, TStrings& files, int x, int y) {
            drops.push_back({sender, files.Items(), x, y});
        };
        described->EndLoading();
        ShowForm();
    }
    bool AcceptsFiles(HWND window) { return (::GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0; }
    // Drops names on the box's present window, as the shell does: posted.
    HGLOBAL DropOnBox(const std::vector<std::string>& names, POINT point = {30, 7}) {
        HGLOBAL h = MakeDrop(names, point);
        ::PostMessageW(box->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(h), 0);
        Pump();
        return h;
    }

    TDescribedForm* described = nullptr;
    TEllipsesEdit* box = nullptr;
    TDropDst* drop = nullptr;
    std::vector<TDrop> drops;
};

TEST_F(DropDstTest, ADropBringsEveryNameInOrderWithThePoint) {
    EXPECT_TRUE(AcceptsFiles(box->Handle()));
    EXPECT_EQ(drop->HookedHandle(), box->Handle());
    TempDir dir;
    std::vector<std::string> names;
    for (const char* name : {"b.png", "a.png", "c.bmp"}) {
        names.push_back(dir.Path(name));
        std::ofstream(std::filesystem::u8path(names.back())) << "x";
    }
    HGLOBAL h = DropOnBox(names, {31, 9});
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].sender, drop);
    EXPECT_EQ(drops[0].files, names);
    EXPECT_EQ(drops[0].x, 31);
    EXPECT_EQ(drops[0].y, 9);
    EXPECT_TRUE(Finished(h));
}

TEST_F(DropDstTest, LongNamesArriveWhole) {
    // Longer than 260 characters, and not ASCII: a name cut at 260 would name
    // another file, or none.
    const std::string folder = "C:\\" + std::string(250, 'd') + "\\";
    const std::vector<std::string> names = {folder + "\xe7\x94\xbb\xe5\x83\x8f" + std::string(60, 'e') + ".png",
                                            folder + "short.png", std::string(1000, 'f')};
    DropOnBox(names);
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].files, names);
}

TEST_F(DropDstTest, DropIsFinishedWithoutAHandlerAndAfterAnError) {
    drop->OnFileDrop = nullptr;
    HGLOBAL unhandled = DropOnBox({"C:\\a.png"});
    EXPECT_TRUE(Finished(unhandled));

    HGLOBAL failed;
    {
        ScriptedDialogs dialogs;
        Application().SetTitle("クィルン");
        drop->OnFileDrop = [](TComponent*, TStrings&, int, int) { throw Exception("ファイルを読めません"); };
        failed = DropOnBox({"C:\\a.png"});
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].text, "ファイルを読めません.");
        EXPECT_EQ(dialogs.boxes[0].caption, "クィルン");
        EXPECT_TRUE(dialogs.boxes[0].flags & MB_ICONERROR);
    }
    EXPECT_TRUE(Finished(failed));

    // The window keeps working: the next drop arrives.
    drop->OnFileDrop = [this](TComponent* sender, TStrings& files, int x, int y) {
        drops.push_back({sender, files.Items(), x, y});
    };
    DropOnBox({"C:\\b.png"});
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].files, std::vector<std::string>{"C:\\b.png"});
}

TEST_F(DropDstTest, AcceptDropRegistersAndWithdrawsTheWindow) {
    drop->SetAcceptDrop(false);
    EXPECT_FALSE(AcceptsFiles(box->Handle()));
    // A new window is registered as AcceptDrop says now.
    box->RecreateWnd();
    EXPECT_FALSE(AcceptsFiles(box->Handle()));
    drop->SetAcceptDrop(true);
    EXPECT_TRUE(AcceptsFiles(box->Handle()));
}

TEST_F(DropDstTest, ARecreatedWindowStillTakesDrops) {
    const HWND before = box->Handle();
    box->SetEditStyle(TEditStyle::esAlwaysEllipses);  // re-creates the window
    ASSERT_NE(box->Handle(), before);
    EXPECT_FALSE(::IsWindow(before));
    EXPECT_EQ(drop->HookedHandle(), box->Handle());
    EXPECT_TRUE(AcceptsFiles(box->Handle()));
    DropOnBox({"C:\\new.png"});
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].files, std::vector<std::string>{"C:\\new.png"});

    // Without a window the hook stays and waits for the next one.
    box->DestroyHandle();
    EXPECT_EQ(drop->HookedHandle(), nullptr);
    EXPECT_EQ(drop->HookedControl(), box);
    box->HandleNeeded();
    EXPECT_EQ(drop->HookedHandle(), box->Handle());
    EXPECT_TRUE(AcceptsFiles(box->Handle()));
}

// A hook that notes each message it sees, then passes it on.
class TRecordingHook : public TControlHook {
public:
    TRecordingHook(TComponent* owner, std::string name, std::vector<std::string>& log)
        : TControlHook(owner),
          FName(std::move(name)),
          FLog(log) {}

protected:
    void HandleMessage(TMessage& message) override {
        if (message.Msg == kProbe) FLog.push_back(FName);
        TControlHook::HandleMessage(message);
    }

public:
    static constexpr UINT kProbe = WM_APP + 7;

private:
    std::string FName;
    std::vector<std::string>& FLog;
};

const std::string kNoTarget = "フック先を特定できません。";

// The message of the error that action raises, or empty.
std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.what();
    }
    return {};
}

class ControlHookTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        edit = &form->Make<TEdit>();
        edit->SetBounds(8, 8, 100, 20);
        edit->SetParent(form.get());
        ShowForm();
    }
    std::vector<std::string> Probe() {
        log.clear();
        ::SendMessageW(edit->Handle(), TRecordingHook::kProbe, 0, 0);
        return log;
    }
    TEdit* edit = nullptr;
    std::vector<std::string> log;
};

TEST_F(ControlHookTest, HooksChainAndComeOffInReverseOrder) {
    TRecordingHook first(nullptr, "first", log), second(nullptr, "second", log);
    first.SetControl(edit);
    second.SetControl(edit);
    EXPECT_EQ(Probe(), (std::vector<std::string>{"second", "first"}));
    // The control's own handling still runs at the end of the chain.
    edit->SetText("through both");
    EXPECT_EQ(edit->Text(), "through both");

    second.SetControl(nullptr);
    EXPECT_EQ(Probe(), std::vector<std::string>{"first"});
    // Hooking the hooked control again saves its own entry, not the hook:
    // each message passes once.
    first.SetControl(edit);
    EXPECT_EQ(Probe(), std::vector<std::string>{"first"});
    first.SetTarget(THookTarget::htControl);
    EXPECT_EQ(Probe(), std::vector<std::string>{"first"});
    first.SetControl(nullptr);
    EXPECT_TRUE(Probe().empty());
    edit->SetText("own entry");
    EXPECT_EQ(edit->Text(), "own entry");
}

TEST_F(ControlHookTest, FormTargetIsFoundFromTheControlOrTheOwner) {
    TControlHook onControl(nullptr);
    onControl.SetControl(edit);
    onControl.SetTarget(THookTarget::htForm);
    EXPECT_EQ(onControl.HookedControl(), form.get());
    EXPECT_EQ(onControl.HookedHandle(), form->Handle());
    onControl.SetTarget(THookTarget::htControl);
    EXPECT_EQ(onControl.HookedControl(), edit);

    // Without a control, the form that owns the hook.
    auto& owned = form->Make<TControlHook>();
    owned.SetTarget(THookTarget::htForm);
    EXPECT_EQ(owned.HookedControl(), form.get());

    // htControl without a control: nothing, quietly.
    TControlHook idle(nullptr);
    idle.SetTarget(THookTarget::htControl);
    EXPECT_EQ(idle.HookedControl(), nullptr);

    // No form to be found: the error, and nothing hooked.
    TControlHook lost(nullptr);
    TWinControl loose(nullptr);
    TEdit onLoose(nullptr);
    onLoose.SetParent(&loose);
    EXPECT_EQ(ErrorOf([&] { lost.SetTarget(THookTarget::htForm); }), kNoTarget);  // neither control nor owner
    EXPECT_EQ(lost.HookedControl(), nullptr);
    EXPECT_EQ(ErrorOf([&] { lost.SetControl(&onLoose); }), kNoTarget);  // a control on no form
    EXPECT_EQ(lost.HookedControl(), nullptr);
}

TEST_F(ControlHookTest, AHookForgetsAControlThatGoesFirst) {
    auto doomed = std::make_unique<TEdit>(nullptr);
    doomed->SetBounds(8, 40, 100, 20);
    doomed->SetParent(form.get());
    TDropDst hook(nullptr);
    hook.SetControl(doomed.get());
    ASSERT_EQ(hook.HookedControl(), doomed.get());
    doomed.reset();
    EXPECT_EQ(hook.HookedControl(), nullptr);
    EXPECT_EQ(hook.HookedHandle(), nullptr);
    EXPECT_EQ(hook.Control(), nullptr);
    // Setting the target again looks for the control anew and finds none.
    hook.SetTarget(THookTarget::htControl);
    EXPECT_EQ(hook.HookedControl(), nullptr);
}

}  // namespace
