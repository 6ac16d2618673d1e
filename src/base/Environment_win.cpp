#include <cstdlib>

#include "base/Environment.h"
#include "base/Utf8Path.h"
#include "base/WideText.h"

namespace fs = std::filesystem;

namespace pokopon {

Environment processEnvironment() {
    // The wide variables: a user's profile path may hold characters outside the ANSI code page.
    return [](const std::string& name) -> std::optional<std::string> {
        const wchar_t* value = ::_wgetenv(wideFromUtf8(name).c_str());
        if (!value) return std::nullopt;
        return utf8FromWide(value);
    };
}

fs::path cacheFolder(const Environment& env, const std::string& kind) {
    const auto local = env("LOCALAPPDATA");
    if (!local || !utf8Path(*local).is_absolute()) return {};
    return utf8Path(*local) / "pokopon" / kind;
}

}  // namespace pokopon
