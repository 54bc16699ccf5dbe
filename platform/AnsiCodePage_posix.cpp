// The ANSI code page off Windows is Shift-JIS (CP932): INI files of this
// kind were written in it on Japanese systems. glibc's iconv carries the
// table; both directions refuse what the other side cannot hold.
#include <errno.h>
#include <iconv.h>

#include <string>
#include <string_view>

#include "platform/OwnedHandle.h"
#include "platform/Text.h"

namespace quirn {

namespace {

class TIconv {
public:
    TIconv(const char* to, const char* from) : FHandle(::iconv_open(to, from)) {}
    bool Valid() const { return static_cast<bool>(FHandle); }

    bool Convert(std::string_view in, std::string& out) {
        out.clear();
        if (!Valid()) return false;
        char* source = const_cast<char*>(in.data());
        std::size_t left = in.size();
        char buffer[256];
        while (left > 0) {
            char* target = buffer;
            std::size_t room = sizeof buffer;
            const std::size_t result = ::iconv(FHandle.get(), &source, &left, &target, &room);
            out.append(buffer, static_cast<std::size_t>(target - buffer));
            if (result == static_cast<std::size_t>(-1) && errno != E2BIG) return false;
            // A character that iconv maps to a substitute counts as not held.
            if (result != static_cast<std::size_t>(-1) && result > 0) return false;
        }
        char* target = buffer;
        std::size_t room = sizeof buffer;
        if (::iconv(FHandle.get(), nullptr, nullptr, &target, &room) == static_cast<std::size_t>(-1)) return false;
        out.append(buffer, static_cast<std::size_t>(target - buffer));
        return true;
    }

private:
    struct TIconvTraits {
        static iconv_t Empty() { return reinterpret_cast<iconv_t>(-1); }
        static void Close(iconv_t handle) { ::iconv_close(handle); }
    };
    TOwnedHandle<iconv_t, TIconvTraits> FHandle;
};

}  // namespace

bool TryAnsiToUtf8(std::string_view ansi, std::string& out) { return TIconv("UTF-8", "CP932").Convert(ansi, out); }

bool TryUtf8ToAnsi(std::string_view utf8, std::string& out) {
    return IsValidUtf8(utf8) && TIconv("CP932", "UTF-8").Convert(utf8, out);
}

}  // namespace quirn
