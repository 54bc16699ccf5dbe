// The resources a user meets before the program runs: Explorer's icon and
// the version on the file's property page, read from the built programs
// with the system's own calls.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Version facts read from a program file; each string stays empty and each number zero when the
// file has no version resource or lacks that value.
struct TVersion {
    std::wstring Product, ProductVersion, FileVersion, Description, Copyright;
    DWORD FixedMajorMinor = 0, FixedPatch = 0;
};

// Looks the value up in the single string table named in the path and copies its null-terminated
// text out of the block; a missing entry or a zero length gives an empty string.
std::wstring StringValue(std::vector<BYTE>& block, const wchar_t* name) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!::VerQueryValueW(block.data(), path.c_str(), &value, &length) || length == 0) return {};
    return static_cast<const wchar_t*>(value);
}

// Returns the default, all-empty TVersion when the size query gives 0 or the read fails, so the
// test's expectations report a missing resource as mismatches rather than crashing.
TVersion ReadVersion(const wchar_t* file) {
    TVersion v;
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(file, &ignored);
    if (size == 0) return v;
    std::vector<BYTE> block(size);
    if (!::GetFileVersionInfoW(file, 0, size, block.data())) return v;
    v.Product = StringValue(block, L"ProductName");
    v.ProductVersion = StringValue(block, L"ProductVersion");
    v.FileVersion = StringValue(block, L"FileVersion");
    v.Description = StringValue(block, L"FileDescription");
    v.Copyright = StringValue(block, L"LegalCopyright");
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The root path "\\" yields the fixed-size info: for version 1.2.3, dwFileVersionMS is
    // 0x00010002 (major high, minor low) and dwFileVersionLS is 0x00030000 (patch high).
    if (::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed) {
        v.FixedMajorMinor = fixed->dwFileVersionMS;
        v.FixedPatch = fixed->dwFileVersionLS;
    }
    return v;
}

// Widens each byte into one wide character, so the result matches the text only when it is ASCII.
std::wstring Wide(const char* text) { return std::wstring(text, text + std::char_traits<char>::length(text)); }

#pragma pack(push, 2)
// Packed to 2 so that sizeof is 14, the size of one entry in a group icon resource; the entries
// follow a 6-byte header.
struct TGroupIconEntry {
    BYTE Width, Height, Colors, Reserved;
    WORD Planes, BitCount;
    DWORD BytesInRes;
    WORD Id;
};
#pragma pack(pop)

}  // namespace

TEST(ProgramResources, BothProgramsCarryTheProjectVersion) {
    for (const char* file : {QUIRN_EXE, QUIRN_EXTRACT_EXE}) {
        const TVersion v = ReadVersion(Wide(file).c_str());
        EXPECT_EQ(v.Product, L"Quirn") << file;
        EXPECT_EQ(v.ProductVersion, Wide(QUIRN_VERSION)) << file;
        EXPECT_EQ(v.FileVersion, Wide(QUIRN_VERSION)) << file;
        EXPECT_FALSE(v.Description.empty()) << file;
        EXPECT_NE(v.Copyright.find(L"Copyright"), std::wstring::npos) << file;
        // MAKELONG takes the low word first, so minor goes low and major goes high, as in
        // dwFileVersionMS.
        EXPECT_EQ(v.FixedMajorMinor, MAKELONG(QUIRN_VERSION_MINOR, QUIRN_VERSION_MAJOR)) << file;
        EXPECT_EQ(v.FixedPatch, MAKELONG(0, QUIRN_VERSION_PATCH)) << file;
    }
}

// Explorer shows the first icon group; 16 to 48 for lists and the title bar,
// 256 (stored as 0) for large icon views.
TEST(ProgramResources, TheWindowProgramHasItsIconAtEverySize) {
    HMODULE exe = ::LoadLibraryExW(Wide(QUIRN_EXE).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(exe, nullptr);
    HRSRC found = ::FindResourceW(exe, L"MAINICON", MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
    ASSERT_NE(found, nullptr);
    const auto* group = static_cast<const BYTE*>(::LockResource(::LoadResource(exe, found)));
    ASSERT_NE(group, nullptr);
    // The header's entry count sits at offset 4, after two reserved and type words.
    const WORD count = *reinterpret_cast<const WORD*>(group + 4);
    std::vector<int> sizes;
    for (WORD i = 0; i < count; ++i) {
        const auto* entry = reinterpret_cast<const TGroupIconEntry*>(group + 6 + i * sizeof(TGroupIconEntry));
        sizes.push_back(entry->Width == 0 ? 256 : entry->Width);
        EXPECT_EQ(entry->BitCount, 32);  // with alpha, for smooth edges
        // Each entry's Id names a separate icon resource of type 3; 0x00030000 is the format
        // version the call expects for icons.
        HICON icon = ::CreateIconFromResourceEx(
            static_cast<BYTE*>(::LockResource(
                ::LoadResource(exe, ::FindResourceW(exe, MAKEINTRESOURCEW(entry->Id), MAKEINTRESOURCEW(3))))),
            entry->BytesInRes, TRUE, 0x00030000, 0, 0, LR_DEFAULTCOLOR);
        EXPECT_NE(icon, nullptr) << "icon " << sizes.back();
        if (icon) ::DestroyIcon(icon);
    }
    EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 256}));
    ::FreeLibrary(exe);
}

// The manifest parses as the system's loader parses it.
TEST(ProgramResources, TheWindowProgramsManifestIsAccepted) {
    const std::wstring exe = Wide(QUIRN_EXE);
    ACTCTXW context{};
    context.cbSize = sizeof context;
    // Resource ID 1 is the manifest the loader reads for an executable; CreateActCtxW returns
    // INVALID_HANDLE_VALUE if it rejects it.
    context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.lpSource = exe.c_str();
    context.lpResourceName = MAKEINTRESOURCEW(1);
    HANDLE handle = ::CreateActCtxW(&context);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << ::GetLastError();
    ::ReleaseActCtx(handle);
}
