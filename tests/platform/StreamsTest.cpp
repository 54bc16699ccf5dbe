/*
 * Tests the memory stream's growth, seeking and short reads, the file stream's error messages for
 * opening and creating, and a save and load of bytes through a file.
 */
#include <gtest/gtest.h>

#include "platform/files/Streams.h"
#include "platform/SysUtils.h"
#include "TempDir.h"

using namespace quirn;

TEST(Streams, MemoryStreamGrowsSeeksAndReadsShort) {
    TMemoryStream s;
    s.WriteBuffer("abcdef", 6);
    EXPECT_EQ(s.Size(), 6);
    s.SetPosition(4);
    char buf[8] = {};
    // From position 4 of 6 bytes, Read returns only the 2 bytes left. ReadBuffer then throws
    // EReadError because it cannot fill even the 1 byte it asks for.
    EXPECT_EQ(s.Read(buf, 8), 2u);
    EXPECT_EQ(std::string(buf, 2), "ef");
    EXPECT_THROW(s.ReadBuffer(buf, 1), EReadError);
    // Seeking to 10, past the 6-byte end, and writing there grows the stream to 11. The gap at
    // indexes 6 to 9 is zero-filled, as index 7 shows.
    s.Seek(10, TSeekOrigin::soBeginning);
    s.WriteBuffer("z", 1);
    EXPECT_EQ(s.Size(), 11);
    EXPECT_EQ(s.Memory()[7], 0);
}

TEST(Streams, FileErrorsCarryTheFileName) {
    TempDir dir;
    const std::string missing = dir.Path("missing.png");
    try {
        TFileStream f(missing, TFileMode::fmOpenRead);
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_EQ(std::string(e.what()), "ファイル " + missing + " は開けません");
    }
    const std::string bad = dir.Path("no-such-folder") + "/out.png";
    try {
        TFileStream f(bad, TFileMode::fmCreate);
        FAIL();
    } catch (const EFCreateError& e) {
        EXPECT_EQ(std::string(e.what()), "ファイル " + bad + " を作成できません");
    }
}

TEST(Streams, FileRoundTrip) {
    TempDir dir;
    TMemoryStream out;
    out.WriteBuffer("hello", 5);
    out.SaveToFile(dir.Path("a.bin"));
    TMemoryStream in;
    in.LoadFromFile(dir.Path("a.bin"));
    ASSERT_EQ(in.Size(), 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(in.Memory()), 5), "hello");
    EXPECT_TRUE(FileExists(dir.Path("a.bin")));
    // dir.Path("") names the test folder itself, so FileExists is false for it and DirectoryExists
    // is true.
    EXPECT_FALSE(FileExists(dir.Path("")));
    EXPECT_TRUE(DirectoryExists(dir.Path("")));
}
