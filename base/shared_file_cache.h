#pragma once

// Read-only data loaded from a file once per process and shared by every user.
//
// A model, alphabet or lexicon that many handles and channels read but never write is
// kept once: shared_file_cache<T>::get(path, load) hands out shared pointers to one
// const object per file, and the object goes with its last user. The key is the kind
// of object (T and a tag, as one file may be read two ways), the canonical path and the
// file's identity (device, inode, size and modification time), so a file replaced on
// disk is read anew while users of the old copy keep theirs.
//
// Thread safety: get() may be called from any thread. Two callers asking for the same
// key at once load it once: the second waits for the first. A failed load (null from
// `load`, or an exception) is not remembered, so a later call tries again.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>

namespace base_tools {

/// The identity of a file as the cache keys it; `ok` false when it cannot be stat'ed.
struct file_identity {
    bool ok = false;
    std::string canonical_path;
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t mtime_ns = 0;
};
file_identity identify_file(const std::string& path);

namespace detail {

// One slot per key; its mutex serialises the loads of that key only.
struct shared_file_slot {
    std::mutex load;
    std::weak_ptr<const void> object;
};

// Finds or makes the slot of a key (dropping slots whose object is gone).
std::shared_ptr<shared_file_slot> slot_of(const std::string& key);

}  // namespace detail

template <class T>
class shared_file_cache {
public:
    /// Loader: the object read from the path as given, or null after reporting why.
    using loader = std::function<std::unique_ptr<T>(const std::string& path)>;

    /// The shared object of `path` for this kind (`tag` tells apart two readings of one
    /// file), loading it with `load` when no user holds it; null when the load fails.
    /// A path that cannot be stat'ed goes to `load` uncached, which reports the failure.
    static std::shared_ptr<const T> get(const std::string& path, const char* tag, const loader& load) {
        const file_identity id = identify_file(path);
        if (!id.ok) return std::shared_ptr<const T>(load(path));
        const std::string key = std::string(typeid(T).name()) + '\n' + tag + '\n' + id.canonical_path + '\n' +
                                std::to_string(id.device) + ':' + std::to_string(id.inode) + ':' +
                                std::to_string(id.size) + ':' + std::to_string(id.mtime_ns);
        const std::shared_ptr<detail::shared_file_slot> slot = detail::slot_of(key);
        std::lock_guard<std::mutex> guard(slot->load);
        if (std::shared_ptr<const void> held = slot->object.lock())
            return std::shared_ptr<const T>(held, static_cast<const T*>(held.get()));
        std::shared_ptr<const T> made(load(path));
        if (made != nullptr) slot->object = std::shared_ptr<const void>(made, made.get());
        return made;
    }
};

}  // namespace base_tools
