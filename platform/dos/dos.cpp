// The DOS personality: drives over host directories, path names, the current
// drive and directories kept in low memory, find-first, the interrupt vector
// services of int 21h and the one errno table.
#include "platform/dos/dos.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/devices/devices.h"
#include "platform/dos/dos_internal.h"

namespace pc {

namespace {

constexpr int kDrives = 26;
constexpr uint8_t kDriveC = 2;

// Layout of the DOS state at kDosStateSeg:0000. The signature tells a machine
// that already ran DOS from fresh memory.
constexpr uint16_t kSignatureOfs = 0x0000;  // 4 bytes
constexpr uint16_t kDriveOfs = 0x0004;      // current drive, 0 = A:
constexpr uint16_t kDirsOfs = 0x0010;       // 26 entries of kDirBytes
constexpr std::size_t kDirBytes = 80;       // "\USR\BIN" and a NUL
constexpr uint8_t kSignature[4] = {'D', 'O', 'S', 1};

std::array<std::string, kDrives> g_roots;

using dos_detail::EqualNoCase;
using dos_detail::Upper;

std::string UpperAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = Upper(c);
    return r;
}
bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

std::string JoinHost(const std::string& dir, const std::string& name) {
    if (dir.empty() || dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// The current directory of a drive as stored: "\" or "\USR\BIN". Anything
// that does not look like that (memory written by someone else) reads as the root.
std::string StoredDir(uint8_t drive) {
    const uint8_t* p = LowPtr(kDosStateSeg, static_cast<uint16_t>(kDirsOfs + drive * kDirBytes));
    std::size_t n = 0;
    while (n < kDirBytes && p[n] != 0) ++n;
    if (n == kDirBytes || n == 0 || p[0] != '\\') return "\\";
    return std::string(reinterpret_cast<const char*>(p), n);
}
void StoreDir(uint8_t drive, const std::string& dir) {
    uint8_t buf[kDirBytes] = {};
    // The buffer's last byte stays 0: the copy leaves it the terminator.
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
    std::memcpy(buf, dir.data(), std::min(dir.size(), kDirBytes - 1));
    CopyToLow(kDosStateSeg, static_cast<uint16_t>(kDirsOfs + drive * kDirBytes), buf, kDirBytes);
}
bool StateValid() {
    uint8_t sig[4];
    CopyFromLow(sig, kDosStateSeg, kSignatureOfs, sizeof sig);
    return std::memcmp(sig, kSignature, sizeof sig) == 0;
}
void SetDrive(uint8_t drive) {
    SetMemB(kDosStateSeg, kDriveOfs, drive);
}

// A DOS path taken apart: drive, the components from the root with "." and
// ".." resolved (as written, not yet matched to host names), and whether it
// ended in a separator.
struct DosName {
    uint8_t drive = 0;
    std::vector<std::string> parts;
    bool trailing = false;
    bool valid = true;
};

std::vector<std::string> SplitComponents(std::string_view s) {
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && IsSeparator(s[i])) ++i;
        std::size_t start = i;
        while (i < s.size() && !IsSeparator(s[i])) ++i;
        if (i > start) parts.emplace_back(s.substr(start, i - start));
    }
    return parts;
}

DosName Parse(std::string_view path) {
    DosName n;
    n.drive = CurrentDrive();
    if (path.size() >= 2 && path[1] == ':') {
        char d = Upper(path[0]);
        if (d < 'A' || d > 'Z') {
            n.valid = false;
            return n;
        }
        n.drive = static_cast<uint8_t>(d - 'A');
        path.remove_prefix(2);
    }
    for (char c : path) {
        // A NUL cannot reach the host, and DOS refuses control characters in names.
        if (static_cast<unsigned char>(c) < 0x20) n.valid = false;
    }
    std::vector<std::string> start;
    if (path.empty() || !IsSeparator(path[0])) start = SplitComponents(StoredDir(n.drive));
    n.trailing = !path.empty() && IsSeparator(path.back());
    for (std::string& c : SplitComponents(path)) start.push_back(std::move(c));
    for (std::string& c : start) {
        if (c == ".") continue;
        if (c == "..") {
            // Above the root stays at the root, as DOS's expansion does.
            if (!n.parts.empty()) n.parts.pop_back();
            continue;
        }
        n.parts.push_back(std::move(c));
    }
    return n;
}

struct HostEntry {
    std::string name;  // the host's own name
    bool alias = false;
};

bool IsExecutableFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

std::vector<std::string> ListDir(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names.emplace_back(e->d_name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

bool Exists(const std::string& host) {
    struct stat st;
    return lstat(host.c_str(), &st) == 0;
}

// Whose a host entry is, as far as trusting it goes: the user's own or
// root's names are the ones a DOS name may lead to when several fit it.
bool OwnedByUserOrRoot(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && (st.st_uid == 0 || st.st_uid == geteuid());
}

// The host entry one DOS name in a host directory leads to, or why none: no
// host name fits, or several do (the look-alikes, host names).
struct Match {
    std::optional<HostEntry> entry;
    std::vector<std::string> look_alikes;
};

// One of the host names that fit a DOS name: the only one, else the only one
// owned by the user or root; more than one of those, or none, is ambiguous.
Match Choose(const std::string& dir, const std::vector<const std::string*>& fits, bool alias) {
    Match m;
    if (fits.empty()) return m;
    const std::string* trusted = fits.size() == 1 ? fits[0] : nullptr;
    int owned = 0;
    for (std::size_t i = 0; fits.size() > 1 && i < fits.size(); ++i) {
        if (!OwnedByUserOrRoot(JoinHost(dir, *fits[i]))) continue;
        trusted = fits[i];
        ++owned;
    }
    if (trusted && owned <= 1) {
        m.entry = HostEntry{*trusted, alias};
        return m;
    }
    for (const std::string* n : fits) m.look_alikes.push_back(*n);
    return m;
}

// The host entry of one DOS name in a host directory: the host name it was
// made from when the machine made it; else the host name that fits it
// without regard to case, chosen among several by Choose; failing all, an
// executable without extension stands for NAME.EXE, chosen the same way.
Match MatchEntry(const std::string& dir, const std::string& name) {
    if (auto known = dos_detail::RememberedHostName(dir, name)) {
        if (!Exists(JoinHost(dir, known->host))) return {};
        return Match{HostEntry{known->host, known->alias}, {}};
    }
    std::vector<std::string> names = ListDir(dir);
    std::vector<const std::string*> fits;
    for (const std::string& n : names) {
        if (EqualNoCase(n, name)) fits.push_back(&n);
    }
    if (!fits.empty()) return Choose(dir, fits, false);
    if (name.size() > 4 && EqualNoCase(std::string_view(name).substr(name.size() - 4), ".EXE")) {
        std::string_view base = std::string_view(name).substr(0, name.size() - 4);
        if (base.find('.') != std::string_view::npos) return {};
        for (const std::string& n : names) {
            if (EqualNoCase(n, base) && IsExecutableFile(JoinHost(dir, n))) fits.push_back(&n);
        }
        return Choose(dir, fits, true);
    }
    return {};
}

// The host paths of the look-alikes a match found in the host directory `dir`.
void AddLookAlikes(std::vector<std::string>* out, const std::string& dir, const Match& m) {
    if (!out) return;
    for (const std::string& a : m.look_alikes) out->push_back(JoinHost(dir, a));
}

// Host path of the first `count` components; nullopt when one of them is
// missing or ambiguous (then `look_alikes` holds the host paths that fit).
// With `remember`, the names matched on the way lead back to their host
// names from now on, as a find-first's result does.
std::optional<std::string> WalkHost(const DosName& n, std::size_t count,
                                    std::vector<std::string>* look_alikes = nullptr,
                                    bool remember = false) {
    std::string cur = DriveRoot(n.drive);
    if (cur.empty()) return std::nullopt;
    for (std::size_t i = 0; i < count; ++i) {
        Match m = MatchEntry(cur, n.parts[i]);
        if (!m.entry) {
            AddLookAlikes(look_alikes, cur, m);
            return std::nullopt;
        }
        if (remember) dos_detail::RememberName(cur, n.parts[i], m.entry->name, m.entry->alias);
        cur = JoinHost(cur, m.entry->name);
    }
    return cur;
}

bool IsDirectory(const std::string& host) {
    struct stat st;
    return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string DosDirString(const std::vector<std::string>& parts) {
    std::string s;
    for (const std::string& p : parts) {
        s += '\\';
        s += UpperAscii(p);
    }
    return s.empty() ? "\\" : s;
}

uint8_t AttributesOf(const std::string& host, const std::string& name, uint32_t& size) {
    struct stat st;
    size = 0;
    if (stat(host.c_str(), &st) != 0) return 0;
    uint8_t attr = 0;
    if (S_ISDIR(st.st_mode)) {
        attr |= 0x10;
    } else {
        attr |= 0x20;
        size = st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
    }
    if ((st.st_mode & 0222) == 0) attr |= 0x01;
    if (!name.empty() && name[0] == '.') attr |= 0x02;
    return attr;
}

// DOS find-first leaves out entries whose hidden, system or directory bits
// the mask does not ask for; read-only and archive never keep a file out.
bool AttributesMatch(uint8_t attr, uint8_t mask) {
    return (attr & 0x16 & ~mask) == 0;
}

bool HasNameNoCase(const std::vector<std::string>& names, const std::string& name) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return EqualNoCase(n, name); });
}

bool HasWildcard(std::string_view s) {
    return s.find_first_of("*?") != std::string_view::npos;
}

bool WildcardMatch(const std::string& pattern, const std::string& name) {
    // "*.*" matches every name, with or without an extension, as on DOS.
    std::string p = pattern == "*.*" ? "*" : pattern;
    return fnmatch(UpperAscii(p).c_str(), UpperAscii(name).c_str(), FNM_NOESCAPE) == 0;
}

void DosInt21(Registers& r) {
    switch (r.ah()) {
        case 0x25:  // set interrupt vector AL to DS:DX
            SetIntVector(r.al(), FarPtr{r.dx, r.ds});
            r.carry = false;
            break;
        case 0x35: {  // get interrupt vector AL into ES:BX
            FarPtr v = GetIntVector(r.al());
            r.bx = v.ofs;
            r.es = v.seg;
            r.carry = false;
            break;
        }
        default:
            r.ax = 1;  // invalid function number
            r.carry = true;
            break;
    }
}

}  // namespace

uint16_t MissingPathCode(const std::string& host_path) {
    std::size_t slash = host_path.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : host_path.substr(0, slash ? slash : 1);
    return IsDirectory(dir) ? 2 : 3;
}

uint16_t ErrnoToDos(int err, IoDirection dir) {
    switch (err) {
        case 0:
            return 0;
        case ENOENT:
            return 2;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return 3;
        case EMFILE:
        case ENFILE:
            return 4;
        case EACCES:
        case EPERM:
        case EISDIR:
        case ETXTBSY:
        case EBUSY:
        case EEXIST:
        case ENOTEMPTY:
            return 5;
        case EBADF:
            return 6;
        case ENOMEM:
        case E2BIG:
            return 8;
        case ENOEXEC:
        case ELIBBAD:
            return 11;
        case EXDEV:
            return 17;
        case EROFS:
            return 150;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return 101;
        case ENXIO:
        case ENODEV:
        case ENOMEDIUM:
            return 152;  // drive not ready
        case EIO:
        default:
            if (dir == IoDirection::Write) return 101;
            if (dir == IoDirection::Read) return 100;
            return err == EIO ? 100 : 5;
    }
}

std::string DriveRoot(uint8_t drive) {
    return drive < kDrives ? g_roots[drive] : std::string();
}

uint8_t CurrentDrive() {
    uint8_t d = MemB(kDosStateSeg, kDriveOfs);
    return d < kDrives ? d : kDriveC;
}

ShortString CurrentDirectory() {
    uint8_t d = CurrentDrive();
    std::string s(1, static_cast<char>('A' + d));
    s += ':';
    s += StoredDir(d);
    return ShortString(s);
}

std::string HostPath(std::string_view dos_path, std::vector<std::string>* look_alikes) {
    DosName n = Parse(dos_path);
    if (!n.valid) return {};
    std::string cur = DriveRoot(n.drive);
    if (cur.empty()) return {};
    bool matching = true;
    for (const std::string& part : n.parts) {
        std::optional<HostEntry> e;
        if (matching) {
            Match m = MatchEntry(cur, part);
            if (!m.look_alikes.empty()) {
                // Several host names fit and none can be told to be the
                // user's: the path names no file.
                AddLookAlikes(look_alikes, cur, m);
                return {};
            }
            e = m.entry;
        }
        if (!e && matching) {
            // A remembered name that is gone is created again under its own name.
            if (auto known = dos_detail::RememberedHostName(cur, part)) {
                if (!known->alias) e = HostEntry{known->host, false};
            }
            matching = false;
        }
        cur = JoinHost(cur, e ? e->name : part);
    }
    return cur;
}

std::string DosPathOfHost(std::string_view host_path) {
    if (host_path.empty()) return {};
    std::string abs(host_path);
    if (abs[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) return {};
        abs = JoinHost(cwd, abs);
    }
    bool real_path = false;
    if (char* real = realpath(abs.c_str(), nullptr)) {
        abs = real;
        std::free(real);
        real_path = true;
    }
    int best = -1;
    std::size_t best_len = 0;
    for (int d = 0; d < kDrives; ++d) {
        const std::string& root = g_roots[d];
        if (root.empty()) continue;
        bool inside = root == "/" || abs == root ||
                      (abs.size() > root.size() && abs.compare(0, root.size(), root) == 0 &&
                       abs[root.size()] == '/');
        if (inside && (best < 0 || root.size() > best_len)) {
            best = d;
            best_len = root.size();
        }
    }
    if (best < 0) return {};
    std::string rest = g_roots[best] == "/" ? abs : abs.substr(best_len);
    std::vector<std::string> parts = SplitComponents(rest);
    if (real_path) {
        std::string dir = g_roots[best];
        for (const std::string& p : parts) {
            dos_detail::RememberName(dir, p, p, false);
            dir = JoinHost(dir, p);
        }
    }
    std::string dos(1, static_cast<char>('A' + best));
    dos += ':';
    dos += DosDirString(parts);
    return dos;
}

std::string ExpandPath(std::string_view dos_path) {
    DosName n = Parse(dos_path);
    std::string s(1, static_cast<char>('A' + n.drive));
    s += ':';
    s += DosDirString(n.parts);
    if (n.trailing && !n.parts.empty()) s += "\\";
    return s;
}

ShortString FExpand(std::string_view dos_path) {
    std::string s = ExpandPath(dos_path);
    if (s.size() > kDosPathLimit) s.resize(kDosPathLimit);
    return ShortString(s);
}

void FSplit(std::string_view path, ShortString& dir, ShortString& name, ShortString& ext) {
    std::size_t cut = path.find_last_of("\\:");
    std::size_t file_start = cut == std::string_view::npos ? 0 : cut + 1;
    dir = ShortString(path.substr(0, file_start));
    std::string_view file = path.substr(file_start);
    std::size_t dot = file.find_last_of('.');
    if (dot == std::string_view::npos) {
        name = ShortString(file);
        ext = ShortString();
    } else {
        name = ShortString(file.substr(0, dot));
        ext = ShortString(file.substr(dot, 4));
    }
}

uint16_t ChDir(std::string_view dos_path) {
    if (uint16_t f = dos_detail::InjectedFault(DosOp::ChDir, dos_path)) return f;
    if (dos_path.empty()) return 3;
    DosName n = Parse(dos_path);
    if (!n.valid) return 3;
    if (DriveRoot(n.drive).empty()) return 15;  // invalid drive
    bool names_drive = dos_path.size() >= 2 && dos_path[1] == ':';
    if (names_drive && dos_path.size() == 2) {
        SetDrive(n.drive);
        return 0;
    }
    std::optional<std::string> host = WalkHost(n, n.parts.size());
    if (!host || !IsDirectory(*host)) return 3;
    std::string dir = DosDirString(n.parts);
    if (dir.size() >= kDirBytes) return 3;
    StoreDir(n.drive, dir);
    if (names_drive) SetDrive(n.drive);
    return 0;
}

uint16_t FindFirst(std::string_view dos_path, uint8_t attr_mask, SearchRec& found) {
    if (uint16_t f = dos_detail::InjectedFault(DosOp::FindFirst, dos_path)) return f;
    DosName n = Parse(dos_path);
    if (!n.valid || n.parts.empty() || n.trailing) return 3;
    // The directories on the way lead back to what was found here, so that
    // whoever opens the path later (the loader running it) opens this file.
    std::vector<std::string> look_alikes;
    std::optional<std::string> dir = WalkHost(n, n.parts.size() - 1, &look_alikes, true);
    if (!look_alikes.empty()) return 2;  // the name fits several host files
    if (!dir || !IsDirectory(*dir)) return 3;
    const std::string& last = n.parts.back();

    auto accept = [&](const std::string& host_name, const std::string& dos_name) {
        // A DOS name that already leads to another host name cannot stand for this one.
        auto known = dos_detail::RememberedHostName(*dir, dos_name);
        if (known && known->host != host_name && Exists(JoinHost(*dir, known->host))) return false;
        uint32_t size = 0;
        uint8_t attr = AttributesOf(JoinHost(*dir, host_name), host_name, size);
        if (attr == 0 || !AttributesMatch(attr, attr_mask)) return false;
        found.attr = attr;
        found.size = size;
        found.name = UpperAscii(dos_name);
        dos_detail::RememberName(*dir, dos_name, host_name, !EqualNoCase(dos_name, host_name));
        return true;
    };

    if (!HasWildcard(last)) {
        std::optional<HostEntry> e = MatchEntry(*dir, last).entry;
        if (!e) return 2;
        return accept(e->name, e->alias ? e->name + ".EXE" : e->name) ? 0 : 2;
    }
    std::vector<std::string> names = ListDir(*dir);
    for (const std::string& host_name : names) {
        if (WildcardMatch(last, host_name) && accept(host_name, host_name)) return 0;
        std::string alias = host_name + ".EXE";
        if (host_name.find('.') == std::string::npos && WildcardMatch(last, alias) &&
            IsExecutableFile(JoinHost(*dir, host_name)) && !HasNameNoCase(names, alias) &&
            accept(host_name, alias)) {
            return 0;
        }
    }
    return 18;  // no more files
}

FarPtr DosGetVector(uint8_t n) {
    if (GetIntVector(0x21).IsNull()) return GetIntVector(n);
    Registers r;
    r.ax = static_cast<uint16_t>(0x3500 | n);
    Intr(0x21, r);
    return FarPtr{r.bx, r.es};
}

void DosSetVector(uint8_t n, FarPtr handler) {
    if (GetIntVector(0x21).IsNull()) {
        SetIntVector(n, handler);
        return;
    }
    Registers r;
    r.ax = static_cast<uint16_t>(0x2500 | n);
    r.ds = handler.seg;
    r.dx = handler.ofs;
    Intr(0x21, r);
}

void InstallDosServices() {
    // The DOS kernel's code segment, below the BIOS's F000h.
    SetIntVector(0x21, RegisterFarProc(&DosInt21, 0x0070));
}

void InitDos() {
    ClearDosFaultsForTest();
    dos_detail::InitNames();
    if (const char* setting = std::getenv("DORVEK_DOS_FAULT"); setting && *setting) {
        std::string error;
        if (!SetDosFaultsFromText(setting, error)) {
            std::fprintf(stderr, "dorvek: DORVEK_DOS_FAULT ignored: %s\n", error.c_str());
        }
    }
    for (int d = 0; d < kDrives; ++d) {
        g_roots[d].clear();
        if (d < kDriveC) continue;
        std::string var = "DORVEK_DRIVE_";
        var += static_cast<char>('A' + d);
        const char* v = std::getenv(var.c_str());
        if (d == kDriveC && (!v || !*v)) v = "/";
        if (!v || !*v) continue;
        char* real = realpath(v, nullptr);
        if (!real || !IsDirectory(real)) {
            std::fprintf(stderr, "dorvek: %s=%s is not a directory; drive %c: does not exist\n",
                         var.c_str(), v, 'A' + d);
            std::free(real);
            continue;
        }
        g_roots[d] = real;
        std::free(real);
    }
    // The start directory's names lead back to it whether or not it becomes
    // the current directory.
    char cwd[PATH_MAX];
    std::string dos = getcwd(cwd, sizeof cwd) ? DosPathOfHost(cwd) : std::string();
    if (StateValid()) return;
    for (uint8_t d = 0; d < kDrives; ++d) StoreDir(d, "\\");
    SetDrive(kDriveC);
    if (!dos.empty()) {
        uint8_t d = static_cast<uint8_t>(dos[0] - 'A');
        std::string dir = dos.substr(2);
        if (dir.size() < kDirBytes) StoreDir(d, dir);
        SetDrive(d);
    }
    CopyToLow(kDosStateSeg, kSignatureOfs, kSignature, sizeof kSignature);
}

}  // namespace pc
