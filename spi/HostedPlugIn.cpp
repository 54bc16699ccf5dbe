/*
 * Presents a THostLink as a TPicPlug: each call forwards to the link with this plug-in's index,
 * and CallHost turns the link's two exceptions into EPlugInFault. Through also marks the plug-in
 * as faulted. Load uses CallHost alone, because no plug-in object exists yet.
 */
#include "spi/HostedPlugIn.h"

#include "spi/PlugInMessages.h"

namespace quirn {

namespace {

// Runs call through a plug-in host; its failure raises EPlugInFault naming
// fileName and entry.
template <class Call>
void CallHost(const std::string& fileName, const char* entry, Call&& call) {
    try {
        call();
    } catch (const EHostFailure& e) {
        // EHostFailure carries only the reason, so the full message is built here with the file
        // name and entry. EHostedFault already holds the whole message.
        throw EPlugInFault(PlugInFaultMessage(fileName, entry, e.Message()));
    } catch (const EHostedFault& e) {
        throw EPlugInFault(e.Message());
    }
}

}  // namespace

THostedPicPlug::THostedPicPlug(std::shared_ptr<THostLink> link, const THostedLoad& loaded)
    : FLink(std::move(link)),
      FIndex(loaded.Index),
      FDecodes(loaded.Decodes) {}

template <class Call>
void THostedPicPlug::Through(const char* entry, Call&& call) {
    try {
        CallHost(FileName, entry, call);
    } catch (const EPlugInFault&) {
        // The mark is set before rethrowing, so Usable turns false even while the link lives on.
        FFaulted = true;
        throw;
    }
}

std::unique_ptr<THostedPicPlug> THostedPicPlug::Load(const std::shared_ptr<THostLink>& link, const std::string& path,
                                                     TLoadOutcome& outcome) {
    THostedLoad loaded;
    CallHost(path, "GetPluginInfo", [&] { loaded = link->Load(path); });
    // The plug-in host registers picture plug-ins only; its word is checked.
    if (loaded.Outcome == loRegistered && loaded.Texts[0] != spi::PictureApiVersion) loaded.Outcome = loNotPicture;
    outcome = loaded.Outcome;
    if (outcome != loRegistered) return nullptr;
    std::unique_ptr<THostedPicPlug> plug(new THostedPicPlug(link, loaded));
    plug->SetTexts(path, loaded.Texts);
    return plug;
}

std::string THostedPicPlug::Info(int number) {
    std::string text;
    Through("GetPluginInfo", [&] { text = FLink->Info(FIndex, number); });
    return text;
}

bool THostedPicPlug::Accepts(const TMemoryImage& image) {
    // Without both entries, no request is sent at all.
    if (!FDecodes) return false;
    bool accepted = false;
    Through("IsSupported", [&] { accepted = FLink->Accepts(FIndex, image); });
    return accepted;
}

int THostedPicPlug::Picture(const TMemoryImage& image, spi::THandle& info, spi::THandle& bits) {
    int result = spi::spiSuccess;
    Through("GetPicture", [&] { result = FLink->Picture(FIndex, image, info, bits); });
    return result;
}

}  // namespace quirn
