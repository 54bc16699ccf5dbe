// Replacing a file through a temporary one: what is left in the folder, and
// what becomes of the target, after success, failure and interruption.
#include "platform/files/ReplaceFile.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "platform/SysUtils.h"

using namespace quirn;
namespace fs = std::filesystem;

namespace {

// Reads the whole file as bytes. A file that cannot be opened yields nothing, so the result is an
// empty string.
std::string Contents(const std::string& path) {
    std::ifstream in(fs::u8path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Put(const std::string& path, const std::string& text) {
    std::ofstream(fs::u8path(path), std::ios::binary) << text;
}

// Lists every name in the test folder, so a test can check that no temporary file was left beside
// the target. Path("") names the folder itself.
std::set<std::string> Names(const TempDir& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::u8path(dir.Path("")))) {
        const auto u8 = entry.path().filename().u8string();
        names.insert(std::string(u8.begin(), u8.end()));
    }
    return names;
}

// Writes the text through a replacement file and returns what Commit returns. The target is
// touched only by a successful commit.
bool Replace(const std::string& target, const std::string& text) {
    TReplacementFile file(target);
    file.WriteBuffer(text.data(), text.size());
    return file.Commit();
}

TEST(ReplaceFile, TemporaryNameStaysShortBesideALongTarget) {
    TempDir dir;
    // 250 bytes: the file system takes the name, but not with a suffix of
    // two dozen characters added to it.
    const std::string name = std::string(246, 'n') + ".png";
    // The name is 246 'n' bytes plus ".png", so 250 bytes in all.
    const std::string target = dir.Path(name);
    Put(target, "old");
    {
        TReplacementFile file(target);
        const fs::path temporary = fs::u8path(file.TemporaryName());
        EXPECT_EQ(temporary.parent_path(), fs::u8path(target).parent_path());
        // The temporary lies in the target's own folder, and its name stays within 24 bytes
        // however long the target's name is.
        EXPECT_LE(temporary.filename().u8string().size(), 24u);
        const std::string text(100000, 'x');  // more than the stream gathers before writing
        file.WriteBuffer(text.data(), text.size());
        file.WriteBuffer("!", 1);
        // The position counts all 100000 + 1 bytes written, including any still gathered in the
        // stream and not yet on disk.
        EXPECT_EQ(file.Position(), 100001);
        ASSERT_TRUE(file.Commit());
    }
    EXPECT_EQ(Contents(target), std::string(100000, 'x') + "!");
    // Only the target is left in the folder, holding the new bytes.
    EXPECT_EQ(Names(dir), std::set<std::string>{name});
}

TEST(ReplaceFile, FailuresLeaveTheTargetAndNoTemporaryFile) {
    TempDir dir;
    const std::string target = dir.Path("out.png");
    Put(target, "old");
    {
        TReplacementFile abandoned(target);  // a save that raised before its end
        abandoned.WriteBuffer("new", 3);
    }
    // Destroying a replacement that never committed leaves the old contents as they were.
    EXPECT_EQ(Contents(target), "old");

    fs::create_directory(fs::u8path(dir.Path("folder.png")));
    EXPECT_FALSE(Replace(dir.Path("folder.png"), "new"));  // a folder in the target's place
    // The folder in the target's place survives the failed commit, and no temporary name is left
    // beside it.
    EXPECT_TRUE(fs::is_directory(fs::u8path(dir.Path("folder.png"))));
    EXPECT_EQ(Names(dir), (std::set<std::string>{"folder.png", "out.png"}));

    // The parent folder does not exist, so the constructor itself must throw. The temporary file
    // is made when the replacement is built, not at commit.
    const std::string missing = dir.Path("absent") + PathDelimiter() + "out.png";
    try {
        TReplacementFile file(missing);
        ADD_FAILURE() << "a file in a missing folder was created";
    } catch (const EFCreateError& e) {
        // The file and the system's reason.
        const std::string head = "ファイル " + missing + " を作成できません (";
        // Only the head is compared here, because the system's reason in the parentheses differs
        // from one platform to another.
        EXPECT_EQ(std::string(e.what()).substr(0, head.size()), head);
#ifdef _WIN32
        EXPECT_NE(std::string(e.what()).find("Windows error 3)"), std::string::npos) << e.what();
#else
        EXPECT_EQ(std::string(e.what()), head + "No such file or directory)");
#endif
    }
}

#ifndef _WIN32
// A write the system refuses (here: past the largest file this process may
// write, as on a full disk) is reported with the target and the system's
// reason, and leaves the target as it was.
TEST(ReplaceFile, AFailedWriteNamesTheFileAndTheCause) {
    TempDir dir;
    const std::string target = dir.Path("out.png");
    std::ofstream(fs::u8path(target)) << "old";
    // The file-size limit is lowered to 4096 bytes so that the 100000-byte write fails. SIGXFSZ is
    // ignored so that the process gets the error instead of being ended by the signal. Both are
    // put back before the checks.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldSignal = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool committed = true;
    std::string message;
    {
        TReplacementFile file(target);
        const std::string big(100000, 'x');
        // The write is not checked here. The failure shows when Commit returns false, and
        // FailureMessage then gives the target and the system's reason.
        file.Write(big.data(), big.size());
        committed = file.Commit();
        message = file.FailureMessage();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldSignal);
    EXPECT_FALSE(committed);
    EXPECT_EQ(message, "ファイル " + target + " に書き込めません (File too large)");
    EXPECT_EQ(Contents(target), "old");
    // The temporary file made before the failed write is gone as well.
    EXPECT_EQ(Names(dir), (std::set<std::string>{"out.png"}));
}
#endif

// Twenty threads each replace the same target with 50000 copies of their own letter. Every commit
// must succeed, so no two writers may collide on a temporary name.
TEST(ReplaceFile, ConcurrentWritersAllSucceed) {
    TempDir dir;
    const std::string target = dir.Path("out.png");
    constexpr int Writers = 20;
    std::vector<int> done(Writers, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < Writers; ++i)
        threads.emplace_back([&, i] { done[i] = Replace(target, std::string(50000, static_cast<char>('a' + i))); });
    for (auto& thread : threads) thread.join();
    for (int i = 0; i < Writers; ++i) EXPECT_TRUE(done[i]) << "writer " << i;
    const std::string result = Contents(target);
    ASSERT_EQ(result.size(), 50000u);
    // Which writer lands last is not fixed, so the result is compared with its own first byte
    // repeated. A mix of two writers' bytes would fail here.
    EXPECT_EQ(result, std::string(50000, result[0]));  // one writer's whole file
    EXPECT_EQ(Names(dir), std::set<std::string>{"out.png"});
}

#ifndef _WIN32

// Masking with 07777 keeps the permission bits plus setuid, setgid and sticky, and drops the
// file-type bits.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
}

TEST(ReplaceFile, KeepsThePermissionsOfTheFileItReplaces) {
    TempDir dir;
    // Each mode is set on the old file before the replacement. The new file must come out with the
    // same bits.
    for (mode_t mode : {0600, 0640, 0755}) {
        const std::string target = dir.Path("out.png");
        Put(target, "old");
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        ASSERT_TRUE(Replace(target, "new"));
        EXPECT_EQ(ModeOf(target), mode);
        EXPECT_EQ(Contents(target), "new");
    }
}

TEST(ReplaceFile, ReplacesTheFileALinkPointsTo) {
    TempDir dir;
    fs::create_directory(dir.Path("sub"));
    Put(dir.Path("real.png"), "old");
    // The links are relative. chain.png resolves from sub through link.png to real.png, and
    // dangling.png points at a file that does not yet exist.
    fs::create_symlink("real.png", dir.Path("link.png"));
    fs::create_symlink("../link.png", dir.Path("sub/chain.png"));  // a link to a link, from another folder
    fs::create_symlink("made.png", dir.Path("dangling.png"));
    const struct {
        const char* name;
        const char* file;
        const char* text;
    } cases[] = {
        {"link.png", "real.png", "new"}, {"sub/chain.png", "real.png", "newer"}, {"dangling.png", "made.png", "made"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(Replace(dir.Path(c.name), c.text)) << c.name;
        // The link itself is still a link after the write through it, and is not replaced by a
        // plain file.
        EXPECT_TRUE(fs::is_symlink(dir.Path(c.name))) << c.name;
        EXPECT_EQ(Contents(dir.Path(c.file)), c.text) << c.name;
    }
    // Besides the two real files, only the links and the sub folder remain; no temporary file is
    // left in either folder.
    EXPECT_EQ(Names(dir), (std::set<std::string>{"dangling.png", "link.png", "made.png", "real.png", "sub"}));
}

TEST(ReplaceFile, InterruptedRunRemovesItsTemporaryFile) {
    TempDir dir;
    const std::string target = dir.Path("out.png");
    Put(target, "old");
    // For each signal, a forked child starts a replacement, writes to it and raises the signal, so
    // no destructor or commit runs. The temporary must still be removed and the target left
    // unchanged.
    for (int signalNumber : {SIGTERM, SIGINT}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TReplacementFile file(target);
            file.WriteBuffer("new", 3);
            ::raise(signalNumber);
            ::_exit(0);  // not reached: the signal ends the run
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The child must still end by that same signal, not by a normal exit.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;
        EXPECT_EQ(Names(dir), std::set<std::string>{"out.png"});
        EXPECT_EQ(Contents(target), "old");
    }
}

#endif

}  // namespace
