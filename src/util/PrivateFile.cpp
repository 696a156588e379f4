/*
 * Writes whole files in place through one descriptor and reports the permission bits of existing
 * files. WriteFileContent opens the file without truncating it, narrows its mode to owner-only
 * when asked, then truncates and writes. TFd closes the descriptor when any step throws, and
 * release hands it to an explicit close whose failure is raised too.
 */
#include "util/PrivateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace quarnel {

namespace {

[[noreturn]] void Fail(const std::string& path, const std::string& reason) {
    throw std::runtime_error("Cannot write file \"" + path + "\": " + reason);
}

class TFd {
  public:
    explicit TFd(int fd) : fd_(fd) {}
    ~TFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

}  // namespace

void WriteFileContent(const std::string& path, std::string_view bytes, bool ownerOnly,
                      mode_t newMode) {
    // No O_TRUNC: the old content stays until the mode is right.
    TFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, newMode));
    if (fd.get() < 0) Fail(path, std::strerror(errno));
    if (ownerOnly) {
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) Fail(path, std::strerror(errno));
        // Example: mode 0644 becomes 0600; a file already at 0600 skips the fchmod call.
        if ((st.st_mode & 077) != 0 && ::fchmod(fd.get(), st.st_mode & 0700) != 0)
            Fail(path, std::string("it holds a password and cannot be made private: ") +
                           std::strerror(errno));
    }
    if (::ftruncate(fd.get(), 0) != 0) Fail(path, std::strerror(errno));
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd.get(), p, left);
        if (n < 0) {
            // A signal that interrupts the call before any byte is written only repeats it; a
            // partial write moves p forward and loops for the rest.
            if (errno == EINTR) continue;
            Fail(path, std::strerror(errno));
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // Released first so that the destructor cannot close the descriptor a second time.
    if (::close(fd.release()) != 0) Fail(path, std::strerror(errno));
}

int FileMode(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
    return static_cast<int>(st.st_mode & 07777);
}

}  // namespace quarnel
