#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace sekvor::test {

// A private folder for one test, removed with everything in it.
class TempDir {
public:
    TempDir()
    {
        char pattern[] = "/tmp/sekvor-test-XXXXXX";
        path_ = ::mkdtemp(pattern) ? pattern : "";
    }
    ~TempDir()
    {
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

} // namespace sekvor::test
