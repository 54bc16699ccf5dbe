// A loaded module (a DLL on Windows, a shared object elsewhere), owned:
// the module is unloaded exactly once, when its owner goes away.
#pragma once

#include <string>

#include "platform/OwnedHandle.h"

namespace quirn {

struct TFault;

// An entry point as the system hands it back; callers cast it to the
// function type the export is known to have.
using TProcAddress = void (*)();

// Unloads a module: FreeLibrary on Windows, dlclose elsewhere.
struct TModuleTraits {
    static void Close(void* handle);
};

class TModule {
public:
    TModule() = default;

    // Loads the module file at path; an empty module when the file is
    // missing or not a module this system can load. Never shows a message.
    // Where the platform allows (CanGuardModuleLoading), a hardware fault in
    // the module's initialisation code also gives an empty module, and fills
    // fault when one is given.
    static TModule Load(const std::string& path, TFault* fault = nullptr);

    explicit operator bool() const { return static_cast<bool>(FHandle); }
    // The export of that name, or null (also for an empty module).
    TProcAddress GetProcAddress(const char* name) const;
    // Unloads the module; the module becomes empty.
    void Free() { FHandle.reset(); }
    // Lets go of the module without unloading it (code that has faulted is
    // not trusted to run its unloading code); the module becomes empty.
    void Release() { FHandle.release(); }

private:
    explicit TModule(void* handle) : FHandle(handle) {}
    TOwnedHandle<void*, TModuleTraits> FHandle;
};

// True while the module file at path is loaded in this process.
bool ModuleLoaded(const std::string& path);

// The processor a module file is built for, read from its header: "x86" or
// "x86_64" for Windows (PE) and ELF modules of those processors, "" for a
// file that is no such module or cannot be read.
std::string ModuleMachine(const std::string& path);
// The processor this program runs as, in the same terms.
const char* ThisMachine();

}  // namespace quirn
