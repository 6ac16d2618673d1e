#include "winui/WinBeeper.h"

#include <windows.h>

namespace pokopon {

void WinBeeper::beep() {
    MessageBeep(0);
}

}  // namespace pokopon
