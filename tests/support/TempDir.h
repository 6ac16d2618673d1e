#pragma once

// A temporary folder that removes itself, and a scope that makes it the working folder.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace pokopon::testing {

class TempDir {
  public:
    TempDir() {
        // A new folder of our own, as mkdtemp makes it, also where there is no mkdtemp.
        std::random_device random;
        const auto base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            auto candidate = base / ("pokopon-test-" + std::to_string(random()));
            std::error_code ec;
            if (std::filesystem::create_directory(candidate, ec)) path_ = candidate;
        }
        if (path_.empty()) std::abort();
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // As UTF-8 text, the program's own way of holding a path.
    std::string str() const {
        const std::u8string text = path_.u8string();
        return std::string(reinterpret_cast<const char*>(text.data()), text.size());
    }

    // Creates a file (and its folders) with the given bytes; returns its path.
    std::filesystem::path file(const std::string& relative, const std::string& bytes = "x") const {
        auto p = path_ / fromUtf8(relative);
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    std::filesystem::path dir(const std::string& relative) const {
        auto p = path_ / fromUtf8(relative);
        std::filesystem::create_directories(p);
        return p;
    }

  private:
    // Relative names are UTF-8 text; Windows would read a plain string in its ANSI code page.
    static std::filesystem::path fromUtf8(const std::string& text) {
        return std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size());
    }

    std::filesystem::path path_;
};

class WorkingFolder {
  public:
    explicit WorkingFolder(const std::filesystem::path& p) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(p);
    }
    ~WorkingFolder() { std::filesystem::current_path(old_); }

  private:
    std::filesystem::path old_;
};

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace pokopon::testing
