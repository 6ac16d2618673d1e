#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace pokopon::sjis {

// Converts between CP932 (Windows' Shift-JIS) and UTF-8, through the system's own converter:
// iconv on Linux, the code page 932 tables on Windows.
class Cp932Converter {
  public:
    enum class Direction { ToUtf8, FromUtf8 };
    explicit Cp932Converter(Direction direction);
    ~Cp932Converter();
    Cp932Converter(const Cp932Converter&) = delete;
    Cp932Converter& operator=(const Cp932Converter&) = delete;

    // Whether the system has the conversion at all.
    bool ok() const;

    // Converts as much of in as it can, appending to out and advancing in. Returns 0 when
    // everything was converted, else the errno that stopped it (EILSEQ or EINVAL) with in
    // standing at the first character that could not be converted.
    int convert(std::string_view& in, std::string& out);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace pokopon::sjis
