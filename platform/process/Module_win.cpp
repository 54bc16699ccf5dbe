#include <windows.h>

#include "platform/process/FaultGuard.h"
#include "platform/process/Module.h"
#include "platform/Text.h"

namespace quirn {

TModule TModule::Load(const std::string& path, TFault* fault) {
    if (path.empty()) return {};
    // A damaged or foreign file must not stop the program with a system
    // error box; the caller passes it over in silence.
    DWORD oldMode = 0;
    ::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &oldMode);
    const std::wstring name = Utf8ToWide(path);
    HMODULE module = nullptr;
    TFault caught;
    // The module's initialisation code runs inside; nothing else does.
    if (!RunGuarded([&] { module = ::LoadLibraryW(name.c_str()); }, caught)) {
        module = nullptr;
        if (fault) *fault = caught;
    }
    ::SetThreadErrorMode(oldMode, nullptr);
    return TModule(module);
}

TProcAddress TModule::GetProcAddress(const char* name) const {
    if (!FHandle) return nullptr;
    return reinterpret_cast<TProcAddress>(::GetProcAddress(static_cast<HMODULE>(FHandle.get()), name));
}

void TModuleTraits::Close(void* handle) { ::FreeLibrary(static_cast<HMODULE>(handle)); }

bool ModuleLoaded(const std::string& path) { return ::GetModuleHandleW(Utf8ToWide(path).c_str()) != nullptr; }

}  // namespace quirn
