/*
 * Tests TIniFile against files on disk. Reads never create a file and return the caller's default
 * when a section, key or file is missing or unreadable. Writes create the file, rewrite an
 * existing line in place and add new keys or sections while keeping every other byte of a
 * hand-written file. Every call sees the file as it is now, so two objects on one path see each
 * other's writes. Failed writes, and files too large or in an unknown encoding, raise
 * EIniFileException and leave the disk as it was.
 */
#include "platform/files/IniFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "FileBytes.h"
#include "TempDir.h"
#include "platform/SysUtils.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/Text.h"
#endif

namespace fs = std::filesystem;
using quirn::TIniFile;

namespace {

#ifdef _WIN32
// This is the line ending of a file that TIniFile creates. Files that already exist keep their own
// line endings.
const std::string NL = "\r\n";
#else
const std::string NL = "\n";
#endif

// Paths are held as UTF-8, so std::filesystem needs u8path to handle Japanese names.
fs::path U8(const std::string& path) { return fs::u8path(path); }

std::string UniqueName() {
    std::random_device random;
    // Eight random hex digits keep the file from clashing with existing files in a folder shared
    // with other programs.
    return "quirn-initest-" + quirn::IntToHex(random(), 8) + ".ini";
}

}  // namespace

TEST(IniFile, FirstWriteCreatesTheFileAndEveryCallSeesTheFileAsItIsNow) {
    TempDir dir;
    const std::string path = dir.Path("extract.ini");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("user1", "FQuirnTop", "none"), "none");
    EXPECT_EQ(ini.ReadInteger("user1", "FQuirnTop", 17), 17);
    EXPECT_FALSE(fs::exists(U8(path))) << "reading must not create the file";

    ini.WriteInteger("user1", "FQuirnTop", 120);
    ini.WriteInteger("user1", "FQuirnLeft", 300);
    ini.WriteString("user1", "PluginFolder", "C:\\Plugins");
    ini.WriteBool("user1", "Reverse", false);
    ini.WriteString("user1", "BGColor", "clWhite");
    ini.WriteInteger("user2", "BGColor", -2147483633);
    ini.WriteBool("user2", "Reverse", true);
    // Sections and keys appear in the order they were written. Booleans are stored as 0 or 1, and
    // integers in decimal.
    EXPECT_EQ(ReadBytes(path), "[user1]" + NL + "FQuirnTop=120" + NL + "FQuirnLeft=300" + NL +
                                   "PluginFolder=C:\\Plugins" + NL + "Reverse=0" + NL + "BGColor=clWhite" + NL +
                                   "[user2]" + NL + "BGColor=-2147483633" + NL + "Reverse=1" + NL);

    // A second object on the same file; names match in any letter case, and
    // an update rewrites the existing line instead of adding another.
    TIniFile other(path);
    // Section and key names match in any letter case.
    EXPECT_EQ(other.ReadInteger("USER1", "fquirntop", 0), 120);
    EXPECT_EQ(other.ReadString("User1", "pluginFOLDER", ""), "C:\\Plugins");
    EXPECT_FALSE(other.ReadBool("user1", "Reverse", true));
    EXPECT_TRUE(other.ReadBool("user2", "reverse", false));
    EXPECT_EQ(other.ReadInteger("user2", "BGColor", 0), -2147483633);
    other.WriteInteger("USER1", "fquirntop", -5);
    // The first object reads the value that the second object wrote, so reads are not served from
    // a copy taken earlier.
    EXPECT_EQ(ini.ReadInteger("user1", "FQuirnTop", 0), -5);
    // The line keeps its original spelling FQuirnTop; only its value changes.
    EXPECT_EQ(ReadBytes(path), "[user1]" + NL + "FQuirnTop=-5" + NL + "FQuirnLeft=300" + NL +
                                   "PluginFolder=C:\\Plugins" + NL + "Reverse=0" + NL + "BGColor=clWhite" + NL +
                                   "[user2]" + NL + "BGColor=-2147483633" + NL + "Reverse=1" + NL);
}

TEST(IniFile, HandWrittenFileLoadsWhatItCanAndKeepsEverythingElse) {
    TempDir dir;
    const std::string path = dir.Path("hand.ini");
    const std::string bom = "\xEF\xBB\xBF";
    // The hand-written file has spaces around names and values, a section line with spaces inside
    // and around its brackets, a line with no '=', a commented-out key, a quoted value, a repeated
    // key, a name containing brackets, and a last line with no line break.
    WriteBytes(path, bom +
                         "; written by hand\r\n"
                         "\r\n"
                         "[Other]\r\n"
                         "PluginFolder = D:\\other \r\n"
                         "\r\n"
                         "  [ User1 ]  \r\n"
                         "  pluginfolder =   C:\\Plug ins  \r\n"
                         "no equals sign here\r\n"
                         "Reverse=1\r\n"
                         "; Reverse=0\r\n"
                         "BGColor=\"  padded  \"\r\n"
                         "Reverse=0\r\n"
                         "\r\n"
                         "[tool[1].exe]\r\n"
                         "K=v");
    TIniFile ini(path);
    // Spaces around the value are trimmed, and the space inside it is kept.
    EXPECT_EQ(ini.ReadString("user1", "PluginFolder", ""), "C:\\Plug ins");
    EXPECT_TRUE(ini.ReadBool("user1", "Reverse", false)) << "the first of two equal keys counts; comments are no keys";
    // The surrounding quotes are removed, and the spaces inside them are kept.
    EXPECT_EQ(ini.ReadString("user1", "BGColor", ""), "  padded  ");
    EXPECT_EQ(ini.ReadString("other", "PLUGINFOLDER", ""), "D:\\other");
    // Brackets inside a section name are part of the name.
    EXPECT_EQ(ini.ReadString("tool[1].exe", "k", ""), "v");
    EXPECT_EQ(ini.ReadString("user1", "no equals sign here", "none"), "none");
    EXPECT_EQ(ini.ReadString("user1", "Missing", "none"), "none");
    EXPECT_EQ(ini.ReadString("nobody", "Reverse", "none"), "none");

    // These writes cover each case: the BGColor line is rewritten in place, FQuirnTop is added
    // after the last line of the section and before its blank line, New follows K=v after a line
    // break is given to that unterminated line, and Third becomes a new section at the end.
    // Written lines use the file's \r\n, and the byte-order mark stays.
    ini.WriteString("user1", "BGColor", "clRed");
    ini.WriteInteger("user1", "FQuirnTop", 7);
    ini.WriteString("tool[1].exe", "New", "x");
    ini.WriteString("Third", "a", "b");
    EXPECT_EQ(ReadBytes(path), bom +
                                   "; written by hand\r\n"
                                   "\r\n"
                                   "[Other]\r\n"
                                   "PluginFolder = D:\\other \r\n"
                                   "\r\n"
                                   "  [ User1 ]  \r\n"
                                   "  pluginfolder =   C:\\Plug ins  \r\n"
                                   "no equals sign here\r\n"
                                   "Reverse=1\r\n"
                                   "; Reverse=0\r\n"
                                   "BGColor=clRed\r\n"
                                   "Reverse=0\r\n"
                                   "FQuirnTop=7\r\n"
                                   "\r\n"
                                   "[tool[1].exe]\r\n"
                                   "K=v\r\n"
                                   "New=x\r\n"
                                   "[Third]\r\n"
                                   "a=b\r\n");
}

// $8000000F is 2147483663, which becomes -2147483633 as a 32-bit value (2147483663 − 4294967296).
// A value that overflows 32 bits, a bare prefix, a sign after 0x, trailing text or a fraction
// yields the default.
TEST(IniFile, ReadIntegerTakesDecimalDollarAndLongZeroXForms) {
    struct Case {
        const char* text;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"42", 42},
        {"-7", -7},
        {"0", 0},
        {"$1F", 31},
        {"$1f", 31},
        {"0x1F", 31},
        {"0X1f", 31},
        {"$8000000F", -2147483633},
        {"$FFFFFFFF", -1},
        {"-2147483648", INT_MIN},
        {"2147483647", INT_MAX},
        // Everything below is no integer and yields the default.
        {"2147483648", 99},
        {"$100000000", 99},
        {"0x", 99},
        {"$", 99},
        {"0x-5", 99},
        {"12abc", 99},
        {"1.5", 99},
        {"clWhite", 99},
        {"", 99},
    };
    TempDir dir;
    TIniFile ini(dir.Path("int.ini"));
    for (const Case& c : cases) {
        // Each case rewrites the same key, so one file serves every case.
        ini.WriteString("s", "k", c.text);
        EXPECT_EQ(ini.ReadInteger("s", "k", 99), c.expected) << "text: " << c.text;
    }
    EXPECT_EQ(ini.ReadInteger("s", "absent", 99), 99);

    // Booleans are integers: non-zero is true, a non-number gives the default.
    const struct {
        const char* text;
        bool whenDefaultFalse;
        bool whenDefaultTrue;
    } bools[] = {{"1", true, true}, {"0", false, false}, {"2", true, true}, {"-1", true, true}, {"yes", false, true}};
    for (const auto& b : bools) {
        ini.WriteString("s", "b", b.text);
        // Any non-zero integer is true. "yes" is no integer, so ReadBool returns whichever default
        // it is given.
        EXPECT_EQ(ini.ReadBool("s", "b", false), b.whenDefaultFalse) << "text: " << b.text;
        EXPECT_EQ(ini.ReadBool("s", "b", true), b.whenDefaultTrue) << "text: " << b.text;
    }
}

TEST(IniFile, ValuesComeBackAsWrittenAndStayOnTheirOwnLine) {
    TempDir dir;
    const std::string path = dir.Path("設定 ファイル.ini");
    TIniFile ini(path);
    // Each value reads back exactly as written, although hand-written values have their spaces
    // trimmed and quotes removed. The empty value reads as "" rather than the default, because the
    // key exists.
    for (const std::string value :
         {" lead", "trail\t", "\"quoted\"", "'single'", "\"", "'x\"", "a=b;c", "C:\\画像\\プラグイン", ""}) {
        ini.WriteString("ユーザー", "キー", value);
        EXPECT_EQ(ini.ReadString("ユーザー", "キー", "default"), value);
    }
    // The section name is found as the UTF-8 bytes of this source literal.
    EXPECT_NE(ReadBytes(path).find("[ユーザー]"), std::string::npos) << "the file is UTF-8";

    // A line break must not let the rest of a value become keys or sections.
    ini.WriteString("ユーザー", "Top", "1");
    // The value is cut at its first line break, so no [evil] section appears and Top keeps 1.
    ini.WriteString("ユーザー", "キー", "first\r\n[evil]\nTop=999");
    EXPECT_EQ(ini.ReadString("ユーザー", "キー", ""), "first");
    EXPECT_EQ(ini.ReadString("evil", "Top", "none"), "none");
    EXPECT_EQ(ini.ReadInteger("ユーザー", "Top", 0), 1);
}

TEST(IniFile, FailedWriteRaisesWithThePathAndLeavesNothingBehind) {
    TempDir dir;
    // Root can write every folder; a folder that is a regular file cannot
    // hold anything for anyone.
    WriteBytes(dir.Path("blocker"), "not a folder");
    // The path lies under a regular file, so its folder can never exist.
    const std::string underFile = dir.Path("blocker") + quirn::PathDelimiter() + "quirn.ini";
    // A path that is a folder cannot be replaced by a file.
    fs::create_directory(U8(dir.Path("folder.ini")));
    for (const std::string& path : {underFile, dir.Path("folder.ini")}) {
        TIniFile ini(path);
        // A path that cannot be written is not an error for reading; the default comes back.
        EXPECT_EQ(ini.ReadString("s", "k", "default"), "default") << "a read is never an error";
        try {
            ini.WriteString("s", "k", "v");
            ADD_FAILURE() << "no error for " << path;
        } catch (const quirn::EIniFileException& e) {
            // The message is the path followed by a fixed Japanese phrase.
            EXPECT_EQ(e.Message(), path + " に書き込めません");
        }
        EXPECT_THROW(ini.WriteInteger("s", "k", 1), quirn::EIniFileException);
        EXPECT_THROW(ini.WriteBool("s", "k", true), quirn::EIniFileException);
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(U8(dir.Path("")))) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    // Only the two entries made for the test remain, so a failed write leaves no temporary file in
    // the folder.
    EXPECT_EQ(left, (std::vector<std::string>{"blocker", "folder.ini"})) << "no temporary file is left";
    EXPECT_EQ(ReadBytes(dir.Path("blocker")), "not a folder");
}

// A file far larger than any settings file, or one in an encoding this
// reader does not know, is not read as one, nor replaced by a write: its
// bytes stay as they were, the user's sections among them.
TEST(IniFile, HugeOrForeignFilesAreNeitherReadNorReplaced) {
    std::string huge = "[s]" + NL + "k=kept" + NL;
    // The file begins with a valid section and is padded with ';' comment characters to one byte
    // past MaxFileSize, so its size alone is what must keep it from being read.
    huge.resize(TIniFile::MaxFileSize + 1, ';');
    // Big-endian UTF-16 and UTF-32 files start with their byte-order marks. The UTF-32 mark is
    // built with an explicit length of 4 because its leading zero bytes would end a C string.
    std::string be = "\xFE\xFF", be32("\0\0\xFE\xFF", 4);
    // Iterating the literal's array includes its terminating zero, and the break stops there.
    for (const char c : "[s]\r\nk=kept\r\n" /* with its zero byte: ends the text */) {
        if (c == '\0') break;
        be += std::string{'\0', c};
        be32 += std::string{'\0', '\0', '\0', c};
    }
    for (const std::string& contents : {huge, be, be32}) {
        TempDir dir;
        const std::string path = dir.Path("settings.ini");
        WriteBytes(path, contents);
        TIniFile ini(path);
        EXPECT_EQ(ini.ReadString("s", "k", "default"), "default");
        EXPECT_THROW(ini.WriteString("s", "other", "v"), quirn::EIniFileException);
        // The file is not read, the write throws, and every byte stays as it was.
        EXPECT_TRUE(ReadBytes(path) == contents) << contents.substr(0, 4);
    }
}

TEST(IniFile, BareFileNameIsPlacedInTheSystemsFolderForIt) {
    const std::string name = UniqueName();
#ifdef _WIN32
    wchar_t folder[MAX_PATH];
    const UINT length = ::GetWindowsDirectoryW(folder, MAX_PATH);
    ASSERT_GT(length, 0u);
    const std::string expected = quirn::WideToUtf8(std::wstring_view(folder, length)) + "\\" + name;
    TIniFile(name).WriteString("s", "k", "v");
#else
    // Elsewhere a bare name is relative to the current directory.
    TempDir dir;
    const fs::path previous = fs::current_path();
    // The working directory is switched so that the bare name lands in the temporary folder, and
    // it is restored before the check.
    fs::current_path(U8(dir.Path("")));
    TIniFile(name).WriteString("s", "k", "v");
    fs::current_path(previous);
    const std::string expected = dir.Path(name);
#endif
    // The value is read back through the full expected path to show where the bare name was
    // placed.
    EXPECT_EQ(TIniFile(expected).ReadString("s", "k", ""), "v");
    std::error_code ignored;
    // Removal errors are ignored so that cleanup cannot fail the test. On Windows this removes the
    // file from the shared system folder.
    fs::remove(U8(expected), ignored);
}
