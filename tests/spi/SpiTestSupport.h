// Helpers of the plug-in tests: where the built plug-ins are, copying
// them into a test folder, and memory images for the test plug-in.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "DibBytes.h"
#include "TempDir.h"
#include "platform/process/Module.h"
#include "platform/SysUtils.h"
#include "spi/SpiPlugin.h"
#include "tests/spi/TestPluginState.h"

namespace spitest {

// The test plug-ins by name; the faulting ones ("qf_…") have a folder of their own.
inline std::filesystem::path BuiltPlugin(const std::string& name) {
    const bool faulting = name.rfind("qf_", 0) == 0;
    return std::filesystem::path(faulting ? QUIRN_FAULT_PLUGINS : QUIRN_TEST_PLUGINS).make_preferred() /
           (name + ".spi");
}

inline std::filesystem::path IfBmpPath() {
    return std::filesystem::path(QUIRN_BIN_PLUGINS).make_preferred() / "ifbmp.spi";
}

// The test folder with its trailing delimiter, as LoadPlugIns takes it.
inline std::string Folder(const TempDir& dir) { return dir.Path("") + quirn::PathDelimiter(); }

// Copies the built test plug-in `name` into dir as `fileName`; returns the path.
inline std::string Install(const TempDir& dir, const std::string& name, const std::string& fileName) {
    const std::string target = dir.Path(fileName);
    std::filesystem::copy_file(BuiltPlugin(name), std::filesystem::u8path(target),
                               std::filesystem::copy_options::overwrite_existing);
    return target;
}

// What the plug-in module at path (loaded by the registry) has seen so far.
inline QtPluginState StateOf(const std::string& path) {
    QtPluginState state;
    quirn::TModule module = quirn::TModule::Load(path);
    using TQtState = void(QUIRN_SPI_CALL*)(QtPluginState*);
    if (auto get = reinterpret_cast<TQtState>(module.GetProcAddress("QtState"))) get(&state);
    return state;
}

using testdib::InfoHeader;
using testdib::Put16;
using testdib::Put32;

enum : std::uint32_t {
    DeliverInfo = 1,
    DeliverBits = 2,
    FreeBits = 4,
    MadeUpBits = 8,
    PrintLines = 16,
    StartChild = 32
};

// A memory image that makes the test plug-in deliver these blocks.
inline std::vector<std::uint8_t> EchoImage(std::uint32_t flags, const std::vector<std::uint8_t>& info,
                                           const std::vector<std::uint8_t>& bits) {
    std::vector<std::uint8_t> image{'Q', 'D', 'I', 'B'};
    Put32(image, flags);
    Put32(image, static_cast<std::uint32_t>(info.size()));
    image.insert(image.end(), info.begin(), info.end());
    Put32(image, static_cast<std::uint32_t>(bits.size()));
    image.insert(image.end(), bits.begin(), bits.end());
    return image;
}

}  // namespace spitest
