/*
 * Loads, builds, checks and writes a set of mean and variance vectors, mixtures, GMMs, transition
 * matrices and HMMs that refer to each other by index. Both read functions wrap their input in a
 * Reader, and parse empties the set, runs the reader and empties it again on failure. The add
 * functions append one record and return its index, or −1. References between records are checked
 * in finish, which also derives the tee probabilities and dense matrices and alone marks the set
 * as loaded. Vector values live in the blocks of a FloatStore, and records hold spans into them.
 */
#include "recognizer/acoustic/gmm_model_set.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <ostream>

#include "base/regular_file.h"

namespace DX_SR {

static_assert(std::endian::native == std::endian::little,
              "model files are little-endian and read straight into arrays");

namespace {

// ln(2π), the constant each dimension adds to a Gaussian's log normaliser in addVarVec.
constexpr double kLog2Pi = 1.8378770664093456;
// The largest exclusive end stored in startEnd is the state count itself, so 32767 is the highest
// count an int16_t can hold.
constexpr int32_t kMaxStates = 32767;  // start-end pairs are 16-bit
// Dense matrices cost nStates^2 floats from 4 * nStates file bytes; a damaged state
// count must not turn a small file into gigabytes. Real sets need far less.
constexpr int64_t kMaxDenseEntries = int64_t{1} << 24;
const char* const kSetPrefix = "IModelsFactory::_if_config::";

// Bounds-checked view of the file bytes: bytes in memory, or the first `size` bytes of
// a stream read block by block into one buffer that is reused (a whole-file buffer of
// tens of megabytes cost more in fresh pages than the parsing).
class Cursor {
public:
    // With bytes in memory everything counts as buffered from the start, so refill is not needed
    // and a read beyond the end is refused by the size test alone.
    Cursor(const uint8_t* data, size_t size) : p_(data), left_(size), buffered_(size) {}
    // With a stream nothing is buffered yet; the first read triggers refill.
    Cursor(std::istream& in, size_t size) : left_(size), stream_(&in) {}
    /// Bytes of the image not yet taken.
    size_t remaining() const { return left_; }
    /// True when the stream ended or failed before the size it was given.
    bool short_read() const { return short_read_; }
    // Copies n bytes, crossing block borders where needed: a request for 6 with 4 buffered copies
    // 4, refills and copies 2. A request for 0 bytes succeeds without touching either pointer.
    bool bytes(void* dst, size_t n) {
        // Tested before anything is copied, so a request beyond the image leaves the position
        // unchanged.
        if (n > left_) return false;
        auto* out = static_cast<uint8_t*>(dst);
        while (n != 0) {
            if (buffered_ == 0 && !refill()) return false;
            const size_t take = std::min(n, buffered_);
            std::memcpy(out, p_, take);
            out += take;
            p_ += take;
            buffered_ -= take;
            left_ -= take;
            n -= take;
        }
        return true;
    }
    bool i32(int32_t& v) { return bytes(&v, 4); }
    bool f32(float& v) { return bytes(&v, 4); }
    template <class T>
    bool array(std::vector<T>& v, int64_t n) {
        // Dividing the remaining bytes avoids an overflow in n × sizeof(T). The test comes before
        // resize, so a damaged count cannot allocate more than the rest of the file could fill.
        if (n < 0 || static_cast<uint64_t>(n) > left_ / sizeof(T)) return false;
        v.resize(static_cast<size_t>(n));
        return bytes(v.data(), static_cast<size_t>(n) * sizeof(T));
    }

private:
    static constexpr size_t kBlock = size_t{1} << 20;

    // Replaces the block's contents, which is correct only because bytes calls it when nothing is
    // buffered. It returns false for a memory cursor and after an earlier failure.
    bool refill() {
        if (stream_ == nullptr || short_read_) return false;
        if (block_ == nullptr) block_.reset(new uint8_t[kBlock]);
        // Limited to the bytes still expected, so data appended to the file after its size was
        // taken is not read.
        stream_->read(reinterpret_cast<char*>(block_.get()), static_cast<std::streamsize>(std::min(kBlock, left_)));
        // Fewer bytes than asked for are accepted, as bytes simply calls again. Getting none while
        // some are still due means the stream ended early, and the flag then stops further
        // attempts.
        const std::streamsize got = stream_->gcount();
        if (got <= 0) {
            short_read_ = true;
            return false;
        }
        p_ = block_.get();
        buffered_ = static_cast<size_t>(got);
        return true;
    }

    const uint8_t* p_ = nullptr;
    size_t left_ = 0;                    // bytes of the image not yet taken
    size_t buffered_ = 0;                // of them, bytes available at p_
    std::istream* stream_ = nullptr;     // source of the rest, or null
    std::unique_ptr<uint8_t[]> block_;   // the stream's block (not zeroed: reads overwrite it)
    bool short_read_ = false;            // the stream gave out before the size
};

// Writes the raw bytes of v, so T must be a plain value type. The counterpart on the reading side
// is Cursor::bytes.
template <class T>
void put(std::ostream& out, const T& v) {
    out.write(reinterpret_cast<const char*>(&v), sizeof(T));
}
template <class T>
void put_array(std::ostream& out, std::span<const T> v) {
    if (!v.empty()) out.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size_bytes()));
}
template <class T>
void put_array(std::ostream& out, const std::vector<T>& v) {
    put_array(out, std::span<const T>(v));
}
// Writes the start shared by all records: four tag bytes, the name length and the name.
// Reader::head reads the same three parts in this order.
void put_head(std::ostream& out, const char* tag, const std::string& name) {
    out.write(tag, 4);
    // Names are stored as they go to the file (builders add the terminating zero).
    put(out, static_cast<int32_t>(name.size()));
    if (!name.empty()) out.write(name.data(), static_cast<std::streamsize>(name.size()));
}

// A builder's name as the file holds it: the text with its terminating zero.
std::string stored_name(const std::string& text) { return text.empty() ? text : text + '\0'; }

// Makes a four-byte tag printable for messages: bytes outside printable ASCII become escapes, so
// J, M, 0, A with a zero byte in third place reads JM\x00A. The tag has no terminator, hence the
// fixed count of four.
std::string tag_text(const char tag[4]) {
    std::string s;
    for (int i = 0; i < 4; ++i) {
        const unsigned char c = static_cast<unsigned char>(tag[i]);
        if (c >= 32 && c < 127) {
            s += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            s += hex;
        }
    }
    return s;
}

std::string text(const std::string& name) { return std::string(GmmModelSet::name_text(name)); }

// kLogZero is accepted by comparison, as it stands for the log of zero in weights and transitions.
// NaN fails both tests.
bool is_floatish(float v) { return std::isfinite(v) || v == GmmModelSet::kLogZero; }

// The scorers divide by every variance: one so small that its inverse overflows (below
// about 2.9e-39) would turn scores into infinities and NaNs.
bool usable_variance(float v) { return v > 0.0f && std::isfinite(v) && std::isfinite(1.0f / v); }

}  // namespace

// Both macros record the message with its source position and yield −1, so a caller can report and
// return in one statement. The first is for Reader, which works through its set reference, the
// second for the set's own methods.
#define YK_SET_FAIL(msg) set.fail(__FILE_NAME__, __LINE__, (msg))
#define YK_FAIL(msg) fail(__FILE_NAME__, __LINE__, (msg))

// Reads one file image into a set.
class GmmModelSet::Reader {
public:
    Reader(GmmModelSet& s, const uint8_t* data, size_t size) : set(s), in(data, size) {}
    Reader(GmmModelSet& s, std::istream& stream, size_t size) : set(s), in(stream, size) {}

    // Reads the header, then the record tables in fixed order, then the hybrid flag and priors.
    // Indices are stored as they come and are judged in finish, once all tables are complete.
    int run() {
        char tag[4];
        const std::string rb = std::string(kSetPrefix) + "readBinary - ";
        if (!in.bytes(tag, 4)) return YK_SET_FAIL(rb + "error reading ID");
        if (std::memcmp(tag, "JMBI", 4) != 0) return YK_SET_FAIL(rb + "invalid ID = " + tag_text(tag));
        static const char* const names[7] = {"vecSize", "nMeanVecs", "nVarVecs", "nMixtures",
                                             "nGMMs",   "nTransMats", "nHMMs"};
        int32_t head[7];
        for (int i = 0; i < 7; ++i) {
            if (!in.i32(head[i])) return YK_SET_FAIL(rb + "error reading " + names[i]);
            if (head[i] < 0) return YK_SET_FAIL(rb + "negative " + names[i]);
        }
        // Must be known before the first vector record, because the file does not repeat the
        // length there: floats reads exactly n values each time.
        set.vecSize_ = head[0];
        n = head[0];
        // The smallest record of each kind bounds how many records the rest of the
        // file can hold; room is reserved for no more than that. A declared count
        // past it is not refused here: reading then runs out of bytes inside or
        // before a record and reports that record's own message.
        const int64_t min_size[6] = {8 + 4 * int64_t{n}, 12 + 8 * int64_t{n}, 12, 16, 12, 16};
        // With a vector size of 39 a mean record takes at least 164 bytes, so 1640 remaining bytes
        // allow room for 10 records, even if the header declares a million.
        const int64_t left = static_cast<int64_t>(in.remaining());
        auto room = [&](int k) { return static_cast<size_t>(std::min<int64_t>(head[k + 1], left / min_size[k])); };
        set.meanVecs_.reserve(room(0));
        set.varVecs_.reserve(room(1));
        // One run of n floats per mean and two per variance vector. Reserving them together lets a
        // well-formed file fill a single block.
        set.floats_.reserve((room(0) + 2 * room(1)) * static_cast<size_t>(n));
        set.mixtures_.reserve(room(2));
        set.gmms_.reserve(room(3));
        set.transMats_.reserve(room(4));
        set.hmms_.reserve(room(5));
        for (int i = 0; i < head[1]; ++i)
            if (readBinaryMeanVec() != 0) return -1;
        for (int i = 0; i < head[2]; ++i)
            if (readBinaryVarVec() != 0) return -1;
        for (int i = 0; i < head[3]; ++i)
            if (readBinaryMixture() != 0) return -1;
        for (int i = 0; i < head[4]; ++i)
            if (readBinaryGMM() != 0) return -1;
        for (int i = 0; i < head[5]; ++i)
            if (readBinaryTransMat() != 0) return -1;
        for (int i = 0; i < head[6]; ++i)
            if (readBinaryHMM() != 0) return -1;
        uint8_t hybrid = 0;
        if (!in.bytes(&hybrid, 1)) return YK_SET_FAIL(rb + "error reading hybridMode");
        set.hybridMode_ = hybrid != 0;
        // The priors are present only when the flag is set and there is at least one HMM, one
        // float per HMM. write_binary uses the same condition, and the two must stay equal.
        if (set.hybridMode_ && !set.hmms_.empty()) {
            if (!in.array(set.logPriors_, static_cast<int64_t>(set.hmms_.size())))
                return YK_SET_FAIL(rb + "error reading logPriors");
        }
        // The tables are only stored at this point; finish decides whether they fit together.
        return set.finish();
    }

private:
    // Reads vecSize floats into the set's store.
    bool floats(std::span<const float>& out) {
        // The size is tested before take, so a truncated record uses up no store space, and the
        // span is set only after its values have arrived. A vector size of 0 gives empty spans.
        const size_t count = static_cast<size_t>(n);
        if (count > in.remaining() / sizeof(float)) return false;
        float* at = set.floats_.take(count);
        if (!in.bytes(at, count * sizeof(float))) return false;
        out = std::span<const float>(at, count);
        return true;
    }

    // Reads the tag and name of a record; `what` is the reader's name.
    int head(const char* want, const char* what, std::string& name) {
        // Set before the first message can arise, since prefix builds its text from it and the
        // rest of the record's reader relies on it too.
        m_what = what;
        char tag[4];
        if (!in.bytes(tag, 4)) return YK_SET_FAIL(prefix() + "error reading ID");
        if (std::memcmp(tag, want, 4) != 0) return YK_SET_FAIL(prefix() + "invalid ID = " + tag_text(tag));
        int32_t len = 0;
        if (!in.i32(len)) return YK_SET_FAIL(prefix() + "error reading name length");
        // A length of zero or below leaves the name empty, and reading goes on with the record's
        // next field.
        if (len > 0) {
            // Tested before the string grows, so a damaged length cannot cause a huge allocation.
            if (static_cast<size_t>(len) > in.remaining()) return YK_SET_FAIL(prefix() + "error reading name");
            // Kept as read, terminating zero and all; look-ups compare the text
            // before the first zero.
            name.assign(static_cast<size_t>(len), '\0');
            if (!in.bytes(name.data(), name.size())) return YK_SET_FAIL(prefix() + "error reading name");
        }
        return 0;
    }

    // Like the other record readers, it fills a local record and appends it only when complete, so
    // the table holds no half-read entry.
    int readBinaryMeanVec() {
        MeanVec r;
        if (head("JMMN", "readBinaryMeanVec", r.name) != 0) return -1;
        if (!floats(r.means)) return YK_SET_FAIL(prefix() + "error reading means");
        set.meanVecs_.push_back(std::move(r));
        return 0;
    }

    int readBinaryVarVec() {
        VarVec r;
        if (head("JMVR", "readBinaryVarVec", r.name) != 0) return -1;
        // The two arrays lie one after the other in the file.
        if (!floats(r.vars) || !floats(r.minusHalfOverVars))
            return YK_SET_FAIL(prefix() + "error reading vars+minusHalfOverVars");
        if (!in.f32(r.sumLogVarPlusNObsLog2Pi)) return YK_SET_FAIL(prefix() + "error reading sumLogVarPlusNObsLog2Pi");
        for (int d = 0; d < n; ++d) {
            // The comparisons inside usable_variance are false for NaN, so NaN is refused together
            // with zero, negative and infinite variances.
            if (!usable_variance(r.vars[d]) || !std::isfinite(r.minusHalfOverVars[d]))
                return YK_SET_FAIL(prefix() + "variance not positive and finite in " + text(r.name));
        }
        if (!std::isfinite(r.sumLogVarPlusNObsLog2Pi))
            return YK_SET_FAIL(prefix() + "invalid sumLogVarPlusNObsLog2Pi in " + text(r.name));
        set.varVecs_.push_back(std::move(r));
        return 0;
    }

    int readBinaryMixture() {
        Mixture r;
        if (head("JMMX", "readBinaryMixture", r.name) != 0) return -1;
        int32_t comps = 0;
        if (!in.i32(comps)) return YK_SET_FAIL(prefix() + "error reading nComps");
        if (comps < 0) return YK_SET_FAIL(prefix() + "negative nComps in " + text(r.name));
        // The mean indices come first as a block, then the variance indices. Component c is made
        // of entry c of both lists.
        if (!in.array(r.meanVecInds, comps) || !in.array(r.varVecInds, comps))
            return YK_SET_FAIL(prefix() + "error reading meanVecInds+varVecInds");
        set.mixtures_.push_back(std::move(r));
        return 0;
    }

    int readBinaryGMM() {
        GMM r;
        if (head("JMGM", "readBinaryGMM", r.name) != 0) return -1;
        if (!in.i32(r.mixtureInd)) return YK_SET_FAIL(prefix() + "error reading mixtureInd");
        int32_t k = 0;
        if (!in.i32(k)) return YK_SET_FAIL(prefix() + "error reading num components");
        if (k < 0) return YK_SET_FAIL(prefix() + "negative num components in " + text(r.name));
        // Linear weights first, then their logarithms, each k values long. That k matches the
        // mixture's component count is checked in finish.
        if (!in.array(r.compWeights, k) || !in.array(r.logCompWeights, k))
            return YK_SET_FAIL(prefix() + "error reading compWeights+nCompWeights");
        // kLogZero is a legal value here and marks a component of weight zero; NaN and other
        // infinities are refused.
        for (int c = 0; c < k; ++c)
            if (!is_floatish(r.logCompWeights[c])) return YK_SET_FAIL(prefix() + "invalid log weight in " + text(r.name));
        set.gmms_.push_back(std::move(r));
        return 0;
    }

    // Reads a sparse matrix: the successor count per state, then the successors of all rows, all
    // probabilities and all log probabilities. They arrive as flat arrays and are cut into rows
    // here.
    int readBinaryTransMat() {
        TransMatrix r;
        if (head("JMTM", "readBinaryTransMat", r.name) != 0) return -1;
        if (!in.i32(r.nStates)) return YK_SET_FAIL(prefix() + "error reading nStates");
        if (r.nStates < 1 || r.nStates > kMaxStates) return YK_SET_FAIL(prefix() + "nStates out of range in " + text(r.name));
        if (!in.array(r.nSucs, r.nStates)) return YK_SET_FAIL(prefix() + "error reading nSucs array");
        // Kept in 64 bits because the sum can reach nStates², over a billion at the state limit,
        // and is doubled below.
        int64_t total = 0;
        for (int32_t c : r.nSucs) {
            if (c < 0 || c > r.nStates) return YK_SET_FAIL(prefix() + "successor count out of range in " + text(r.name));
            total += c;
        }
        std::vector<int32_t> sucs;
        std::vector<float> probs;
        if (!in.array(sucs, total)) return YK_SET_FAIL(prefix() + "error reading sucs");
        if (!in.array(probs, 2 * total)) return YK_SET_FAIL(prefix() + "error reading probs+logProbs");
        r.sucs.resize(r.nStates);
        r.probs.resize(r.nStates);
        r.logProbs.resize(r.nStates);
        // Start of row s in the flat arrays. With successor counts 2, 1, 0 the total is 3: row 1
        // has its successor and probability at position 2 and its log probability at 3 + 2 = 5.
        size_t at = 0;
        for (int s = 0; s < r.nStates; ++s) {
            const size_t c = static_cast<size_t>(r.nSucs[s]);
            r.sucs[s].assign(sucs.begin() + at, sucs.begin() + at + c);
            r.probs[s].assign(probs.begin() + at, probs.begin() + at + c);
            r.logProbs[s].assign(probs.begin() + total + at, probs.begin() + total + at + c);
            at += c;
        }
        set.transMats_.push_back(std::move(r));
        return 0;
    }

    // gmmInds has one entry per state, the entry and exit states included. The indices may point
    // to anything until finish has checked them.
    int readBinaryHMM() {
        HMM r;
        if (head("JMHM", "readBinaryHMM", r.name) != 0) return -1;
        if (!in.i32(r.nStates)) return YK_SET_FAIL(prefix() + "error reading nStates");
        if (r.nStates < 0) return YK_SET_FAIL(prefix() + "negative nStates in " + text(r.name));
        if (!in.array(r.gmmInds, r.nStates)) return YK_SET_FAIL(prefix() + "error reading gmmInds");
        if (!in.i32(r.transMatrixInd)) return YK_SET_FAIL(prefix() + "error reading transMatrixInd");
        set.hmms_.push_back(std::move(r));
        return 0;
    }

    GmmModelSet& set;
    Cursor in;
    int32_t n = 0;       // vecSize
    // Message prefix of the record reader running, made only for a message: building it
    // for each of the hundreds of thousands of records cost more than reading them.
    std::string prefix() const { return std::string(kSetPrefix) + m_what + " - "; }
    const char* m_what = "";  // name of the record reader running
};

// Keeps the message for the caller, prints it unless quiet_ is set, and returns −1 so that the
// result can be passed straight on.
int GmmModelSet::fail(const char* file, int line, const std::string& message) {
    last_error_ = message;
    if (!quiet_) std::fprintf(stderr, "%s:%d:%s\n", file, line, message.c_str());
    return -1;
}

// Takes over the blocks without moving their contents, so spans into them stay valid. The source
// must be cleared afterwards; otherwise both stores would hand out the same free space. The self
// test keeps that clear from discarding the store's own data.
GmmModelSet::FloatStore& GmmModelSet::FloatStore::operator=(FloatStore&& other) noexcept {
    if (this != &other) {
        blocks_ = std::move(other.blocks_);
        top_ = other.top_;
        left_ = other.left_;
        other.clear();
    }
    return *this;
}

// Ensures that count floats are available in one piece. If the current block is too short, a new
// one is opened and the old remainder goes unused; runs handed out before stay where they are.
void GmmModelSet::FloatStore::reserve(size_t count) {
    if (count <= left_) return;
    base_tools::big_array<float> block = base_tools::make_big_array<float>(count);
    // A failed allocation is turned into the exception that parse catches and reports.
    if (block == nullptr) throw std::bad_alloc();
    top_ = block.get();
    left_ = count;
    blocks_.push_back(std::move(block));
}

// Hands out n consecutive floats that the caller has to fill. A first request for 39 opens a block
// of 65536 and leaves 65497, so later small requests just advance the pointer.
float* GmmModelSet::FloatStore::take(size_t n) {
    // Builders add vectors one by one: blocks of at least 64 Ki floats.
    if (n > left_) reserve(std::max<size_t>(n, size_t{1} << 16));
    float* run = top_;
    top_ += n;
    left_ -= n;
    return run;
}

// Frees the blocks and with them the memory behind every span handed out, so the records holding
// those spans must go as well, as in GmmModelSet::clear.
void GmmModelSet::FloatStore::clear() {
    blocks_.clear();
    top_ = nullptr;
    left_ = 0;
}

// Returns the set to its empty, unloaded state. The last error message and the quiet setting are
// kept, so a failure can still be read afterwards.
void GmmModelSet::clear() {
    floats_.clear();
    vecSize_ = 0;
    meanVecs_.clear();
    varVecs_.clear();
    mixtures_.clear();
    gmms_.clear();
    transMats_.clear();
    hmms_.clear();
    hybridMode_ = false;
    logPriors_.clear();
    loaded_ = false;
}

int GmmModelSet::read_binary(const std::string& path) {
    std::ifstream f = base_tools::ifstream_regular(path, std::ios::binary);
    if (!f) {
        // An earlier model is dropped even when the new file cannot be opened, so a failed load
        // does not leave old data looking current.
        clear();
        return YK_FAIL(std::string(kSetPrefix) + "readBinary - error opening file: " + path);
    }
    // The file is parsed as it is read, over the size it has when opened.
    f.seekg(0, std::ios::end);
    // tellg gives −1 on failure, which the test below catches before the value is turned into a
    // size_t.
    const std::streamoff size = f.tellg();
    f.seekg(0, std::ios::beg);
    if (size < 0 || !f) {
        clear();
        return YK_FAIL(std::string(kSetPrefix) + "readBinary - error reading file: " + path);
    }
    Reader reader(*this, f, static_cast<size_t>(size));
    if (parse(reader) == 0) return 0;
    // A device error appears to the parser as missing bytes and produces a message such as "error
    // reading means". This replaces it with the real cause; parse has already emptied the set.
    if (f.bad()) return YK_FAIL(std::string(kSetPrefix) + "readBinary - error reading file: " + path);
    return -1;
}

// A null pointer is treated as an empty image, which fails on the first tag instead of being
// dereferenced.
int GmmModelSet::read_buffer(const void* data, size_t size) {
    Reader reader(*this, static_cast<const uint8_t*>(data), data ? size : 0);
    return parse(reader);
}

// Common frame of both read functions. The set is cleared first because the record readers append
// to the tables.
int GmmModelSet::parse(Reader& reader) {
    clear();
    last_error_.clear();
    // Stays −1 when run is left by an exception, so running out of memory takes the same clean-up
    // path as a damaged file.
    int rc = -1;
    try {
        rc = reader.run();
    } catch (const std::bad_alloc&) {
        YK_FAIL(std::string(kSetPrefix) + "readBinary - out of memory");
    }
    if (rc != 0) {
        const std::string why = last_error_;
        clear();
        last_error_ = why;
        return -1;
    }
    return 0;
}

// Writes the layout that Reader::run expects, field by field; a change here needs the same change
// there. It does not check the set first.
int GmmModelSet::write_binary(std::ostream& out) const {
    out.write("JMBI", 4);
    put(out, vecSize_);
    // Same order as entries 1 to 6 of the header that the reader parses, which is also the order
    // of the tables below.
    const int32_t counts[6] = {static_cast<int32_t>(meanVecs_.size()), static_cast<int32_t>(varVecs_.size()),
                               static_cast<int32_t>(mixtures_.size()), static_cast<int32_t>(gmms_.size()),
                               static_cast<int32_t>(transMats_.size()), static_cast<int32_t>(hmms_.size())};
    for (int32_t c : counts) put(out, c);
    for (const MeanVec& r : meanVecs_) {
        put_head(out, "JMMN", r.name);
        put_array(out, r.means);
    }
    for (const VarVec& r : varVecs_) {
        put_head(out, "JMVR", r.name);
        put_array(out, r.vars);
        put_array(out, r.minusHalfOverVars);
        put(out, r.sumLogVarPlusNObsLog2Pi);
    }
    for (const Mixture& r : mixtures_) {
        put_head(out, "JMMX", r.name);
        put(out, r.nComps());
        put_array(out, r.meanVecInds);
        put_array(out, r.varVecInds);
    }
    for (const GMM& r : gmms_) {
        put_head(out, "JMGM", r.name);
        put(out, r.mixtureInd);
        put(out, static_cast<int32_t>(r.compWeights.size()));
        put_array(out, r.compWeights);
        put_array(out, r.logCompWeights);
    }
    for (const TransMatrix& r : transMats_) {
        put_head(out, "JMTM", r.name);
        put(out, r.nStates);
        put_array(out, r.nSucs);
        // Three separate passes, because the file groups the values by kind and not by row: all
        // successors, then all probabilities, then all logs.
        for (const auto& row : r.sucs) put_array(out, row);
        for (const auto& row : r.probs) put_array(out, row);
        for (const auto& row : r.logProbs) put_array(out, row);
    }
    for (const HMM& r : hmms_) {
        put_head(out, "JMHM", r.name);
        put(out, r.nStates);
        put_array(out, r.gmmInds);
        put(out, r.transMatrixInd);
    }
    const uint8_t hybrid = hybridMode_ ? 1 : 0;
    put(out, hybrid);
    if (hybridMode_ && !hmms_.empty()) put_array(out, logPriors_);
    // Forces buffered bytes out before the state is tested, so that a full disk is reported as a
    // failure here.
    out.flush();
    return out.good() ? 0 : -1;
}

// Replaces an existing file. A file that cannot be opened gives −1 without a recorded message, as
// the method is const.
int GmmModelSet::write_binary(const std::string& path) const {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) return -1;
    return write_binary(f);
}

// Copies the values into the store, so the caller's array may be released. The vector size must
// have been set beforehand. The returned index is what addMixture expects.
int GmmModelSet::addMeanVec(const std::string& name, std::span<const float> means) {
    if (vecSize_ <= 0 || means.size() != static_cast<size_t>(vecSize_))
        return YK_FAIL("GmmModelSet::addMeanVec - means do not match vecSize");
    float* at = floats_.take(means.size());
    std::copy(means.begin(), means.end(), at);
    meanVecs_.push_back({stored_name(name), std::span<const float>(at, means.size())});
    return static_cast<int>(meanVecs_.size() - 1);
}

// Variances below floor are raised to it before anything is derived from them, so the stored
// inverses and normaliser match the floored values.
int GmmModelSet::addVarVec(const std::string& name, std::span<const float> vars_in, float floor) {
    if (vecSize_ <= 0 || vars_in.size() != static_cast<size_t>(vecSize_))
        return YK_FAIL("GmmModelSet::addVarVec - vars do not match vecSize");
    const size_t n = vars_in.size();
    // Works on local copies, so that a refused vector takes nothing from the store.
    std::vector<float> vars(vars_in.begin(), vars_in.end());
    std::vector<float> minus_half(n);
    double sum_log = 0;
    for (size_t d = 0; d < n; ++d) {
        // NaN does not compare below the floor and passes through unchanged; the next test refuses
        // it.
        if (vars[d] < floor) vars[d] = floor;
        if (!usable_variance(vars[d])) return YK_FAIL("GmmModelSet::addVarVec - variance not positive and finite");
        // Stored ready to be multiplied by a squared difference: a variance of 4 gives −0.125.
        minus_half[d] = -0.5f / vars[d];
        sum_log += std::log(static_cast<double>(vars[d]));
    }
    VarVec r;
    r.name = stored_name(name);
    // Both arrays come from one run, variances first, in the same order as they lie in the file.
    float* at = floats_.take(2 * n);
    std::copy(vars.begin(), vars.end(), at);
    std::copy(minus_half.begin(), minus_half.end(), at + n);
    r.vars = std::span<const float>(at, n);
    r.minusHalfOverVars = std::span<const float>(at + n, n);
    // The value already carries the factor −0.5 and can be added directly to a log density. Two
    // dimensions of variance 1 give −0.5 · (2 · 1.8379 + 0) = −1.8379. The sum is kept in double
    // to limit rounding over many dimensions.
    r.sumLogVarPlusNObsLog2Pi = static_cast<float>(-0.5 * (vecSize_ * kLog2Pi + sum_log));
    varVecs_.push_back(std::move(r));
    return static_cast<int>(varVecs_.size() - 1);
}

// Only the list lengths are compared here. The vectors referred to may be added later, since
// finish checks the index ranges.
int GmmModelSet::addMixture(const std::string& name, const std::vector<int32_t>& meanVecInds,
                            const std::vector<int32_t>& varVecInds) {
    if (meanVecInds.size() != varVecInds.size())
        return YK_FAIL("GmmModelSet::addMixture - index lists differ in length");
    mixtures_.push_back({stored_name(name), meanVecInds, varVecInds});
    return static_cast<int>(mixtures_.size() - 1);
}

// Derives the log weights from the linear ones. The weights are not required to sum to 1, and
// their number is compared with the mixture's in finish.
int GmmModelSet::addGMM(const std::string& name, int32_t mixtureInd, const std::vector<float>& weights) {
    GMM r;
    r.name = stored_name(name);
    r.mixtureInd = mixtureInd;
    r.compWeights = weights;
    for (float w : weights) {
        // Written as a negated comparison so that NaN is refused along with negative weights.
        if (!(w >= 0.0f) || !std::isfinite(w)) return YK_FAIL("GmmModelSet::addGMM - invalid weight");
        // A zero weight gets kLogZero instead of the minus infinity that log would return; 0.5
        // gives −0.693.
        r.logCompWeights.push_back(w > 0.0f ? std::log(w) : kLogZero);
    }
    gmms_.push_back(std::move(r));
    return static_cast<int>(gmms_.size() - 1);
}

// Turns a dense row-major matrix into the sparse form. A row of 0, 0.6, 0.4 becomes successors 1
// and 2 with logs −0.511 and −0.916; zero entries are dropped. Scanning the columns upwards gives
// the ascending successors that finish demands.
int GmmModelSet::addTransMatrix(const std::string& name, int32_t nStates, const std::vector<float>& probs) {
    if (nStates < 1 || nStates > kMaxStates || probs.size() != static_cast<size_t>(nStates) * nStates)
        return YK_FAIL("GmmModelSet::addTransMatrix - invalid size");
    TransMatrix r;
    r.name = stored_name(name);
    r.nStates = nStates;
    r.nSucs.assign(nStates, 0);
    r.sucs.resize(nStates);
    r.probs.resize(nStates);
    r.logProbs.resize(nStates);
    for (int i = 0; i < nStates; ++i) {
        for (int j = 0; j < nStates; ++j) {
            const float p = probs[static_cast<size_t>(i) * nStates + j];
            if (!std::isfinite(p) || p < 0.0f) return YK_FAIL("GmmModelSet::addTransMatrix - invalid probability");
            if (p > 0.0f) {
                r.sucs[i].push_back(j);
                r.probs[i].push_back(p);
                r.logProbs[i].push_back(std::log(p));
            }
        }
        r.nSucs[i] = static_cast<int32_t>(r.sucs[i].size());
    }
    transMats_.push_back(std::move(r));
    return static_cast<int>(transMats_.size() - 1);
}

// The state count comes from the list, so gmmInds needs an entry for the entry and exit states
// too; −1 is accepted there.
int GmmModelSet::addHMM(const std::string& name, const std::vector<int32_t>& gmmInds, int32_t transMatrixInd) {
    HMM r;
    r.name = stored_name(name);
    r.nStates = static_cast<int32_t>(gmmInds.size());
    r.gmmInds = gmmInds;
    r.transMatrixInd = transMatrixInd;
    hmms_.push_back(std::move(r));
    return static_cast<int>(hmms_.size() - 1);
}

// Stores both values unchecked; finish requires one prior per HMM when hybrid is set.
void GmmModelSet::set_hybrid(bool hybrid, std::vector<float> logPriors) {
    hybridMode_ = hybrid;
    logPriors_ = std::move(logPriors);
}

// Linear search in which the first match wins. Unnamed HMMs are skipped, so an empty name does not
// find one of them.
int GmmModelSet::getHMM(const std::string& name) const {
    for (size_t i = 0; i < hmms_.size(); ++i)
        if (!hmms_[i].name.empty() && name_text(hmms_[i].name) == name) return static_cast<int>(i);
    return -1;
}

// Checks the whole set and stops at the first fault. The order matters: transition matrices are
// verified before the HMM loop reads their rows, and everything is verified before the dense
// tables are built.
int GmmModelSet::finish() {
    // Cleared first, so a set that was valid and then changed does not stay marked as loaded when
    // the new check fails.
    loaded_ = false;
    const std::string p = kSetPrefix;
    const int32_t nMeans = static_cast<int32_t>(meanVecs_.size());
    const int32_t nVars = static_cast<int32_t>(varVecs_.size());
    const int32_t nGMMs = static_cast<int32_t>(gmms_.size());
    for (const MeanVec& r : meanVecs_)
        if (r.means.size() != static_cast<size_t>(vecSize_)) return YK_FAIL(p + "mean vector size differs from vecSize");
    for (const VarVec& r : varVecs_)
        if (r.vars.size() != static_cast<size_t>(vecSize_) || r.minusHalfOverVars.size() != r.vars.size())
            return YK_FAIL(p + "variance vector size differs from vecSize");
    for (const Mixture& m : mixtures_) {
        if (m.meanVecInds.size() != m.varVecInds.size()) return YK_FAIL(p + "mixture index lists differ: " + text(m.name));
        for (int c = 0; c < m.nComps(); ++c) {
            if (m.meanVecInds[c] < 0 || m.meanVecInds[c] >= nMeans)
                return YK_FAIL(p + "mean vector index out of range in mixture " + text(m.name));
            if (m.varVecInds[c] < 0 || m.varVecInds[c] >= nVars)
                return YK_FAIL(p + "variance vector index out of range in mixture " + text(m.name));
        }
    }
    // The flat scorer addresses mixture g's table entry by GMM number g.
    if (gmms_.size() != mixtures_.size()) return YK_FAIL(p + "nGMMs differs from nMixtures");
    // The mixture of the same number can be indexed directly below because the two tables were
    // just found to be equally long.
    for (int32_t g = 0; g < nGMMs; ++g) {
        const GMM& r = gmms_[g];
        if (r.mixtureInd != g) return YK_FAIL(p + "GMM does not use the mixture of its own number: " + text(r.name));
        if (r.compWeights.size() != static_cast<size_t>(mixtures_[g].nComps()) ||
            r.logCompWeights.size() != r.compWeights.size())
            return YK_FAIL(p + "GMM weight count differs from its mixture's nComps: " + text(r.name));
    }
    for (const TransMatrix& t : transMats_) {
        if (t.nStates < 1 || t.nStates > kMaxStates || t.nSucs.size() != static_cast<size_t>(t.nStates) ||
            t.sucs.size() != t.nSucs.size() || t.probs.size() != t.nSucs.size() || t.logProbs.size() != t.nSucs.size())
            return YK_FAIL(p + "transition matrix shape invalid: " + text(t.name));
        // Row sizes must equal nSucs because later loops run to that count while indexing the row
        // vectors.
        for (int s = 0; s < t.nStates; ++s) {
            const size_t c = static_cast<size_t>(t.nSucs[s]);
            if (t.sucs[s].size() != c || t.probs[s].size() != c || t.logProbs[s].size() != c)
                return YK_FAIL(p + "transition matrix row sizes differ: " + text(t.name));
            for (size_t k = 0; k < c; ++k) {
                // createTrPandSEIndex uses these numbers as column positions without testing them,
                // so an index outside the matrix has to be stopped here.
                if (t.sucs[s][k] < 0 || t.sucs[s][k] >= t.nStates)
                    return YK_FAIL(p + "successor state out of range in transition matrix " + text(t.name));
                if (!is_floatish(t.logProbs[s][k]))
                    return YK_FAIL(p + "invalid log probability in transition matrix " + text(t.name));
            }
        }
    }
    for (HMM& h : hmms_) {
        // Two states are the least possible, since the first is the entry and the last the exit.
        if (h.nStates < 2 || h.nStates > kMaxStates || h.gmmInds.size() != static_cast<size_t>(h.nStates))
            return YK_FAIL(p + "HMM state count out of range: " + text(h.name));
        if (h.transMatrixInd < 0 || h.transMatrixInd >= static_cast<int32_t>(transMats_.size()))
            return YK_FAIL(p + "transition matrix index out of range in HMM " + text(h.name));
        const TransMatrix& m = transMats_[h.transMatrixInd];
        if (m.nStates != h.nStates)
            return YK_FAIL(p + "HMM state count differs from its transition matrix: " + text(h.name));
        for (int s = 0; s < h.nStates; ++s) {
            // The entry and exit states emit nothing and may carry −1. In a five-state HMM, states
            // 1 to 3 need a real GMM index.
            const bool emitting = s > 0 && s < h.nStates - 1;
            const int32_t g = h.gmmInds[s];
            if (g >= nGMMs || g < (emitting ? 0 : -1))
                return YK_FAIL(p + "GMM index out of range in HMM " + text(h.name));
        }
        // Tee: entry state's successors from position 1 on that reach the exit state.
        const int32_t last = h.nStates - 1;
        // Reset on each run, so that repeated checking does not mistake its own earlier result for
        // a second tee.
        h.teeLogProb = kLogZero;
        // With five states and entry successors 1 and 4, position 1 names the exit state 4, and
        // its log probability becomes the chance of passing the HMM without emitting.
        for (int j = 1; j < m.nSucs[0]; ++j) {
            if (m.sucs[0][j] != last) continue;
            if (h.teeLogProb != kLogZero)
                return YK_FAIL(p + "addHMM more then one tee transition found in HMM:" + text(h.name));
            h.teeLogProb = m.logProbs[0][j];
        }
    }
    // Checked after the HMMs, so that an entry row naming the exit state twice is
    // reported as the second tee transition it is.
    for (const TransMatrix& t : transMats_)
        for (int s = 0; s < t.nStates; ++s)
            for (size_t k = 1; k < t.sucs[s].size(); ++k)
                if (t.sucs[s][k] <= t.sucs[s][k - 1])
                    return YK_FAIL(p + "successors not ascending in transition matrix " + text(t.name));
    if (hybridMode_ && logPriors_.size() != hmms_.size())
        return YK_FAIL(p + "readBinary - error reading logPriors");
    // Summed over all matrices before any is expanded. The limit is 4096², so a single matrix of
    // 4096 states still fits.
    int64_t dense = 0;
    for (const TransMatrix& t : transMats_) dense += int64_t{t.nStates} * t.nStates;
    if (dense > kMaxDenseEntries) return YK_FAIL(p + "transition matrices too large: " + std::to_string(dense) + " entries");
    if (createTrPandSEIndex() != 0) return -1;
    // Reached only when every check has passed and the dense tables exist.
    loaded_ = true;
    return 0;
}

// Expands each sparse matrix into a dense one with row pointers, and records for each target state
// which source states can reach it. It relies on the checks in finish and tests nothing itself.
int GmmModelSet::createTrPandSEIndex() {
    for (TransMatrix& t : transMats_) {
        const int n = t.nStates;
        // Transitions not listed keep kLogZero, so a lookup needs no separate test for presence.
        t.dense.assign(static_cast<size_t>(n) * n, kLogZero);
        t.trP.resize(n);
        for (int r = 0; r < n; ++r) {
            float* row = t.dense.data() + static_cast<size_t>(r) * n;
            // Points into the matrix's own dense buffer and holds only as long as that buffer is
            // not resized.
            t.trP[r] = row;
            for (int k = 0; k < t.nSucs[r]; ++k) row[t.sucs[r][k]] = t.logProbs[r][k];
        }
        // State 0 keeps the empty range 0, 0, as the loop below starts at state 1.
        t.startEnd.assign(n, {0, 0});
        auto P = [&](int j, int s) { return t.dense[static_cast<size_t>(j) * n + s]; };
        // Finds the half-open range of source states for target s. If state 2 is reached from
        // states 1 and 2, the pair is 1, 3. States inside the range may still have no transition
        // to s.
        for (int s = 1; s < n; ++s) {
            // If no source is found, first stays n − 1 and the end becomes 1, which is an empty
            // range for two or more states.
            int first = n - 1;
            // For the exit state the search begins at 1, leaving out the direct step from the
            // entry state, which finish keeps separately in teeLogProb.
            for (int j = (s == n - 1 ? 1 : 0); j < n - 1; ++j) {
                if (P(j, s) > kLogZero) {
                    first = j;
                    break;
                }
            }
            // The backward search stops at 1, so 0 also serves as the answer when the entry state
            // is the sole source: first is 0, the end is 1, and the range covers just state 0.
            int last = 0;
            for (int j = n - 1; j >= 1; --j) {
                if (P(j, s) > kLogZero) {
                    last = j;
                    break;
                }
            }
            // The end is at most n, which finish has limited to 32767, so neither cast loses bits.
            t.startEnd[s] = {static_cast<int16_t>(first), static_cast<int16_t>(last + 1)};
        }
    }
    return 0;
}

}  // namespace DX_SR
