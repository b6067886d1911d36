// Test support for the start-up, entries, launch, settings, DOS and loader
// tests: temporary directories, whole-file helpers, child processes with a
// timeout, and an int 16h that answers the boxes the program shows.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "actions/settings.h"
#include "platform/devices/cpu.h"
#include "platform/devices/lowmem.h"
#include "platform/dos/dos.h"

namespace spine_test {

namespace fs = std::filesystem;

// A fresh directory under the system's temporary directory, removed with
// everything in it at the end of the test.
class TempDir {
  public:
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "dorvek-spine-XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        char* made = mkdtemp(buf.data());
        path_ = made ? made : "";
        EXPECT_FALSE(path_.empty()) << "mkdtemp failed";
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

  private:
    std::string path_;
};

inline void WriteFile(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    chmod(path.c_str(), mode);
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline bool Contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

inline bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

inline ino_t Inode(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

inline void CopyFile(const std::string& from, const std::string& to) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

// The DOS form of a host path as the DOS personality gives it, with a
// trailing backslash: the form HomeDirectory has.
inline std::string DosDir(const std::string& host) {
    return pc::DosPathOfHost(host) + "\\";
}

// The settings marker as the program holds it: the length byte and the six
// letters, read from memory, so that no test file holds a copy of it.
inline std::string SettingsMarker() {
    std::string m;
    for (int i = 0; i < 7; ++i) m += static_cast<char>(SettingsString[i]);
    return m;
}

// Sets environment variables for the lifetime of the object and puts the old
// values back afterwards.
class ScopedEnv {
  public:
    ScopedEnv() = default;
    ScopedEnv(std::initializer_list<std::pair<std::string, std::optional<std::string>>> vars) {
        for (const auto& [k, v] : vars) Set(k, v);
    }
    ~ScopedEnv() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                unsetenv(it->first.c_str());
            }
        }
    }
    void Set(const std::string& k, const std::optional<std::string>& v) {
        const char* old = std::getenv(k.c_str());
        saved_.emplace_back(k, old ? std::optional<std::string>(old) : std::nullopt);
        if (v) {
            setenv(k.c_str(), v->c_str(), 1);
        } else {
            unsetenv(k.c_str());
        }
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

struct ProcessResult {
    bool timed_out = false;
    bool exited = false;
    int exit_code = -1;
    int signal = 0;
    std::string out;
    std::string err;
};

struct ProcessOptions {
    std::map<std::string, std::optional<std::string>> env;  // nullopt removes a variable
    std::string cwd;
    int timeout_ms = 20000;
    std::vector<int> inherit_fds;  // descriptors the child keeps (FD_CLOEXEC cleared)
    // Called in the parent with the child's pid while it runs (for signals).
    std::function<void(pid_t)> while_running;
    // Run as this user and group, with no supplementary groups (needs root).
    std::optional<std::pair<uid_t, gid_t>> user;
    // The child's address space is limited to this many bytes (RLIMIT_AS).
    std::optional<rlim_t> address_space;
};

inline void WaitForChild(pid_t pid, ProcessResult& r) {
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) {
        r.exited = true;
        r.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        r.signal = WTERMSIG(status);
    }
}

// Runs a program with its output captured; kills it at the timeout.
inline ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& opt) {
    ProcessResult r;
    int out_pipe[2], err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) return r;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        for (int fd : opt.inherit_fds) fcntl(fd, F_SETFD, 0);
        for (const auto& [k, v] : opt.env) {
            if (v) {
                setenv(k.c_str(), v->c_str(), 1);
            } else {
                unsetenv(k.c_str());
            }
        }
        signal(SIGINT, SIG_DFL);
        if (opt.user && (setgroups(0, nullptr) != 0 ||
                         setresgid(opt.user->second, opt.user->second, opt.user->second) != 0 ||
                         setresuid(opt.user->first, opt.user->first, opt.user->first) != 0)) {
            _exit(125);
        }
        if (opt.address_space) {
            const rlimit limit{*opt.address_space, *opt.address_space};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(125);
        }
        if (!opt.cwd.empty() && chdir(opt.cwd.c_str()) != 0) _exit(126);
        execv(args[0], args.data());
        _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(opt.timeout_ms);
    bool out_open = true, err_open = true;
    bool callback_done = !opt.while_running;
    while (out_open || err_open) {
        if (!callback_done) {
            callback_done = true;
            opt.while_running(pid);
        }
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        deadline - std::chrono::steady_clock::now())
                                        .count());
        if (left <= 0) {
            r.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
        if (!out_open) fds[0].fd = -1;
        if (!err_open) fds[1].fd = -1;
        if (poll(fds, 2, left) <= 0) continue;
        char buf[4096];
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents == 0) continue;
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                (i == 0 ? out_open : err_open) = false;
            } else {
                (i == 0 ? r.out : r.err).append(buf, static_cast<std::size_t>(n));
            }
        }
    }
    close(out_pipe[0]);
    close(err_pipe[0]);
    WaitForChild(pid, r);
    return r;
}

// Runs fn in a forked copy of this process with its standard output captured;
// the child ends when fn ends the program (or with 99 when fn returns).
inline ProcessResult RunInChild(const std::function<void()>& fn, int timeout_s = 30) {
    ProcessResult r;
    int out_pipe[2];
    if (pipe(out_pipe) != 0) return r;
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        close(out_pipe[0]);
        dup2(out_pipe[1], 1);
        alarm(static_cast<unsigned>(timeout_s));
        fn();
        fflush(stdout);
        _exit(99);
    }
    close(out_pipe[1]);
    char buf[4096];
    for (;;) {
        ssize_t n = read(out_pipe[0], buf, sizeof buf);
        if (n <= 0) break;
        r.out.append(buf, static_cast<std::size_t>(n));
    }
    close(out_pipe[0]);
    WaitForChild(pid, r);
    r.timed_out = r.signal == SIGALRM;
    return r;
}

// An anonymous memory file of low memory's size, mapped here, as the loader
// makes it.
class SharedLowMemory {
  public:
    SharedLowMemory() {
        fd_ = memfd_create("spine-test-lowmem", MFD_CLOEXEC);
        EXPECT_GE(fd_, 0);
        EXPECT_EQ(ftruncate(fd_, pc::kLowMemorySize), 0);
        void* p = mmap(nullptr, pc::kLowMemorySize, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
        base_ = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
        EXPECT_NE(base_, nullptr);
    }
    ~SharedLowMemory() {
        if (base_) munmap(base_, pc::kLowMemorySize);
        if (fd_ >= 0) close(fd_);
    }
    SharedLowMemory(const SharedLowMemory&) = delete;
    SharedLowMemory& operator=(const SharedLowMemory&) = delete;

    int fd() const { return fd_; }
    uint8_t* at(uint16_t seg, uint16_t ofs) { return base_ + pc::Linear(seg, ofs); }
    uint16_t Word(uint16_t seg, uint16_t ofs) {
        uint8_t* p = at(seg, ofs);
        return static_cast<uint16_t>(p[0] | p[1] << 8);
    }
    void SetWord(uint16_t seg, uint16_t ofs, uint16_t v) {
        uint8_t* p = at(seg, ofs);
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
    }

  private:
    int fd_ = -1;
    uint8_t* base_ = nullptr;
};

}  // namespace spine_test
