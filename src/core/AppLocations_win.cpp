/*
 * Tries USERPROFILE, then SystemDrive with a backslash added, since a bare "C:" means that drive's
 * current folder.
 */
#include "base/Environment.h"
#include "core/AppLocations.h"

namespace pokopon {

std::string userHomeFolder() {
    const Environment env = processEnvironment();
    if (const auto profile = env("USERPROFILE"); profile && !profile->empty()) return *profile;
    if (const auto drive = env("SystemDrive"); drive && !drive->empty()) return *drive + "\\";
    return "C:\\";
}

}  // namespace pokopon
