#include <windows.h>

#include "platform/Console.h"

namespace quirn {

// Only a console handle has a console mode; files and pipes do not.
bool StdErrIsTerminal() {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

}  // namespace quirn
