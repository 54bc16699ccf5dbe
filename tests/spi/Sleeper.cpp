// qt_sleeper: a program that a test plug-in starts, and that holds every
// handle it inherited for as many seconds as its argument says.
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
    ::Sleep(static_cast<DWORD>(argc > 1 ? std::atoi(argv[1]) : 15) * 1000);
    return 0;
}
