#include "en_kit.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "kit_common.h"
#include "phone_letters.h"
#include "phone_words.h"
#include "recognizer/acoustic/gmm_model_set.h"
#include "text/reference_txt_processor.h"

namespace enkit {

namespace {

namespace fs = std::filesystem;

constexpr const char* kSet = "en";
// The word debug mode's monophone channel: phone-word networks over the kit's alphabet.
constexpr const char* kPhoneWordSet = "mono";
// The whole-recording statistics end this many frames after the speech: the silence a
// learner leaves before stopping the recording otherwise moves every score. Run time only;
// the model is trained on whole recordings.
constexpr int kCmsTailMargin = 30;

bool is_file(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// "<s> words </s> (id)" lines of a Sphinx transcription file.
int transcription(const std::string& path, std::vector<std::pair<std::string, std::vector<std::string>>>& out,
                  std::string& error) {
    std::ifstream in(path);
    if (!in) return (error = "cannot open " + path + " (install pocketsphinx-testdata)", -1);
    for (std::string line; std::getline(in, line);) {
        const size_t open = line.rfind('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        std::vector<std::string> words;
        for (const auto& w : split(line.substr(0, open)))
            if (w != "<s>" && w != "</s>") words.push_back(lower(w));
        if (!words.empty()) out.emplace_back(line.substr(open + 1, close - open - 1), words);
    }
    if (out.empty()) return (error = path + " holds no transcript", -1);
    return 0;
}

// Every value of extractor.conf naming a file of the model folder is copied beside the kit.
int copy_extractor_files(const std::string& model_dir, const std::string& conf, const std::string& base,
                         std::vector<std::string>& copied, std::string& error) {
    for (const auto& name : extractor_values(conf)) {
        if (name.find('/') != std::string::npos || name == "." || name == "..") continue;
        const std::string from = model_dir + "/" + name;
        if (!is_file(from)) continue;
        std::error_code ec;
        fs::copy_file(from, base + name, fs::copy_options::overwrite_existing, ec);
        if (ec) return (error = "cannot copy " + from + ": " + ec.message(), -1);
        copied.push_back(name);
    }
    return 0;
}

}  // namespace

std::vector<std::string> extractor_values(const std::string& conf) {
    std::vector<std::string> out;
    std::istringstream in(conf);
    for (std::string line; std::getline(in, line);) {
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '<') continue;
        const size_t split = line.find_first_of(" \t=", start);
        if (split == std::string::npos) continue;
        const size_t value = line.find_first_not_of(" \t=", split);
        if (value != std::string::npos) out.push_back(line.substr(value));
    }
    return out;
}

bool lexicon_word(const std::string& word) {
    if (word.empty() || word[0] == '\'') return false;
    int apostrophes = 0;
    for (const char c : word) {
        if (c == '\'') {
            ++apostrophes;
        } else if (!std::islower(static_cast<unsigned char>(c)) && !std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return apostrophes <= 1;
}

namespace {

// The words the reference processing reads a number of one or two digits with.
std::vector<std::string> cardinal_words(int n) {
    std::vector<yk_asr_txt_pron_eval::word_t> read;
    yk_asr_txt_pron_eval::reference_txt_processor::pro_number_int(std::to_string(n), read, "");
    std::vector<std::string> out;
    for (const auto& w : read) out.push_back(w.word);
    return out;
}

std::string ordinal_of(const std::string& cardinal) {
    static const std::map<std::string, std::string> irregular = {
        {"one", "first"}, {"two", "second"}, {"three", "third"}, {"five", "fifth"},
        {"eight", "eighth"}, {"nine", "ninth"}, {"twelve", "twelfth"}};
    if (const auto it = irregular.find(cardinal); it != irregular.end()) return it->second;
    if (cardinal.back() == 'y') return cardinal.substr(0, cardinal.size() - 1) + "ieth";
    return cardinal + "th";
}

// The decade of a tens word: twenty -> twenties, ten -> tens.
std::string plural_of(const std::string& tens) {
    return tens.back() == 'y' ? tens.substr(0, tens.size() - 1) + "ies" : tens + "s";
}

}  // namespace

std::string spoken_word_map() {
    std::string out;
    for (int n = 1; n <= 99; ++n) {
        // 11th to 13th take "th"; otherwise the last digit picks the suffix.
        const int last = n % 10;
        const char* suffix = n % 100 >= 11 && n % 100 <= 13 ? "th"
                             : last == 1                   ? "st"
                             : last == 2                   ? "nd"
                             : last == 3                   ? "rd"
                                                           : "th";
        std::vector<std::string> words = cardinal_words(n);
        words.back() = ordinal_of(words.back());
        out += std::to_string(n) + suffix + " " + join(words, "-") + "\n";
    }
    out += "100th hundredth\n1000th thousandth\n@ at\n";
    // Decades are also written with an apostrophe (the 90's), and the reference text reads
    // a typeset right quote inside a word as one.
    const auto decade = [&out](int n, const std::string& spoken) {
        for (const char* suffix : {"s ", "'s "})
            out += std::to_string(n) + suffix + spoken + "\n";
    };
    for (int d = 1; d <= 9; ++d) decade(d * 10, plural_of(cardinal_words(d * 10)[0]));
    for (int year = 1100; year <= 2090; year += 10) {
        const int century = year / 100, tens = year / 10 % 10;
        const std::string spoken =
            year == 2000 ? "two-thousands"
                         : cardinal_words(century)[0] + "-" +
                               (tens == 0 ? "hundreds" : plural_of(cardinal_words(tens * 10)[0]));
        decade(year, spoken);
    }
    return out;
}

namespace {

std::vector<std::string> hyphen_parts(const std::string& word) {
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        const size_t hyphen = word.find('-', start);
        parts.push_back(word.substr(start, hyphen == std::string::npos ? hyphen : hyphen - start));
        if (hyphen == std::string::npos) return parts;
        start = hyphen + 1;
    }
}

std::vector<std::string> joined_phones(const std::vector<std::vector<std::string>>& parts) {
    std::vector<std::string> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Every combination of one item of each list, the first list's varying slowest.
template <typename T>
std::vector<std::vector<T>> combinations(const std::vector<std::vector<T>>& lists) {
    std::vector<std::vector<T>> out = {{}};
    for (const auto& list : lists) {
        std::vector<std::vector<T>> longer;
        for (const auto& head : out)
            for (const auto& item : list) {
                longer.push_back(head);
                longer.back().push_back(item);
            }
        out = std::move(longer);
    }
    return out;
}

}  // namespace

int joined_spoken_words(const std::string& map, const std::vector<std::string>& lexicon_sorted,
                        const CmuDictionary& dict, std::vector<JoinedWord>& out,
                        std::string& error) {
    out.clear();
    std::set<std::string> forms;
    std::istringstream lines(map);
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> f = split(line);
        if (f.size() == 2 &&
            !std::binary_search(lexicon_sorted.begin(), lexicon_sorted.end(), f[1]))
            forms.insert(f[1]);
    }
    for (const auto& form : forms) {
        JoinedWord joined;
        joined.word = form;
        joined.parts = hyphen_parts(form);
        std::vector<std::vector<std::vector<std::string>>> part_prons;
        for (const auto& part : joined.parts) {
            const auto it = dict.prons.find(part);
            if (it == dict.prons.end() || it->second.empty())
                return (
                    error = "spoken form \"" + form + "\": no pronunciation of \"" + part + "\"",
                    -1);
            part_prons.push_back(it->second);
        }
        std::set<std::vector<std::string>> seen;
        for (auto& combination : combinations(part_prons))
            if (seen.insert(joined_phones(combination)).second)
                joined.prons.push_back(std::move(combination));
        out.push_back(std::move(joined));
    }
    return 0;
}

int join_stress_lines(const std::string& stress, const std::vector<std::string>& words,
                      std::string& out, std::string& error) {
    std::set<std::string> replaced;
    // Each part's (phones, marked phones) in line order.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> part_lines;
    for (const auto& w : words) {
        if (w.find('-') == std::string::npos) continue;
        replaced.insert(w);
        for (const auto& part : hyphen_parts(w)) part_lines[part];
    }
    out.clear();
    std::istringstream in(stress);
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> f = split(line);
        if (!f.empty() && replaced.count(f[0])) continue;
        out += line + "\n";
        if (f.size() != 3) continue;
        if (const auto it = part_lines.find(f[0]); it != part_lines.end())
            it->second.emplace_back(f[1], f[2]);
    }
    std::set<std::string> done;
    for (const auto& w : words) {
        if (!replaced.count(w) || !done.insert(w).second) continue;
        std::vector<std::vector<std::pair<std::string, std::string>>> lists;
        for (const auto& part : hyphen_parts(w)) {
            const auto& lines = part_lines.at(part);
            if (lines.empty())
                return (error = "stress of \"" + w + "\": no line of \"" + part + "\"", -1);
            lists.push_back(lines);
        }
        std::set<std::string> seen;
        for (const auto& combination : combinations(lists)) {
            std::string phones, marked;
            for (const auto& [p, m] : combination) {
                phones += (phones.empty() ? "" : "-") + p;
                marked += (marked.empty() ? "" : "-") + m;
            }
            const std::string line = w + " " + phones + " " + marked + "\n";
            if (seen.insert(line).second) out += line;
        }
    }
    return 0;
}

int held_out_utterances(const std::string& test_data, std::vector<HeldOut>& out, std::string& error) {
    out.clear();
    std::vector<std::pair<std::string, std::vector<std::string>>> cards, librivox;
    if (transcription(test_data + "/cards/cards.transcription", cards, error) != 0 ||
        transcription(test_data + "/librivox/transcription", librivox, error) != 0)
        return -1;
    for (const auto& [id, words] : cards) out.push_back({"cards" + id, test_data + "/cards/" + id + ".wav", words});
    for (const auto& [id, words] : librivox)
        out.push_back({"librivox" + id.substr(id.rfind('-') + 1), test_data + "/librivox/" + id + ".wav", words});
    for (const auto& u : out)
        if (!is_file(u.audio)) return (error = "missing recording " + u.audio + " (install pocketsphinx-testdata)", -1);
    return 0;
}

std::string lm_sentences(const std::string& utterances, const std::vector<HeldOut>& held,
                         const std::vector<std::string>& lexicon_sorted) {
    std::string out;
    std::set<std::vector<std::string>> seen;
    std::istringstream lines(utterances);
    for (std::string line; std::getline(lines, line);) {
        const size_t a = line.find('|'), b = a == std::string::npos ? a : line.find('|', a + 1);
        const size_t c = b == std::string::npos ? b : line.find('|', b + 1);
        if (c == std::string::npos) continue;
        const std::vector<std::string> words = split(line.substr(b + 1, c - b - 1));
        if (words.empty() || !seen.insert(words).second) continue;
        const bool known = std::all_of(words.begin(), words.end(), [&](const std::string& w) {
            return std::binary_search(lexicon_sorted.begin(), lexicon_sorted.end(), w);
        });
        const bool holds_test = std::any_of(held.begin(), held.end(), [&](const HeldOut& h) {
            return !h.words.empty() && std::search(words.begin(), words.end(), h.words.begin(), h.words.end()) != words.end();
        });
        if (known && !holds_test) out += join(words) + "\n";
    }
    return out;
}

int frequent_words(const std::string& word_tags, size_t n, const std::vector<std::string>& keep_sorted,
                   std::vector<std::string>& out, std::string& error) {
    std::ifstream in(word_tags);
    if (!in) return (error = "cannot open " + word_tags + " (install festlex-poslex)", -1);
    // Lines ("word" ((tag logprob) ...) () ).
    std::vector<std::pair<double, std::string>> scored;
    std::set<std::string> seen;
    for (std::string line; std::getline(in, line);) {
        if (line.size() < 4 || line[0] != '(' || line[1] != '"') continue;
        const size_t end = line.find('"', 2);
        if (end == std::string::npos) continue;
        const std::string word = line.substr(2, end - 2);
        if (!std::binary_search(keep_sorted.begin(), keep_sorted.end(), word) || !seen.insert(word).second) continue;
        double best = -1e30;
        std::istringstream fields(line.substr(end + 1));
        for (std::string tok; fields >> tok;) {
            while (!tok.empty() && tok.back() == ')') tok.pop_back();
            if (tok.empty() || (tok[0] != '-' && !std::isdigit(static_cast<unsigned char>(tok[0])))) continue;
            try {
                best = std::max(best, std::stod(tok));
            } catch (...) {
            }
        }
        if (best > -1e30) scored.emplace_back(-best, word);
    }
    if (scored.empty()) return (error = word_tags + " holds no dictionary word", -1);
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    out.clear();
    for (size_t i = 0; i < scored.size() && i < n; ++i) out.push_back(scored[i].second);
    return 0;
}

int write_en_kit(const std::string& dir_in, const KitSources& src, std::string& error) {
    const auto started = std::chrono::steady_clock::now();
    const std::string model_dir = src.model_dir;
    for (const char* f : {"en.jmbi", "extractor.conf", "en_align.hmm", "align_feature.txt"})
        if (!is_file(model_dir + "/" + f)) return (error = "model directory lacks " + std::string(f) + ": " + model_dir, -1);
    for (const char* f : {"stress_dict.txt", "stress_consonants.txt"})
        if (!is_file(src.stress_dir + "/" + f)) return (error = "stress folder lacks " + std::string(f) + ": " + src.stress_dir, -1);
    if (!src.g2p_dir.empty())
        for (const char* f : g2p_files)
            if (!is_file(src.g2p_dir + "/" + f))
                return (error = "text front end folder lacks " + std::string(f) + ": " + src.g2p_dir, -1);
    std::error_code ec;
    fs::create_directories(dir_in + "/heldout", ec);
    if (ec) return (error = "cannot create " + dir_in + ": " + ec.message(), -1);
    const std::string dir = fs::absolute(dir_in, ec).lexically_normal().string();
    const std::string base = dir + "/";
    const std::string final_dir =
        src.final_dir.empty() ? dir : fs::absolute(src.final_dir, ec).lexically_normal().string();

    DX_SR::GmmModelSet model;
    if (model.read_binary(model_dir + "/en.jmbi") != 0) return (error = "cannot read " + model_dir + "/en.jmbi", -1);
    if (model.getHMM(SILENCE_WORD) < 0 || model.getHMM(SHORT_PAUSE_WORD) < 0)
        return (error = "the model lacks sil or sp", -1);
    std::set<std::string> phones, models;
    for (const auto& h : model.hmms()) {
        const std::string name(DX_SR::GmmModelSet::name_text(h.name));
        models.insert(name);
        if (name != SHORT_PAUSE_WORD && name != SILENCE_WORD && name.find('-') == std::string::npos) phones.insert(name);
    }

    // Whole dictionary; pronunciations with a phone the model lacks are left out.
    CmuDictionary dict;
    if (read_cmu_dictionary(src.dictionary, lexicon_word, {}, dict, error) != 0) return -1;
    size_t dropped = 0;
    std::vector<std::string> words;
    for (const auto& w : dict.words) {
        auto& prons = dict.prons[w];
        const size_t before = prons.size();
        prons.erase(std::remove_if(prons.begin(), prons.end(),
                                   [&](const std::vector<std::string>& p) {
                                       return std::any_of(p.begin(), p.end(),
                                                          [&](const std::string& ph) { return !phones.count(ph); });
                                   }),
                    prons.end());
        dropped += before - prons.size();
        if (!prons.empty()) words.push_back(w);
    }
    std::sort(words.begin(), words.end());
    std::vector<std::string> lex;
    if (lexicon_lines(dict, words, lex, error) != 0) return -1;
    // The spoken word map's compounds (twenty-second, nineteen-nineties) are lexicon words
    // too, after the dictionary's: a reference that reads 22nd gets the lexicon's
    // pronunciations, as one that reads 2nd does, rather than the text front end's. Every
    // combination of their parts' pronunciations is kept (at most six). The free
    // recognition's loop and language model and the phone-word channel leave them out.
    const std::string spoken_map = spoken_word_map();
    std::vector<JoinedWord> joined;
    if (joined_spoken_words(spoken_map, words, dict, joined, error) != 0) return -1;
    std::vector<std::string> joined_words;
    size_t joined_prons = 0;
    for (const auto& j : joined) {
        joined_words.push_back(j.word);
        auto& prons = dict.prons[j.word];
        prons.clear();
        for (const auto& p : j.prons) prons.push_back(joined_phones(p));
        joined_prons += prons.size();
    }
    std::vector<std::string> all_lex;
    if (lexicon_lines(dict, joined_words, all_lex, error) != 0) return -1;
    all_lex.insert(all_lex.begin(), lex.begin(), lex.end());

    // Every triphone the lexicon can use gets a model: its own, or its centre phone's.
    // Phone-words and the text front end's pronunciations can put any phone next to any
    // other or to silence; a triphone without a model would fall back to a bare phone
    // the result never reports.
    std::vector<std::string> triphones = triphone_names(all_lex);
    {
        std::set<std::string> all(triphones.begin(), triphones.end());
        for (const auto& t : all_triphone_names(phones)) all.insert(t);
        triphones.assign(all.begin(), all.end());
    }
    const auto aliases = centre_phone_aliases(triphones, models);
    if (add_hmm_aliases(model, aliases, error) != 0) return -1;
    if (model.write_binary(base + "en.jmbi") != 0) return (error = "cannot write en.jmbi", -1);

    // Main vocabulary: the frequent words alone. A held-out transcript word joins it only
    // when it is frequent anyway, so free recognition on the held-out recordings is not
    // handed their words.
    std::vector<HeldOut> held;
    if (held_out_utterances(src.test_data, held, error) != 0) return -1;
    std::vector<std::string> main;
    if (frequent_words(src.word_tags, src.main_words, words, main, error) != 0) return -1;
    std::sort(main.begin(), main.end());  // ranked, each word once; the lists want them sorted
    // The language model never sees a held-out sentence: it learns from the training
    // corpus's transcripts, and each main word once.
    std::string corpus;
    if (!src.lm_utterances.empty()) {
        std::string utts;
        if (!read_text(src.lm_utterances, utts)) return (error = "cannot read " + src.lm_utterances, -1);
        corpus = lm_sentences(utts, held, words);
        if (corpus.empty()) return (error = src.lm_utterances + " holds no usable sentence", -1);
    }
    for (const auto& u : held)
        for (const auto& w : u.words)
            if (!std::binary_search(words.begin(), words.end(), w))
                return (error = "held-out word \"" + w + "\" is not in the dictionary", -1);
    std::vector<std::string> main_lex;
    if (lexicon_lines(dict, main, main_lex, error) != 0) return -1;
    // The phone-words join the alphabet, lexicon tree and adaptation list after every
    // dictionary word, so the dictionary words keep their labels; no network or grammar
    // of the English channel holds them, and the reference processing's word lists
    // (the resource package) never name them.
    const std::vector<std::string> phone_list(phones.begin(), phones.end());
    const std::vector<std::string> phone_lex = enkit_phone_words::phone_word_lexicon(phone_list);
    std::string word_list;
    for (const auto& w : words) word_list += w + "\n";
    for (const auto& w : joined_words) word_list += w + "\n";
    for (const auto& p : phone_list) word_list += enkit_phone_words::phone_word(p) + "\n";
    for (const auto& w : main) corpus += w + "\n";
    if (!write_text(base + "words.txt", word_list)) return (error = "cannot write words.txt", -1);
    if (!write_text(base + "main_words.txt", join(main, "\n") + "\n"))
        return (error = "cannot write main_words.txt", -1);

    RecogniserSet set;
    set.prefix = kSet;
    set.model = &model;
    set.lexicon = all_lex;
    set.lexicon.insert(set.lexicon.end(), phone_lex.begin(), phone_lex.end());
    set.main_lexicon = main_lex;
    set.main_words = main;
    set.lm_corpus = corpus;
    set.backoff_lm = true;
    set.merge_same_models = src.merge_same_models;
    set.unigram_lookahead = src.unigram_lookahead;
    set.tied = {SILENCE_WORD, SHORT_PAUSE_WORD};
    set.tied.insert(set.tied.end(), triphones.begin(), triphones.end());
    if (write_recogniser_set(base, set, error) != 0) return -1;

    // The phone-word channel: loop, trigram over every pronunciation and grammars on
    // the kit's alphabet; it shares the model too.
    const auto phone_words_started = std::chrono::steady_clock::now();
    enkit_phone_words::PhoneWordSet phone_set;
    phone_set.prefix = kPhoneWordSet;
    phone_set.monos = {SILENCE_WORD};
    phone_set.monos.insert(phone_set.monos.end(), phone_list.begin(), phone_list.end());
    phone_set.phones = phone_list;
    phone_set.lexicon = lex;
    phone_set.shared_stem = base + kSet;
    if (enkit_phone_words::write_phone_word_set(dir, phone_set, error) != 0) return -1;
    // The binary trie holds the trigram; its text form only took it there.
    fs::remove(base + kPhoneWordSet + ".arpa", ec);
    const double phone_word_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - phone_words_started).count();

    // Recogniser and evaluator settings.
    std::string extractor, feature;
    if (!read_text(model_dir + "/extractor.conf", extractor) || !read_text(model_dir + "/align_feature.txt", feature))
        return (error = "cannot read the model's extractor.conf or align_feature.txt", -1);
    const std::vector<std::string> feature_fields = split(feature);
    if (feature_fields.size() != 1) return (error = "align_feature.txt must hold one name", -1);
    std::vector<std::string> copied;
    if (copy_extractor_files(model_dir, extractor, base, copied, error) != 0) return -1;
    if (!extractor.empty() && extractor.back() != '\n') extractor += '\n';
    extractor += "cms_tail_margin = " + std::to_string(kCmsTailMargin) + "\n";
    fs::copy_file(model_dir + "/en_align.hmm", base + "en_align.hmm", fs::copy_options::overwrite_existing, ec);
    if (ec) return (error = "cannot copy en_align.hmm: " + ec.message(), -1);
    size_t longest = 0;
    for (const auto& u : held) longest = std::max(longest, u.words.size());
    EvalSettings e;
    e.dir = final_dir;
    e.set = kSet;
    e.mono_set = kPhoneWordSet;
    e.prefix = kSet;
    e.adapt_words = "words.txt";
    // Room for paragraphs of several held-out sentences.
    e.max_words = std::max<size_t>(longest + 2, 64);
    // The reference networks' alignments: 200 gave the held-out sentence results of 400
    // and development figures within a recording or two at 5 to 6 % less CPU, but lost
    // every path of two synthetic readings' alignments (a long window, written ordinals).
    e.rescore_beam = "400";
    // A frame's confidence is the posterior of its tied state among all computed states
    // (over 5,000 here), so even well-read phones average only a few hundredths. The
    // sentence score's arctangent map takes weights 320 times the defaults (3.8, 1.8),
    // chosen on read learner speech (speechocean762's training speakers): the largest
    // weight at which readings of another utterance's text keep a median near 20 and a
    // 90th percentile near 35. The word curve keeps 40 times the defaults: the word modes
    // and the debug mode's phone scores and locking thresholds read it.
    // The insertion and deletion thresholds are compared with word accuracies on the
    // sentence curve, so they move with it: 0.1 and the default 0.3 on the earlier
    // weights map to 0.57 and 0.85. A word the free recognition left out is read again
    // when its forced alignment reaches 0.50, not 0.85: learners' correctly read words
    // align at a median 0.45 there, a word the reader really left out at 0.20. On 160
    // development recordings own-text readings with a false deletion fell from 24.4 %
    // to 14.4 %, and a word added to the reference was tagged in 73 readings against 76.
    // An insertion needs two phones and 0.50: one-phone insertions ("a", "eh") were
    // nearly all learners' hesitations (18 false against 6 at a removed word), and
    // without them the threshold can fall from 0.57. Development recordings, own text
    // with a false insertion / a removed word found anywhere / at it: 39.4 -> 36.2 %,
    // 65.6 -> 68.1 %, 56.2 -> 58.1 % (chosen there); on the other 160: 38.1 -> 38.8 %,
    // 69.4 -> 72.5 %, 57.5 -> 60.0 %.
    // Before the first and after the last reference word an insertion needs 0.80: there
    // the free recognition names breath and the recording's start and end as words.
    // Development recordings, own text with an insertion / removed word found anywhere /
    // at it: 36.2 -> 31.2 %, 68.1 -> 63.1 %, 58.1 -> 56.2 % (chosen there); on the other
    // 160: 38.8 -> 35.0 %, 72.5 -> 68.1 %, 60.0 -> 59.4 %. Offered each inserted word as
    // an optional word at its place, the teacher model left out 67 and took 105; 30 of the
    // 67 lay at an edge, 14 of the 105.
    // The reference mixes into the free recognition at weight 1 (default 0.1): on the
    // same learner speech, own-text readings with a false deletion fell from 42 % to 23 %
    // and those scored 0 from 11 % to 3 % (60 recordings); weight 2.5 found fewer added
    // words. With all of this, on 300 recordings: score 0 15 % -> 5 %, false deletion
    // 40 % -> 24 %, own against other text AUC 0.84 -> 0.92.
    // Sentences may run to 30 s (default 10 s): learners read long sentences slowly. The
    // forced-alignment confirmation covers them too (default: only audio of up to 10 whole
    // seconds, so a slow reading, or one recorded in a longer window, was scored on the
    // free recognition's substitutions).
    // Every sentence reading is confirmed by forced alignment, however little of it the
    // free recognition matched (default: below half of the words, the first alignment was
    // scored as it stood, mostly 0): a learner's accent defeats the free recognition far
    // more often than it defeats the reference's own alignment. On 160 development
    // recordings: AUC 0.920 -> 0.962, own text scored 0 3.1 % -> 0 %, removed-word hits
    // 78.8 % -> 75.0 %; threshold 0.1 kept the recordings scored 0.
    // Written ordinals, decades and the at sign are read through the spoken word map.
    e.more = {{"score.sentence.normalize.max.w", "1216"}, {"score.sentence.normalize.min.w", "576"},
              {"score.word.normalize.max.w", "180"},    {"score.word.normalize.min.w", "100"},
              {"word.delete_threshold", "0.50"},         {"word.insert_min_phones", "2"},
              {"word.insert_edge_threshold", "0.80"},
              {"sentence_mode.dynlm_adapt_coeff", "1.0"},
              {"sentence_mode.input_audio.max_mtm", "30000"},
              {"sentence_mode.input_audio.best_mtm", "30000"},
              {"sentence_mode.completion.fine_eval_thresh", "0"},
              {"reference_processor.word_convert_dict_rid", "spoken_words"}};
    e.insert_threshold = "0.50";
    if (!src.g2p_dir.empty()) {
        fs::create_directories(base + "g2p", ec);
        if (ec) return (error = "cannot create " + base + "g2p: " + ec.message(), -1);
        for (const char* f : g2p_files) {
            fs::copy_file(src.g2p_dir + "/" + f, base + "g2p/" + f, fs::copy_options::overwrite_existing, ec);
            if (ec) return (error = "cannot copy " + std::string(f) + ": " + ec.message(), -1);
        }
        e.more.emplace_back("dyn_net.g2p_model_path", final_dir + "/g2p");
    }
    e.aligner_set = final_dir + "/en_align.hmm";
    e.aligner_feature = feature_fields[0];
    e.comment = "# Default English evaluator kit.\n";
    const std::string sr_conf =
        enkit_phone_words::add_channel_sections(sr_configuration(kSet, kSet, extractor, "en.jmbi", src.main_beam), kPhoneWordSet,
                                                kPhoneWordSet, "", kSet);
    if (sr_conf.empty()) return (error = "the phone-word channel sections do not fit sr.conf", -1);
    if (!write_text(base + "sr.conf", sr_conf) ||
        !write_text(base + "eval.cfg", evaluator_configuration(e)))
        return (error = "cannot write the configuration", -1);

    // Resource package.
    std::string stress_dict, stress_all, stress_consonants;
    if (!read_text(src.stress_dir + "/stress_dict.txt", stress_dict) ||
        !read_text(src.stress_dir + "/stress_consonants.txt", stress_consonants))
        return (error = "cannot read the stress resources in " + src.stress_dir, -1);
    // The compounds' stress joins their parts' (the dictionary's own line of twenty-first
    // has no stress marks).
    if (join_stress_lines(stress_dict, joined_words, stress_all, error) != 0) return -1;
    std::string letters;
    size_t unaligned = 0;
    for (const auto& w : words)
        for (const auto& p : dict.prons.at(w)) {
            const std::string line = phone_letter_line(w, p);
            if (line.empty()) ++unaligned;
            letters += line;
        }
    for (const auto& j : joined)
        for (const auto& p : j.prons) {
            const std::string line = joined_phone_letter_line(j.parts, p);
            if (line.empty()) ++unaligned;
            letters += line;
        }
    const std::string prons = word_prons(all_lex);
    const std::map<std::string, std::string> resources = {
        {"base_words", prons},
        {"punctuation", ",\n.\n?\n!\n;\n:\n\"\n"},
        {"fluency", fluency_model(model)},
        {"en_word_prons", prons},
        {"stress_words", stress_all},
        {"stress_consonants", stress_consonants},
        {"phone_letters", letters},
        {"spoken_words", spoken_map},
    };
    if (write_resource_package(base, "en", "default English evaluator resources", resources, error) != 0) return -1;
    // The packed copies are all the evaluator reads.
    fs::remove_all(base + "res", ec);
    fs::remove(base + "res.list", ec);

    std::string utterances;
    for (const auto& u : held) utterances += u.name + "|" + u.audio + "|" + join(u.words) + "\n";
    if (!write_text(base + "heldout/utterances.txt", utterances)) return (error = "cannot write heldout/utterances.txt", -1);

    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::ostringstream report;
    report << "lexicon words " << words.size() << "\nlexicon pronunciations " << lex.size()
           << "\nspoken forms joined from their parts " << joined_words.size() << " (" << joined_prons
           << " pronunciations)\npronunciations dropped (phone not in the model) " << dropped << "\ntriphones "
           << triphones.size()
           << "\ntriphones the model lacked (centre phone's model) " << aliases.size() << "\nmain vocabulary "
           << main.size() << " (the " << src.main_words << " most probable words of " << src.word_tags
           << ")\npronunciations without phone letters " << unaligned
           << "\nextractor files " << join(copied) << "\nphone-word channel \"" << kPhoneWordSet << "\" "
           << phone_list.size() << " phone-words, trigram over " << lex.size() << " pronunciations, "
           << phone_word_seconds << " s\nassembly seconds " << seconds << "\n";
    if (src.unigram_lookahead) report << "main loop with unigram look-ahead, main beam " << src.main_beam << "\n";
    if (!write_text(base + "kit.txt", report.str())) return (error = "cannot write kit.txt", -1);
    return 0;
}

}  // namespace enkit
