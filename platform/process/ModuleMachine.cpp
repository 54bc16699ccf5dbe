/*
 * Tells which processor a module file is built for by reading its header, and which one this
 * program was compiled for. An ELF file's machine number is read from its first 64 bytes; a PE
 * file is followed from its MZ stub to the PE signature and machine number. MachineName turns
 * either number into "x86" or "x86_64". The empty string stands for an unknown machine, a foreign
 * format or an unreadable file.
 */
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "platform/ByteOrder.h"
#include "platform/process/Module.h"

namespace quirn {

namespace {

constexpr std::uint16_t PeI386 = 0x014C, PeAmd64 = 0x8664;
constexpr std::uint16_t ElfI386 = 3, ElfX86_64 = 62;

const char* MachineName(std::uint16_t machine, bool pe) {
    if (machine == (pe ? PeI386 : ElfI386)) return "x86";
    if (machine == (pe ? PeAmd64 : ElfX86_64)) return "x86_64";
    return "";
}

}  // namespace

std::string ModuleMachine(const std::string& path) {
    std::ifstream file(std::filesystem::u8path(path), std::ios::binary);
    std::array<std::uint8_t, 64> head{};
    // A file shorter than 64 bytes is declined at once, whatever its format.
    if (!file.read(reinterpret_cast<char*>(head.data()), head.size())) return "";
    if (head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F')
        return MachineName(ReadLittleEndian16(head.data() + 18), false);
    if (head[0] != 'M' || head[1] != 'Z') return "";
    // The PE header's offset, then its signature and machine field.
    std::array<std::uint8_t, 6> pe{};
    file.seekg(ReadLittleEndian32(head.data() + 60));
    if (!file.read(reinterpret_cast<char*>(pe.data()), pe.size())) return "";
    if (pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0) return "";
    return MachineName(ReadLittleEndian16(pe.data() + 4), true);
}

const char* ThisMachine() {
#if defined(__x86_64__) || defined(_M_X64)
    return "x86_64";
#elif defined(__i386__) || defined(_M_IX86)
    return "x86";
#else
    return "";
#endif
}

}  // namespace quirn
