/*
 * Holds two ordered lists of typeface names and picks from such a list by putting each name to the
 * test the caller passes in. fontFamilyExists has the signature of that test: it lets GDI
 * enumerate the name, and the callback answers through a bool whose address travels in the LPARAM.
 */
#include "winui/FontChoice.h"

#include <windows.h>

namespace pokopon {

std::vector<std::wstring> trackButtonFaces() {
    return {L"ＭＳ ゴシック", L"Meiryo UI", L"Yu Gothic UI",
            L"MS UI Gothic",  L"IPAGothic", L"IPAPGothic"};
}

std::vector<std::wstring> windowFaces() {
    return {L"ＭＳ Ｐゴシック", L"Meiryo UI",  L"Yu Gothic UI",
            L"MS UI Gothic",    L"IPAPGothic", L"IPAGothic"};
}

std::wstring firstExistingFace(const std::vector<std::wstring>& faces,
                               const std::function<bool(const std::wstring&)>& exists) {
    for (const std::wstring& face : faces) {
        if (exists(face)) return face;
    }
    return faces.empty() ? std::wstring() : faces.back();
}

namespace {

int CALLBACK noteFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;  // one is enough
}

}  // namespace

bool fontFamilyExists(const std::wstring& face) {
    // An empty name would match every family, and lfFaceName has room for LF_FACESIZE - 1
    // characters plus the terminator.
    if (face.empty() || face.size() >= LF_FACESIZE) return false;
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    // copy writes no terminator; the zeroed struct supplies it.
    face.copy(wanted.lfFaceName, face.size());
    bool found = false;
    HDC screen = GetDC(nullptr);
    EnumFontFamiliesExW(screen, &wanted, noteFamily, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, screen);
    return found;
}

}  // namespace pokopon
