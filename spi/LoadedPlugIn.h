// A picture plug-in loaded into this process. Every call into the module
// runs under the platform's fault guard and inside a TPlugInCallScope (the
// process's end and the in-process time limit). A call that faults marks
// the plug-in as no longer usable, lets go of its module without unloading
// it (the module may be in any state) and raises EPlugInFault.
#pragma once

#include <memory>
#include <string>

#include "platform/process/Module.h"
#include "spi/PicPlug.h"

namespace quirn {

class TLoadedPicPlug final : public TPicPlug {
public:
    // Loads the module at path and asks its information. Null when it is
    // not a picture plug-in (the module unloaded again), with outcome saying
    // whether it could be loaded at all. A fault raises EPlugInFault.
    static std::unique_ptr<TLoadedPicPlug> Load(const std::string& path, TLoadOutcome& outcome);

    std::string Info(int number) override;
    bool Accepts(const TMemoryImage& image) override;
    int Picture(const TMemoryImage& image, spi::THandle& info, spi::THandle& bits) override;
    bool Usable() const override { return !FFaulted; }
    std::string RunsIn() const override { return ""; }
    // Whether it has both IsSupported and GetPicture.
    bool Decodes() const { return IsSupported && GetPicture; }

    // The module's exports; a missing one is null. Set by Load only.
    spi::TGetPluginInfo GetPluginInfo = nullptr;
    spi::TIsSupported IsSupported = nullptr;
    spi::TGetPictureInfo GetPictureInfo = nullptr;  // kept, never called
    spi::TGetPicture GetPicture = nullptr;
    spi::TUnusedEntry GetPreview = nullptr;        // kept, never called
    spi::TUnusedEntry ConfigurationDlg = nullptr;  // kept, never called

private:
    TLoadedPicPlug() = default;
    // GetPluginInfo's text as the plug-in wrote it, in the system's ANSI
    // code page.
    std::string RawInfo(int number);
    // Runs call, one call of the export entry, as the header says.
    template <class Call>
    void Guarded(const char* entry, Call&& call);

    TModule FModule;
    bool FFaulted = false;
};

}  // namespace quirn
