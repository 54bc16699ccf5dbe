// A plug-in that hangs or ends the program while the window loads it at
// start-up must not lock the user out. The cut-off start is real: this test
// program starts itself as a process of its own that opens the main window
// with the same settings file, sees it stop in that plug-in and, if it
// hangs, ends it by its process. The next start, here in this process, must
// open the window without that plug-in, say so once, and load the others.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "TempDir.h"
#include "WindowFixture.h"
#include "platform/Text.h"

namespace fs = std::filesystem;
using namespace quirn;

namespace {

std::string SettingsPath() { return ChangeFileExt(ExeFileName(), ".ini"); }
std::string RecordPath() { return ChangeFileExt(ExeFileName(), ".startup"); }

bool Exists(const std::string& path) { return fs::exists(fs::u8path(path)); }

std::string FileText(const std::string& path) {
    std::ifstream in(fs::u8path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void CopyInto(const std::string& from, const std::string& folder) {
    fs::copy_file(fs::u8path(from), fs::u8path(folder) / fs::u8path(from).filename());
}

// Starts and ends are told apart from the settings file alone, as the
// program's are: the plug-in folder is the one saved there.
void WriteSettings(const std::string& pluginFolder) {
    std::ofstream(fs::u8path(SettingsPath()), std::ios::binary)
        << "[" << GetWinUserName() << "]\r\nPluginFolder=" << pluginFolder << "\r\n";
}

class StartUpRecord : public WindowFixture {
protected:
    // Each start creates its window itself, after the settings are written;
    // no settings or record are left from an earlier run.
    void SetUp() override { RemoveFiles(); }
    void TearDown() override {
        form.reset();
        RemoveFiles();
    }
    void CutOffThenRecover(const std::string& culprit, bool ends);
    static void RemoveFiles() {
        std::error_code ignored;
        fs::remove(fs::u8path(SettingsPath()), ignored);
        fs::remove(fs::u8path(RecordPath()), ignored);
    }

    // A start of the window in this process, as the program makes one.
    void Start() {
        form.reset();
        dialogs.boxes.clear();
        form = std::make_unique<TFQuirn>(nullptr);
        form->Show();
        Application().ProcessMessages();
    }
};

// A start here that does not finish within a minute (the hanging plug-in
// loaded after all) would hold the test until its time runs out: it is
// reported and the test program ends.
class StartWatch {
public:
    StartWatch() : FDone(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        FThread = std::thread([done = FDone] {
            if (::WaitForSingleObject(done, 60000) == WAIT_OBJECT_0) return;
            std::fputs("The start never finished: the hanging plug-in was loaded again.\n", stderr);
            std::fflush(stderr);
            ::ExitProcess(1);
        });
    }
    ~StartWatch() {
        ::SetEvent(FDone);
        FThread.join();
        ::CloseHandle(FDone);
    }
    StartWatch(const StartWatch&) = delete;
    StartWatch& operator=(const StartWatch&) = delete;

private:
    HANDLE FDone;
    std::thread FThread;
};

// A start of the window in a process of its own: this program, running only
// the start below. Returns the process, or a null handle.
PROCESS_INFORMATION StartElsewhere() {
    PROCESS_INFORMATION process{};
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::wstring command = L"\"" + Utf8ToWide(ExeFileName()) +
                           L"\" --gtest_filter=StartUpRecordElsewhere.DISABLED_OneStartInAProcessOfItsOwn"
                           L" --gtest_also_run_disabled_tests";
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return {};
    return process;
}

}  // namespace

// It keeps the settings and the record of the test that started it.
class StartUpRecordElsewhere : public StartUpRecord {
protected:
    void SetUp() override {}
    void TearDown() override { form.reset(); }
};

// Run only by the test below, in a process of its own: the window starts
// with the settings the test wrote. With a plug-in that never returns from
// loading, the constructor never returns either.

TEST_F(StartUpRecordElsewhere, DISABLED_OneStartInAProcessOfItsOwn) {
    Start();
    ADD_FAILURE() << "the start finished";
}

// A plug-in that never returns from loading, or ends the process there:
// the start is cut off, and the next start leaves it out.
void StartUpRecord::CutOffThenRecover(const std::string& culprit, bool ends) {
    TempDir dir;
    const std::string folder = IncludeTrailingPathDelimiter(dir.Path("plugins"));
    fs::create_directories(fs::u8path(folder));
    CopyInto(std::string(QUIRN_TEST_PLUGINS) + "/qt_first.spi", folder);
    CopyInto(std::string(QUIRN_TEST_PLUGINS) + "/qt_second.spi", folder);
    CopyInto(std::string(QUIRN_FAULT_PLUGINS) + "/" + culprit, folder);
    const std::string hanging = folder + culprit;
    WriteSettings(folder);
    ASSERT_FALSE(Exists(RecordPath()));

    // The cut-off start: it stops in the plug-in with the record naming it
    // and never gets further; one that hangs is ended from outside.
    PROCESS_INFORMATION cut = StartElsewhere();
    ASSERT_TRUE(cut.hProcess) << ::GetLastError();
    bool named = false;
    for (int i = 0; i < 1000 && !named; ++i) {
        const bool over = ::WaitForSingleObject(cut.hProcess, 20) == WAIT_OBJECT_0;
        named = FileText(RecordPath()) == hanging + "\n";
        if (over) break;
    }
    EXPECT_TRUE(named) << "record: \"" << FileText(RecordPath()) << "\"";
    if (ends) {
        // The plug-in ends the process: no window, no finished start.
        EXPECT_EQ(::WaitForSingleObject(cut.hProcess, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    } else {
        // Still in the plug-in a while later: the start never finishes.
        EXPECT_EQ(::WaitForSingleObject(cut.hProcess, 1000), static_cast<DWORD>(WAIT_TIMEOUT));
    }
    ::TerminateProcess(cut.hProcess, 1);
    EXPECT_EQ(::WaitForSingleObject(cut.hProcess, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    ::CloseHandle(cut.hThread);
    ::CloseHandle(cut.hProcess);
    ASSERT_TRUE(named);
    ASSERT_EQ(FileText(RecordPath()), hanging + "\n") << "the record went with the process";

    // The next start opens the window without that plug-in, says so once,
    // loads the others and clears the record.
    {
        StartWatch watch;
        Start();
    }
    EXPECT_TRUE(::IsWindowVisible(form->Handle()));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_NE(dialogs.boxes[0].text.find(hanging), std::string::npos) << dialogs.boxes[0].text;
    EXPECT_EQ(dialogs.boxes[0].flags & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
    EXPECT_EQ(form->plugin.PicPlugInList().Count(), 2);
    for (const auto& plug : form->plugin.PicPlugs()) EXPECT_NE(LowerCase(ExtractFileName(plug->FileName)), culprit);
    EXPECT_FALSE(Exists(RecordPath()));

    // The user takes the plug-in out: a clean start, with no warning, no
    // record left, and the others loaded.
    form.reset();
    fs::remove(fs::u8path(hanging));
    Start();
    EXPECT_TRUE(::IsWindowVisible(form->Handle()));
    EXPECT_TRUE(dialogs.boxes.empty()) << dialogs.boxes[0].text;
    EXPECT_EQ(form->plugin.PicPlugInList().Count(), 2);
    EXPECT_FALSE(Exists(RecordPath()));
}

TEST_F(StartUpRecord, APlugInThatHangsAtStartUpIsLeftOutAtTheNextStartWithOneWarning) {
    CutOffThenRecover("qf_info_loop.spi", false);
}

TEST_F(StartUpRecord, APlugInThatEndsTheProgramAtStartUpIsLeftOutAtTheNextStartWithOneWarning) {
    CutOffThenRecover("qf_info_exit.spi", true);
}
