/*
 * Loads a training corpus from its text files and gives each phone segment its neighbours and tied
 * states. read_corpus walks utts.txt and hands each utterance's phone file to parse_phones;
 * label_segments then works on one utterance's segments with the teacher. Each of the three builds
 * its result in a local vector and moves it to the output at the very end, so a failed call leaves
 * the caller's output as it was.
 */
#include "corpus.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace enkit_train {

namespace {

bool read_text(const std::string& path, std::string& text) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream s;
    s << f.rdbuf();
    text = s.str();
    return true;
}

// The id becomes part of the path "align/<id>.phones", so slashes, dots and blanks are refused,
// and capitals too.
bool valid_id(const std::string& id) {
    return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// At most nine characters, sign included, keeps std::stoi in range: 999999999 fits in 32 bits. A
// lone "-" and a leading "+" are refused.
bool parse_int(const std::string& s, int32_t& v) {
    if (s.empty() || s.size() > 9) return false;
    size_t i = s[0] == '-' ? 1 : 0;
    if (i == s.size()) return false;
    for (size_t k = i; k < s.size(); ++k)
        if (s[k] < '0' || s[k] > '9') return false;
    v = std::stoi(s);
    return true;
}

}  // namespace

int parse_phones(const std::string& text, const std::vector<std::string>& phones, std::vector<Segment>& out,
                 std::string& error) {
    std::istringstream in(text);
    std::string line;
    std::vector<Segment> segs;
    int line_no = 0;
    while (std::getline(in, line)) {
        ++line_no;
        std::istringstream ls(line);
        std::vector<std::string> tok;
        for (std::string t; ls >> t;) tok.push_back(t);
        // Blank lines are skipped but still counted, so the number in an error matches the file.
        if (tok.empty()) continue;
        Segment s;
        if (tok.size() != 4 || !parse_int(tok[0], s.start) || !parse_int(tok[1], s.end) || !parse_int(tok[3], s.word))
            return (error = "line " + std::to_string(line_no) + ": expected <start> <end> <phone> <word>", -1);
        s.phone = tok[2];
        // After "0 12 sil -1" the next line must start at 12; 11 would overlap and 13 would leave
        // a gap.
        const int32_t expected = segs.empty() ? 0 : segs.back().end;
        if (s.start != expected || s.end <= s.start)
            return (error = "line " + std::to_string(line_no) + ": segments must be contiguous from frame 0 and not empty", -1);
        if (!phones.empty() && std::find(phones.begin(), phones.end(), s.phone) == phones.end())
            return (error = "line " + std::to_string(line_no) + ": unknown phone " + s.phone, -1);
        segs.push_back(std::move(s));
    }
    if (segs.empty()) return (error = "no phone segments", -1);
    out = std::move(segs);
    return 0;
}

int read_corpus(const std::string& dir, const std::vector<std::string>& phones, std::vector<Utterance>& out,
                std::string& error) {
    std::string text;
    if (!read_text(dir + "/utts.txt", text)) return (error = "cannot read " + dir + "/utts.txt", -1);
    std::istringstream in(text);
    std::string line;
    std::vector<Utterance> utts;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::vector<std::string> f;
        size_t start = 0;
        // Empty fields are kept, so "a1|x.wav||" has four fields and passes with no words or
        // source. A further bar makes five and fails.
        for (size_t bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1) f.push_back(line.substr(start, bar - start));
        f.push_back(line.substr(start));
        if (f.size() != 4 || !valid_id(f[0]) || f[1].empty())
            return (error = dir + "/utts.txt: bad line: " + line, -1);
        Utterance u{f[0], f[1], f[2], f[3], {}};
        std::string phone_text;
        const std::string path = dir + "/align/" + u.id + ".phones";
        if (!read_text(path, phone_text)) return (error = "cannot read " + path, -1);
        // parse_phones knows just the line number, so the path is put in front of its message.
        if (parse_phones(phone_text, phones, u.segments, error) != 0) return (error = path + ": " + error, -1);
        utts.push_back(std::move(u));
    }
    if (utts.empty()) return (error = dir + "/utts.txt: no utterances", -1);
    // Sorting by id makes the result's order independent of the line order in utts.txt.
    std::sort(utts.begin(), utts.end(), [](const Utterance& a, const Utterance& b) { return a.id < b.id; });
    out = std::move(utts);
    return 0;
}

int label_segments(const std::vector<Segment>& segments, const Teacher& teacher, std::vector<LabelledSegment>& out,
                   std::string& error) {
    std::vector<LabelledSegment> v;
    for (size_t i = 0; i < segments.size(); ++i) {
        LabelledSegment l;
        l.start = segments[i].start;
        l.end = segments[i].end;
        l.phone = segments[i].phone;
        l.word = segments[i].word;
        // The word index is not consulted, so contexts run across word boundaries. A silence
        // segment breaks the context simply because its phone is "sil": in sil k ae sil, k gets
        // sil and ae, and ae gets k and sil.
        l.left = i > 0 ? segments[i - 1].phone : "sil";
        l.right = i + 1 < segments.size() ? segments[i + 1].phone : "sil";
        const TeacherPhone* tp = teacher.lookup(l.left, l.phone, l.right);
        if (tp == nullptr) return (error = "phone " + l.phone + " is not in the teacher", -1);
        l.states = *tp;
        v.push_back(std::move(l));
    }
    out = std::move(v);
    return 0;
}

}  // namespace enkit_train
