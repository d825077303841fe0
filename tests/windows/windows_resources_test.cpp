// What quadrimo.exe carries for Windows, read from the built file as Windows reads it: the
// manifest through the system's own activation context (per-monitor DPI awareness, so that a 4K
// television at 150 % gets the scoreboard in its own pixels rather than stretched), the icon
// Explorer and the taskbar show, and the version information of the file's properties.
#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/files.h"

namespace quadrimo {
namespace {

const std::wstring kProgram = (platform::executable_dir() / "quadrimo.exe").wstring();

// A setting of the manifest's windowsSettings, as Windows itself finds it; empty when absent.
std::wstring manifest_setting(const wchar_t* name_space, const wchar_t* name) {
    ACTCTXW context{};
    context.cbSize = sizeof context;
    context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.lpSource = kProgram.c_str();
    context.lpResourceName = MAKEINTRESOURCEW(1);
    const HANDLE activation = CreateActCtxW(&context);
    if (activation == INVALID_HANDLE_VALUE) return L"(no manifest)";
    wchar_t value[256] = L"";
    SIZE_T written = 0;
    if (!QueryActCtxSettingsW(0, activation, name_space, name, value, 256, &written)) value[0] = L'\0';
    ReleaseActCtx(activation);
    return value;
}

TEST(ProgramResources, TheManifestDeclaresPerMonitorDpiAwareness) {
    EXPECT_EQ(manifest_setting(L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness"),
              L"PerMonitorV2, PerMonitor");
    // What Windows 10 before version 1607 reads instead.
    EXPECT_EQ(manifest_setting(L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware"), L"true/pm");
}

// The icon group, as a file's icon is found: the first one, with the sizes Windows picks from.
TEST(ProgramResources, TheIconComesInEverySizeWindowsShows) {
    const HMODULE file =
        LoadLibraryExW(kProgram.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(file, nullptr);
    const HRSRC group = FindResourceW(file, MAKEINTRESOURCEW(1), RT_GROUP_ICON);
    ASSERT_NE(group, nullptr);
    const auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(file, group)));
    const DWORD size = SizeofResource(file, group);
    ASSERT_GE(size, 6u);
    const unsigned count = bytes[4] | bytes[5] << 8;
    ASSERT_EQ(size, 6u + 14u * count);  // the group's header, then an entry of 14 bytes per image
    std::set<int> sizes;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned char* entry = bytes + 6 + 14 * i;
        sizes.insert(entry[0] == 0 ? 256 : entry[0]);  // 0 stands for 256
        const unsigned image = entry[12] | entry[13] << 8;
        EXPECT_NE(FindResourceW(file, MAKEINTRESOURCEW(image), RT_ICON), nullptr) << "image " << image;
    }
    EXPECT_EQ(sizes, (std::set<int>{16, 24, 32, 48, 256}));
    FreeLibrary(file);
}

std::wstring version_string(const std::string& block, const wchar_t* name) {
    const std::wstring path = L"\\StringFileInfo\\040904B0\\" + std::wstring(name);
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || length == 0) return L"";
    return static_cast<const wchar_t*>(value);
}

TEST(ProgramResources, TheVersionInformationNamesTheProgramAndItsVersion) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(kProgram.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::string block(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoW(kProgram.c_str(), 0, size, block.data()));

    void* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", &fixed, &length));
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
    EXPECT_EQ(info->dwFileVersionMS, MAKELONG(QUADRIMO_VERSION_MINOR, QUADRIMO_VERSION_MAJOR));
    EXPECT_EQ(info->dwFileVersionLS, MAKELONG(0, QUADRIMO_VERSION_PATCH));
    EXPECT_EQ(info->dwFileType, static_cast<DWORD>(VFT_APP));

    EXPECT_EQ(version_string(block, L"ProductName"), L"QUADRIMO");
    EXPECT_EQ(version_string(block, L"FileDescription"), L"QUADRIMO");
    EXPECT_EQ(version_string(block, L"CompanyName"), L"VORTELA TECNOLOGIA DA INFORMACAO");
    EXPECT_EQ(version_string(block, L"ProductVersion"), L"" QUADRIMO_VERSION_TEXT);
    EXPECT_EQ(version_string(block, L"FileVersion"), L"" QUADRIMO_VERSION_TEXT);
    EXPECT_EQ(version_string(block, L"OriginalFilename"), L"quadrimo.exe");
}

}  // namespace
}  // namespace quadrimo
