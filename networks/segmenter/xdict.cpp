#include "networks/segmenter/xdict.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/regular_file.h"
#include "networks/segmenter/crc32.h"
#include "networks/segmenter/seg_platform.h"
#include "networks/segmenter/xdb.h"
#include "networks/segmenter/xtree.h"

namespace {

constexpr int kCacheSeed = 999983;
constexpr int kCacheSlots = 31;

xdict_t new_link(void* store, int xmode) {
    auto* link = new (std::nothrow) scws_xdict;
    if (link == nullptr) return nullptr;
    link->xdict = store;
    link->xmode = xmode;
    link->ref.store(1);
    link->next = nullptr;
    return link;
}

void free_store(xdict_t link) {
    if (link->xmode == SCWS_XDICT_MEM)
        xtree_free(static_cast<xtree_t>(link->xdict));
    else
        xdb_close(static_cast<xdb_t>(link->xdict));
}

// A link over an open XDB file: the file itself, or its copy in a tree.
xdict_t link_over(xdb_t x, int mode) {
    if (mode & DICT_OPEN_MEMORY) {
        xtree_t xt = xdb_to_xtree(x, nullptr);
        if (xt != nullptr) {
            xdb_close(x);
            xdict_t link = new_link(xt, SCWS_XDICT_MEM);
            if (link == nullptr) xtree_free(xt);
            return link;
        }
    }
    xdict_t link = new_link(x, SCWS_XDICT_XDB);
    if (link == nullptr) xdb_close(x);
    return link;
}

// Decimal number at the start of `text` as the C library reads it; 0 when there is none.
float read_number(const std::string& text) {
    const char* begin = text.c_str();
    if (*begin == '+') ++begin;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(begin, text.c_str() + text.size(), value);
    if (ec != std::errc() || !std::isfinite(value)) return 0.0f;
    (void)ptr;
    return static_cast<float>(value);
}

bool is_field_sep(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Words met so far while parsing a text, by key. Inserting the lines' words into the tree
// as they come would walk a chain per word when the text is sorted (quadratic); the tree
// is filled from here once, in shuffled order, then balanced.
using word_index = std::unordered_map<std::string, scws_word*>;

scws_word* word_record(xtree_t xt, word_index& index, const std::string& key) {
    const auto found = index.find(key);
    if (found != index.end()) return found->second;
    auto* rec = static_cast<scws_word*>(pmalloc_z(xt->p, sizeof(scws_word)));
    if (rec != nullptr) index.emplace(key, rec);
    return rec;
}

bool add_line(xtree_t xt, word_index& index, const std::string& line, const unsigned char* mblen) {
    if (line.empty() || line[0] == ';' || line[0] == '#') return true;
    std::string fields[4];
    int count = 0;
    std::size_t i = 0;
    while (count < 4) {
        while (i < line.size() && is_field_sep(line[i])) ++i;
        if (i >= line.size()) break;
        const std::size_t start = i;
        while (i < line.size() && !is_field_sep(line[i])) ++i;
        fields[count++] = line.substr(start, i - start);
    }
    if (count == 0) return true;
    const std::string& word = fields[0];
    // Keys over 240 bytes cannot live in the cache; leaving them out everywhere keeps
    // a first load and a cached one alike.
    if (word.size() > XDB_MAXKLEN) return true;
    const int wlen = static_cast<int>(word.size());
    scws_word* rec = word_record(xt, index, word);
    if (rec == nullptr) return false;
    rec->flag |= WORD_FULL;
    rec->tf = count > 1 ? read_number(fields[1]) : 1.0f;
    rec->idf = count > 2 ? read_number(fields[2]) : 1.0f;
    std::memset(rec->attr, 0, sizeof rec->attr);
    if (count > 3)
        std::strncpy(rec->attr, fields[3].c_str(), 2);
    else
        rec->attr[0] = '@';
    // Proper prefixes of two or more characters.
    int end = 0, chars = 0;
    while (true) {
        const int step = std::max(1, static_cast<int>(mblen[static_cast<unsigned char>(word[static_cast<std::size_t>(end)])]));
        if (end + step >= wlen) break;
        end += step;
        if (++chars < 2) continue;
        scws_word* pre = word_record(xt, index, word.substr(0, static_cast<std::size_t>(end)));
        if (pre == nullptr) return false;
        pre->flag |= WORD_PREFIX;
    }
    return true;
}

// The CRC-32 of the rest of the file; false when it cannot be read.
bool text_checksum(std::FILE* in, std::uint32_t* crc) {
    unsigned char block[16384];
    std::uint32_t c = 0;
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, in)) > 0) c = scws_crc32_update(c, block, got);
    if (std::ferror(in)) return false;
    *crc = c;
    return true;
}

// Parses the text from the current position of `in` (which stays open).
xtree_t parse_text(std::FILE* in, const unsigned char* mblen) {
    xtree_t xt = xtree_new(kCacheSeed, kCacheSlots);
    char* buf = nullptr;
    std::size_t cap = 0;
    bool ok = xt != nullptr;
    word_index index;
    // Whole lines: a long line is one (skipped) entry, never two bogus ones.
    while (ok) {
        const ssize_t got = getline(&buf, &cap, in);
        if (got < 0) break;
        try {
            ok = add_line(xt, index, std::string(buf, static_cast<std::size_t>(got)), mblen);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    if (ok) {
        try {
            std::vector<word_index::value_type*> order;
            order.reserve(index.size());
            for (auto& entry : index) order.push_back(&entry);
            std::shuffle(order.begin(), order.end(), std::mt19937(999983));
            for (auto* entry : order)
                xtree_nput(xt, entry->second, sizeof(scws_word), entry->first.data(),
                           static_cast<int>(entry->first.size()));
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    if (std::ferror(in)) ok = false;
    std::free(buf);
    if (!ok) {
        xtree_free(xt);
        return nullptr;
    }
    xtree_optimize(xt);
    return xt;
}

bool same_stamp(const xdb_stamp& a, const xdb_stamp& b) {
    return a.size == b.size && a.crc == b.crc && a.mtime == b.mtime;
}

// The cache of the text when it is sound and bound to this very text; null otherwise.
xdb_t open_cache(int dirfd, const std::string& name, const xdb_stamp& stamp) {
    const int fd = seg_platform::open_private_file(dirfd, name);
    if (fd < 0) return nullptr;
    xdb_t x = xdb_fdopen(fd, 'r');
    if (x == nullptr) return nullptr;
    if (x->base != kCacheSeed || x->prime != kCacheSlots || !same_stamp(x->stamp, stamp)) {
        xdb_close(x);
        return nullptr;
    }
    return x;
}

// Writes the tree to a temporary file and renames it into place; failures leave no file.
void write_cache(int dirfd, const std::string& name, xtree_t xt, const xdb_stamp& stamp) {
    std::string temp;
    const int fd = seg_platform::create_private_temp(dirfd, name, &temp);
    if (fd < 0) return;
    xdb_t x = xdb_fdcreate(fd, xt->base, xt->prime);
    bool ok = x != nullptr && xtree_write_xdb(xt, x) == 0 && xdb_set_stamp(x, stamp) == 0;
    if (x != nullptr && xdb_close(x) != 0) ok = false;
    if (!ok || renameat(dirfd, temp.c_str(), dirfd, name.c_str()) != 0) unlinkat(dirfd, temp.c_str(), 0);
}

}  // namespace

xdict_t _xdict_open_txt(const char* fpath, int mode, const unsigned char* mblen) {
    if (fpath == nullptr || mblen == nullptr) return nullptr;
    try {
        const std::string path = seg_platform::absolute_path(fpath);
        if (path.empty()) return nullptr;
        // One open serves the stamp, the checksum and the parse.
        const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(base_tools::fopen_regular(path, "rb"), &std::fclose);
        xdb_stamp stamp{};
        bool cacheable = false;
        if (in == nullptr || !seg_platform::file_stamp(fileno(in.get()), &stamp, &cacheable)) return nullptr;
        char name[32];
        std::snprintf(name, sizeof name, "scws-%08x.xdb", scws_crc32(path.c_str()));
        const int dirfd = cacheable ? seg_platform::open_private_dir() : -1;
        if (dirfd >= 0) {
            // The cache is bound to the text's bytes too: a replacement of the same size
            // with its time kept (cp -p, tar) must not be served the old words.
            if (!text_checksum(in.get(), &stamp.crc) || std::fseek(in.get(), 0, SEEK_SET) != 0) {
                close(dirfd);
                return nullptr;
            }
            // Prefixes end at character boundaries: a cache parsed with another charset's
            // character lengths holds other prefixes.
            stamp.crc = scws_crc32_update(stamp.crc, mblen, 256);
            xdb_t x = open_cache(dirfd, name, stamp);
            if (x != nullptr) {
                close(dirfd);
                return link_over(x, mode);
            }
        }
        xtree_t xt = parse_text(in.get(), mblen);
        if (xt != nullptr && dirfd >= 0) write_cache(dirfd, name, xt, stamp);
        if (dirfd >= 0) close(dirfd);
        if (xt == nullptr) return nullptr;
        xdict_t link = new_link(xt, SCWS_XDICT_MEM);
        if (link == nullptr) xtree_free(xt);
        return link;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

xdict_t xdict_open(const char* fpath, int mode) {
    xdb_t x = xdb_open(fpath, 'r');
    if (x == nullptr) return nullptr;
    return link_over(x, mode);
}

xdict_t xdict_add(xdict_t xd, const char* fpath, int mode, const unsigned char* mblen) {
    xdict_t link = (mode & DICT_OPEN_TEXT) ? _xdict_open_txt(fpath, mode, mblen) : xdict_open(fpath, mode);
    if (link == nullptr) return xd;
    link->next = xd;
    return link;
}

namespace {

scws_word* query_link(xdict_t link, const char* key, int len) {
    if (link->xmode == SCWS_XDICT_MEM) {
        int vlen = 0;
        auto* rec = static_cast<scws_word*>(xtree_nget(static_cast<xtree_t>(link->xdict), key, len, &vlen));
        return rec != nullptr && vlen == sizeof(scws_word) ? rec : nullptr;
    }
    unsigned int vlen = 0;
    void* value = xdb_nget(static_cast<xdb_t>(link->xdict), key, len, &vlen);
    if (value == nullptr) return nullptr;
    if (vlen != sizeof(scws_word)) {
        std::free(value);
        return nullptr;
    }
    auto* rec = static_cast<scws_word*>(std::malloc(sizeof(scws_word)));
    if (rec != nullptr) {
        std::memcpy(rec, value, sizeof(scws_word));
        rec->attr[2] = '\0';
        rec->flag |= WORD_ALLOCATED;
    }
    std::free(value);
    return rec;
}

// A record the caller may change: dictionary records stay untouched, since other
// segmenters may be reading them.
scws_word* owned(scws_word* rec) {
    if (rec->flag & WORD_ALLOCATED) return rec;
    auto* copy = static_cast<scws_word*>(std::malloc(sizeof(scws_word)));
    if (copy == nullptr) return nullptr;
    *copy = *rec;
    copy->flag |= WORD_ALLOCATED;
    return copy;
}

void drop(scws_word* rec) {
    if (rec != nullptr && (rec->flag & WORD_ALLOCATED)) std::free(rec);
}

}  // namespace

scws_word* xdict_query(xdict_t xd, const char* key, int len) {
    if (key == nullptr || len <= 0) return nullptr;
    scws_word* kept = nullptr;
    for (xdict_t link = xd; link != nullptr; link = link->next) {
        scws_word* rec = query_link(link, key, len);
        if (rec == nullptr) continue;
        if (kept == nullptr) {
            if ((rec->flag & (WORD_FULL | WORD_PREFIX)) == (WORD_FULL | WORD_PREFIX)) return rec;
            kept = rec;
            continue;
        }
        if ((kept->flag & WORD_FULL) && (rec->flag & WORD_PREFIX)) {
            drop(rec);
            scws_word* out = owned(kept);
            if (out != nullptr) out->flag |= WORD_PREFIX;
            return out;
        }
        if ((rec->flag & WORD_FULL) && (kept->flag & WORD_PREFIX)) {
            drop(kept);
            scws_word* out = owned(rec);
            if (out != nullptr) out->flag |= WORD_PREFIX;
            return out;
        }
        drop(rec);
    }
    return kept;
}

xdict_t xdict_fork(xdict_t xd) {
    for (xdict_t link = xd; link != nullptr; link = link->next) link->ref.fetch_add(1);
    return xd;
}

void xdict_close(xdict_t xd) {
    while (xd != nullptr) {
        xdict_t next = xd->next;
        if (xd->ref.fetch_sub(1) == 1) {
            free_store(xd);
            delete xd;
        }
        xd = next;
    }
}
