// The names that lead back: for every DOS name the machine made from a host
// name, the host name it stands for, per host directory (as an emulator's
// drive cache keeps them).
#include <sys/stat.h>

#include <unordered_map>

#include "platform/dos_internal.h"

namespace pc::dos_detail {

namespace {

// Key: the host directory, a NUL, the DOS name in upper case.
std::unordered_map<std::string, RememberedName> g_names;

std::string Key(const std::string& host_dir, std::string_view dos_name) {
    std::string key = host_dir;
    key += '\0';
    for (char c : dos_name) key += Upper(c);
    return key;
}

bool Present(const std::string& host_dir, const std::string& host_name) {
    struct stat st;
    std::string path = host_dir.empty() || host_dir.back() == '/' ? host_dir + host_name
                                                                  : host_dir + "/" + host_name;
    return lstat(path.c_str(), &st) == 0;
}

}  // namespace

void RememberName(const std::string& host_dir, std::string_view dos_name,
                  const std::string& host_name, bool alias) {
    auto [it, inserted] =
        g_names.try_emplace(Key(host_dir, dos_name), RememberedName{host_name, alias});
    // The first host name keeps its DOS name while it is there: a look-alike
    // that turns up later cannot take it over.
    if (!inserted && it->second.host != host_name && !Present(host_dir, it->second.host)) {
        it->second = RememberedName{host_name, alias};
    }
}

std::optional<RememberedName> RememberedHostName(const std::string& host_dir,
                                                 std::string_view dos_name) {
    auto it = g_names.find(Key(host_dir, dos_name));
    if (it == g_names.end()) return std::nullopt;
    return it->second;
}

void ForgetNames() {
    g_names.clear();
}

}  // namespace pc::dos_detail
