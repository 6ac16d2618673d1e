/*
 * Runs iconv through a fixed buffer in rounds, moving the caller's view past the consumed bytes
 * each time, so that after an error it stands at the offending character.
 */
#include <iconv.h>

#include <cerrno>

#include "core/Cp932Converter.h"

namespace pokopon::sjis {

struct Cp932Converter::State {
    iconv_t cd;
};

Cp932Converter::Cp932Converter(Direction direction)
    : state_(new State{direction == Direction::ToUtf8 ? iconv_open("UTF-8", "CP932")
                                                      : iconv_open("CP932", "UTF-8")}) {}

Cp932Converter::~Cp932Converter() {
    if (ok()) iconv_close(state_->cd);
}

bool Cp932Converter::ok() const {
    return state_->cd != reinterpret_cast<iconv_t>(-1);
}

int Cp932Converter::convert(std::string_view& in, std::string& out) {
    iconv_t cd = state_->cd;
    // Puts the descriptor back in its initial state, so that an earlier call that stopped on an
    // error has no effect on this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char buffer[1024];
    while (true) {
        char* src = const_cast<char*>(in.data());
        std::size_t srcLeft = in.size();
        char* dst = buffer;
        std::size_t dstLeft = sizeof buffer;
        std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        // errno is saved at once, before the append below can change it.
        int err = r == static_cast<std::size_t>(-1) ? errno : 0;
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        in.remove_prefix(in.size() - srcLeft);
        // E2BIG only means the buffer is full: its contents are already in out, and the next round
        // goes on with the rest.
        if (err == E2BIG) continue;
        if (err != 0) return err;
        // Flush any shift state (none for these encodings, but cheap to be sure).
        dst = buffer;
        dstLeft = sizeof buffer;
        iconv(cd, nullptr, nullptr, &dst, &dstLeft);
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        return 0;
    }
}

}  // namespace pokopon::sjis
