#pragma once
// A temporary folder made for one test and removed with everything in it afterwards.
#include <filesystem>
#include <string>

namespace quarnel::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Path of a file inside the folder, as text.
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Whole content of a file as bytes; empty when it does not exist.
std::string ReadFileBytes(const std::string& path);
// Writes the bytes, replacing the file.
void WriteFileBytes(const std::string& path, const std::string& bytes);

}  // namespace quarnel::test
