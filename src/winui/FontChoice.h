#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pokopon {

// The typefaces the windows ask for, best first: the Japanese system fonts every edition of
// Windows carries, then the newer UI fonts, then the IPA fonts that Wine finds through
// fontconfig. The system's own dialog font may have no Japanese glyphs at all (Wine's has
// none), so a face is always named.
std::vector<std::wstring> trackButtonFaces();  // monospaced first: the numbers line up
std::vector<std::wstring> windowFaces();       // proportional first

// The first of faces that exists; the last one when none does (the font mapper then picks
// what it can).
std::wstring firstExistingFace(const std::vector<std::wstring>& faces,
                               const std::function<bool(const std::wstring&)>& exists);

// Whether the system has a font family of that name (EnumFontFamiliesExW).
bool fontFamilyExists(const std::wstring& face);

}  // namespace pokopon
