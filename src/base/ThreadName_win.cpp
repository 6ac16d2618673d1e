#include <windows.h>

#include <string>

#include "base/ThreadName.h"

namespace pokopon {

void setThreadName(const char* name) {
    // SetThreadDescription came with Windows 10 1607 and is missing from older import
    // libraries: looked up, and skipped where it is not there.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    static const auto setDescription = reinterpret_cast<SetDescription>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
    if (setDescription == nullptr) return;
    // The names are plain ASCII.
    const std::string cut = std::string(name).substr(0, 15);
    const std::wstring wide(cut.begin(), cut.end());
    setDescription(::GetCurrentThread(), wide.c_str());
}

}  // namespace pokopon
