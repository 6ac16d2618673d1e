#pragma once

#include <windows.h>

#include <string>

namespace pokopon {

// One player per settings file: a named mutex, named after the settings file's path. A
// second start finds it taken, brings the running player's window (or the box it has open)
// to the front and ends before it writes, says or plays anything.
class SingleInstance {
  public:
    explicit SingleInstance(const std::string& settingsFile);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this is the only player; false when another runs, which has then been asked
    // to the front.
    bool claim();
    // Marks the main window as this player's, for a later start to find.
    void markWindow(HWND window) const;
    // The window class every player's main window has.
    static const wchar_t* const kWindowClass;

    // The mutex's name for a settings file: the same for the same path in any letter case.
    static std::wstring mutexNameFor(const std::string& settingsFile);

  private:
    void bringRunningToFront() const;

    const std::wstring name_;
    HANDLE mutex_ = nullptr;
};

}  // namespace pokopon
