// TIniFile: one INI file, read and written one value per call.
//
// Nothing is cached: every read parses the file afresh and every write
// rewrites it at once, so two objects on the same path (or another program)
// always see each other's changes. A write replaces the whole file through a
// temporary file in the same folder, so a failed write leaves the old file as
// it was and never a half-written one. Lines the write does not touch
// (comments, blank lines, other sections and keys, odd spacing, line endings)
// are kept byte for byte.
//
// File format, as hand-written INI files use it:
// - "[name]" opens a section; blanks around the name are ignored and the name
//   runs to the last "]" of the line.
// - "key=value" inside a section; blanks around key and value are ignored,
//   and one pair of matching quotes ("..." or '...') around a value is
//   removed on reading. Lines starting with ";" are comments.
// - Section and key names match without regard to ASCII letter case; the
//   first matching section and the first matching key in it count.
// - The text is UTF-8, UTF-16 LE with a byte-order mark, or the ANSI code
//   page; the file is written back in its own encoding (IniFileEncoding.h).
//
// A file name without any folder part ("quirn.ini") is placed in the Windows
// directory on Windows, as the system's own profile files are; elsewhere it
// is an ordinary relative path, resolved against the current directory.
#pragma once

#include <cstdint>
#include <string>

namespace quirn {

class TIniFile {
public:
    // Opens nothing yet: the file is read at each read call and created at
    // the first write.
    explicit TIniFile(std::string fileName);
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    // The name as given; it is the one the write error names.
    const std::string& FileName() const { return FFileName; }

    // A missing or unreadable file (a folder, one above MaxFileSize),
    // section or key yields the default.
    std::string ReadString(const std::string& section, const std::string& ident, const std::string& defaultValue) const;
    // Decimal, or hexadecimal after "$" or "0x"/"0X"; anything else (or a
    // value out of the 32-bit range) yields the default.
    std::int32_t ReadInteger(const std::string& section, const std::string& ident, std::int32_t defaultValue) const;
    // Read as an integer: non-zero is true.
    bool ReadBool(const std::string& section, const std::string& ident, bool defaultValue) const;

    // Each write updates the file at once. A value is kept on its one line:
    // it is cut at its first line break (a reader would see no more of it
    // anyway, and the rest must not turn into keys or sections), and it is
    // quoted when its blanks or quotes at either end would otherwise be lost.
    // A file that cannot be written, or an existing one that cannot be read,
    // raises EIniFileException "<FileName()> に書き込めません" and is left
    // as it was.
    void WriteString(const std::string& section, const std::string& ident, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& ident, std::int32_t value);
    // Writes "1" or "0".
    void WriteBool(const std::string& section, const std::string& ident, bool value);

    // A settings file is a few kilobytes: a larger one is not one (a file
    // put in its place, or junk) and counts as unreadable, so that it is
    // neither read at every call nor replaced. So does a file in UTF-16 or
    // UTF-32 big-endian: its sections cannot be read, and values written
    // into it in another encoding would spoil the file.
    static constexpr std::size_t MaxFileSize = 4 << 20;

private:
    enum class TLoadResult { lrLoaded, lrMissing, lrUnreadable };

    // Implemented per system (IniFile_win.cpp, IniFile_posix.cpp).
    static std::string ResolvePath(const std::string& fileName);
    static TLoadResult LoadFile(const std::string& path, std::string& contents);
    // LoadFile, and a file in an encoding this reader does not know
    // (IsForeignEncoding) counted as unreadable.
    static TLoadResult LoadText(const std::string& path, std::string& contents);
    // Replaces the file with contents through a temporary file in its
    // folder; returns false when that fails (and leaves no temporary).
    [[nodiscard]] static bool ReplaceContents(const std::string& path, const std::string& contents);
    static const char* NativeLineBreak();

    std::string FFileName;
    std::string FPath;
};

}  // namespace quirn
