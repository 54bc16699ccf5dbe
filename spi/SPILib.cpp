// TSpiLib32: discovery and registry of the plug-ins.
#include "spi/SPILib.h"

#include <algorithm>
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

bool IsPlugInFile(const TSearchRec& entry) {
    // Normal, read-only, system and archive files; never hidden files,
    // folders, or things that are no file at all.
    if (entry.Attr & (faHidden | faDirectory | faDevice)) return false;
    const std::string ext = LowerCase(ExtractFileExt(entry.Name));
    return ext == ".spi" || ext == ".sph";
}

// Helpers for modules of the other processor exist for Windows programs.
#ifdef _WIN32
constexpr bool OtherMachineHelpers = true;
#else
constexpr bool OtherMachineHelpers = false;
#endif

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
    {
        TPlugInCallScope scope(path, "DllMain");
        plug->Module = TModule::Load(path, &fault);
    }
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
    return PlugInFaultMessage(fileName, entry, fault.Description());
}

std::string PlugInFaultMessage(const std::string& fileName, const char* entry, const std::string& reason) {
    return "プラグイン " + fileName + " が " + entry + " の実行中に異常終了しました (" + reason +
           ")。このプラグインは使用しません。";
}

std::string TSpiLib32::HelperName(const std::string& machine) {
#ifdef _WIN32
    return "quirn-plughost-" + machine + ".exe";
#else
    return "quirn-plughost-" + machine;
#endif
}

TSpiLib32::TSpiLib32(TComponent* owner)
    : TComponent(owner),
      FArcPlugInList(std::make_unique<TStringList>()),
      FPicPlugInList(std::make_unique<TStringList>()) {}

TSpiLib32::~TSpiLib32() { FreePlugIns(); }

void TSpiLib32::LoadPlugIns(const std::string& folder) {
    TStringList paths;
    for (const TSearchRec& entry : FindFiles(folder, "*.SP?"))
        if (IsPlugInFile(entry)) paths.Add(folder + entry.Name);
    RegisterPlugIns(paths);
}

void TSpiLib32::RegisterPlugIns(const TStrings& paths) {
    FPFilter.clear();
    FOffered += static_cast<std::size_t>(paths.Count());
    TInfoBuffer buffer{};
    for (const std::string& path : paths.Items()) {
        if (std::find(LeftOut.begin(), LeftOut.end(), path) != LeftOut.end()) continue;
        if (OnLoading) OnLoading(path);
        std::unique_ptr<TPicPlug> plug;
        try {
            const std::string machine = HelperMachine(path);
            plug = machine.empty() ? LoadPicPlug(path, buffer, FNotLoaded) : HostedPicPlug(path, machine);
        } catch (const EPlugInFault& e) {
            FFaults.push_back(e.Message());
        }
        if (!plug) continue;
        FPFilter += plug->Pattern + ";";
        FPicPlugs.push_back(std::move(plug));
    }
    ReportHelpersNotStarted();
    ListPicPlugIns(*FPicPlugInList, false);
}

std::string TSpiLib32::HelperMachine(const std::string& path) const {
    const std::string machine = ModuleMachine(path);
    if (OtherMachineHelpers && !machine.empty() && machine != ThisMachine()) return machine;
    return FHosting.Isolate ? ThisMachine() : "";
}

// The record of a plug-in that the helper of machine runs, or null when
// it is none (or the helper cannot start; that is reported once, later).
std::unique_ptr<TPicPlug> TSpiLib32::HostedPicPlug(const std::string& path, const std::string& machine) {
    auto& link = FHosts[machine];
    if (FNotStarted.count(machine)) {
        FNotStarted[machine].second.push_back(path);
        return nullptr;
    }
    if (!link || link->Dead()) {
        const std::string folder =
            FHosting.HelperFolder.empty() ? ExtractFilePath(ExeFileName()) : FHosting.HelperFolder;
        try {
            link = std::make_shared<THostLink>(folder + HelperName(machine), FHosting.Limits);
        } catch (const std::exception& e) {
            FNotStarted[machine] = {e.what(), {path}};
            return nullptr;
        }
    }
    THostedPlugIn hosted;
    try {
        hosted = link->Load(path);
    } catch (const EHostFailure& e) {
        throw EPlugInFault(PlugInFaultMessage(path, "GetPluginInfo", e.Message()));
    } catch (const EHostedFault& e) {
        throw EPlugInFault(e.Message());
    }
    if (hosted.State == THostedPlugIn::hsNotLoaded) FNotLoaded.push_back(path);
    if (hosted.State != THostedPlugIn::hsRegistered || hosted.Texts[0] != spi::PictureApiVersion) return nullptr;
    auto plug = std::make_unique<TPicPlug>();
    plug->FileName = path;
    plug->Folder = ExtractFilePath(path);
    plug->ApiVersion = hosted.Texts[0];
    plug->PlugInName = hosted.Texts[1];
    plug->Pattern = hosted.Texts[2];
    plug->PatternName = hosted.Texts[3];
    plug->Host = link;
    plug->HostIndex = hosted.Index;
    plug->HostDecodes = hosted.Decodes;
    return plug;
}

// One message for each helper that could not start, naming its modules.
void TSpiLib32::ReportHelpersNotStarted() {
    for (const auto& [machine, problem] : FNotStarted) {
        std::string names;
        for (const std::string& path : problem.second) names += (names.empty() ? "" : "、") + ExtractFileName(path);
        FFaults.push_back("プラグイン " + names + " は " + machine + " 用です。" + machine +
                          " 用のプラグインホストを起動できないため、使用しません (" + problem.first + ")。");
    }
    FNotStarted.clear();
}

std::string TSpiLib32::AskInfo(TPicPlug& plug, int number) {
    if (!plug.Host) {
        TInfoBuffer buffer{};
        return AskInfoText(plug, number, buffer);
    }
    std::string text;
    CallHosted(plug, "GetPluginInfo", [&] { text = plug.Host->Info(plug.HostIndex, number); });
    return text;
}

void TSpiLib32::FreePlugIns() {
    for (auto& plug : FPicPlugs) plug.reset();
    FPicPlugs.clear();
    for (auto& plug : FArcPlugs) plug.reset();
    FArcPlugs.clear();
}

void TSpiLib32::ListPicPlugIns(TStrings& list, bool clear) {
    if (clear) list.Clear();
    for (const auto& plug : FPicPlugs) {
        if (!plug->Usable()) continue;
        try {
            list.Add(AskInfo(*plug, 1));
        } catch (const EPlugInFault& e) {
            FFaults.push_back(e.Message());
        }
    }
}

}  // namespace quirn
