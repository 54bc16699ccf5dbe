// TPicPlug: one registered picture plug-in, wherever it runs: loaded into
// this process (LoadedPlugIn.h), or in a plug-in host process of its
// processor (HostedPlugIn.h). The registry and the decoding hold plug-ins
// through this interface only and never ask which kind they have.
//
// Each call is one call of the plug-in's export of that name. A plug-in that
// faults, ends its plug-in host or does not answer in time raises
// EPlugInFault, naming its file and the call, and is not usable again in
// this run.
#pragma once

#include <string>

#include "platform/SysUtils.h"
#include "spi/MemoryImage.h"
#include "spi/SpiPlugin.h"

namespace quirn {

// A plug-in that faulted inside one of its exports; the message names the
// module file, the export and the fault.
class EPlugInFault : public Exception {
public:
    using Exception::Exception;
};

// A plug-in that accepted a picture and then did not deliver it: no block,
// a handle that cannot be locked, or blocks that do not hold what their
// header says. The message names the module file, the call and why.
class EPlugInRefusal : public Exception {
public:
    using Exception::Exception;
};

// What loading a module as a picture plug-in came to, when no fault ended it.
enum TLoadOutcome { loRegistered, loNotLoaded, loNotPicture };

class TPicPlug {
public:
    virtual ~TPicPlug() = default;
    TPicPlug(const TPicPlug&) = delete;
    TPicPlug& operator=(const TPicPlug&) = delete;

    std::string FileName;  // the module file, for messages
    std::string Folder;    // up to and including the last path delimiter
    std::string PlugInName;
    std::string ApiVersion;
    std::string Pattern;  // the first file type's patterns, joined by ";"
    std::string PatternName;

    // GetPluginInfo's text for number (0 to 3), asked again.
    virtual std::string Info(int number) = 0;
    // IsSupported for image. A plug-in that lacks IsSupported or GetPicture
    // accepts nothing without being asked: it could not decode what it
    // accepted.
    virtual bool Accepts(const TMemoryImage& image) = 0;
    // GetPicture for image: its result code, and the two movable blocks,
    // which the caller takes over. After a fault they are not set.
    virtual int Picture(const TMemoryImage& image, spi::THandle& info, spi::THandle& bits) = 0;
    // False once a call has faulted, or its plug-in host has gone.
    virtual bool Usable() const = 0;
    // Where it runs: "" in this process, else its plug-in host's processor.
    virtual std::string RunsIn() const = 0;

protected:
    TPicPlug() = default;
    // Fills the texts from the answers to information numbers 0 to 3.
    void SetTexts(const std::string& path, const std::string (&texts)[4]);
};

}  // namespace quirn
