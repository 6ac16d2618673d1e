#pragma once

#include <windows.h>

#include <string>

namespace pokopon {

// A top-level window of the program other than the main window: a window class of its own,
// its messages to onMessage(), and children made in the window font. The side windows build
// on it.
class TopWindow {
  public:
    virtual ~TopWindow();
    TopWindow(const TopWindow&) = delete;
    TopWindow& operator=(const TopWindow&) = delete;

    HWND handle() const { return window_; }

  protected:
    // A window with the given client size; hidden until shown.
    TopWindow(HINSTANCE instance, const wchar_t* className, const char* title, int clientWidth,
              int clientHeight, COLORREF background);

    // A child control of a system class at (x, y, w, h) in client coordinates, in font.
    HWND addChild(const wchar_t* cls, const std::wstring& text, DWORD style, int id, int x, int y,
                  int w, int h, HFONT font);
    // A font of the window face, sized in pixels.
    HFONT font(int pixelHeight, bool bold);
    void centreOnScreen();

    virtual LRESULT onMessage(UINT message, WPARAM w, LPARAM l);

    HWND window_ = nullptr;
    const std::wstring face_;

  private:
    template <class Owner>
    friend Owner* windowObject(HWND, UINT, LPARAM);
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM w, LPARAM l);

    HBRUSH background_ = nullptr;
    HFONT fonts_[4] = {};
    int fontCount_ = 0;

  public:
    // The face every side window uses; set once before the first is made.
    static std::wstring& windowFace();
};

// Runs a window modally over the main window: the main window is disabled while it shows,
// and active again after it.
class MessageLoop;
void runModal(HWND window, HWND owner, MessageLoop& loop, const bool& closed);

}  // namespace pokopon
