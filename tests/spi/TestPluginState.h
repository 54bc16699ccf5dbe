// What the test plug-in remembers of its calls (see TestPlugin.cpp).
#pragma once

#include <cstdint>

struct QtPluginState {
    int IsSupportedCalls = 0;
    int GetPictureCalls = 0;
    bool FileNameWasNull = false;
    std::uintptr_t IsSupportedData = 0;
    std::uintptr_t Buffer = 0;
    std::intptr_t Length = 0;
    unsigned Flag = 0;
    bool ProgressWasNull = false;
    std::intptr_t UserData = -1;
    unsigned TailSum = 0;
    void* Info = nullptr;
    void* Bits = nullptr;
};
