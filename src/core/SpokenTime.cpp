/*
 * Turns an hour into spoken text: 15 gives 3時, noon 12時.
 */
#include "core/SpokenTime.h"

namespace pokopon {

std::string spokenHour(int hour) {
    if (hour > 12) hour -= 12;
    if (hour == 0) return "れいじ";
    return std::to_string(hour) + "時";
}

}  // namespace pokopon
