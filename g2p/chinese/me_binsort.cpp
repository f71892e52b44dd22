/*
 * Scores text features against a maximum-entropy model and turns the scores into class
 * probabilities. MEBinSortInit keeps only the block of offsets in memory; the sorted feature
 * entries stay in the library file. MEBinSortComputeProb calls MELookup once per group of three
 * templates, which reads that group's entries and adds the weights found to a shared score array,
 * then normalises the scores and picks the best class of each item.
 */
#include "g2p/chinese/me_binsort.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "g2p/g2p_message.h"

namespace {

uint32_t offset_at(const MEBINSORT* model, int i) {
    const uint8_t* p = model->block + 4 * i;
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
int boundary(const MEBINSORT* model, int b) { return model->block[1318 + b]; }
// Signed, unlike the boundaries, so a correction may be negative.
int correction(const MEBINSORT* model, int b) { return static_cast<int8_t>(model->block[1347 + b]); }

// The first item's class count holds for the whole batch; the cap keeps loops inside arrays sized
// by kMeClasses.
int class_count(const MEITEM* items) { return std::min<int>(items[0].class_count, kMeClasses); }

}  // namespace

MEBINSORT* MEBinSortInit(FILE* file, long position) {
    if (file == nullptr) return nullptr;
    auto* model = new (std::nothrow) MEBINSORT{};
    if (model == nullptr) return nullptr;
    bool ok = position >= 0 && std::fseek(file, position, SEEK_SET) == 0 &&
              std::fread(model->block, 1, kMeBlockSize, file) == static_cast<size_t>(kMeBlockSize);
    // Boundaries must not run backwards, because MELookup takes the difference of two neighbours
    // as a number of offsets.
    for (int b = 1; ok && b < kMeBoundaries; ++b) ok = boundary(model, b) >= boundary(model, b - 1);
    if (!ok) {
        g2p_print("\nError! ME model block is damaged!\n");
        delete model;
        return nullptr;
    }
    return model;
}

int MEBinSortFree(MEBINSORT* model) {
    if (model == nullptr) return 0;
    // Released with free, so this memory has to come from malloc or a relative of it.
    std::free(model->owned);
    delete model;
    return 1;
}

void MELookup(const TTEXTHANDLECHS* handle, const MEBINSORT* model, int t, const MEITEM* items, double* scores,
              int count) {
    if (handle == nullptr || model == nullptr || items == nullptr || scores == nullptr || count <= 0) return;
    if (t < 0 || t >= kMeTemplates) return;
    const auto* lib = static_cast<const TTEXTLIBCHS*>(handle->library);
    if (lib == nullptr || lib->file == nullptr) return;
    // One read covers the three templates of this call.
    const uint32_t first = offset_at(model, boundary(model, 2 * t));
    // Each template has two boundaries, one per class, so three templates span six: t = 3 covers
    // boundaries 6 to 12.
    const uint32_t last = offset_at(model, boundary(model, std::min(2 * t + 6, 28)));
    if (last < first || last - first > (1u << 26)) return;
    std::vector<uint8_t> bytes(last - first);
    if (!bytes.empty()) {
        const long at = static_cast<long>(lib->base) + static_cast<long>(first);
        if (at < 0 || std::fseek(lib->file, at, SEEK_SET) != 0 ||
            std::fread(bytes.data(), 1, bytes.size(), lib->file) != bytes.size())
            return;
    }
    const int classes = class_count(items);
    for (int u = t; u <= std::min(t + 2, kMeTemplates - 1); ++u) {
        for (int j = 0; j < classes; ++j) {
            const int b = 2 * u + j;
            const int a = boundary(model, b);
            const int offsets = boundary(model, b + 1) - a;
            const int c = correction(model, b);
            for (int k = 0; k < count; ++k) {
                if (items[k].features == nullptr || items[k].features[u] == nullptr) continue;
                const char* text = items[k].features[u];
                const int length = static_cast<int>(std::strlen(text));
                // Entries are grouped by text length, and the correction is the length of the
                // first group. With c = 3, a 5-byte feature uses slot 2, between offsets a + 2 and
                // a + 3.
                const int slot = length - c;
                if (slot < 0 || slot >= offsets || a + slot + 1 >= kMeOffsets) continue;
                const uint32_t lo = offset_at(model, a + slot);
                const uint32_t hi = offset_at(model, a + slot + 1);
                if (hi <= lo || lo < first || hi > last) continue;  // empty, or outside what was read
                // An entry is the text without a terminator, followed by a 4-byte float. For
                // 5-byte texts the stride is 9, so 45 bytes hold 5 entries.
                const uint32_t stride = static_cast<uint32_t>(length) + 4;
                const uint8_t* entries = bytes.data() + (lo - first);
                long low = 0;
                long high = static_cast<long>((hi - lo) / stride) - 1;
                while (low <= high) {
                    const long middle = (low + high) / 2;
                    const uint8_t* entry = entries + middle * stride;
                    const int order = std::memcmp(entry, text, static_cast<size_t>(length));
                    if (order > 0) {
                        high = middle - 1;
                    } else if (order < 0) {
                        low = middle + 1;
                    } else {
                        float weight;
                        // The float follows text of varying length and may be unaligned, so it is
                        // copied out, not read through a pointer.
                        std::memcpy(&weight, entry + length, sizeof weight);
                        // Scores are laid out class by class: with count = 4, item 2 of class 1 is
                        // at 6. A feature that is not found adds nothing.
                        scores[j * count + k] += weight;
                        break;
                    }
                }
            }
        }
    }
}

int MEBinSortComputeProb(const TTEXTHANDLECHS* handle, const MEBINSORT* model, MEITEM* items, int count,
                         const void* context) {
    if (items == nullptr || model == nullptr || context == nullptr) return 0;
    // Returns before class_count reads items[0], which an empty batch does not have.
    if (count <= 0) return 1;
    std::vector<double> scores(static_cast<size_t>(kMeClasses) * count, 0.0);
    std::vector<double> sums(count, 0.0);
    // The step has to match the three templates that MELookup covers; a smaller one would add
    // weights twice.
    for (int t = 0; t < kMeTemplates; t += 3) MELookup(handle, model, t, items, scores.data(), count);
    const int classes = class_count(items);
    for (int j = 0; j < classes; ++j)
        for (int k = 0; k < count; ++k) {
            // Exponentials divided by their sum give the probabilities: scores 1 and 0 become
            // about 0.73 and 0.27. With no feature found, two classes get 0.5 each.
            const double p = std::exp(scores[j * count + k]);
            if (items[k].prob != nullptr) items[k].prob[j] = p;
            sums[k] += p;
        }
    for (int k = 0; k < count; ++k) {
        items[k].best = 0;
        if (items[k].prob == nullptr) continue;
        for (int j = 0; j < classes; ++j) {
            items[k].prob[j] /= sums[k];
            // prob[best] is already divided by the sum, so like is compared with like. Only a
            // larger value replaces it, so a tie keeps the lower class.
            if (items[k].prob[j] > items[k].prob[items[k].best]) items[k].best = static_cast<uint16_t>(j);
        }
    }
    return 1;
}
