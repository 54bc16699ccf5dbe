// The main window keeps its settings across a restart: each test starts the
// real window, closes it, and starts it again, with the INI file that belongs
// to this program (its own path with ".ini") removed before and after.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "app/ClipMain.h"
#include "platform/files/IniFile.h"
#include "platform/SysUtils.h"
#include "platform/Text.h"

namespace fs = std::filesystem;
using namespace quirn;

namespace {

std::string IniPath() {
    wchar_t buffer[MAX_PATH * 4];
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer, MAX_PATH * 4);
    return ChangeFileExt(WideToUtf8(std::wstring_view(buffer, length)), ".ini");
}

std::string IniText() {
    std::ifstream in(fs::u8path(IniPath()), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class SettingsWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_HOTKEY_CLASS | ICC_WIN95_CLASSES};
        ::InitCommonControlsEx(&controls);
        Application().Initialize();
        Application().SetTitle("クィルン");
    }
    void SetUp() override { RemoveIni(); }
    void TearDown() override { RemoveIni(); }
    static void RemoveIni() {
        std::error_code ignored;
        fs::remove_all(fs::u8path(IniPath()), ignored);
    }

    // Creates the window (which loads the settings) and shows it.
    static std::unique_ptr<TFQuirn> Start() {
        auto form = std::make_unique<TFQuirn>(nullptr);
        form->Show();
        ::ShowWindow(form->Handle(), SW_SHOW);
        Application().ProcessMessages();
        return form;
    }

    ScriptedDialogs dialogs;
};

}  // namespace

TEST_F(SettingsWindow, PositionAndStoredFieldsSurviveARestart) {
    TempDir plugins;
    const std::string folder = plugins.Path("");
    {
        auto form = Start();
        // First start: top-left corner, every field as designed, no file yet.
        EXPECT_EQ(form->Top(), 0);
        EXPECT_EQ(form->Left(), 0);
        EXPECT_EQ(form->PluginFolder.Text(), "");
        EXPECT_FALSE(form->Reverse.Checked());
        EXPECT_EQ(form->BGColor.Text(), "clWhite");
        EXPECT_FALSE(fs::exists(fs::u8path(IniPath())));

        form->SetBounds(300, 120, form->Width(), form->Height());
        form->PluginFolder.SetText(folder);
        form->Reverse.SetChecked(true);
        form->BGColor.SetText("$00FF8000");
        form->SrcPathName.SetText("C:\\pictures\\a.png");
        ::SendMessageW(form->Handle(), WM_CLOSE, 0, 0);  // the close box
        EXPECT_TRUE(form->Closed());
    }
    const std::string section = "[" + GetWinUserName() + "]\r\n";
    EXPECT_EQ(IniText(), section + "FQuirnTop=120\r\nFQuirnLeft=300\r\nPluginFolder=" + folder +
                             "\r\nReverse=1\r\nBGColor=$00FF8000\r\n");
    {
        auto form = Start();
        EXPECT_EQ(form->Top(), 120);
        EXPECT_EQ(form->Left(), 300);
        EXPECT_EQ(form->PluginFolder.Text(), folder);
        EXPECT_TRUE(form->Reverse.Checked());
        EXPECT_EQ(form->BGColor.Text(), "$00FF8000");
        EXPECT_EQ(form->SrcPathName.Text(), "") << "the picture paths are never kept";

        form->Reverse.SetChecked(false);
        form->ExitButton.Perform(BM_CLICK);  // the exit button saves as well
        EXPECT_TRUE(form->Closed());
    }
    EXPECT_EQ(IniText(), section + "FQuirnTop=120\r\nFQuirnLeft=300\r\nPluginFolder=" + folder +
                             "\r\nReverse=0\r\nBGColor=$00FF8000\r\n");
    EXPECT_TRUE(dialogs.boxes.empty());
}

// A settings file that cannot be written must not keep the window open (nor
// stop Windows from shutting down): the failure is reported, then it closes.
TEST_F(SettingsWindow, AFailedSaveIsReportedAndTheWindowClosesAllTheSame) {
    // Root may write everywhere; a folder in the INI file's place stops anyone.
    fs::create_directory(fs::u8path(IniPath()));
    auto form = Start();
    EXPECT_TRUE(dialogs.boxes.empty()) << "a file that cannot be read loads as a missing one";

    EXPECT_EQ(::SendMessageW(form->Handle(), WM_QUERYENDSESSION, 0, 0), TRUE);
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    dialogs.boxes.clear();

    ::SendMessageW(form->Handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(form->Closed());
    EXPECT_FALSE(::IsWindowVisible(form->Handle()));
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_EQ(dialogs.boxes[0].text, "Can not save to IniFile");
    EXPECT_EQ(dialogs.boxes[0].caption, "クィルン");
    EXPECT_EQ(dialogs.boxes[0].flags & (MB_TYPEMASK | MB_ICONMASK), static_cast<UINT>(MB_OK));
    EXPECT_EQ(dialogs.boxes[1].text, IniPath() + " に書き込めません.");
    EXPECT_EQ(dialogs.boxes[1].caption, "クィルン");
    EXPECT_EQ(dialogs.boxes[1].flags & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
}

// A plug-in that faults while it registers must not keep the window from
// opening, now or at any later start: it is left out, one message says which
// file failed in which call, and the other plug-ins work.
TEST_F(SettingsWindow, AFaultingPlugInIsLeftOutAndTheWindowOpens) {
    TempDir plugins;
    const std::string folder = plugins.Path("");
    fs::copy_file(fs::u8path(std::string(QUIRN_FAULT_PLUGINS) + "/qf_info_write.spi"),
                  fs::u8path(plugins.Path("bad.spi")));
    fs::copy_file(fs::u8path(std::string(QUIRN_TEST_PLUGINS) + "/qt_first.spi"), fs::u8path(plugins.Path("good.spi")));
    {
        auto form = Start();
        form->PluginFolder.SetText(folder);
        form->ExitButton.Perform(BM_CLICK);
    }
    for (int start = 0; start < 2; ++start) {
        dialogs.boxes.clear();
        auto form = Start();
        EXPECT_TRUE(::IsWindowVisible(form->Handle()));
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        const std::string expected =
            "プラグイン " + plugins.Path("bad.spi") + " が GetPluginInfo の実行中に異常終了しました (アクセス違反";
        EXPECT_EQ(dialogs.boxes[0].text.substr(0, expected.size()), expected);
        EXPECT_EQ(dialogs.boxes[0].flags & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
        EXPECT_EQ(form->plugin.PicPlugInList().Items(), std::vector<std::string>{"Quirn test plug-in one"});
        form->ExitButton.Perform(BM_CLICK);
    }
}

namespace {

// Text as UTF-16 code units of one byte order, each character below U+0100.
std::string Utf16(const std::string& text, bool bigEndian) {
    std::string bytes;
    for (const char c : text) bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return bytes;
}

}  // namespace

// Settings files damaged as disks and people damage them: the window opens,
// nothing is reported at start, another user's section
// reads the same after the window has saved (or declined to save) its own,
// and a save that cannot go ahead is reported once, at close.
TEST_F(SettingsWindow, DamagedSettingsFilesNeitherStopTheWindowNorLoseOtherSections) {
    const std::string other = "[someone else]\r\nPluginFolder=C:\\theirs\r\n";
    std::string junk;
    for (int i = 0; i < 3000; ++i) junk += static_cast<char>((i * 131 + 7) & 0xFF);
    const struct {
        const char* what;
        std::string contents;
        bool readOnly;
    } cases[] = {
        {"binary junk around the sections", junk + "\r\n" + other + junk, false},
        {"larger than any settings file", other + std::string(TIniFile::MaxFileSize + 1, ';'), false},
        {"UTF-16 big-endian", "\xFE\xFF" + Utf16(other, true), false},
        {"UTF-16 with an odd byte at the end", "\xFF\xFE" + Utf16(other, false) + "A", false},
        {"read-only", other, true},
    };
    for (const auto& c : cases) {
        RemoveIni();
        { std::ofstream(fs::u8path(IniPath()), std::ios::binary) << c.contents; }
        const std::wstring wide = Utf8ToWide(IniPath());
        if (c.readOnly) ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY);
        const std::string before = TIniFile(IniPath()).ReadString("someone else", "PluginFolder", "-");
        dialogs.boxes.clear();
        {
            auto form = Start();
            EXPECT_TRUE(::IsWindowVisible(form->Handle())) << c.what;
            EXPECT_TRUE(dialogs.boxes.empty()) << c.what << ": " << dialogs.boxes[0].text;
            form->Reverse.SetChecked(true);
            form->ExitButton.Perform(BM_CLICK);
            EXPECT_TRUE(form->Closed()) << c.what;
        }
        ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(TIniFile(IniPath()).ReadString("someone else", "PluginFolder", "-"), before) << c.what;
        // A file whose sections cannot be read at all must not be replaced by one of ours.
        if (before == "-") {
            EXPECT_EQ(IniText(), c.contents) << c.what;
        }
        if (!dialogs.boxes.empty()) {
            ASSERT_EQ(dialogs.boxes.size(), 2u) << c.what;
            EXPECT_EQ(dialogs.boxes[0].text, "Can not save to IniFile") << c.what;
            EXPECT_EQ(IniText(), c.contents) << c.what << ": a file not saved is left as it was";
        }
    }
}

// The start-up record beside the settings, damaged: junk, a file larger
// than any path, a folder. The window opens with its plug-ins, and junk
// that could be a path is reported once, as the plug-in left out.
TEST_F(SettingsWindow, ADamagedStartUpRecordNeitherStopsTheWindowNorItsPlugIns) {
    TempDir plugins;
    fs::copy_file(fs::u8path(std::string(QUIRN_TEST_PLUGINS) + "/qt_first.spi"), fs::u8path(plugins.Path("good.spi")));
    const std::string record = ChangeFileExt(IniPath(), ".startup");
    std::string junk;
    for (int i = 0; i < 3000; ++i) junk += static_cast<char>((i * 131 + 7) & 0xFF);
    const struct {
        const char* what;
        std::string contents;  // empty: a folder of that name
        std::size_t reports;
    } cases[] = {
        {"binary junk", junk, 0},
        {"junk without a zero byte", "\xE9\x81\xff\x01garbage", 1},
        {"larger than any path", std::string(1 << 20, 'x'), 0},
        {"a folder", "", 0},
    };
    for (const auto& c : cases) {
        RemoveIni();
        std::error_code ignored;
        fs::remove_all(fs::u8path(record), ignored);
        {
            std::ofstream(fs::u8path(IniPath()), std::ios::binary)
                << "[" << GetWinUserName() << "]\r\nPluginFolder=" << plugins.Path("") << "\r\n";
        }
        if (c.contents.empty()) fs::create_directories(fs::u8path(record) / "inside");
        else std::ofstream(fs::u8path(record), std::ios::binary) << c.contents;
        dialogs.boxes.clear();
        auto form = Start();
        EXPECT_TRUE(::IsWindowVisible(form->Handle())) << c.what;
        EXPECT_EQ(dialogs.boxes.size(), c.reports) << c.what;
        EXPECT_EQ(form->plugin.PicPlugInList().Items(), std::vector<std::string>{"Quirn test plug-in one"}) << c.what;
        form->ExitButton.Perform(BM_CLICK);
        fs::remove_all(fs::u8path(record), ignored);
    }
}
