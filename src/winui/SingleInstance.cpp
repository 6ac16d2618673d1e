#include "winui/SingleInstance.h"

#include <cwctype>

#include "base/WideText.h"

namespace pokopon {

const wchar_t* const SingleInstance::kWindowClass = L"pokopon.MainWindow";

namespace {

constexpr const wchar_t* kMarkProperty = L"pokopon.instance";

// FNV-1a over the path in lower case: Windows' file names ignore letter case.
unsigned long long pathHash(const std::wstring& path) {
    unsigned long long hash = 1469598103934665603ULL;
    for (const wchar_t c : path) {
        hash ^= static_cast<unsigned long long>(std::towlower(static_cast<wint_t>(c)));
        hash *= 1099511628211ULL;
    }
    return hash;
}

struct Search {
    HANDLE mark;
    HWND found = nullptr;
};

BOOL CALLBACK findMarked(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    wchar_t cls[64] = {};
    GetClassNameW(window, cls, 64);
    if (std::wstring(cls) != SingleInstance::kWindowClass) return TRUE;
    if (GetPropW(window, kMarkProperty) != search->mark) return TRUE;
    search->found = window;
    return FALSE;
}

HANDLE markOf(const std::wstring& name) {
    // A property holds a handle-sized value: the hash's low bits, never zero.
    return reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(pathHash(name) | 1));
}

}  // namespace

SingleInstance::SingleInstance(const std::string& settingsFile)
    : name_(mutexNameFor(settingsFile)) {}

SingleInstance::~SingleInstance() {
    if (mutex_) CloseHandle(mutex_);
}

std::wstring SingleInstance::mutexNameFor(const std::string& settingsFile) {
    wchar_t hex[17];
    const unsigned long long hash = pathHash(wideFromUtf8(settingsFile));
    for (int i = 0; i < 16; ++i) hex[i] = L"0123456789abcdef"[(hash >> (60 - 4 * i)) & 0xF];
    hex[16] = 0;
    return std::wstring(L"Local\\pokopon-") + hex;
}

bool SingleInstance::claim() {
    mutex_ = CreateMutexW(nullptr, FALSE, name_.c_str());
    if (mutex_ && GetLastError() == ERROR_ALREADY_EXISTS) {
        bringRunningToFront();
        return false;
    }
    // Without a mutex (the system refused one) the player runs alone as best it can.
    return true;
}

void SingleInstance::markWindow(HWND window) const {
    SetPropW(window, kMarkProperty, markOf(name_));
}

void SingleInstance::bringRunningToFront() const {
    Search search{markOf(name_)};
    EnumWindows(findMarked, reinterpret_cast<LPARAM>(&search));
    if (!search.found) return;
    if (IsIconic(search.found)) ShowWindow(search.found, SW_RESTORE);
    // A box that is open comes first: it holds the player until it is answered.
    HWND front = GetLastActivePopup(search.found);
    if (!front || !IsWindowVisible(front)) front = search.found;
    SetForegroundWindow(front);
}

}  // namespace pokopon
