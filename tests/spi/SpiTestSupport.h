// Helpers of the plug-in host tests: where the built plug-ins are, copying
// them into a test folder, and memory images for the test plug-in.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"
#include "platform/Module.h"
#include "platform/SysUtils.h"
#include "spi/SpiPlugin.h"
#include "tests/spi/TestPluginState.h"

namespace spitest {

inline std::filesystem::path BuiltPlugin(const std::string& name) {
    return std::filesystem::path(QUIRN_TEST_PLUGINS).make_preferred() / (name + ".spi");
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

// What the plug-in module at path (loaded by the host) has seen so far.
inline QtPluginState StateOf(const std::string& path) {
    QtPluginState state;
    quirn::TModule module = quirn::TModule::Load(path);
    using TQtState = void(QUIRN_SPI_CALL*)(QtPluginState*);
    if (auto get = reinterpret_cast<TQtState>(module.GetProcAddress("QtState"))) get(&state);
    return state;
}

inline void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

enum : std::uint32_t { DeliverInfo = 1, DeliverBits = 2 };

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

// A BITMAPINFOHEADER followed by the given colour table entries (B, G, R, 0);
// its colours-used count is the table's length unless given.
inline std::vector<std::uint8_t> InfoHeader(std::int32_t width, std::int32_t height, int bitCount,
                                            std::uint32_t compression = 0,
                                            const std::vector<std::uint32_t>& table = {},
                                            std::int64_t colorsUsed = -1) {
    std::vector<std::uint8_t> h;
    Put32(h, 40);
    Put32(h, static_cast<std::uint32_t>(width));
    Put32(h, static_cast<std::uint32_t>(height));
    Put16(h, 1);
    Put16(h, static_cast<std::uint32_t>(bitCount));
    Put32(h, compression);
    for (int i = 0; i < 3; ++i) Put32(h, 0);
    Put32(h, static_cast<std::uint32_t>(colorsUsed < 0 ? static_cast<std::int64_t>(table.size()) : colorsUsed));
    Put32(h, 0);
    for (std::uint32_t entry : table) Put32(h, entry);
    return h;
}

}  // namespace spitest
