#pragma once

#include <string>

namespace pokopon {

// The hour as the time key says it, from the clock's hour 0 to 23: on a twelve-hour dial
// with no morning or afternoon word (13 is 1), written so that Open JTalk reads it as a
// child hears it said. Midnight is 「れいじ」: the engine reads 「0時」 as ゼロジ and 「零時」
// as レージ. The other hours are the number and 「時」, which it reads right (よじ, しちじ, くじ).
std::string spokenHour(int hour);

}  // namespace pokopon
