// TSpiLib32: discovery and registry of the plug-ins.
#include "spi/SPILib.h"

#include <algorithm>

#include "platform/files/FindFiles.h"
#include "platform/process/Module.h"
#include "platform/SysUtils.h"
#include "spi/HostedPlugIn.h"
#include "spi/LoadedPlugIn.h"

namespace quirn {

namespace {

bool IsPlugInFile(const TSearchRec& entry) {
    // Normal, read-only, system and archive files; never hidden files,
    // folders, or things that are no file at all.
    if (entry.Attr & (faHidden | faDirectory | faDevice)) return false;
    // Lowercased so that .SPI and .Spi match too; the *.SP? search can also return other
    // extensions.
    const std::string ext = LowerCase(ExtractFileExt(entry.Name));
    return ext == ".spi" || ext == ".sph";
}

// Plug-in hosts for modules of the other processor exist for Windows programs.
#ifdef _WIN32
constexpr bool OtherMachineHosts = true;
#else
constexpr bool OtherMachineHosts = false;
#endif

}  // namespace

// Windows host programs carry .exe, so machine x86 gives quirn-plughost-x86.exe there and
// quirn-plughost-x86 elsewhere.
std::string TSpiLib32::PlugInHostName(const std::string& machine) {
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
    // Each path is folder plus name, so folder must end in a delimiter.
    for (const TSearchRec& entry : FindFiles(folder, "*.SP?"))
        if (IsPlugInFile(entry)) paths.Add(folder + entry.Name);
    RegisterPlugIns(paths);
}

void TSpiLib32::RegisterPlugIns(const TStrings& paths) {
    // PFilter is rebuilt from this batch only; plug-ins from an earlier call stay in FPicPlugs but
    // drop out of the filter.
    FPFilter.clear();
    FOffered += static_cast<std::size_t>(paths.Count());
    for (const std::string& path : paths.Items()) {
        if (std::find(LeftOut.begin(), LeftOut.end(), path) != LeftOut.end()) continue;
        if (OnLoading) OnLoading(path);
        std::unique_ptr<TPicPlug> plug;
        try {
            plug = LoadPicPlug(path);
        } catch (const EPlugInFault& e) {
            FFaults.push_back(e.Message());
        }
        if (!plug) continue;
        // Each pattern gets a trailing ';', so "*.bmp" then "*.png" give "*.bmp;*.png;".
        FPFilter += plug->Pattern + ";";
        FPicPlugs.push_back(std::move(plug));
    }
    // Host start failures are reported once per batch, after every path has been tried.
    ReportPlugInHostsNotStarted();
    // Appends without clearing, so the list grows over repeated calls.
    ListPicPlugIns(*FPicPlugInList, false);
}

std::unique_ptr<TPicPlug> TSpiLib32::LoadPicPlug(const std::string& path) {
    // Starts as loNotPicture, so a path whose host could not start is not counted in NotLoaded.
    TLoadOutcome outcome = loNotPicture;
    std::unique_ptr<TPicPlug> plug;
    const std::string machine = PlugInHostMachine(path);
    if (machine.empty()) plug = TLoadedPicPlug::Load(path, outcome);
    else if (const std::shared_ptr<THostLink> link = PlugInHost(machine, path))
        plug = THostedPicPlug::Load(link, path, outcome);
    if (outcome == loNotLoaded) FNotLoaded.push_back(path);
    return plug;
}

std::string TSpiLib32::PlugInHostMachine(const std::string& path) const {
    const std::string machine = ModuleMachine(path);
    // A module of another processor goes to that processor's host only on Windows; otherwise
    // Isolate chooses between this processor's host and this process.
    if (OtherMachineHosts && !machine.empty() && machine != ThisMachine()) return machine;
    return FHosting.Isolate ? ThisMachine() : "";
}

std::shared_ptr<THostLink> TSpiLib32::PlugInHost(const std::string& machine, const std::string& path) {
    // Once a host has failed to start, later modules of its processor are only queued for the
    // report.
    if (FNotStarted.count(machine)) {
        FNotStarted[machine].second.push_back(path);
        return nullptr;
    }
    std::shared_ptr<THostLink>& link = FPlugInHosts[machine];
    // A live host is shared by all modules of its processor; a dead one is replaced by a new
    // start.
    if (link && !link->Dead()) return link;
    const std::string folder =
        FHosting.PlugInHostFolder.empty() ? ExtractFilePath(ExeFileName()) : FHosting.PlugInHostFolder;
    try {
        link = std::make_shared<THostLink>(folder + PlugInHostName(machine), FHosting.Limits);
    } catch (const std::exception& e) {
        FNotStarted[machine] = {e.what(), {path}};
        return nullptr;
    }
    return link;
}

// One message for each plug-in host that could not start, naming its modules.
void TSpiLib32::ReportPlugInHostsNotStarted() {
    // For example, two x86 modules a.spi and b.spi give one message naming a.spi、b.spi.
    for (const auto& [machine, problem] : FNotStarted) {
        std::string names;
        for (const std::string& path : problem.second) names += (names.empty() ? "" : "、") + ExtractFileName(path);
        FFaults.push_back("プラグイン " + names + " は " + machine + " 用です。" + machine +
                          " 用のプラグインホストを起動できないため、使用しません (" + problem.first + ")。");
    }
    // Cleared so that the next registration tries to start these hosts again.
    FNotStarted.clear();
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
        // Unusable plug-ins are skipped, and a fault while asking a name is kept in Faults rather
        // than ending the listing.
        if (!plug->Usable()) continue;
        try {
            list.Add(plug->Info(1));
        } catch (const EPlugInFault& e) {
            FFaults.push_back(e.Message());
        }
    }
}

}  // namespace quirn
