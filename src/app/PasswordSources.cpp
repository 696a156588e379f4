#include "app/PasswordSources.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "util/MyIniFile.h"
#include "util/TextUtil.h"

namespace quarnel {

namespace {

// The value of a name=value argument whose name is `name` (any case); nullptr otherwise.
const char* ValueOf(std::string_view argument, std::string_view name) {
    const std::size_t eq = argument.find('=');
    if (eq == std::string_view::npos || !SameText(argument.substr(0, eq), name)) return nullptr;
    return argument.data() + eq + 1;
}

// Where the password of a connection string lies in `text`: [begin, end); false without one.
bool ConnectionStringPassword(std::string_view text, std::size_t& begin, std::size_t& end) {
    const std::size_t scheme = text.find("://");
    if (scheme == std::string_view::npos) return false;
    const std::size_t start = scheme + 3;
    std::size_t authorityEnd = text.find_first_of("/?#", start);
    if (authorityEnd == std::string_view::npos) authorityEnd = text.size();
    const std::string_view authority = text.substr(start, authorityEnd - start);
    const std::size_t at = authority.rfind('@');
    if (at == std::string_view::npos) return false;
    const std::size_t colon = authority.substr(0, at).find(':');
    if (colon == std::string_view::npos) return false;
    begin = start + colon + 1;
    end = start + at;
    return end > begin;
}

}  // namespace

std::string PasswordFromEnvironment(const char* variable) {
    const char* value = std::getenv(variable);
    return value == nullptr ? std::string() : std::string(value);
}

std::string ReadPasswordFile(const std::string& path) {
    const auto fail = [&path](const std::string& reason) {
        return std::runtime_error("Cannot read the password file \"" + path + "\": " + reason);
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw fail(std::strerror(errno));
    std::string password;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            throw fail(std::strerror(error));
        }
        if (n == 0) break;
        password.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (!password.empty() && password.back() == '\n') {
        password.pop_back();
        if (!password.empty() && password.back() == '\r') password.pop_back();
    }
    if (password.empty()) throw fail("it is empty");
    return password;
}

std::vector<std::string> ResolveMongoPassword(std::vector<std::string> params) {
    std::string database;
    for (const auto& param : params)
        if (const char* value = ValueOf(param, "Database")) {
            database = Trim(value);
            break;
        }
    // The first Password argument is the one the logon reads.
    std::string* password = nullptr;
    for (auto& param : params)
        if (ValueOf(param, "Password")) {
            password = &param;
            break;
        }
    if (password != nullptr) {
        const std::size_t eq = password->find('=');
        const std::string value = Trim(std::string_view(*password).substr(eq + 1));
        if (!value.empty() && value.front() == '@') {
            try {
                *password = password->substr(0, eq + 1) + ReadPasswordFile(value.substr(1));
            } catch (const std::exception& e) {
                throw std::runtime_error("Can not via cmd login database " + database + ". " +
                                         e.what());
            }
            return params;
        }
        if (!value.empty()) return params;
    }
    std::size_t begin = 0, end = 0;
    for (const auto& param : params)
        if (const char* uri = ValueOf(param, "uri");
            uri && ConnectionStringPassword(uri, begin, end))
            return params;
    const std::string fromEnvironment = PasswordFromEnvironment(kMongoPasswordVariable);
    if (fromEnvironment.empty()) return params;
    if (password != nullptr)
        *password = "Password=" + fromEnvironment;
    else
        params.push_back("Password=" + fromEnvironment);
    return params;
}

void WipeSecretArguments(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        char* argument = argv[i];
        const std::string_view text(argument);
        const std::size_t eq = text.find('=');
        if (eq != std::string_view::npos &&
            Lower(text.substr(0, eq)).find("password") != std::string::npos) {
            std::string_view value = text.substr(eq + 1);
            const std::string trimmed = Trim(value);
            const bool namesFile =
                !trimmed.empty() && (trimmed.front() == '@' || trimmed.rfind("\"@", 0) == 0);
            if (!namesFile) std::memset(argument + eq + 1, '*', value.size());
            continue;
        }
        std::size_t begin = 0, end = 0;
        if (ConnectionStringPassword(text, begin, end))
            std::memset(argument + begin, '*', end - begin);
    }
}

}  // namespace quarnel
