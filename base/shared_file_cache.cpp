#include "base/shared_file_cache.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <system_error>

namespace base_tools {

file_identity identify_file(const std::string& path) {
    file_identity id;
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return id;
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::canonical(path, ec);
    if (ec) return id;
    id.canonical_path = canonical.string();
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    id.size = static_cast<std::uint64_t>(st.st_size);
    id.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.ok = true;
    return id;
}

namespace detail {

namespace {
std::mutex g_slots_lock;
// Slots by key; a slot whose object expired stays until the next insertion sweeps it.
std::map<std::string, std::shared_ptr<shared_file_slot>>& slots() {
    static auto* table = new std::map<std::string, std::shared_ptr<shared_file_slot>>();
    return *table;
}
}  // namespace

std::shared_ptr<shared_file_slot> slot_of(const std::string& key) {
    std::lock_guard<std::mutex> guard(g_slots_lock);
    auto& table = slots();
    const auto it = table.find(key);
    if (it != table.end()) return it->second;
    // A slot nobody else holds (slots are handed out under this lock) and whose object is
    // gone can go; its lock orders this read after the last load's write.
    for (auto at = table.begin(); at != table.end();) {
        bool gone = false;
        if (at->second.use_count() == 1) {
            // Only tried: a wait here, under the table lock, could close a cycle with a
            // loader that opens another file.
            std::unique_lock<std::mutex> slot_guard(at->second->load, std::try_to_lock);
            gone = slot_guard.owns_lock() && at->second->object.expired();
        }
        at = gone ? table.erase(at) : std::next(at);
    }
    return table.emplace(key, std::make_shared<shared_file_slot>()).first->second;
}

}  // namespace detail
}  // namespace base_tools
