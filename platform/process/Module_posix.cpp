#include <dlfcn.h>

#include "platform/process/Module.h"

namespace quirn {

namespace {

// dlopen searches the library path for a name without "/"; a module is
// always loaded from the file named, so such a name is made relative.
std::string ExplicitPath(const std::string& path) { return path.find('/') == std::string::npos ? "./" + path : path; }

}  // namespace

TModule TModule::Load(const std::string& path, TFault*) {
    if (path.empty()) return {};
    return TModule(::dlopen(ExplicitPath(path).c_str(), RTLD_NOW | RTLD_LOCAL));
}

TProcAddress TModule::GetProcAddress(const char* name) const {
    if (!FHandle) return nullptr;
    return reinterpret_cast<TProcAddress>(::dlsym(FHandle.get(), name));
}

void TModuleTraits::Close(void* handle) { ::dlclose(handle); }

bool ModuleLoaded(const std::string& path) {
    void* handle = ::dlopen(ExplicitPath(path).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return false;
    ::dlclose(handle);
    return true;
}

}  // namespace quirn
