// TSpiLib32: discovery and registry of the plug-ins.
#include "spi/SPILib.h"

#include <array>
#include <cstring>
#include <string_view>

#include "platform/FindFiles.h"
#include "platform/SysUtils.h"
#include "platform/Text.h"

namespace quirn {

namespace {

constexpr int InfoBufferSize = 256;
constexpr int InfoTextLength = 255;

using TInfoBuffer = std::array<char, InfoBufferSize>;

// Asks one information number. The buffer is cleared first, so a plug-in
// that writes nothing answers "" rather than the previous plug-in's text.
std::string_view AskInfo(TPicPlug& plug, spi::TGetPluginInfo getInfo, int number, TInfoBuffer& buffer) {
    buffer.fill('\0');
    char* const text = buffer.data();
    CallPlugIn(plug, "GetPluginInfo", [&] { getInfo(number, text, InfoTextLength); });
    return std::string_view(buffer.data(), ::strnlen(buffer.data(), InfoTextLength));
}

std::string AskInfoText(TPicPlug& plug, int number, TInfoBuffer& buffer) {
    return AnsiToUtf8(AskInfo(plug, plug.GetPluginInfo, number, buffer));
}

template <class Entry>
Entry FindEntry(const TModule& module, const char* name) {
    return reinterpret_cast<Entry>(module.GetProcAddress(name));
}

// The record of a picture plug-in at path, or null (the module unloaded
// again) when it is not one. A fault raises EPlugInFault.
std::unique_ptr<TPicPlug> LoadPicPlug(const std::string& path, TInfoBuffer& buffer,
                                      std::vector<std::string>& notLoaded) {
    auto plug = std::make_unique<TPicPlug>();
    plug->FileName = path;
    TFault fault;
    plug->Module = TModule::Load(path, &fault);
    if (fault.Code != 0) throw EPlugInFault(PlugInFaultMessage(path, "DllMain", fault));
    if (!plug->Module) {
        notLoaded.push_back(path);
        return nullptr;
    }
    const auto getInfo = FindEntry<spi::TGetPluginInfo>(plug->Module, "GetPluginInfo");
    if (!getInfo) return nullptr;
    if (AskInfo(*plug, getInfo, 0, buffer) != spi::PictureApiVersion) return nullptr;

    plug->GetPluginInfo = getInfo;
    plug->ApiVersion = AskInfoText(*plug, 0, buffer);
    plug->PlugInName = AskInfoText(*plug, 1, buffer);
    plug->Pattern = AskInfoText(*plug, 2, buffer);
    plug->PatternName = AskInfoText(*plug, 3, buffer);
    plug->Folder = ExtractFilePath(path);
    plug->GetPicture = FindEntry<spi::TGetPicture>(plug->Module, "GetPicture");
    plug->GetPictureInfo = FindEntry<spi::TGetPictureInfo>(plug->Module, "GetPictureInfo");
    plug->GetPreview = FindEntry<spi::TUnusedEntry>(plug->Module, "GetPreview");
    plug->IsSupported = FindEntry<spi::TIsSupported>(plug->Module, "IsSupported");
    plug->ConfigurationDlg = FindEntry<spi::TUnusedEntry>(plug->Module, "ConfigurationDlg");
    return plug;
}

}  // namespace

std::string PlugInFaultMessage(const std::string& fileName, const char* entry, const TFault& fault) {
    return "プラグイン " + fileName + " が " + entry + " の実行中に異常終了しました (" + fault.Description() +
           ")。このプラグインは使用しません。";
}

TSpiLib32::TSpiLib32(TComponent* owner)
    : TComponent(owner),
      FArcPlugInList(std::make_unique<TStringList>()),
      FPicPlugInList(std::make_unique<TStringList>()) {}

TSpiLib32::~TSpiLib32() { FreePlugIns(); }

void TSpiLib32::LoadPlugIns(const std::string& folder) {
    TStringList paths;
    for (const TSearchRec& entry : FindFiles(folder, "*.SPI")) {
        // Normal, read-only, system and archive files; never hidden files,
        // folders, or things that are no file at all.
        if (entry.Attr & (faHidden | faDirectory | faDevice)) continue;
        paths.Add(folder + entry.Name);
    }
    RegisterPlugIns(paths);
}

void TSpiLib32::RegisterPlugIns(const TStrings& paths) {
    FPFilter.clear();
    FOffered += static_cast<std::size_t>(paths.Count());
    TInfoBuffer buffer{};
    for (const std::string& path : paths.Items()) {
        std::unique_ptr<TPicPlug> plug;
        try {
            plug = LoadPicPlug(path, buffer, FNotLoaded);
        } catch (const EPlugInFault& e) {
            FFaults.push_back(e.Message());
        }
        if (!plug) continue;
        FPFilter += plug->Pattern + ";";
        FPicPlugs.push_back(std::move(plug));
    }
    ListPicPlugIns(*FPicPlugInList, false);
}

void TSpiLib32::FreePlugIns() {
    for (auto& plug : FPicPlugs) plug.reset();
    FPicPlugs.clear();
    for (auto& plug : FArcPlugs) plug.reset();
    FArcPlugs.clear();
}

void TSpiLib32::ListPicPlugIns(TStrings& list, bool clear) {
    if (clear) list.Clear();
    TInfoBuffer buffer{};
    for (const auto& plug : FPicPlugs) {
        if (plug->Faulted) continue;
        try {
            list.Add(AskInfoText(*plug, 1, buffer));
        } catch (const EPlugInFault& e) {
            FFaults.push_back(e.Message());
        }
    }
}

}  // namespace quirn
