/*
 * Runs a picture plug-in loaded into this process. Load maps the module, checks its version text
 * and looks up its entries. Every call into the plug-in goes through Guarded, which runs it inside
 * a TPlugInCallScope and catches a fault through RunGuarded. A fault marks the plug-in as faulted,
 * calls Release on its module and raises EPlugInFault naming the file and entry. An entry the
 * module lacks stays null; Picture refuses when GetPicture is missing.
 */
#include "spi/LoadedPlugIn.h"

#include <array>
#include <cstring>
#include <string_view>

#include "platform/process/FaultGuard.h"
#include "platform/Text.h"
#include "spi/PlugInCall.h"
#include "spi/PlugInMessages.h"

namespace quirn {

namespace {

constexpr int InfoBufferSize = 256;
// This is one less than the buffer size, so a plug-in that keeps to the length leaves the last
// byte zero.
constexpr int InfoTextLength = 255;

template <class Entry>
Entry FindEntry(const TModule& module, const char* name) {
    return reinterpret_cast<Entry>(module.GetProcAddress(name));
}

}  // namespace

template <class Call>
void TLoadedPicPlug::Guarded(const char* entry, Call&& call) {
    TFault fault;
    bool returned = false;
    {
        TPlugInCallScope scope(FileName, entry);
        // The scope ends before anything else happens, whether the call returned or faulted.
        returned = RunGuarded(call, fault);
    }
    if (returned) return;
    FFaulted = true;
    // Guarded raises whenever the call did not return, so callers never read the results of a
    // faulted call.
    FModule.Release();
    throw EPlugInFault(PlugInFaultMessage(FileName, entry, fault));
}

std::unique_ptr<TLoadedPicPlug> TLoadedPicPlug::Load(const std::string& path, TLoadOutcome& outcome) {
    std::unique_ptr<TLoadedPicPlug> plug(new TLoadedPicPlug);
    plug->FileName = path;
    TFault fault;
    {
        TPlugInCallScope scope(path, "DllMain");
        plug->FModule = TModule::Load(path, &fault);
    }
    // A fault while loading raises at once. Without a fault, a null module just means the plug-in
    // was not loaded.
    if (fault.Code != 0) throw EPlugInFault(PlugInFaultMessage(path, "DllMain", fault));
    // The outcome is loNotLoaded without a module, loNotPicture until every check passes, and
    // loRegistered only at the end.
    outcome = plug->FModule ? loNotPicture : loNotLoaded;
    if (!plug->FModule) return nullptr;
    // Information number 0 as it comes, before any conversion: "00IN" exactly.
    plug->GetPluginInfo = FindEntry<spi::TGetPluginInfo>(plug->FModule, "GetPluginInfo");
    // A missing GetPluginInfo, or a version other than spi::PictureApiVersion, returns null with
    // loNotPicture.
    if (!plug->GetPluginInfo || plug->RawInfo(0) != spi::PictureApiVersion) return nullptr;
    std::string texts[4];
    // Numbers 0 to 3 go through Info, so the stored texts are converted, while the check above
    // used the raw bytes.
    for (int number = 0; number < 4; ++number) texts[number] = plug->Info(number);
    plug->SetTexts(path, texts);
    const TModule& module = plug->FModule;
    plug->GetPicture = FindEntry<spi::TGetPicture>(module, "GetPicture");
    plug->GetPictureInfo = FindEntry<spi::TGetPictureInfo>(module, "GetPictureInfo");
    plug->GetPreview = FindEntry<spi::TUnusedEntry>(module, "GetPreview");
    plug->IsSupported = FindEntry<spi::TIsSupported>(module, "IsSupported");
    plug->ConfigurationDlg = FindEntry<spi::TUnusedEntry>(module, "ConfigurationDlg");
    outcome = loRegistered;
    return plug;
}

// The buffer is cleared first, so a plug-in that writes nothing answers "".
std::string TLoadedPicPlug::RawInfo(int number) {
    std::array<char, InfoBufferSize> buffer{};
    char* const text = buffer.data();
    const spi::TGetPluginInfo getInfo = GetPluginInfo;
    Guarded("GetPluginInfo", [&] { getInfo(number, text, InfoTextLength); });
    // strnlen caps the length at 255 even when no zero byte was left, so 255 characters written
    // give 255.
    return std::string(text, ::strnlen(text, InfoTextLength));
}

std::string TLoadedPicPlug::Info(int number) { return AnsiToUtf8(RawInfo(number)); }

bool TLoadedPicPlug::Accepts(const TMemoryImage& image) {
    if (!Decodes()) return false;
    const spi::TIsSupported isSupported = IsSupported;
    const auto data = reinterpret_cast<std::uintptr_t>(image.Data());
    int accepted = 0;
    Guarded("IsSupported", [&] { accepted = isSupported(nullptr, data); });
    return accepted != 0;
}

int TLoadedPicPlug::Picture(const TMemoryImage& image, spi::THandle& info, spi::THandle& bits) {
    // A missing GetPicture is a refusal, not a fault, so FFaulted stays false.
    if (!GetPicture) throw EPlugInRefusal(PlugInRefusalMessage(FileName, "GetPicture", "GetPicture がありません"));
    const spi::TGetPicture getPicture = GetPicture;
    const auto* data = reinterpret_cast<const char*>(image.Data());
    const auto size = static_cast<std::intptr_t>(image.Size());
    int result = spi::spiSuccess;
    // The result code does not decide: what the handles hold does. After
    // a fault they are neither read nor freed: they may hold anything.
    spi::THandle infoOut = nullptr, bitsOut = nullptr;
    // The image goes in by pointer and size, with spi::siMemory.
    Guarded("GetPicture", [&] { result = getPicture(data, size, spi::siMemory, &infoOut, &bitsOut, nullptr, 0); });
    // This is reached only when the call returned, so after a fault the caller's handles are left
    // untouched.
    info = infoOut;
    bits = bitsOut;
    return result;
}

}  // namespace quirn
