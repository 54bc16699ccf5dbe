/*
 * Exercises TAutoIni, a component on a form that writes the form's position and size and the
 * values of chosen controls to one section of an INI file, then reads them back. The fixture gives
 * each test a form named FQuirn with the store on it and a randomly named INI file beside the test
 * program, removed after the test, while ScriptedDialogs records message boxes instead of showing
 * them. Keys are named after the controls and follow the store's walk over the form, so the
 * expected files also pin down that order. Controls are chosen by kind through CheckControls and,
 * with CheckTag, by a Tag equal to EnableTag; the window keys depend on CheckWinState and
 * CheckWinSize.
 */
#include "settings/AutoIni.h"

#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "FileBytes.h"
#include "ScriptedDialogs.h"
#include "platform/files/IniFile.h"
#include "platform/SysUtils.h"
#include "platform/Text.h"
#include "ui/Dialogs.h"
#include "ui/ExtCtrls.h"
#include "ui/Forms.h"
#include "ui/StdCtrls.h"

namespace fs = std::filesystem;
using namespace quirn;

namespace {

// With a null module handle the call gives the running program's path; the returned length, in
// characters, marks the end of the view.
std::string ExeFileName() {
    wchar_t buffer[MAX_PATH * 4];
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer, MAX_PATH * 4);
    return WideToUtf8(std::wstring_view(buffer, length));
}

// ExtractFilePath keeps the trailing backslash, so a file name can be appended directly.
std::string ExeFolder() { return ExtractFilePath(ExeFileName()); }

// Lines joined with the INI file's line break.
std::string Lines(std::initializer_list<std::string> lines) {
    std::string out;
    for (const auto& line : lines) out += line + "\r\n";
    return out;
}

// Each control is owned by the control it is placed on, which frees it.
template <class T>
T& Place(TWinControl& parent, const std::string& name, std::intptr_t tag) {
    // The tag decides, when CheckTag is on, whether the store keeps the control; every control
    // gets the same bounds.
    auto& control = parent.Make<T>();
    control.SetName(name);
    control.SetTag(tag);
    control.SetBounds(8, 8, 120, 60);
    control.SetParent(&parent);
    return control;
}

// A form with a store whose INI file is a fresh name beside the test
// program, removed afterwards; message boxes are recorded, not shown.
class AutoIniTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The hot key class is needed for the THotKey made in AllKindsTest.
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_HOTKEY_CLASS};
        ::InitCommonControlsEx(&controls);
        // The title becomes the caption of the recorded message boxes.
        Application().Initialize();
        Application().SetTitle("AutoIniTests");
    }
    void SetUp() override {
        std::random_device random;
        // A random eight-digit hex name keeps runs from sharing a file.
        iniName = "autoini-" + IntToHex(random(), 8) + ".ini";
        form = std::make_unique<TForm>(nullptr);
        // The form's name prefixes the window keys, as in FQuirnTop.
        form->SetName("FQuirn");
        form->SetBounds(300, 120, 440, 400);
        store = &form->Make<TAutoIni>();
        // A bare file name, which the store resolves beside the program, where IniPath below
        // looks.
        store->AIniFileName = iniName;
        store->Section = "user1";
    }
    void TearDown() override {
        // The form goes first, and with it the store and controls; then the file is removed, and
        // where a test wrote none the failed removal is ignored.
        form.reset();
        std::error_code ignored;
        fs::remove(fs::u8path(IniPath()), ignored);
    }
    std::string IniPath() const { return ExeFolder() + iniName; }
    std::string IniText() const { return ReadBytes(IniPath()); }

    // The controls of the main window that matter to the store, placed in
    // the order of its fields.
    void BuildMainWindow() {
        TForm& f = *form;
        // Tags 1 and 2 differ from EnableTag 5, so under CheckTag these two edits are left out.
        Place<TEdit>(f, "SrcPathName", 1).SetText("C:\\pictures\\a.png");
        Place<TEdit>(f, "DstPathName", 2).SetText("C:\\pictures\\b.png");
        // The image, buttons and labels appear in no expected file.
        Place<TImage>(f, "SrcImage", 1);
        Place<TButton>(f, "CompButton", 0);
        Place<TLabel>(f, "Label2", 0).SetCaption("Susie Plugin Folder(&P)");
        // Tag 5: PluginFolder, Reverse and BGColor are the three controls kept under CheckTag.
        pluginFolder = &Place<TEdit>(f, "PluginFolder", 5);
        pluginFolder->SetText("C:\\Plugins");
        reverse = &Place<TCheckBox>(f, "Reverse", 5);
        Place<TLabel>(f, "Label1", 0);
        Place<TButton>(f, "ExitButton", 0);
        bgColor = &Place<TEdit>(f, "BGColor", 5);
        bgColor->SetText("clWhite");
        // Creates the window handles before the store reads or writes any control value.
        form->HandleNeeded();
        store->CheckWinState = true;
        store->CheckTag = true;
        store->EnableTag = 5;
    }

    // Records each message box shown during a test.
    ScriptedDialogs dialogs;
    std::string iniName;
    std::unique_ptr<TForm> form;
    TAutoIni* store = nullptr;
    TEdit* pluginFolder = nullptr;
    TCheckBox* reverse = nullptr;
    TEdit* bgColor = nullptr;
};

TEST_F(AutoIniTest, MainWindowWritesTheFiveKeysInOrderAndReadsThemBack) {
    BuildMainWindow();
    // First start: no file; the window goes to 0, 0 and the fields stay as designed.
    store->LoadSettings();
    EXPECT_EQ(form->Top(), 0);
    EXPECT_EQ(form->Left(), 0);
    EXPECT_EQ(pluginFolder->Text(), "C:\\Plugins");
    EXPECT_FALSE(reverse->Checked());
    EXPECT_EQ(bgColor->Text(), "clWhite");
    // Loading did not create the file.
    EXPECT_FALSE(fs::exists(fs::u8path(IniPath())));

    // SetBounds takes left first: left 300, top 120.
    form->SetBounds(300, 120, form->Width(), form->Height());
    store->SaveSettings();
    // Top comes before Left, then the kept controls in placement order; an unchecked box is 0.
    EXPECT_EQ(IniText(), Lines({"[user1]", "FQuirnTop=120", "FQuirnLeft=300", "PluginFolder=C:\\Plugins", "Reverse=0",
                                "BGColor=clWhite"}));

    form->SetBounds(0, 0, form->Width(), form->Height());
    // Every field is changed, so the load below must restore each one from the file.
    pluginFolder->SetText("");
    reverse->SetChecked(true);
    bgColor->SetText("$00FF00");
    store->LoadSettings();
    EXPECT_EQ(form->Top(), 120);
    EXPECT_EQ(form->Left(), 300);
    EXPECT_EQ(pluginFolder->Text(), "C:\\Plugins");
    EXPECT_FALSE(reverse->Checked());
    EXPECT_EQ(bgColor->Text(), "clWhite");
    // A load that succeeds shows no box.
    EXPECT_TRUE(dialogs.boxes.empty());

    // A second user gets a section of their own in the same file.
    store->Section = "user2";
    reverse->SetChecked(true);
    // The new section is added after user1, which stays as it was written.
    store->SaveSettings();
    EXPECT_EQ(IniText(), Lines({"[user1]", "FQuirnTop=120", "FQuirnLeft=300", "PluginFolder=C:\\Plugins", "Reverse=0",
                                "BGColor=clWhite", "[user2]", "FQuirnTop=120", "FQuirnLeft=300",
                                "PluginFolder=C:\\Plugins", "Reverse=1", "BGColor=clWhite"}));
}

TEST_F(AutoIniTest, WithoutCheckTagEveryControlOfAChosenKindIsKept) {
    BuildMainWindow();
    // Tags are ignored, so the two path edits with tags 1 and 2 join the file in their place.
    store->CheckTag = false;
    store->SaveSettings();
    EXPECT_EQ(IniText(),
              Lines({"[user1]", "FQuirnTop=120", "FQuirnLeft=300", "SrcPathName=C:\\pictures\\a.png",
                     "DstPathName=C:\\pictures\\b.png", "PluginFolder=C:\\Plugins", "Reverse=0", "BGColor=clWhite"}));
}

TEST_F(AutoIniTest, WindowKeysFollowCheckWinStateAndCheckWinSize) {
    // Each case starts from no file, saves, moves the form, then loads again.
    const struct {
        bool state, size;
        std::string expected;
    } cases[] = {
        {false, false, ""},
        {false, true, ""},  // the size alone means nothing
        {true, false, Lines({"[user1]", "FQuirnTop=120", "FQuirnLeft=300"})},
        {true, true, Lines({"[user1]", "FQuirnTop=120", "FQuirnLeft=300", "FQuirnheight=400", "FQuirnwidth=440"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "CheckWinState " << c.state << ", CheckWinSize " << c.size);
        std::error_code ignored;
        fs::remove(fs::u8path(IniPath()), ignored);
        store->CheckWinState = c.state;
        store->CheckWinSize = c.size;
        // Restores the bounds that the previous case's load may have changed.
        form->SetBounds(300, 120, 440, 400);
        store->SaveSettings();
        // Size keys are written only together with CheckWinState, after Top and Left, and with
        // lower-case names.
        EXPECT_EQ(IniText(), c.expected);

        form->SetBounds(10, 20, 200, 100);
        store->LoadSettings();
        // The position comes back only with CheckWinState, the size only with both switches.
        EXPECT_EQ(form->Left(), c.state ? 300 : 10);
        EXPECT_EQ(form->Top(), c.state ? 120 : 20);
        EXPECT_EQ(form->Width(), c.state && c.size ? 440 : 200);
        EXPECT_EQ(form->Height(), c.state && c.size ? 400 : 100);
    }
    // Missing size keys keep the current size; missing position keys mean 0.
    WriteBytes(IniPath(), Lines({"[user1]", "FQuirnTop=bad"}));
    form->SetBounds(10, 20, 200, 100);
    store->LoadSettings();
    // "bad" does not parse and reads as 0, unlike a control's value, which stays as it was when
    // its key fails to parse.
    EXPECT_EQ(form->Top(), 0);
    EXPECT_EQ(form->Left(), 0);
    EXPECT_EQ(form->Width(), 200);
    EXPECT_EQ(form->Height(), 100);
}

// Every stored kind, a container, and the walk order: graphic children
// first, then windowed ones, depth first, each group in placement order.
class AllKindsTest : public AutoIniTest {
protected:
    // Every tag is 0 and CheckTag is off, so each control of a stored kind is written.
    void SetUp() override {
        AutoIniTest::SetUp();
        TForm& f = *form;
        edit = &Place<TEdit>(f, "Edit", 0);
        edit->SetText("text");
        check = &Place<TCheckBox>(f, "Check", 0);
        check->AllowGrayed = true;
        radio = &Place<TRadioButton>(f, "Radio", 0);
        group = &Place<TRadioGroup>(f, "Group", 0);
        group->SetItems({"a", "b", "c"});
        // A plain windowed control that holds Inner; only Inner appears in the file, and the
        // container has no key.
        auto& panel = Place<TWinControl>(f, "Panel", 7);
        inner = &Place<TEdit>(panel, "Inner", 0);
        inner->SetText("inside");
        list = &Place<TListBox>(f, "List", 0);
        list->SetItems({"x", "y", "z"});
        combo = &Place<TComboBox>(f, "Combo", 0);
        combo->SetItems({"p", "q"});
        hotKey = &Place<THotKey>(f, "Key", 0);
        shape = &Place<TShape>(f, "Shape", 0);  // placed last, walked first
        form->HandleNeeded();

        // The values are set after the handles exist.
        check->SetState(TCheckBoxState::cbGrayed);
        radio->SetChecked(true);
        group->SetItemIndex(1);
        list->SetItemIndex(2);
        combo->SetItemIndex(0);
        // 16420 in the file: scCtrl, 16384, plus VK_HOME, 0x24 = 36.
        hotKey->SetHotKey(scCtrl | VK_HOME);
        shape->SetBrushColor(clBtnFace);
    }

    TEdit* edit = nullptr;
    TCheckBox* check = nullptr;
    TRadioButton* radio = nullptr;
    TRadioGroup* group = nullptr;
    TEdit* inner = nullptr;
    TListBox* list = nullptr;
    TComboBox* combo = nullptr;
    THotKey* hotKey = nullptr;
    TShape* shape = nullptr;
};

TEST_F(AllKindsTest, EachKindIsWrittenInItsEncodingAndRestored) {
    store->SaveSettings();
    // The grayed box is written as 0; -2147483633 is 0x8000000F, clBtnFace's value read as a
    // signed 32-bit number.
    EXPECT_EQ(IniText(), Lines({"[user1]", "Shape=-2147483633", "Edit=text", "Check=0", "Radio=1", "Group=1",
                                "Inner=inside", "List=2", "Combo=0", "Key=16420"}));

    // Each value is moved away from what was saved.
    edit->SetText("");
    check->SetChecked(true);
    radio->SetChecked(false);
    group->SetItemIndex(-1);
    inner->SetText("");
    list->SetItemIndex(0);
    combo->SetItemIndex(1);
    hotKey->SetHotKey(0);
    shape->SetBrushColor(clRed);
    MSG stale;
    // Empties the queue of key messages for the hot key box, so the ones checked below can only
    // come from the load.
    while (::PeekMessageW(&stale, hotKey->Handle(), WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    }
    store->LoadSettings();
    EXPECT_EQ(edit->Text(), "text");
    // The grayed state was saved as 0, so it comes back unchecked.
    EXPECT_FALSE(check->Checked());
    EXPECT_TRUE(radio->Checked());
    EXPECT_EQ(group->ItemIndex(), 1);
    EXPECT_EQ(inner->Text(), "inside");
    EXPECT_EQ(list->ItemIndex(), 2);
    EXPECT_EQ(combo->ItemIndex(), 0);
    EXPECT_EQ(hotKey->HotKey(), scCtrl | VK_HOME);
    EXPECT_EQ(shape->BrushColor(), clBtnFace);

    // Home (0x24) lies between 33 and 47: the key press is replayed to the box.
    MSG down{}, up{};
    ASSERT_TRUE(::PeekMessageW(&down, hotKey->Handle(), WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
    ASSERT_TRUE(::PeekMessageW(&up, hotKey->Handle(), WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
    EXPECT_EQ(down.message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(up.message, static_cast<UINT>(WM_KEYUP));
    for (const MSG& m : {down, up}) {
        EXPECT_EQ(m.wParam, 16420u);
        // wParam carries the whole stored value, modifier included; in a key message's lParam the
        // low word is the repeat count, 1, and bit 24, set here, marks an extended key.
        EXPECT_EQ(m.lParam, 0x01480001);
    }
}

TEST_F(AllKindsTest, HotKeysOutsideTheExtendedRangeGetNoKeyMessages) {
    // 'A' is 65, space 32 and '0' 48, all outside 33 to 47, so the value is restored but no key
    // press is replayed.
    for (const unsigned shortcut : {scCtrl | 'A', scShift | VK_SPACE /* 32 */, scAlt | '0' /* 48 */}) {
        hotKey->SetHotKey(shortcut);
        store->SaveSettings();
        hotKey->SetHotKey(0);
        store->LoadSettings();
        EXPECT_EQ(hotKey->HotKey(), shortcut);
        MSG m;
        EXPECT_FALSE(::PeekMessageW(&m, hotKey->Handle(), WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) << shortcut;
    }
}

TEST_F(AllKindsTest, ValuesThatDoNotParseOrAreMissingKeepTheCurrentValue) {
    // Every value here fails to parse (yes, abc, empty, 0x, clRed, -), and Edit sits in another
    // section, so no control should change.
    WriteBytes(IniPath(),
               "; by hand\r\n[USER1]\r\n  radio = yes \r\n group=abc\r\nList=\r\nCombo=0x\r\nShape=clRed\r\n"
               "Key=-\r\n[other]\r\nEdit=not mine\r\n");
    const std::string before = IniText();
    // Set to 1, so the unparsable Combo=0x visibly keeps it.
    combo->SetItemIndex(1);
    store->LoadSettings();
    EXPECT_EQ(edit->Text(), "text");
    EXPECT_TRUE(radio->Checked());
    EXPECT_EQ(group->ItemIndex(), 1);
    EXPECT_EQ(list->ItemIndex(), 2);
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(shape->BrushColor(), clBtnFace);
    EXPECT_EQ(hotKey->HotKey(), scCtrl | VK_HOME);
    // A grayed check box counts as unchecked: even without a key it ends up unchecked.
    EXPECT_EQ(check->State(), TCheckBoxState::cbUnchecked);
    EXPECT_EQ(IniText(), before) << "loading writes nothing";
}

TEST_F(AllKindsTest, SwitchedOffKindsAreSkippedAndARadioGroupBecomesAContainer) {
    group->Buttons(0)->SetName("OptA");
    group->Buttons(1)->SetName("OptB");
    group->Buttons(2)->SetName("OptC");
    // A combo box is not a list box, even where the platform derives one from the other.
    store->CheckControls = {TCheckControl::ccRadioButton, TCheckControl::ccListBox};
    store->SaveSettings();
    // The radio group's buttons are written as radio buttons under their own names; the group and
    // the combo box get no key.
    EXPECT_EQ(IniText(), Lines({"[user1]", "Radio=1", "OptA=0", "OptB=1", "OptC=0", "List=2"}));

    // With CheckTag, the group's buttons are chosen by their own Tag, and the
    // group, a container, is walked whatever its Tag.
    std::error_code ignored;
    fs::remove(fs::u8path(IniPath()), ignored);
    store->CheckTag = true;
    // Only controls with tag 3 are kept.
    store->EnableTag = 3;
    group->SetTag(0);
    group->Buttons(2)->SetTag(3);
    list->SetTag(3);
    store->SaveSettings();
    // OptC, with tag 3, is written although its group's tag is 0.
    EXPECT_EQ(IniText(), Lines({"[user1]", "OptC=0", "List=2"}));

    group->SetItemIndex(-1);
    // OptA=1 comes after OptC=1 in the file, but OptA is not read, so the group must end on index
    // 2.
    WriteBytes(IniPath(), Lines({"[user1]", "OptC=1", "OptA=1"}));
    store->LoadSettings();
    EXPECT_EQ(group->ItemIndex(), 2) << "OptA has Tag 0 and is not read";
}

TEST_F(AutoIniTest, FailedSaveShowsItsMessageThenRaisesTheWriteError) {
    BuildMainWindow();
    // Root may write everywhere; a folder that is a regular file stops anyone.
    const std::string blocker = "blocker-" + iniName;
    // A regular file stands where the INI file's folder should be.
    WriteBytes(ExeFolder() + blocker, "a file");
    store->AIniFileName = blocker + "\\quirn.ini";
    try {
        store->SaveSettings();
        ADD_FAILURE() << "the save did not fail";
    } catch (const EIniFileException& e) {
        // The exception carries the full path and a message of its own, apart from the box text.
        EXPECT_EQ(e.Message(), ExeFolder() + blocker + "\\quirn.ini に書き込めません");
    }
    // Removed before the assertions, so a failing ASSERT leaves no file behind.
    fs::remove(fs::u8path(ExeFolder() + blocker));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "Can not save to IniFile");
    EXPECT_EQ(dialogs.boxes[0].caption, "AutoIniTests");
    // Only the type and icon bits are compared: MB_OK with no icon.
    EXPECT_EQ(dialogs.boxes[0].flags & (MB_TYPEMASK | MB_ICONMASK), static_cast<UINT>(MB_OK)) << "plain: OK, no icon";
}

TEST_F(AutoIniTest, AnOwnerThatIsNoFormOrNoControlFailsWithTheOperationsMessage) {
    // A windowed owner that is no form: only the window keys need a form.
    TWinControl panel(nullptr);
    // The panel owns the store and holds its one edit.
    panel.SetName("Panel");
    auto& onPanel = panel.Make<TAutoIni>();
    onPanel.AIniFileName = iniName;
    onPanel.Section = "user1";
    Place<TEdit>(panel, "Edit", 0).SetText("kept");
    onPanel.SaveSettings();
    // Without window keys, a panel owner saves its controls.
    EXPECT_EQ(IniText(), Lines({"[user1]", "Edit=kept"}));
    onPanel.CheckWinState = true;
    // With CheckWinState the store needs a form, so both operations fail, each after showing its
    // box.
    EXPECT_THROW(onPanel.LoadSettings(), Exception);
    EXPECT_THROW(onPanel.SaveSettings(), Exception);

    // An owner that is not even a control.
    TComponent plain(nullptr);
    auto& onPlain = plain.Make<TAutoIni>();
    onPlain.AIniFileName = iniName;
    // With no control to walk, the load fails as well.
    EXPECT_THROW(onPlain.LoadSettings(), Exception);

    // One box per failed operation, in call order.
    ASSERT_EQ(dialogs.boxes.size(), 3u);
    EXPECT_EQ(dialogs.boxes[0].text, "Can not load from IniFile");
    EXPECT_EQ(dialogs.boxes[1].text, "Can not save to IniFile");
    EXPECT_EQ(dialogs.boxes[2].text, "Can not load from IniFile");
    EXPECT_EQ(IniText(), Lines({"[user1]", "Edit=kept"})) << "a failed operation changed the file";
}

TEST_F(AutoIniTest, IniPathAndSectionComeFromTheExecutable) {
    TAutoIni fresh(nullptr);
    // All eight bits of CheckControls are set by default.
    EXPECT_EQ(fresh.CheckControls.Byte(), 255);
    EXPECT_TRUE(fresh.Section.empty() && fresh.AIniFileName.empty() && fresh.RegKey.empty());
    EXPECT_FALSE(fresh.CheckWinState || fresh.CheckWinSize || fresh.CheckTag || fresh.MakeIniWinDir);
    EXPECT_EQ(fresh.EnableTag, 0);

    const std::string exe = ExeFileName();
    const struct {
        std::string name;
        bool winDir;
        std::string expected;
    } cases[] = {
        {"", false, ChangeFileExt(exe, ".ini")},
        {"settings.ini", false, ExeFolder() + "settings.ini"},
        {"sub\\..\\odd.ini", false, ExeFolder() + "sub\\..\\odd.ini"},  // taken as it stands
        {"settings.ini", true, "settings.ini"},
        {"", true, ChangeFileExt(ExtractFileName(exe), ".ini")},
        {"sub\\odd.ini", true, "odd.ini"},
    };
    for (const auto& c : cases) {
        fresh.AIniFileName = c.name;
        fresh.MakeIniWinDir = c.winDir;
        // Traced: an empty name takes the program's path with .ini; a relative name is joined to
        // the program's folder unchanged, ".." included; with MakeIniWinDir only the file-name
        // part stays, so "sub\\odd.ini" becomes odd.ini.
        fresh.ResolveIniPath();
        EXPECT_EQ(fresh.IniPath(), c.expected) << "'" << c.name << "' " << c.winDir;
    }
    // Resolving filled the empty Section with the program's file name; a Section already set is
    // kept.
    EXPECT_EQ(fresh.Section, "AutoIniTests.exe");
    fresh.Section = "someone";
    fresh.ResolveIniPath();
    EXPECT_EQ(fresh.Section, "someone");

    // With MakeIniWinDir, the file itself lands in the Windows directory.
    store->Section.clear();
    store->CheckWinState = true;
    store->MakeIniWinDir = true;
    store->SaveSettings();
    wchar_t folder[MAX_PATH];
    // Returns the length in characters, which ends the view.
    const UINT length = ::GetWindowsDirectoryW(folder, MAX_PATH);
    const std::string inWindows = WideToUtf8(std::wstring_view(folder, length)) + "\\" + iniName;
    EXPECT_EQ(ReadBytes(inWindows), Lines({"[AutoIniTests.exe]", "FQuirnTop=120", "FQuirnLeft=300"}));
    EXPECT_EQ(store->Section, "AutoIniTests.exe");
    std::error_code ignored;
    fs::remove(fs::u8path(inWindows), ignored);
    // Nothing was written beside the program.
    EXPECT_FALSE(fs::exists(fs::u8path(IniPath())));
}

}  // namespace
