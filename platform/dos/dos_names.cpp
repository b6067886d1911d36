// The names that lead back: for every DOS name the machine made from a host
// name, the host name it stands for, per host directory (as an emulator's
// drive cache keeps them). The table lies in low memory, so that the menu
// and the loader that runs its command resolve a path to the same host file.
#include <sys/stat.h>

#include <cstring>

#include "platform/devices/lowmem.h"
#include "platform/dos/dos_internal.h"

namespace pc::dos_detail {

namespace {

// Layout at kDosNamesSeg:0000: a signature, the bytes of records in use (a
// 32-bit word), then the records from kRecordsOfs. A record: its size (a
// word, all of it included), the alias flag, the host directory, the DOS name
// in upper case and the host name, each ended by a NUL.
constexpr uint8_t kSignature[4] = {'N', 'A', 'M', 1};
constexpr uint16_t kUsedOfs = 4;
constexpr std::size_t kRecordsOfs = 16;
constexpr std::size_t kCapacity = kDosNamesBytes - kRecordsOfs;
constexpr std::size_t kRecordHead = 3;

uint8_t* Table() {
    return LowPtr(kDosNamesSeg, 0);
}
std::size_t Used() {
    uint32_t used = 0;
    std::memcpy(&used, Table() + kUsedOfs, sizeof used);
    return used <= kCapacity ? used : 0;
}
void SetUsed(std::size_t used) {
    auto v = static_cast<uint32_t>(used);
    std::memcpy(Table() + kUsedOfs, &v, sizeof v);
}

std::string Key(const std::string& host_dir, std::string_view dos_name) {
    std::string key = host_dir;
    key += '\0';
    for (char c : dos_name) key += Upper(c);
    key += '\0';
    return key;
}

bool Present(const std::string& host_dir, const std::string& host_name) {
    struct stat st;
    std::string path = host_dir.empty() || host_dir.back() == '/' ? host_dir + host_name
                                                                  : host_dir + "/" + host_name;
    return lstat(path.c_str(), &st) == 0;
}

// One record as it lies in the table; `size` 0 when what lies there is no
// record (memory written by someone else), which ends every walk.
struct Record {
    std::size_t at = 0, size = 0;
    bool alias = false;
    std::string_view key;  // host directory, NUL, DOS name, NUL
    std::string_view host;
};

Record RecordAt(std::size_t at, std::size_t used) {
    Record r;
    const uint8_t* p = Table() + kRecordsOfs + at;
    std::size_t size = static_cast<std::size_t>(p[0] | p[1] << 8);
    if (size < kRecordHead + 4 || at + size > used || p[size - 1] != 0) return r;
    std::string_view body(reinterpret_cast<const char*>(p + kRecordHead), size - kRecordHead - 1);
    std::size_t dir_end = body.find('\0');
    if (dir_end == std::string_view::npos) return r;
    std::size_t name_end = body.find('\0', dir_end + 1);
    if (name_end == std::string_view::npos) return r;
    r.at = at;
    r.size = size;
    r.alias = p[2] != 0;
    r.key = body.substr(0, name_end + 1);
    r.host = body.substr(name_end + 1);
    return r;
}

template <typename Fn>
void ForEachRecord(Fn fn) {
    const std::size_t used = Used();
    for (std::size_t at = 0; at < used;) {
        Record r = RecordAt(at, used);
        if (r.size == 0 || !fn(r)) return;
        at += r.size;
    }
}

std::optional<Record> Find(const std::string& key) {
    std::optional<Record> found;
    ForEachRecord([&](const Record& r) {
        if (r.key != key) return true;
        found = r;
        return false;
    });
    return found;
}

void Remove(const Record& r) {
    const std::size_t used = Used();
    uint8_t* base = Table() + kRecordsOfs;
    std::memmove(base + r.at, base + r.at + r.size, used - r.at - r.size);
    SetUsed(used - r.size);
}

// Room for `size` more bytes; a full table first drops the names whose host
// entries are gone.
bool MakeRoom(std::size_t size) {
    if (Used() + size <= kCapacity) return true;
    for (std::size_t at = 0; at < Used();) {
        Record r = RecordAt(at, Used());
        if (r.size == 0) break;
        std::string_view dir = r.key.substr(0, r.key.find('\0'));
        if (!Present(std::string(dir), std::string(r.host))) {
            Remove(r);
        } else {
            at += r.size;
        }
    }
    return Used() + size <= kCapacity;
}

void Append(const std::string& key, const std::string& host_name, bool alias) {
    const std::size_t size = kRecordHead + key.size() + host_name.size() + 1;
    // A name that no table could hold is left to the rules for names never seen.
    if (size > 0xFFFF || !MakeRoom(size)) return;
    uint8_t* p = Table() + kRecordsOfs + Used();
    p[0] = static_cast<uint8_t>(size & 0xFF);
    p[1] = static_cast<uint8_t>(size >> 8);
    p[2] = alias ? 1 : 0;
    // The key runs straight on into the host name, whose terminator ends both.
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
    std::memcpy(p + kRecordHead, key.data(), key.size());
    std::memcpy(p + kRecordHead + key.size(), host_name.c_str(), host_name.size() + 1);
    SetUsed(Used() + size);
}

}  // namespace

void RememberName(const std::string& host_dir, std::string_view dos_name,
                  const std::string& host_name, bool alias) {
    // A NUL cannot be part of a host name; such a name is not kept.
    if (host_dir.find('\0') != std::string::npos || host_name.find('\0') != std::string::npos) {
        return;
    }
    const std::string key = Key(host_dir, dos_name);
    if (std::optional<Record> known = Find(key)) {
        // The first host name keeps its DOS name while it is there: a
        // look-alike that turns up later cannot take it over.
        if (known->host == host_name || Present(host_dir, std::string(known->host))) return;
        Remove(*known);
    }
    Append(key, host_name, alias);
}

std::optional<RememberedName> RememberedHostName(const std::string& host_dir,
                                                 std::string_view dos_name) {
    std::optional<Record> known = Find(Key(host_dir, dos_name));
    if (!known) return std::nullopt;
    return RememberedName{std::string(known->host), known->alias};
}

void ForgetNames() {
    std::memcpy(Table(), kSignature, sizeof kSignature);
    SetUsed(0);
}

void InitNames() {
    if (std::memcmp(Table(), kSignature, sizeof kSignature) != 0) ForgetNames();
}

}  // namespace pc::dos_detail
