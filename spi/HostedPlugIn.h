// A picture plug-in that runs in a plug-in host process (HostLink.h): the
// plug-in's calls are requests through the link. A call that the plug-in
// host answers with a fault, or that fails because the plug-in host ends,
// faults or does not answer in time, marks the plug-in as no longer usable
// and raises EPlugInFault; the link being dead leaves all its plug-ins out.
#pragma once

#include <memory>
#include <string>

#include "spi/HostLink.h"
#include "spi/PicPlug.h"

namespace quirn {

class THostedPicPlug final : public TPicPlug {
public:
    // Has the plug-in host behind link load path. Null when it is not a
    // picture plug-in, with outcome saying whether it could be loaded at
    // all; a fault, or a plug-in host that fails, raises EPlugInFault.
    static std::unique_ptr<THostedPicPlug> Load(const std::shared_ptr<THostLink>& link, const std::string& path,
                                                TLoadOutcome& outcome);

    std::string Info(int number) override;
    bool Accepts(const TMemoryImage& image) override;
    int Picture(const TMemoryImage& image, spi::THandle& info, spi::THandle& bits) override;
    bool Usable() const override { return !FFaulted && !FLink->Dead(); }
    std::string RunsIn() const override { return FLink->Machine(); }

private:
    THostedPicPlug(std::shared_ptr<THostLink> link, const THostedLoad& loaded);
    // Runs call, one call of the export entry through the link, as the
    // header says.
    template <class Call>
    void Through(const char* entry, Call&& call);

    std::shared_ptr<THostLink> FLink;
    std::uint32_t FIndex;
    bool FDecodes;
    bool FFaulted = false;
};

}  // namespace quirn
