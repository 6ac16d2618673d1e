/*
 * Tries a non-empty HOME, then the account entry of the real user ID, then the root folder.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "core/AppLocations.h"

namespace pokopon {

std::string userHomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* account = ::getpwuid(::getuid()); account && account->pw_dir) {
        return account->pw_dir;
    }
    return "/";
}

}  // namespace pokopon
