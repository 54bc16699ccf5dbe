// INI files in the encodings users bring: each is read exactly and written
// back in its own encoding, untouched lines byte for byte. The files are
// written here byte by byte (the Shift-JIS ones by hand from the code table),
// not by the code under test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "FileBytes.h"
#include "TempDir.h"
#include "platform/files/IniFile.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;
using quirn::TIniFile;

namespace {

// UTF-16 LE bytes of a text, with the byte-order mark.
std::string Utf16File(std::u16string_view text) {
    std::string out = "\xFF\xFE";
    for (const char16_t unit : text) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
    return out;
}

// Whether the ANSI code page is Shift-JIS, as it is off Windows by design
// and on Japanese Windows.
bool AnsiIsShiftJis() {
#ifdef _WIN32
    return ::GetACP() == 932;
#else
    return true;
#endif
}

const std::string kSjisPluginFolder = "C:\\\x83\x76\x83\x89\x83\x4F\x83\x43\x83\x93\\";  // C:\プラグイン\ .

struct EncodingCase {
    const char* name;
    std::string file;     // as found on disk
    std::string written;  // after writing BGColor=赤 (a new key) and PluginFolder again
    bool needsShiftJis;
};

}  // namespace

TEST(IniEncoding, EachEncodingIsReadExactlyAndWrittenBackInItself) {
    const EncodingCase cases[] = {
        {"UTF-8", "[user1]\r\nPluginFolder=C:\\プラグイン\\\r\nReverse=1\r\n",
         "[user1]\r\nPluginFolder=C:\\プラグイン\\\r\nReverse=1\r\nBGColor=赤\r\n", false},
        {"UTF-8 with byte-order mark", "\xEF\xBB\xBF[user1]\nPluginFolder=C:\\プラグイン\\\nReverse=1\n",
         "\xEF\xBB\xBF[user1]\nPluginFolder=C:\\プラグイン\\\nReverse=1\nBGColor=赤\n", false},
        {"UTF-16 LE with byte-order mark", Utf16File(u"[user1]\r\nPluginFolder=C:\\プラグイン\\\r\nReverse=1\r\n"),
         Utf16File(u"[user1]\r\nPluginFolder=C:\\プラグイン\\\r\nReverse=1\r\nBGColor=赤\r\n"), false},
        {"Shift-JIS, written by hand",
         "; \x90\xDD\x92\xE8\r\n[user1]\r\nPluginFolder=" + kSjisPluginFolder + "\r\nReverse=1\r\n",
         "; \x90\xDD\x92\xE8\r\n[user1]\r\nPluginFolder=" + kSjisPluginFolder + "\r\nReverse=1\r\nBGColor=\x90\xD4\r\n",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsShiftJis && !AnsiIsShiftJis()) continue;
        TempDir dir;
        const std::string path = dir.Path("Quirn.ini");
        WriteBytes(path, c.file);
        TIniFile ini(path);
        EXPECT_EQ(ini.ReadString("user1", "PluginFolder", "-"), "C:\\プラグイン\\");
        EXPECT_TRUE(ini.ReadBool("user1", "Reverse", false));
        ini.WriteString("user1", "PluginFolder", "C:\\プラグイン\\");
        ini.WriteString("user1", "BGColor", "赤");
        EXPECT_EQ(ReadBytes(path), c.written);
        EXPECT_EQ(ini.ReadString("user1", "BGColor", "-"), "赤");
    }
}

TEST(IniEncoding, SettingsUnderAJapaneseUserNameInUtf16) {
    TempDir dir;
    const std::string path = dir.Path("Quirn.ini");
    WriteBytes(path, Utf16File(u"[山田]\r\nBGColor=clRed\r\n[user1]\r\nBGColor=clBlue\r\n"));
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("山田", "BGColor", "-"), "clRed");
    ini.WriteString("山田", "Reverse", "0");
    EXPECT_EQ(ReadBytes(path), Utf16File(u"[山田]\r\nBGColor=clRed\r\nReverse=0\r\n[user1]\r\nBGColor=clBlue\r\n"));
}

// A UTF-16 file cut after an odd number of bytes: the half code unit reads as
// nothing and must not shift what is written after it.
TEST(IniEncoding, OddByteAtTheEndOfUtf16IsDropped) {
    TempDir dir;
    const std::string path = dir.Path("Quirn.ini");
    WriteBytes(path, Utf16File(u"[user1]\r\nBGColor=clRed") + "\x41");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("user1", "BGColor", "-"), "clRed");
    ini.WriteString("user2", "Reverse", "1");
    EXPECT_EQ(ini.ReadString("user1", "BGColor", "-"), "clRed");
    EXPECT_EQ(ini.ReadString("user2", "Reverse", "-"), "1");
    const std::string bytes = ReadBytes(path);
    EXPECT_EQ(bytes.size() % 2, 0u);
    EXPECT_EQ(bytes.substr(0, Utf16File(u"[user1]\r\nBGColor=clRed").size()), Utf16File(u"[user1]\r\nBGColor=clRed"));
}

TEST(IniEncoding, NewFileIsUtf8) {
    TempDir dir;
    const std::string path = dir.Path("Quirn.ini");
    TIniFile ini(path);
    ini.WriteString("user1", "PluginFolder", "C:\\プラグイン\\");
#ifdef _WIN32
    const std::string nl = "\r\n";
#else
    const std::string nl = "\n";
#endif
    EXPECT_EQ(ReadBytes(path), "[user1]" + nl + "PluginFolder=C:\\プラグイン\\" + nl);
}

// A value the ANSI code page has no form for turns the file into UTF-16 LE:
// every value, old and new, is still there, nothing became "?".
TEST(IniEncoding, ValueOutsideTheAnsiCodePageTurnsTheFileIntoUtf16) {
    // A folder name in the code page's own bytes, and as text.
    std::string folderBytes = kSjisPluginFolder;
    std::u16string folder = u"C:\\プラグイン\\";
#ifdef _WIN32
    if (::GetACP() == 1252) {
        folderBytes = "C:\\Caf\xE9\\";
        folder = u"C:\\Café\\";
    }
#endif
    if (!AnsiIsShiftJis() && folder == u"C:\\プラグイン\\") GTEST_SKIP() << "no hand-written file for this code page";
    TempDir dir;
    const std::string path = dir.Path("Quirn.ini");
    WriteBytes(path, "[user1]\r\nPluginFolder=" + folderBytes + "\r\n");
    TIniFile ini(path);
    ini.WriteString("user1", "BGColor", "한국");
    EXPECT_EQ(ReadBytes(path), Utf16File(u"[user1]\r\nPluginFolder=" + folder + u"\r\nBGColor=한국\r\n"));
    EXPECT_EQ(ini.ReadString("user1", "BGColor", "-"), "한국");
}

// Bytes that are no character of the code page do not stop the rest of the
// file from being read, and are kept as they were.
TEST(IniEncoding, UndecodableLineIsKeptAsItWas) {
    if (!AnsiIsShiftJis()) GTEST_SKIP() << "the ANSI code page here is not Shift-JIS";
    TempDir dir;
    const std::string path = dir.Path("Quirn.ini");
    const std::string odd = "; \x83\xFF broken\r\n";
    WriteBytes(path, odd + "[user1]\r\nPluginFolder=" + kSjisPluginFolder + "\r\n");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("user1", "PluginFolder", "-"), "C:\\プラグイン\\");
    ini.WriteString("user1", "Reverse", "1");
    EXPECT_EQ(ReadBytes(path), odd + "[user1]\r\nPluginFolder=" + kSjisPluginFolder + "\r\nReverse=1\r\n");
}
