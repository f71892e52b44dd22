/*
 * Keeps HMMs and shared states by name, loads them from a binary or text file, and writes or
 * copies them. The set owns both kinds of object, while models hold plain pointers to its shared
 * states, so shared states must exist before the models that use them, both when reading text and
 * when copying. The readers add to what is already there, and the first definition of a name wins.
 * PreLnProb comes after reading, once the checks on probabilities are done.
 */
#include "recognizer/acoustic/aligner/hmm_model_set.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "base/ftoken_stream.h"
#include "recognizer/acoustic/aligner/aligner_log.h"
#include "base/regular_file.h"

using base_tools::str_util::ftoken_stream;

namespace {

// Only logs: the model still enters the set. The text reader sets the name beforehand so that the
// message can show it.
void warn_unused_moves(const HmmModel& model) {
    if (model.HasUnusedMoves())
        HSEG_LOG(2, "HmmModel %s : skip or backward transitions are ignored by the aligner", model.GetName());
}

// Closes the file on every path out.
struct file_closer {
    FILE* file;
    ~file_closer() {
        if (file != nullptr) std::fclose(file);
    }
};

// One leading and one trailing double quote dropped.
std::string macro_name(const char* token) {
    std::string name = token;
    // "sil" in quotes becomes sil. A token that is a single quote becomes empty here, which is why
    // the next line tests for empty again before looking at the last character.
    if (!name.empty() && name.front() == '"') name.erase(0, 1);
    if (!name.empty() && name.back() == '"') name.pop_back();
    return name;
}

}  // namespace

// Copies shared states first and records which new object stands for which old one, then lets each
// model translate its references through that map. A failure returns false with the set partly
// filled.
bool HmmModelSet::CopyFrom(const HmmModelSet& other) {
    if (&other == this) return true;
    // Models go before the shared states, so none is left pointing at a destroyed state.
    m_models.clear();
    m_shared.clear();
    std::map<const GausDist*, GausDist*> shared_of;
    for (const auto& [name, state] : other.m_shared) {
        auto copy = std::make_unique<GausDist>();
        if (!copy->CopyFrom(*state)) return false;
        // The map keeps raw addresses. They stay valid after the move below, because moving a
        // unique_ptr does not move the object it owns.
        shared_of.emplace(state.get(), copy.get());
        m_shared.emplace(name, std::move(copy));
    }
    for (const auto& [name, model] : other.m_models) {
        auto copy = std::make_unique<HmmModel>();
        if (!copy->CopyFrom(*model, this, shared_of)) return false;
        m_models.emplace(name, std::move(copy));
    }
    return true;
}

bool HmmModelSet::ReadFile(const char* path, bool binary) { return binary ? ReadFileBin(path) : ReadFileTxt(path); }

bool HmmModelSet::WriteFile(const char* path, bool binary) const {
    return binary ? WriteFileBin(path) : WriteFileTxt(path);
}

// Models read before a failure stay in the set, so the caller should not use the set after false.
bool HmmModelSet::ReadFileBin(const char* path) {
    if (path == nullptr) return false;
    file_closer f{base_tools::fopen_regular(path, "rb")};
    if (f.file == nullptr) {
        HSEG_LOG(3, "HmmModel ReadFile failed,open output file error %s ", path);
        return false;
    }
    int64_t size = -1;
    // The size is taken by seeking to the end and back; the models use it to work out how many
    // bytes are left.
    if (std::fseek(f.file, 0, SEEK_END) == 0) size = std::ftell(f.file);
    if (size < 0 || std::fseek(f.file, 0, SEEK_SET) != 0) {
        HSEG_LOG(3, "HmmVad Read model file header failed");
        return false;
    }
    int32_t count = 0;
    if (std::fread(&count, 4, 1, f.file) != 1) {
        HSEG_LOG(3, "HmmVad Read model file header failed");
        return false;
    }
    if (count < 1 || count > kMaxHmms) {
        HSEG_LOG(3, "HmmVad Read model file header failed,invalid feature dim or hmm num");
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        auto model = std::make_unique<HmmModel>();
        model->SetHmmSet(this);
        if (!model->ReadFileBin(f.file, size)) return false;
        // The duplicate is detected only after its body has been read, which is needed anyway to
        // bring the file position to the next model.
        if (m_models.count(model->GetName()) != 0) {
            HSEG_LOG(2, "HmmModel ReadFile : find duplicate hmm model ,first model used!!");
            continue;
        }
        warn_unused_moves(*model);
        const std::string name = model->GetName();
        m_models.emplace(name, std::move(model));
    }
    return true;
}

bool HmmModelSet::ReadFileTxt(const char* path) {
    if (path == nullptr) return false;
    file_closer f{base_tools::fopen_regular(path, "rb")};
    if (f.file == nullptr) {
        HSEG_LOG(3, "HmmModelSet ReadFileTxt failed,open input file %s failed ", path);
        return false;
    }
    // Declared after the file closer, so on an early return the stream is destroyed before the
    // file is closed.
    ftoken_stream in;
    in.attach(f.file, true);
    for (const char* token = in.next(); token != nullptr; token = in.next()) {
        const std::string tag = token;
        // Other tokens at this level are skipped one by one, so unknown header entries do not stop
        // the reading.
        if (tag == "~s" || tag == "~h") {
            const char* raw = in.next();
            if (raw == nullptr) {
                HSEG_LOG(3, "HmmModelSet::ReadFileTxt failed ,%s without a name", tag.c_str());
                return false;
            }
            const std::string name = macro_name(raw);
            if (tag == "~s") {
                auto state = std::make_unique<GausDist>();
                if (!state->ReadFileTxt(in, this)) {
                    HSEG_LOG(3, "HmmModelSet::ReadFileTxt failed ,Read gaus param failed");
                    return false;
                }
                // The later definition is parsed and dropped. Replacing the first would leave
                // models that already refer to it with a dangling pointer.
                if (m_shared.count(name) != 0) {
                    HSEG_LOG(2, "HmmModeSet ReadFileTxt find duplicate share state define : %s ,first used",
                             name.c_str());
                    continue;
                }
                m_shared.emplace(name, std::move(state));
            } else {
                auto model = std::make_unique<HmmModel>();
                model->SetHmmSet(this);
                if (!model->ReadFileTxt(in)) return false;
                if (m_models.count(name) != 0) {
                    HSEG_LOG(2, "HmmModeSet ReadFileTxt find duplicate share state define : %s ,first used",
                             name.c_str());
                    continue;
                }
                // The body carries no name, so the model gets the one that followed "~h", without
                // quotes and equal to its key.
                model->SetName(name.c_str());
                warn_unused_moves(*model);
                m_models.emplace(name, std::move(model));
            }
        } else if (tag == "<GCONST>") {
            in.next_line();
        }
    }
    in.detach();
    return true;
}

bool HmmModelSet::WriteFileBin(const char* path) const {
    if (path == nullptr) return false;
    file_closer f{std::fopen(path, "wb")};
    if (f.file == nullptr) {
        HSEG_LOG(3, "HmmModeSet WriteFile failed,open output file %s failed", path);
        return false;
    }
    const int32_t count = static_cast<int32_t>(m_models.size());
    if (std::fwrite(&count, 4, 1, f.file) != 1) return false;
    for (const auto& [name, model] : m_models)
        if (!model->WriteFileBin(f.file)) return false;
    // Flushing here brings out write errors that buffering has delayed; the closer ignores the
    // result of fclose.
    return std::fflush(f.file) == 0;
}

// Writes models only, with no separate "~s" sections.
bool HmmModelSet::WriteFileTxt(const char* path) const {
    if (path == nullptr) return false;
    file_closer f{std::fopen(path, "wb")};
    if (f.file == nullptr) {
        HSEG_LOG(3, "HmmModelSet write file failed ,open output file %s failed", path);
        return false;
    }
    for (const auto& [name, model] : m_models)
        if (!model->WriteFileTxt(f.file)) return false;
    return std::fflush(f.file) == 0;
}

// Changes transitions only, through the models; shared states are not visited, so sharing causes
// no double conversion.
void HmmModelSet::PreLnProb() {
    for (auto& [name, model] : m_models) model->PreLnProb();
}

// The name must match exactly, without quotes, unlike in the shared-state lookups. The set keeps
// ownership of the result.
HmmModel* HmmModelSet::GetHmmModel(const char* name) const {
    if (name == nullptr) return nullptr;
    const auto it = m_models.find(name);
    return it == m_models.end() ? nullptr : it->second.get();
}

const GausDist* HmmModelSet::GetSharedStateGausDist(const char* name) const {
    if (name == nullptr) return nullptr;
    const auto it = m_shared.find(macro_name(name));
    return it == m_shared.end() ? nullptr : it->second.get();
}

// Gives a changeable pointer, which the model's text reader stores as its reference; the state
// must therefore stay in the set as long as that model is in use.
GausDist* HmmModelSet::GetSharedState(const char* name) {
    if (name == nullptr) return nullptr;
    const auto it = m_shared.find(macro_name(name));
    return it == m_shared.end() ? nullptr : it->second.get();
}

// Answers from the first model found with an emitting state and does not compare the others.
// Returns -1 when there is none, as in an empty set.
int32_t HmmModelSet::GetFeatDim() const {
    // A model without emitting states (a tee) has no dimension; it may sort first.
    for (const auto& [name, model] : m_models)
        if (model->GetStateNum() > 2) return model->GetFeatDim();
    return -1;
}

// Takes ownership even when it refuses: a model with a name already present is destroyed on
// return.
bool HmmModelSet::AddHmmModel(std::unique_ptr<HmmModel> model) {
    if (model == nullptr || m_models.count(model->GetName()) != 0) return false;
    model->SetHmmSet(this);
    const std::string name = model->GetName();
    m_models.emplace(name, std::move(model));
    return true;
}
