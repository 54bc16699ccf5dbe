// Errors and small helpers of the platform layer: the exception classes that
// carry the messages the user sees, and the platform's integer syntax.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quirn {

// Root of every error the program reports. The message is UTF-8 and is shown
// as it stands (the default error box adds a final "." when it is missing).
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message), FMessage(message) {}
    // The whole message: what() ends at a zero byte, which a message quoting
    // a text read from a file may hold.
    std::string Message() const { return FMessage; }

private:
    std::string FMessage;
};

// A text that is not a number or not a colour: "'%s' は整数ではありません".
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A file that cannot be opened for reading: "ファイル %s は開けません".
class EFOpenError : public Exception {
public:
    using Exception::Exception;
};

// A file that cannot be created: "ファイル %s を作成できません".
class EFCreateError : public Exception {
public:
    using Exception::Exception;
};

// A stream that cannot be read, written or positioned.
class EStreamError : public Exception {
public:
    using Exception::Exception;
};

class EReadError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

class EWriteError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

// Memory or system resources ran out.
class EOutOfMemory : public Exception {
public:
    using Exception::Exception;
};

// An INI file that cannot be written: "%s に書き込めません".
class EIniFileException : public Exception {
public:
    using Exception::Exception;
};

// The silent abort: unwinds a command; the application shows nothing for it.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
};

[[noreturn]] void Abort();

// Replaces every "%s" in a message pattern with the argument, in order.
std::string FormatMessage(std::string_view pattern, std::string_view arg);

// Reads an integer the way the platform does: leading blanks, an optional
// sign, then decimal digits or hexadecimal digits after "$", "0x" or "x"
// (either case of x). Returns false for anything else or on overflow of
// 32 bits; hexadecimal may use all 32 bits.
[[nodiscard]] bool TryStrToInt(std::string_view text, std::int32_t& value);

// As TryStrToInt, raising EConvertError "'%s' は整数ではありません".
std::int32_t StrToInt(std::string_view text);

std::string IntToStr(std::int64_t value);

// Upper-case hexadecimal with at least `digits` digits.
std::string IntToHex(std::uint32_t value, int digits);

// ASCII lower and upper case; other bytes unchanged (UTF-8 safe).
std::string LowerCase(std::string_view text);
std::string UpperCase(std::string_view text);
bool SameText(std::string_view a, std::string_view b);

// The extension of a file name: from the last "." after the last path
// delimiter ("\" or "/") on, or empty.
std::string ExtractFileExt(std::string_view fileName);
// The folder of a file name, up to and including its last path delimiter.
std::string ExtractFilePath(std::string_view fileName);
std::string ExtractFileName(std::string_view fileName);
std::string ChangeFileExt(std::string_view fileName, std::string_view ext);
std::string IncludeTrailingPathDelimiter(std::string_view path);

// "\\" on Windows, "/" elsewhere.
char PathDelimiter();

// The full path of the running program.
std::string ExeFileName();

// True for an existing file that is not a directory.
bool FileExists(const std::string& fileName);
bool DirectoryExists(const std::string& path);
// Creates the folder and every missing folder above it; true when it exists
// afterwards.
bool ForceDirectories(const std::string& path);

// The code of the system call that failed last on this thread (errno, or
// GetLastError), and the system's text for a code ("No space left on
// device"; on Windows in the system's language, with the code after it).
int GetLastOSError();
std::string SysErrorMessage(int code);

}  // namespace quirn
