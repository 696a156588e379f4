#include "util/Folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace quarnel {

namespace {

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeOneLevel(const std::string& path) {
    if (IsDirectory(path)) return true;
    return ::mkdir(path.c_str(), 0700) == 0 || (errno == EEXIST && IsDirectory(path));
}

// Makes every missing folder of an absolute path, each with mode 0700 (the XDG rule for a
// base folder that does not exist yet); folders that exist are left as they are.
bool MakePath(const std::string& path) {
    if (IsDirectory(path)) return true;
    for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        if (!MakeOneLevel(path.substr(0, at))) return false;
    return MakeOneLevel(path);
}

std::string EnvValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

}  // namespace

std::string GetHomeFolder() {
    std::string home = EnvValue("HOME");
    if (!home.empty()) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

std::string GetAppDataFolder(const std::string& name) {
    std::string base = EnvValue("XDG_CONFIG_HOME");
    if (base.empty() || base.front() != '/') base = GetHomeFolder() + "/.config";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // A fresh account may not have its configuration folder yet; the XDG rules have programs
    // make it. A failure shows as the failure to make the product's folder below.
    MakePath(base);
    std::string folder = base + "/" + name;
    if (!MakeOneLevel(folder)) throw std::runtime_error("Cannot create \"" + folder + "\"");
    return folder + "/";
}

std::string GetDocumentsFolder() {
    std::string docs = EnvValue("XDG_DOCUMENTS_DIR");
    if (docs.empty()) docs = GetHomeFolder() + "/Documents";
    while (docs.size() > 1 && docs.back() == '/') docs.pop_back();
    return docs;
}

}  // namespace quarnel
