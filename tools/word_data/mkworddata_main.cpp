// mkworddata: writes the text front end's word dictionary word_data.dat from Debian data.
//   mkworddata <output file> <pinyin-database main.db> <Unihan_Readings.txt.bz2>
//              <Unihan_Variants.txt.bz2> <terra_pinyin.dict.yaml> [listing]
// The listing, when named, gets every entry and GBK/3-4 reading as text, to compare
// generations.
//
// Words and frequencies come from the phrase tables of pinyin-database (1 to 8
// characters, all in GBK, the first in GB2312 levels 1-2; one entry per text, the most
// frequent row, of rows tied the one the word readings below hold best). The database
// gives each character's syllable as initial and final ids; they are mapped to syllables
// by matching its one-character rows against Unihan. Each
// character's tone is that of its Unihan reading (kHanyuPinlu by frequency, then
// kMandarin, then kHanyuPinyin) with the phrase's syllable, where a full tone that the
// current standard (kTGHZ2013) does not list for the syllable takes the standard's
// instead (成绩 chéngjì, not the older jī); a traditional character, which the standard
// does not list, is held to the standard's readings of its simplified form (績 jì as 绩,
// yet 隻 zhī of 只's zhī and zhǐ). A word's first character takes a toned
// reading; so does a later one, but for particles, the suffix 子 and a hand-checked list
// of neutral-tone words (行李 xíngli, yet 姓李 xìng Lǐ), neutral there whether or not Unihan
// gives the character a neutral reading (答应 dā·ying). A character standing alone (a
// one-character entry, a GBK/3 or GBK/4 code) takes its most frequent reading of those
// the standard lists, unless that is neutral: then it takes kMandarin's toned reading,
// else a toned reading of the same syllable (kHanyuPinyin, kHanyuPinlu); only particles
// and suffixes (的, 了, 吗, 们 ...) and characters without such a reading stay neutral.
// Unihan's frequencies count the neutral tone of 李 in 行李 or 子 in 孩子, which a
// character read on its own never has. The database has no tones: where a character has
// two full tones on one syllable, frequency alone reads common words wrongly (冠军 guān
// for guàn, 爱好 hǎo, 处理 chù), so a full tone inside a word comes from the word's own
// reading in Rime's Terra Pinyin dictionary (rime-data-terra-pinyin, from CC-CEDICT) when
// it settles one the standard lists, for the whole entry or else for the shorter words the
// entry's likeliest split makes (卫冕|冠军); its Taiwan tones and slips are left out, and a
// hand-checked list adds common words it lacks (作为 zuòwéi, 应用 yìngyòng); a piece of the
// split that it lacks takes the tones of its own split (他答应|了: 他|答应), and an AABB form
// those of its word AB (吵吵闹闹 as 吵闹). 只 after a number
// or a demonstrative is the measure word zhī, 呀 after an interjection that begins the
// entry the interjection yā (哎呀), 啦 after a sound the sound lā (哗啦), 么 ending an entry after
// a predicate the question particle ma (好么), 了 after a verb and 不 or beginning a word read so
// liǎo (帮不了, 彻底|了解), 吧 ending a word of a bar bā (网吧), 地 after a word the adverbial
// particle de (认真地) where the tables give di, 地方 a place dìfang (什么地方; not 地方政府),
// 着 of 怎么着, 这么着 and 那么着 ·zhe, so 着 after a verb it keeps going (看着水, 拿着笔), 场 after
// a number counting the course of an event cháng (一场大雨, 大哭一场; not 一场比赛), 得 beginning an
// entry before a complement ·de (得很好) or before haste děi (得赶紧), 得 inside an entry in a word
// the word readings read dé so (必须|得到, 患得患失; not 看得到, 懒得), and 倒 after a
// verb it completes dǎo "to fall" (按倒, 躺倒); a
// reduplicated word that the word readings give only with a neutral second syllable, or a
// common verb's, reads it so (吵吵 chāo·chao, 想想, 看看). A short hand-checked list corrects the rest (获得 huo4
// de2, 中奖 zhong4 jiang3, 士大夫), also where an entry's likeliest split makes them a piece
// (能|获得), a few words wherever an entry holds them (薄膜 bómó). 著 written for 着 reads as 着 does in the same
// entry (看著 kàn·zhe, 睡著 shuìzháo), but in the words of zhù (著名, 显著).
// 为 after a verb of turning into, naming or rendering, or a measure given its value, is wéi "to become, as, to be"
// (转化为, 封为, 命名为, 翻译为, 面积为). 中 before 了 and what hit or was won is zhòng (中了毒, 我中了大奖), 了解 after
// a person or before 到 liǎojiě (我了解到), and 还 before a word it qualifies or after 怎么 and a verb's 得 the adverb
// hái (还有待, 怎么还, 过得还好).
// Everything is part of speech "n".
#include <iconv.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/text_encoding.h"
#include "g2p/pinyin.h"
#include "g2p/word_data_dic.h"
#include "tools/bz2_text.h"
#include "tools/g2p_tables/chinese_sources.h"
#include "word_data_writer.h"

namespace {

struct reading {
    std::string syllable;  // toneless, ü as v, ê as E
    int tone = 5;
    char field = 'p';  // Unihan field: p kHanyuPinlu, m kMandarin, h kHanyuPinyin, t kTGHZ2013
    bool standard = false;  // listed by kTGHZ2013
};

// One code point of UTF-8 at `p` (advanced), 0 at the end or on a bad sequence.
uint32_t next_code_point(const std::string& s, size_t& p) {
    if (p >= s.size()) return 0;
    const auto c = static_cast<unsigned char>(s[p]);
    int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    uint32_t cp = extra == 0 ? c : extra == 1 ? c & 0x1F : extra == 2 ? c & 0x0F : c & 0x07;
    ++p;
    for (int k = 0; k < extra; ++k, ++p) {
        if (p >= s.size()) return 0;
        cp = (cp << 6) | (static_cast<unsigned char>(s[p]) & 0x3F);
    }
    return cp;
}

// A Unihan pinyin with tone marks as syllable and tone; false for letters outside pinyin.
bool parse_reading(const std::string& text, reading& out) {
    static const std::map<uint32_t, std::pair<char, int>> kMarked = {
        {0x101, {'a', 1}}, {0xE1, {'a', 2}},  {0x1CE, {'a', 3}}, {0xE0, {'a', 4}},  {0x113, {'e', 1}},
        {0xE9, {'e', 2}},  {0x11B, {'e', 3}}, {0xE8, {'e', 4}},  {0x12B, {'i', 1}}, {0xED, {'i', 2}},
        {0x1D0, {'i', 3}}, {0xEC, {'i', 4}},  {0x14D, {'o', 1}}, {0xF3, {'o', 2}},  {0x1D2, {'o', 3}},
        {0xF2, {'o', 4}},  {0x16B, {'u', 1}}, {0xFA, {'u', 2}},  {0x1D4, {'u', 3}}, {0xF9, {'u', 4}},
        {0x1D6, {'v', 1}}, {0x1D8, {'v', 2}}, {0x1DA, {'v', 3}}, {0x1DC, {'v', 4}}, {0xFC, {'v', 5}},
        {0xEA, {'E', 5}},  {0x1EBF, {'E', 2}}, {0x1EC1, {'E', 4}}, {0x144, {'n', 2}}, {0x148, {'n', 3}},
        {0x1F9, {'n', 4}}, {0x1E3F, {'m', 2}},
    };
    out = reading{};
    size_t p = 0;
    while (p < text.size()) {
        const uint32_t cp = next_code_point(text, p);
        if (cp >= 'a' && cp <= 'z') {
            out.syllable += static_cast<char>(cp);
            continue;
        }
        if (cp == 0x304 || cp == 0x301 || cp == 0x30C || cp == 0x300) {  // combining marks after ê or m
            out.tone = cp == 0x304 ? 1 : cp == 0x301 ? 2 : cp == 0x30C ? 3 : 4;
            continue;
        }
        const auto it = kMarked.find(cp);
        if (it == kMarked.end()) return false;
        out.syllable += it->second.first;
        if (it->second.second != 5) out.tone = it->second.second;
    }
    return !out.syllable.empty();
}

// The readings with each full tone that the standard (kTGHZ2013) does not list for its
// syllable replaced in place by the standard's readings of that syllable: the older
// dictionaries and the frequency counts keep superseded tones (绩 jī for jì, 迹 jī,
// 脊 jí, 框 kuāng). Neutral tones and syllables the standard lacks stay (a phrase may ask
// for them), marked as not standard; the standard's readings follow at the end. The
// readings of a character the standard does not hold stay as they are.
std::vector<reading> to_standard(const std::vector<reading>& readings, const std::vector<reading>& standard) {
    if (standard.empty()) return readings;
    std::vector<reading> out;
    for (const reading& r : readings) {
        bool syllable = false, listed = false;
        for (const reading& s : standard)
            if (s.syllable == r.syllable) {
                syllable = true;
                listed = listed || s.tone == r.tone;
            }
        if (r.tone == 5 || !syllable || listed) {
            out.push_back(r);
            out.back().standard = listed;
            continue;
        }
        for (const reading& s : standard)
            if (s.syllable == r.syllable) {
                out.push_back(s);
                out.back().field = r.field;
                out.back().standard = true;
            }
    }
    for (const reading& s : standard) {
        out.push_back(s);
        out.back().field = 't';
        out.back().standard = true;
    }
    return out;
}

// Readings of every character, most wanted first.
using reading_table = std::unordered_map<uint32_t, std::vector<reading>>;

reading_table load_unihan(const std::string& path, const std::map<uint32_t, uint32_t>& simplified) {
    struct fields {
        std::vector<std::pair<int, std::string>> pinlu;
        std::vector<std::string> mandarin, hanyu, standard;
    };
    std::unordered_map<uint32_t, fields> all;
    std::istringstream lines(yk_tools::read_bz2_text(path));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("U+", 0) != 0) continue;
        std::istringstream in(line);
        std::string cp_text, key, value;
        if (!(in >> cp_text >> key)) continue;
        std::getline(in, value);
        const uint32_t cp = static_cast<uint32_t>(std::stoul(cp_text.substr(2), nullptr, 16));
        std::istringstream words(value);
        std::string w;
        if (key == "kHanyuPinlu") {
            while (words >> w) {
                const size_t open = w.find('(');
                if (open == std::string::npos) continue;
                all[cp].pinlu.emplace_back(std::atoi(w.c_str() + open + 1), w.substr(0, open));
            }
        } else if (key == "kMandarin") {
            while (words >> w) all[cp].mandarin.push_back(w);
        } else if (key == "kHanyuPinyin" || key == "kTGHZ2013") {
            std::vector<std::string>& list = key == "kHanyuPinyin" ? all[cp].hanyu : all[cp].standard;
            while (words >> w) {
                std::istringstream items(w.substr(w.find(':') + 1));
                std::string item;
                while (std::getline(items, item, ',')) list.push_back(item);
            }
        }
    }
    // A character without readings of its own in the standard takes those of its simplified
    // form: text in traditional characters reads as the same text in simplified ones.
    auto standard_of = [&all, &simplified](uint32_t cp, const std::vector<std::string>& own)
        -> const std::vector<std::string>& {
        if (!own.empty()) return own;
        const auto s = simplified.find(cp);
        if (s == simplified.end()) return own;
        const auto form = all.find(s->second);
        return form == all.end() ? own : form->second.standard;
    };
    reading_table table;
    for (auto& [cp, f] : all) {
        std::stable_sort(f.pinlu.begin(), f.pinlu.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        std::vector<reading>& out = table[cp];
        auto add = [&out](const std::string& text, char field) {
            reading r;
            if (!parse_reading(text, r)) return;
            r.field = field;
            out.push_back(r);
        };
        for (const auto& [n, text] : f.pinlu) add(text, 'p');
        for (const auto& text : f.mandarin) add(text, 'm');
        for (const auto& text : f.hanyu) add(text, 'h');
        std::vector<reading> standard;
        for (const auto& text : standard_of(cp, f.standard))
            if (reading r; parse_reading(text, r)) standard.push_back(r);
        out = to_standard(out, standard);
    }
    return table;
}

int code_of(const reading& r) {
    const int index = GetMandarinPinyinIndex(r.syllable.c_str());
    if (index < 0 || r.tone < 1 || r.tone > 5) return -1;
    return index * 10 + r.tone;
}

class converter {
public:
    converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {
        if (m_cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv cannot convert " + std::string(from));
    }
    ~converter() { iconv_close(m_cd); }
    converter(const converter&) = delete;
    converter& operator=(const converter&) = delete;
    // False when any of the text has no conversion.
    bool run(const std::string& text, std::string& out) {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        std::string in = text;
        out.assign(4 * text.size() + 8, '\0');
        char* inp = in.data();
        char* outp = out.data();
        size_t inleft = in.size(), outleft = out.size();
        if (iconv(m_cd, &inp, &inleft, &outp, &outleft) == static_cast<size_t>(-1) || inleft != 0) return false;
        out.resize(out.size() - outleft);
        return true;
    }

private:
    iconv_t m_cd;
};

struct phrase_row {
    std::string utf8;
    uint32_t freq = 0;
    std::vector<std::pair<int, int>> ids;  // initial and final id per character
};

std::vector<phrase_row> read_phrases(const std::string& db_path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + db_path);
    }
    std::vector<phrase_row> rows;
    for (int table = 0; table < static_cast<int>(kWordDataMaxChars); ++table) {
        std::string sql = "SELECT phrase, freq";
        for (int k = 0; k <= table; ++k) sql += ", s" + std::to_string(k) + ", y" + std::to_string(k);
        sql += " FROM py_phrase_" + std::to_string(table);
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            throw std::runtime_error("unexpected database layout in " + db_path);
        }
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            if (text == nullptr) continue;
            phrase_row row;
            row.utf8 = text;
            const long long f = sqlite3_column_int64(stmt, 1);
            row.freq = f < 0 ? 0 : f > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(f);
            for (int k = 0; k <= table; ++k)
                row.ids.emplace_back(sqlite3_column_int(stmt, 2 + 2 * k), sqlite3_column_int(stmt, 3 + 2 * k));
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE) {
            sqlite3_close(db);
            throw std::runtime_error("cannot read " + db_path);
        }
    }
    sqlite3_close(db);
    return rows;
}

std::vector<uint32_t> code_points(const std::string& utf8) {
    std::vector<uint32_t> out;
    for (size_t p = 0; p < utf8.size();) out.push_back(next_code_point(utf8, p));
    return out;
}

// Whether the code point `cp` is one of `set`.
bool one_of(const std::vector<uint32_t>& set, uint32_t cp) {
    return std::find(set.begin(), set.end(), cp) != set.end();
}

// Particles and suffixes that are neutral on their own (traditional forms for GBK/3).
bool neutral_alone(uint32_t cp) {
    static const std::vector<uint32_t> kNeutral = code_points("的地得了着吗嗎呢吧么麼啊呀哇啦嘛呗唄嘞喽嘍们們");
    return one_of(kNeutral, cp);
}

// Whether a character reads as a particle on `syllable` (的 de, 地 de, 着 zhe, 了 le, 呢 ne),
// or as the adverb 都 dōu.
bool reads_particle(uint32_t cp, const std::string& syllable) {
    static const std::vector<std::pair<uint32_t, std::string>> kParticles = {
        {code_points("的")[0], "de"}, {code_points("地")[0], "de"}, {code_points("着")[0], "zhe"},
        {code_points("了")[0], "le"}, {code_points("呢")[0], "ne"},
    };
    return std::find(kParticles.begin(), kParticles.end(), std::make_pair(cp, syllable)) != kParticles.end();
}
bool reads_dou(uint32_t cp, const std::string& syllable) {
    static const uint32_t kDou = code_points("都")[0];
    return cp == kDou && syllable == "dou";
}

// Words with a neutral last syllable whose character is neutral only in particular
// words: Unihan's frequencies make its commonest reading neutral (李 from 行李, 西 from 东西,
// 识 from 认识), which outside these words (姓李, 巴西, 信息, 意识) it is not. A word holding
// one of them (行李箱, 好朋友) keeps the neutral syllable there too, where the word stands
// (see neutral_inside). 任务 is rèn·wu in the Xiandai Hanyu Cidian, usually neutral.
const char* const kNeutralWords[] = {
    "喇叭", "篱笆", "尾巴", "嘴巴", "下巴", "哑巴", "结巴", "眨巴", "打扮", "胳膊", "萝卜", "宽敞", "早晨", "钥匙",
    "应酬", "清楚", "疙瘩", "耳朵", "作坊", "街坊", "丈夫", "功夫", "工夫", "大夫", "姐夫", "妹夫", "姑夫", "姨夫",
    "包袱", "师傅", "吩咐", "嘱咐", "蘑菇", "嘀咕", "时候", "伺候", "在乎", "热乎", "迷糊", "模糊", "含糊", "吓唬",
    "喜欢", "逻辑", "庄稼", "木匠", "铁匠", "姐姐", "眼睛", "规矩", "狐狸", "行李", "窟窿", "姑娘", "帐篷", "活泼",
    "亲戚", "喜鹊", "衣裳", "收拾", "认识", "知识", "咳嗽", "告诉", "抽屉", "糊涂", "骆驼", "冤枉", "队伍", "东西",
    "消息", "休息", "出息", "神仙", "教训", "爷爷", "老爷", "姥爷", "大爷", "便宜", "苍蝇", "朋友", "甘蔗", "笤帚",
    "扫帚", "点缀", "罗嗦", "哆嗦", "刺猬", "铃铛", "鹌鹑", "蜈蚣", "蛤蟆", "见识", "大娘", "少爷", "牌坊", "石匠",
    "瓦匠", "报酬", "暖和", "搀和", "掺和", "搅和", "任务",
    "益处", "坏处",  // yì·chu and huài·chu of the Xiandai Hanyu Cidian, as 好处 hǎo·chu
    // Words whose neutral syllable Unihan gives the character no neutral reading for (应,
    // 白, 量, 同 ...); hand-checked against the Xiandai Hanyu Cidian.
    "答应", "谢谢", "明白", "妈妈", "爸爸", "哥哥", "弟弟", "妹妹", "奶奶", "叔叔", "伯伯", "舅舅", "姥姥",
    "婆婆", "公公", "姑姑", "太太", "娃娃", "猩猩", "意思", "玻璃", "衣服", "玫瑰", "家伙", "补丁", "热闹",
    "石头", "木头", "骨头", "舌头", "枕头", "拳头", "指头", "斧头", "码头", "罐头", "额头", "念头", "苗头",
    "丫头", "委屈", "豆腐", "脑袋", "指甲", "麻烦", "商量", "屁股", "扎实", "棉花", "力气", "脾气", "琢磨",
    "滑稽", "窗户", "葫芦", "喉咙", "茉莉", "师父", "快活", "折腾", "苗条", "芝麻", "琵琶", "俏皮", "薄荷",
    "巴掌", "动弹", "棺材", "核桃", "王八", "畜生", "时辰", "灯笼", "马虎", "机灵", "吆喝", "娘家", "云彩",
    "凑合", "窝囊", "念叨", "唠叨", "盘算", "养活", "敢情", "挖苦", "招惹", "歇息", "体谅", "比方", "晚上",
    "早上", "新鲜", "生意", "困难", "合同", "力量", "关系", "先生", "事情", "风水", "厚实", "打发", "佩服",
    "对付", "心事", "价钱", "用处", "扶手", "弟兄", "洒脱", "虾米", "气派", "周到", "摸索", "分量", "份量",
    "伙食", "皇上", "比试", "头发", "讲究", "舒服", "考究", "看头", "跟头", "王爷", "泥鳅", "岁数", "硬朗",
    "枇杷", "富余", "服侍", "唾沫", "白净", "甜头", "嘟囔", "山药", "累赘", "转悠", "行头", "踏实",
    "公家", "来头", "抬举", "行当", "牢靠", "透亮", "严实", "花哨", "糊弄", "杂碎", "邋遢", "黄历",
    "老婆", "柴火", "耷拉", "咕哝", "差事", "塌实", "稳当", "客气", "运气", "馄饨", "巴结", "拿捏",
    "泼辣", "芋头", "利落", "俐落", "丫鬟", "丫环", "花销", "冒失", "烙铁", "生养", "故事",
    "老实", "锄头", "勾搭", "掂量", "媒人", "约莫", "约摸", "石榴", "分寸", "消停", "月亮", "溜达",
    "兆头", "闹腾", "馒头", "葡萄", "好处", "星星",
    // Direction words of 边 and 头 (上边 shàng·bian, 里头 lǐ·tou; not 旁边 pángbiān), and 忽悠.
    "上边", "下边", "前边", "后边", "里边", "外边", "左边", "右边", "东边", "西边", "南边", "北边",
    "上头", "下头", "前头", "后头", "里头", "外头", "忽悠",
    // 本事 běn·shi "ability" (有本事, 没本事), 心思 xīn·si (一门心思, 费尽心思), 情面 qíng·mian (不留情面), 窝棚,
    // 扁担, 吐沫, 奸细, 盘缠, 趔趄, 哈欠 (打哈欠) and 赚头 (有赚头).
    "本事", "心思", "情面", "窝棚", "扁担", "吐沫", "奸细", "盘缠", "趔趄", "哈欠", "赚头",
    "福分",  // fú·fen "one's lot" (有福分, 的福分), whose rows give fēn
    // 菱角 líng·jiao "water caltrop", 劈柴 pǐ·chai "firewood", 死性 sǐ·xing "stubborn" and 媳妇 xí·fu (娶媳妇, 儿媳妇,
    // 媳妇儿 xí·fur), whose rows give full tones.
    "菱角", "劈柴", "死性", "媳妇",
    // 底下 dǐ·xia "under, below" (桌子底下, 私底下, 天底下), 佛爷 fó·ye (老佛爷) and 宝宝 bǎo·bao "baby" (小宝宝).
    "底下", "佛爷", "宝宝",
    // 搞头 gǎo·tou "what is worth doing" (有搞头, as 看头), 烧卖 shāo·mai, 米汤 mǐ·tang "rice water" (灌米汤) and 磨菇,
    // written for 蘑菇 mó·gu.
    "搞头", "烧卖", "米汤", "磨菇",
    // 主意 zhǔ·yi "an idea" (拿主意, 好主意, 改变主意), 支使 zhī·shi "to order about", 顺当 shùn·dang "smooth" and 腻味
    // nì·wei "to be sick of", whose rows give full tones.
    "主意", "支使", "顺当", "腻味",
    // 招呼 zhāo·hu (打招呼), 打量 dǎ·liang "to size up", 戒指 jiè·zhi "a ring" and 情形 qíng·xing "a situation", whose
    // rows give full tones.
    "招呼", "打量", "戒指", "情形",
};

// Neutral words whose characters also make a word in full tones, and the neighbours that
// show that word: 东西 "thing" is also 东西 "east and west", beside another direction or a
// word of side, part or extent (东西方, 东西部, 东西向, 东西南北, 东西两侧, 东西长, 南北东西),
// after a verb of parting or crossing (各奔东西, 横贯东西), and before 伯 (东西伯利亚 is 东
// and Siberia). The direction words of 边 and 头 are 边 and 头 of other words after them
// (上|边缘, 南|边境, 右|边卫, 后|头部, 下|头发) and 下 or 后 of other words before them (低下|头,
// 然后|头, 门前|头球, 沾上|边, 二里头 Èrlǐtóu, 无厘头's 无里头); 看头 kàn·tou "what is worth
// seeing" is 看 and 头 of another word after it (看|头发, 看|头条), and so are 跟头 gēn·tou (跟|头部),
// 甜头 tián·tou, 行头 xíng·tou and 来头 lái·tou; 王爷 wáng·ye is 王 before 爷爷 (王爷爷 "Grandpa Wang"), 转悠
// zhuàn·you is 转 before 悠扬 (宛转|悠扬), 踏实 tā·shi is tà shí of 脚踏实地, and 公家 gōng·jia is
// 公 of 办公 and 外公 (办公|家具, 外公|家); 邋遢 after 里 is of 邋里邋遢 lā·lilātā; 老婆 lǎo·po "wife"
// is the old woman's lǎopó before 婆, 子 and 儿 (老婆婆, 老婆子, 老婆儿) and in 老婆饼 and 老婆仔;
// 柴火 chái·huo is 柴 before 火焰 (众人拾柴|火焰高), 芋头 yù·tou 芋 before another word of 头, and 巴结
// bā·jie "to curry favour" the lymph node's jié after 淋 (淋巴结); 老爷 lǎo·ye is 老 before 爷爷 (老爷爷
// lǎoyé·ye "an old man"), 故事 gù·shi "a story" the gùshì "old practice" after 奉行 and 虚应, 锄头
// chú·tou 锄 before another word of 头, 媒人 méi·ren "a matchmaker" 媒 of 传媒 (传媒|人), 分寸 fēn·cun
// "a sense of measure" the units fēn and cùn after 两 and before 之 (铢两分寸, 分寸之末), 兆头 zhào·tou and
// 馒头 mán·tou 兆 and 馒 before another word of 头, and 葡萄 pú·tao the full táo of 葡萄牙 Pútáoyá;
// 好处 hǎo·chu "benefit" is the place's hǎochù of 恰到好处 (and its slip 恰倒好处) and 好 or 正好 before 处理 or
// 处于 (好好|处理, 正好|处于); 星星 xīng·xing "a star" is the tiny spots' xīngxīng of 星星点点, 星星之火 and
// 星星落落, 星 of 零星 (零零星星) and of a star before 星座, 星系 and the like (金星|星座), and the nickname 周星星.
struct full_tone_beside {
    const char* word;
    const char* before;  // characters right before the word
    const char* after;   // characters right after it
};
const char kBianAfter[] = "境疆界框缘防卫路锋线";
const char kTouAfter[] = "发部球条像版号等脑";
const full_tone_beside kFullToneBeside[] = {
    {"东西", "北奔贯跨", "南北方部向两侧岸端边面线段轴长宽走路街湖区伯"},
    {"上边", "沾不", kBianAfter}, {"下边", "", kBianAfter}, {"前边", "", kBianAfter}, {"后边", "", kBianAfter},
    {"里边", "", kBianAfter},     {"外边", "", kBianAfter}, {"左边", "", kBianAfter}, {"右边", "", kBianAfter},
    {"东边", "", kBianAfter},     {"西边", "", kBianAfter}, {"南边", "云河湖", kBianAfter}, {"北边", "", kBianAfter},
    {"上头", "", kTouAfter},      {"下头", "低垂俯埋了", kTouAfter}, {"前头", "门", kTouAfter},
    {"后头", "然", kTouAfter},    {"里头", "二无", kTouAfter}, {"外头", "", kTouAfter},
    {"看头", "", kTouAfter},      {"跟头", "", kTouAfter}, {"王爷", "", "爷"},
    {"甜头", "", kTouAfter},      {"行头", "", kTouAfter}, {"转悠", "宛婉", "扬"}, {"踏实", "脚足", ""},
    {"公家", "办外", ""},      {"来头", "", kTouAfter}, {"邋遢", "里", ""},
    {"老婆", "", "婆子儿饼仔"}, {"柴火", "", "焰"}, {"芋头", "", kTouAfter}, {"巴结", "淋", ""},
    {"老爷", "", "爷"},         {"故事", "行应", ""}, {"锄头", "", kTouAfter},
    {"媒人", "传", ""},         {"分寸", "两", "之"},     {"兆头", "", kTouAfter},
    {"馒头", "", kTouAfter},    {"葡萄", "", "牙"},
    {"好处", "到倒好正刚恰", "理于置罚分事世决"},
    {"星星", "金木水火土明零周卫行彗恒", "点之落草沙座系云象际"},
    // 本 of a word before it or 本 "this" before a word of 事 (基本|事实, 笔记本|事业部, 本|事件); 心 of a word before
    // it or 思 before another word (中心|思想, 人心|思定, 心|思考); 情 of a word before it or 面 before another word
    // (爱情|面前, 心情|面对, 表情|面具).
    {"本事", "基根样版剧日资成文课账书脚范读原话稿血副蓝标底母善孤唱拓刻抄正歌画台传奏绘记", "实件故务业项宜由例态迹端主物"},
    {"心思", "中人静专精细虚耐开关潜倾留安", "想考念索辨维忖量潮路绪思"},
    {"情面", "表爱感心热友亲激剧病灾国民事行疫实舆敌军商", "前对部具孔容貌膜积料包条粉上"},
    {"赚头", "", kTouAfter},
    // 死性不改 sǐxìng bù gǎi "incorrigible", the nature's xìng; the place 劈柴沟.
    {"死性", "", "不"}, {"劈柴", "", "沟"},
    // 底 of a word before it or 下 of a word after it (到底|下去, 年底|下, 底|下降, 底|下载).
    {"底下", "到彻年月谷井", "降跌滑旬午班令达载属"},
    {"宝宝", "", "贝"},  // 宝宝|宝贝 and 宝贝's AABB 宝宝贝贝
    // 搞 before another word of 头 (搞|头发); 米 of 玉米 in the corn soup (玉米|汤).
    {"搞头", "", kTouAfter}, {"米汤", "玉", ""},
    // 主 of a word before it or 意 before another word (民主|意识, 自主|意愿); 支 of a word before it or 使 before another
    // word (开支|使用, 支|使命); 顺 of a word before it or 当 before another word (孝顺|当, 顺|当时); 腻 of a word before it
    // or 味 before another word (油腻|味, 腻|味道).
    {"主意", "民自君业地买卖店做作户宗教公盟房车雇物财施事失天债", "识志向愿味义图境象蕴念见"},
    {"支使", "收开预透超借分", "用命者馆节团臣劲"},
    {"顺当", "孝通温恭柔平和归耳", "地时然中年初日前代局家今晚天"},
    {"腻味", "油肥细甜滑", "道精觉蕾儿"},
};

// A neutral word as the generator matches it: its characters, the syllables of its own
// phrase row (empty when the tables lack it) and the neighbours that make it another word.
struct neutral_word {
    std::vector<uint32_t> cps;
    std::vector<std::string> syllables;
    std::vector<uint32_t> before, after;
};

// Characters before which 子 is a full zǐ, a person, a seed or a particle of matter (电子,
// 男子, 孔子, 瓜子, 少子 "minority carrier", 减少|子女, 处子 chǔzǐ "maiden"), not the noun suffix of
// 孩子 or 桌子. No suffix follows a particle, a pronoun or a conjunction either (的|子公司, 此|子类型, 之子,
// 与子偕老, 其子, 各|子系统), nor 有, 无, 幼, 世 and 非 (有子, 幼子, 世子, 韩非子).
const char kFullZiBefore[] = "电男女原分孔君王太弟才游中质粒因量离光卵精莲棋瓜天赤臣孝学仙独爱养诸亲父母公少处曾孟荀墨列"
                             "的此之与和其各每该有无幼世非";

// How the syllable at `k` (after the first) of a phrase row (its characters and their
// syllables) reads: a particle or the suffix 子 (孩子, 桌子) may keep a neutral reading of
// its syllable where the character has one (得 de in 觉得, yet zháo in 睡不着); the last
// syllable of a neutral word that stands there is neutral, whether or not Unihan gives the
// character a neutral reading (应 has none: 答应 dā·ying). Inside a longer row the word
// stands only with the syllables of its own row (not 便宜 biànyí in 便宜行事), so a word the
// tables lack stands in no longer row (柔软和 holds no 软和), and without a neighbour that
// makes it another word (东西 in 东西方).
enum class neutral_kind { none, may, word };
neutral_kind neutral_inside(const std::vector<uint32_t>& cps, const std::vector<std::string>& syllables, size_t k,
                            const std::vector<neutral_word>& words) {
    static const uint32_t kZi = code_points("子")[0];
    static const std::vector<uint32_t> kFullZi = code_points(kFullZiBefore);
    if (cps[k] == kZi)
        return k == 0 || !one_of(kFullZi, cps[k - 1]) ? neutral_kind::may : neutral_kind::none;
    if (neutral_alone(cps[k])) return neutral_kind::may;
    for (const neutral_word& w : words) {
        if (w.cps.size() > k + 1) continue;
        const size_t first = k + 1 - w.cps.size();
        if (!std::equal(w.cps.begin(), w.cps.end(), cps.begin() + static_cast<long>(first))) continue;
        if (w.cps.size() == cps.size()) return neutral_kind::word;
        if (w.syllables.empty() ||
            !std::equal(w.syllables.begin(), w.syllables.end(), syllables.begin() + static_cast<long>(first)))
            continue;
        if ((first > 0 && one_of(w.before, cps[first - 1])) || (k + 1 < cps.size() && one_of(w.after, cps[k + 1])))
            continue;
        // Nor in a word's AABB form, which reads its syllables in full (清清楚楚, 明明白白).
        if (first > 0 && k + 1 < cps.size() && cps[first - 1] == cps[first] && cps[k + 1] == cps[k]) continue;
        return neutral_kind::word;
    }
    return neutral_kind::none;
}

// Code of a character standing alone (see the head of the file), -1 when it has no
// reading in the syllable table; `toned` is set when a neutral reading was replaced.
int lone_code(const reading_table& unihan, uint32_t cp, bool* toned = nullptr) {
    if (toned != nullptr) *toned = false;
    const auto it = unihan.find(cp);
    if (it == unihan.end()) return -1;
    // The commonest reading, of those the standard lists when it holds the character
    // (帧 zhēn, not the superseded zhèng).
    bool has_standard = false;
    for (const reading& r : it->second) has_standard = has_standard || (r.standard && code_of(r) >= 0);
    const reading* first = nullptr;
    int code = -1;
    for (const reading& r : it->second)
        if ((r.standard || !has_standard) && (code = code_of(r)) >= 0) {
            first = &r;
            break;
        }
    if (first == nullptr || first->tone != 5 || neutral_alone(cp)) return code;
    auto full = [&](auto wanted) {
        for (const char field : {'m', 'h', 'p', 't'})
            for (const reading& r : it->second)
                if (r.field == field && r.tone != 5 && (r.standard || !has_standard) && wanted(r) && code_of(r) >= 0)
                    return code_of(r);
        return -1;
    };
    int c = full([](const reading& r) { return r.field == 'm'; });
    if (c < 0) c = full([first](const reading& r) { return r.syllable == first->syllable; });
    if (c < 0) return code;
    if (toned != nullptr) *toned = true;
    return c;
}

// One reading of a word in Rime's Terra Pinyin dictionary (rime-data-terra-pinyin), which
// marks the tones of its polyphones word by word from CC-CEDICT (冠軍 guan4 jun1, 皇冠
// huang2 guan1).
struct word_reading {
    std::vector<std::string> syllables;  // toneless, ü as v
    std::vector<int> tones;              // 0 where the tone is not to be trusted
};
// Readings by the word's text in simplified characters (UTF-8).
using word_reading_table = std::unordered_map<std::string, std::vector<word_reading>>;

// Variant characters of the dictionary's texts whose simplified form Unihan gives only
// through another variant (淨 is a semantic variant of 凈, whose simplified form is 净), so
// that its words (乾淨 gan1 jing4) reach the simplified texts (干净).
const std::pair<const char*, const char*> kVariantForms[] = {
    {"淨", "净"}, {"爲", "为"}, {"裏", "里"}, {"衆", "众"}, {"麪", "面"}, {"啓", "启"},
    {"溼", "湿"}, {"歎", "叹"}, {"蹟", "迹"}, {"饑", "饥"}, {"証", "证"},
};


// Word readings that the Terra Pinyin dictionary gets wrong for Mandarin as the mainland
// standard reads it, by their simplified text: Taiwan's readings (下载 xia4 zai3 for xiàzài,
// 卖场 chang2), slips (看看 kan1 kan1, 合作伙伴 zuo1, 要买 yao1 mai3), another word's sense
// (较差 "range" cha1) and names read like the word in them (京华时报, 任达华). Hand-checked
// among the words whose tones they would change.
const char* const kWrongWordReadings[] = {
    "看看",   "下载",   "载人",     "载入",     "运载",     "要买",     "要晕",     "较差",   "最差",
    "倒计时", "倒序",   "合作伙伴", "自作自受", "禁欲",     "语种",     "溜溜",     "漂漂",   "翘翘",
    "磨碎",   "气旋",   "热带气旋", "症状",     "症候",     "中国证监会", "京华时报", "任达华", "华纳兄弟",
    "乔冠华", "陈天华", "华亭鹤唳", "观塘",     "发现号",   "拉撒路",   "撒马尔罕", "哈迪",   "哈吉",
    "艾哈迈德", "更深",   "更易",     "曲阜",     "犬夜叉",
    // 一髮 and 總髮 of hair, whose simplified texts are mostly 一發 "one shot" and 總發 (总发电量).
    "一发",     "总发",
    // 背 bèi "with one's back to" read bēi "to carry" (背山面水).
    "背山",     "背山临水",
    // 弄 lòng "lane" (弄堂 lòngtáng), 阿魏 āwèi, 家乐 jiālè, 咖哩 gālí.
    "弄堂",     "弄口",     "阿魏",     "家乐",     "咖哩",
    // 监 jiān, 炸 zhá "to fry", 片 piàn, 为 wéi.
    "证监会",   "炸酱面",   "面包片",   "婚前性行为",
    // 中 zhōng "good, fit" (不中用, 不中听), read zhòng "to hit".
    "不中用",   "不中听",
};

// Words whose reading belongs to the word alone, not to the longer entries split into them:
// 哈巴 hǎba of 哈巴狗, where 哈巴 transcribes place names read hā (哈巴河县, 哈巴雪山); 能为
// néngwéi and 将为 jiāngwéi, where 为 is wèi "for" before whom it serves (能为中国, 将为大家).
const char* const kWordsOnlyAlone[] = {
    "哈巴", "能为", "将为",
};

// Tones that the dictionary gives a character after Taiwan's readings, where the mainland
// standard reads the word otherwise: 场 cháng (市场, 场地), 夹 jiá (夹克, 夹杂), 菌 jùn
// (细菌), 予 yú (不予), 着 zhāo (睡不着, 不着急), 馏 liù (蒸馏, 精馏 liú).
const std::pair<const char*, int> kTaiwanTones[] = {
    {"场", 2}, {"夹", 2}, {"菌", 4}, {"予", 2}, {"着", 1}, {"馏", 4},
};

// Taiwan tones whose word the mainland reads in another tone it lists for the character:
// 髮 fǎ "hair" is 发 fà (理发, 白发, 发型), where 發 is fā either side.
struct mainland_tone {
    const char* character;
    int taiwan, mainland;
};
const mainland_tone kMainlandTones[] = {
    {"发", 3, 4},
};

// Common words that the Terra Pinyin dictionary leaves to its character readings, where the
// character's commoner tone is not the word's: 为 wéi (作为, 成为, 认为, 以为), 应 yìng (应用),
// 当 dàng, 好 hào, 冠 guàn; and an idiom whose split would read it wrongly (命中注定).
// Hand-checked readings of the mainland standard; they stand in for the dictionary's and,
// like its words, reach the longer entries split into them (认为是, 被评为).
const std::pair<const char*, const char*> kWordReadings[] = {
    {"作为", "zuo4 wei2"},   {"成为", "cheng2 wei2"},  {"认为", "ren4 wei2"},  {"行为", "xing2 wei2"},
    {"以为", "yi3 wei2"},    {"为人", "wei2 ren2"},    {"为止", "wei2 zhi3"},  {"称为", "cheng1 wei2"},
    {"为难", "wei2 nan2"},   {"更为", "geng4 wei2"},   {"较为", "jiao4 wei2"}, {"极为", "ji2 wei2"},
    {"最为", "zui4 wei2"},   {"尤为", "you2 wei2"},    {"分为", "fen1 wei2"},  {"改为", "gai3 wei2"},
    {"变为", "bian4 wei2"},  {"化为", "hua4 wei2"},    {"为主", "wei2 zhu3"},  {"为首", "wei2 shou3"},
    {"为期", "wei2 qi1"},    {"为准", "wei2 zhun3"},   {"为例", "wei2 li4"},   {"为由", "wei2 you2"},
    {"为生", "wei2 sheng1"}, {"有为", "you3 wei2"},    {"无为", "wu2 wei2"},   {"难为", "nan2 wei2"},
    {"为数", "wei2 shu4"},   {"大为", "da4 wei2"},     {"广为", "guang3 wei2"}, {"评为", "ping2 wei2"},
    {"列为", "lie4 wei2"},   {"选为", "xuan3 wei2"},   {"名为", "ming2 wei2"}, {"定为", "ding4 wei2"},
    {"转为", "zhuan3 wei2"}, {"视为", "shi4 wei2"},    {"沦为", "lun2 wei2"},  {"誉为", "yu4 wei2"},
    {"身为", "shen1 wei2"},  {"互为", "hu4 wei2"},     {"为伍", "wei2 wu3"},   {"为重", "wei2 zhong4"},
    {"为官", "wei2 guan1"},  {"为政", "wei2 zheng4"},  {"所为", "suo3 wei2"},  {"人为", "ren2 wei2"},
    {"为害", "wei2 hai4"},   {"为患", "wei2 huan4"},   {"为敌", "wei2 di2"},   {"为伴", "wei2 ban4"},
    {"为荣", "wei2 rong2"},  {"为时", "wei2 shi2"},    {"为限", "wei2 xian4"}, {"称之为", "cheng1 zhi1 wei2"},
    {"事在人为", "shi4 zai4 ren2 wei2"},  {"为所欲为", "wei2 suo3 yu4 wei2"}, {"习以为常", "xi2 yi3 wei2 chang2"},
    {"不以为然", "bu4 yi3 wei2 ran2"},    {"胡作非为", "hu2 zuo4 fei1 wei2"},  {"无能为力", "wu2 neng2 wei2 li4"},
    {"年轻有为", "nian2 qing1 you3 wei2"}, {"引以为荣", "yin3 yi3 wei2 rong2"}, {"为非作歹", "wei2 fei1 zuo4 dai3"},
    {"好为人师", "hao4 wei2 ren2 shi1"},  {"应用", "ying4 yong4"},  {"应付", "ying4 fu4"},  {"相应", "xiang1 ying4"},
    {"应激", "ying4 ji1"},   {"应景", "ying4 jing3"},  {"勾当", "gou4 dang4"}, {"当真", "dang4 zhen1"},
    {"当晚", "dang4 wan3"},  {"好色", "hao4 se4"},     {"冠名", "guan4 ming2"},
    {"分量", "fen4 liang5"},  // the dictionary gives fēn and fèn, full and neutral
    {"倒在", "dao3 zai4"},    // fallen onto (倒在地上, 拜倒在), which the rows leave to dào
    {"命中注定", "ming4 zhong1 zhu4 ding4"},  // fate's 命中, "in one's lot", not 命中 "to hit"
    {"踏实", "ta1 shi5"},  // tā·shi, beside Taiwan's tà shí (踏踏实实 tātāshíshí)
    // 钻 zuàn of the drill and the diamond (电钻, 风钻 fēngzuàn, 镶钻, 黄钻), which the dictionary lacks or
    // reads as the verb's zuān; zuān "to drill, to pierce" of 钻井 and 钻心 (疼得钻心), which it reads zuàn.
    {"电钻", "dian4 zuan4"},  {"风钻", "feng1 zuan4"},  {"台钻", "tai2 zuan4"},  {"冲击钻", "chong1 ji1 zuan4"},
    {"麻花钻", "ma2 hua1 zuan4"}, {"摇臂钻", "yao2 bi4 zuan4"}, {"枪钻", "qiang1 zuan4"}, {"钻杆", "zuan4 gan1"},
    {"钻具", "zuan4 ju4"},    {"钻铣床", "zuan4 xi3 chuang2"}, {"碎钻", "sui4 zuan4"}, {"镶钻", "xiang1 zuan4"},
    {"烫钻", "tang4 zuan4"},  {"水晶钻", "shui3 jing1 zuan4"}, {"金钻", "jin1 zuan4"}, {"美钻", "mei3 zuan4"},
    {"黄钻", "huang2 zuan4"}, {"红钻", "hong2 zuan4"},  {"蓝钻", "lan2 zuan4"},  {"紫钻", "zi3 zuan4"},
    {"钻饰", "zuan4 shi4"},   {"钻井", "zuan1 jing3"},  {"钻心", "zuan1 xin1"},
    {"晶钻", "jing1 zuan4"},  {"星钻", "xing1 zuan4"},  // diamonds of crystal and of a star's cut
    // 中 zhōng "good, fit" of 中用, 中看 and 中听 (不中用, 中看不中用), which the dictionary reads zhòng "to
    // hit"; 洋为中用 yáng wéi Zhōng yòng "make foreign things serve China", as 古为今用 gǔ wéi jīn yòng.
    {"中用", "zhong1 yong4"}, {"中看", "zhong1 kan4"}, {"中听", "zhong1 ting1"},
    {"洋为中用", "yang2 wei2 zhong1 yong4"},
    // 干将 gànjiàng "an able man" (得力干将), where the dictionary's two readings part on each syllable; the
    // sword's Gānjiāng (干将莫邪) is a word of its own.
    {"干将", "gan4 jiang4"},
    // 为 wéi "to be, to take as" after a verb of naming, likening or turning (被喻为, 被尊为, 引为憾事, 鉴定为, 恢复为,
    // 区分为) and before what one takes as (慈悲为怀, 卖身为奴, 以此为蓝本, 为恶 "to do evil", 占为己有); 稍为 shāowéi.
    {"喻为", "yu4 wei2"},    {"比喻为", "bi3 yu4 wei2"}, {"尊为", "zun1 wei2"},  {"引为", "yin3 wei2"},
    {"描述为", "miao2 shu4 wei2"}, {"鉴定为", "jian4 ding4 wei2"}, {"恢复为", "hui1 fu4 wei2"},
    {"区分为", "qu1 fen1 wei2"}, {"为怀", "wei2 huai2"},   {"为奴", "wei2 nu2"},   {"为蓝本", "wei2 lan2 ben3"},
    {"稍为", "shao1 wei2"},  {"为恶", "wei2 e4"},       {"占为", "zhan4 wei2"},
    // 结 jiē of 结实 (jiē·shi "sturdy", jiēshí "to bear fruit"; 很结实, 结结实实), where the dictionary's Taiwan jiéshí
    // wins; 为 wéi of 还原为, 化身为, 转型为, 顺序为, 其值为, 不足为怪 and 以…为轴; 喝 hè "to shout" of 暴喝; 转 zhuàn
    // "to turn round" of 打着转 and 转经 (转经轮); 切 qiē "to cut" of 分切; 种 zhòng "to plant" of 种茶; 中 zhòng "to
    // hit" of 刺中了 and 说中了 "guessed right"; 教 jiāo "to teach" of 教出 (教出好学生); 应 yìng of 侍应 (侍应生); 得
    // dé of 应得的.
    {"结实", "jie1 shi5"},   {"结结实实", "jie1 jie1 shi2 shi2"}, {"还原为", "huan2 yuan2 wei2"},
    {"化身为", "hua4 shen1 wei2"}, {"转型为", "zhuan3 xing2 wei2"}, {"顺序为", "shun4 xu4 wei2"},
    {"其值为", "qi2 zhi2 wei2"}, {"为怪", "wei2 guai4"},  {"为轴", "wei2 zhou2"},  {"暴喝", "bao4 he4"},
    {"打着转", "da3 zhe5 zhuan4"}, {"转经", "zhuan4 jing1"}, {"分切", "fen1 qie1"}, {"种茶", "zhong4 cha2"},
    {"刺中了", "ci4 zhong4 le5"}, {"说中了", "shuo1 zhong4 le5"}, {"教出", "jiao1 chu1"}, {"侍应", "shi4 ying4"},
    {"应得的", "ying1 de2 de5"},
};

// The words of two characters or more of a Terra Pinyin dictionary: rows "text<TAB>syllables
// with tone digits[<TAB>weight]" after the header's "..." line. The texts are traditional;
// each is filed under every text its characters' simplified forms (Unihan's
// kSimplifiedVariant and kVariantForms, the character itself too) make. A reading weighted 0% is one the
// dictionary keeps only for input (大家 da4 gu1) and is left out.
word_reading_table load_word_readings(const std::string& path, std::map<uint32_t, std::vector<uint32_t>> forms) {
    for (const auto& [variant, simplified] : kVariantForms)
        forms[code_points(variant)[0]].push_back(code_points(simplified)[0]);
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    word_reading_table table;
    std::string line;
    bool body = false;
    size_t words = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!body) {
            body = line == "...";
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        const size_t weight = line.find('\t', tab + 1);
        if (weight != std::string::npos && line.size() > weight + 1 &&
            std::isdigit(static_cast<unsigned char>(line[weight + 1])) && std::atof(line.c_str() + weight + 1) == 0.0)
            continue;
        const std::vector<uint32_t> cps = code_points(line.substr(0, tab));
        if (cps.size() < 2 || cps.size() > kWordDataMaxChars ||
            std::find(cps.begin(), cps.end(), 0u) != cps.end())
            continue;
        word_reading r;
        const size_t end = weight == std::string::npos ? line.size() : weight;
        std::istringstream syllables(line.substr(tab + 1, end - tab - 1));
        bool ok = true;
        for (std::string s; ok && syllables >> s;) {
            ok = s.size() >= 2 && s.back() >= '1' && s.back() <= '5';
            if (!ok) break;
            r.tones.push_back(s.back() - '0');
            r.syllables.push_back(s.substr(0, s.size() - 1));
        }
        if (!ok || r.tones.size() != cps.size()) continue;
        std::vector<std::string> texts{std::string()};
        for (const uint32_t cp : cps) {
            std::vector<uint32_t> options{cp};
            const auto f = forms.find(cp);
            if (f != forms.end())
                for (const uint32_t v : f->second)
                    if (std::find(options.begin(), options.end(), v) == options.end()) options.push_back(v);
            std::vector<std::string> next;
            for (const std::string& t : texts)
                for (const uint32_t o : options) {
                    next.push_back(t);
                    base_tools::append_utf8(next.back(), o);
                }
            texts = std::move(next);
        }
        for (const std::string& t : texts) table[t].push_back(r);
        ++words;
    }
    if (words == 0) throw std::runtime_error("no word readings in " + path);
    for (const char* text : kWrongWordReadings) table.erase(text);
    for (const auto& [text, pinyin] : kWordReadings) {
        word_reading r;
        std::istringstream syllables(pinyin);
        for (std::string syllable; syllables >> syllable;) {
            r.tones.push_back(syllable.back() - '0');
            r.syllables.push_back(syllable.substr(0, syllable.size() - 1));
        }
        if (r.tones.size() != code_points(text).size()) throw std::runtime_error(std::string("bad reading of ") + text);
        table[text] = {r};
    }
    // A Taiwan tone passes for no tone: the word's other syllables still count.
    std::vector<std::pair<uint32_t, int>> taiwan;
    for (const auto& [character, tone] : kTaiwanTones) taiwan.emplace_back(code_points(character)[0], tone);
    std::vector<std::pair<uint32_t, mainland_tone>> mainland;
    for (const mainland_tone& m : kMainlandTones) mainland.emplace_back(code_points(m.character)[0], m);
    for (auto& [text, list] : table) {
        const std::vector<uint32_t> cps = code_points(text);
        for (word_reading& r : list)
            for (size_t k = 0; k < cps.size() && k < r.tones.size(); ++k) {
                for (const auto& [cp, tone] : taiwan)
                    if (cp == cps[k] && r.tones[k] == tone) r.tones[k] = 0;
                for (const auto& [cp, m] : mainland)
                    if (cp == cps[k] && r.tones[k] == m.taiwan) r.tones[k] = m.mainland;
            }
    }
    return table;
}

// The characters [first, end) of a row as UTF-8 text.
std::string utf8_text(const std::vector<uint32_t>& cps, size_t first, size_t end) {
    std::string text;
    for (size_t k = first; k < end; ++k) base_tools::append_utf8(text, cps[k]);
    return text;
}

// Whether `text` is, begins with or ends with one of `words`.
template <size_t N>
bool is_any(std::string_view text, const char* const (&words)[N]) {
    return std::any_of(std::begin(words), std::end(words), [text](const char* w) { return text == w; });
}
template <size_t N>
bool begins_with_any(std::string_view text, const char* const (&words)[N]) {
    return std::any_of(std::begin(words), std::end(words), [text](const char* w) { return text.starts_with(w); });
}
template <size_t N>
bool ends_with_any(std::string_view text, const char* const (&words)[N]) {
    return std::any_of(std::begin(words), std::end(words), [text](const char* w) { return text.ends_with(w); });
}

// The readings of `table` for the characters [first, first + n) of a phrase row that have
// the row's syllables there (便宜 pian2 yi5 is not a reading of the row bian yi).
std::vector<const word_reading*> readings_of(const word_reading_table& table, const std::vector<uint32_t>& cps,
                                             const std::vector<std::string>& syllables, size_t first, size_t n) {
    const std::string text = utf8_text(cps, first, first + n);
    std::vector<const word_reading*> out;
    const auto it = table.find(text);
    if (it == table.end()) return out;
    for (const word_reading& r : it->second)
        if (std::equal(r.syllables.begin(), r.syllables.end(), syllables.begin() + static_cast<long>(first)))
            out.push_back(&r);
    return out;
}

// Whether the characters [first, end) make a word of kWordsOnlyAlone.
bool only_alone(const std::vector<uint32_t>& cps, size_t first, size_t end) {
    const std::string text = utf8_text(cps, first, end);
    for (const char* word : kWordsOnlyAlone)
        if (text == word) return true;
    return false;
}

// The one full tone that the readings give their syllable at `k`: 0 when they give none, -1
// when they give several (好学 hao3 xue2 and hao4 xue2). A neutral reading beside the tone
// is passed over (答应 da1 ying4 and da1 ying5), unless the readings part on another syllable:
// then the neutral syllable may belong to either (悄悄话 qiao1 qiao5 and qiao3 qiao3).
int full_tone_of(const std::vector<const word_reading*>& readings, size_t k) {
    auto tone_at = [&readings](size_t j) {
        int tone = 0;
        for (const word_reading* r : readings) {
            const int t = r->tones[j];
            if (t == 5 || t == 0) continue;
            if (tone != 0 && t != tone) return -1;
            tone = t;
        }
        return tone;
    };
    const int tone = tone_at(k);
    if (tone <= 0) return tone;
    bool neutral = false;
    for (const word_reading* r : readings) neutral = neutral || r->tones[k] == 5;
    for (size_t j = 0; neutral && j < readings[0]->tones.size(); ++j)
        if (j != k && tone_at(j) < 0) return -1;
    return tone;
}

// Whether the character may take `tone` on `syllable`: a reading that the standard lists,
// when it holds the character (a tone of Taiwan's, 危 wei2 or 期 qi2, or a sandhi tone such
// as 一 yi2 and 不 bu2 of the word readings, is no such reading).
bool reads_with(const reading_table& unihan, uint32_t cp, const std::string& syllable, int tone) {
    const auto it = unihan.find(cp);
    if (it == unihan.end()) return false;
    bool has_standard = false;
    for (const reading& r : it->second) has_standard = has_standard || r.standard;
    for (const reading& r : it->second)
        if ((r.standard || !has_standard) && r.syllable == syllable && r.tone == tone) return true;
    return false;
}

// Texts of the phrase tables (UTF-8) with their largest frequency, and the sum of those.
struct text_frequencies {
    std::unordered_map<std::string, uint32_t> of;
    double total = 1;
};

// Where the likeliest split of a phrase row into shorter entries of the tables puts its
// boundaries (0 and the row's length among them): a unigram split, as the front end's
// segmenter reads text. 生命中 splits as 生命|中, so 命中 (zhong4) is no word of it.
std::vector<size_t> split_of(const std::vector<uint32_t>& cps, const text_frequencies& freq) {
    const size_t n = cps.size();
    const double unknown = std::log(0.5 / freq.total);
    std::vector<double> best(n + 1, -1e300);
    std::vector<size_t> from(n + 1, 0);
    best[0] = 0;
    for (size_t end = 1; end <= n; ++end) {
        std::string piece;
        for (size_t first = end; first-- > 0;) {
            std::string head;
            base_tools::append_utf8(head, cps[first]);
            piece.insert(0, head);
            if (end - first == n) continue;
            const auto it = freq.of.find(piece);
            double score;
            if (it != freq.of.end() && it->second > 0)
                score = std::log(it->second / freq.total);
            else if (end - first == 1)
                score = unknown;
            else
                continue;
            if (best[first] + score > best[end]) {
                best[end] = best[first] + score;
                from[end] = first;
            }
        }
    }
    std::vector<size_t> out{n};
    for (size_t at = n; at > 0;) out.push_back(at = from[at]);
    std::reverse(out.begin(), out.end());
    return out;
}

// End of the piece of the row's likeliest split that begins at `k`, or 0 when no piece
// begins there.
size_t piece_from(const std::vector<uint32_t>& cps, const text_frequencies& freq, size_t k) {
    const std::vector<size_t> cuts = split_of(cps, freq);
    const auto at = std::find(cuts.begin(), cuts.end(), k);
    return at == cuts.end() || at + 1 == cuts.end() ? 0 : *(at + 1);
}

// Whether the two characters at `first` read as a word and a particle or 都 dōu.
bool word_and_particle(const std::vector<uint32_t>& cps, const std::vector<std::string>& syllables, size_t first) {
    return reads_particle(cps[first + 1], syllables[first + 1]) || reads_dou(cps[first], syllables[first]) ||
           reads_dou(cps[first + 1], syllables[first + 1]);
}

// Whether the word readings list the characters [first, first + n) in any reading.
bool listed(const word_reading_table& table, const std::vector<uint32_t>& cps, size_t first, size_t n) {
    return table.count(utf8_text(cps, first, first + n)) != 0;
}

// How far the word readings hold the syllables of a phrase row: above any count when they
// hold the whole row, else the number of the pieces of its likeliest split that they hold
// (熟悉 in 很|熟悉), where two characters read as a word and a particle count as held if
// the readings list them at all (经常|性地 keeps de against 性地 xìngdì).
int held_pieces(const word_reading_table& table, const text_frequencies& freq, const std::vector<uint32_t>& cps,
                const std::vector<std::string>& syllables) {
    const size_t n = cps.size();
    if (n < 2) return 0;
    if (!readings_of(table, cps, syllables, 0, n).empty()) return 1000;
    int held = 0;
    const std::vector<size_t> cuts = split_of(cps, freq);
    for (size_t a = 0; a < cuts.size(); ++a)
        for (size_t b = a + 1; b < cuts.size(); ++b) {
            const size_t first = cuts[a], length = cuts[b] - cuts[a];
            if (length < 2 || length == n) continue;
            if (!readings_of(table, cps, syllables, first, length).empty() ||
                (length == 2 && word_and_particle(cps, syllables, first) && listed(table, cps, first, length)))
                ++held;
        }
    return held;
}

// The word's own full tone for each syllable of a phrase row, 0 where its readings do not
// settle it: those of the whole row when the word readings hold it (`whole`), else those
// of the shorter words that the row's likeliest split makes and that cover the syllable
// (冠军 in 卫冕冠军, not 命中 in 生命中), which must all agree.
std::vector<int> word_tones(const word_reading_table& table, const reading_table& unihan,
                            const text_frequencies& freq, const std::vector<uint32_t>& cps,
                            const std::vector<std::string>& syllables, bool& whole) {
    const size_t n = cps.size();
    std::vector<int> tones(n, 0);
    const std::vector<const word_reading*> own = readings_of(table, cps, syllables, 0, n);
    whole = !own.empty();
    const bool aabb = n == 4 && cps[0] == cps[1] && cps[2] == cps[3] && cps[0] != cps[2];
    if (whole) {
        for (size_t k = 0; k < n; ++k) tones[k] = full_tone_of(own, k);
    } else if (const auto ab = aabb ? readings_of(table, {cps[0], cps[2]}, {syllables[0], syllables[2]}, 0, 2)
                                    : std::vector<const word_reading*>();
               !ab.empty()) {
        // An AABB form reads as its word AB (懒懒散散 as 懒散 lǎnsǎn, 干干脆脆 as 干脆).
        for (size_t k = 0; k < n; ++k) tones[k] = full_tone_of(ab, k / 2);
    } else {
        // A piece the word readings lack takes the tones of the words its own split makes
        // (他答应|了: 他|答应).
        struct part {
            size_t first, end;
            std::vector<int> tones;
        };
        std::vector<part> parts;
        const std::vector<size_t> cuts = split_of(cps, freq);
        for (size_t a = 0; a < cuts.size(); ++a)
            for (size_t b = a + 1; b < cuts.size(); ++b) {
                const size_t first = cuts[a], end = cuts[b];
                if (end - first < 2 || end - first == n) continue;
                part p{first, end, std::vector<int>(end - first, 0)};
                auto readings = readings_of(table, cps, syllables, first, end - first);
                if (!readings.empty() && only_alone(cps, first, end)) readings.clear();
                // Nor does an AABB form take the AA or BB of a word read with a neutral second
                // syllable (吵吵 chāo·chao in 吵吵闹闹); a full-toned one it does (济济 jǐjǐ).
                if (aabb && std::any_of(readings.begin(), readings.end(),
                                        [](const word_reading* r) { return r->tones[1] == 5; }))
                    readings.clear();
                if (!readings.empty()) {
                    for (size_t j = 0; j < p.tones.size(); ++j) p.tones[j] = full_tone_of(readings, j);
                } else if (end - first > 2) {
                    bool own_readings = false;
                    const auto at = [first](const auto& v) { return v.begin() + static_cast<long>(first); };
                    const std::vector<uint32_t> piece(at(cps), at(cps) + static_cast<long>(end - first));
                    const std::vector<std::string> piece_syllables(at(syllables),
                                                                   at(syllables) + static_cast<long>(end - first));
                    p.tones = word_tones(table, unihan, freq, piece, piece_syllables, own_readings);
                }
                parts.push_back(std::move(p));
            }
        for (size_t k = 0; k < n; ++k)
            for (const part& p : parts) {
                if (p.first > k || p.end <= k) continue;
                const int t = p.tones[k - p.first];
                if (t == 0) continue;
                if (t < 0 || (tones[k] != 0 && t != tones[k])) {
                    tones[k] = 0;
                    break;
                }
                tones[k] = t;
            }
    }
    for (size_t k = 0; k < n; ++k)
        if (tones[k] <= 0 || !reads_with(unihan, cps[k], syllables[k], tones[k])) tones[k] = 0;
    return tones;
}

// 只 after a number or a demonstrative is the measure word zhī (一只, 两只, 这只猫), unless
// an adverb's verb or particle follows (这只是, 一只要); Unihan's commoner zhǐ "only" reads
// it elsewhere.
const char kZhiAfter[] = "一二两三四五六七八九十几每这那哪半百千万数多某";
const char kZhiAdverbBefore[] = "是有要能会好在不得怕管需可够剩限顾想为因知说许见靠当用就也取";

// The measure word's code for 只 at `k` of a row where it is one, else -1.
int measure_zhi(const std::vector<uint32_t>& cps, size_t k) {
    static const uint32_t kZhi = code_points("只")[0];
    static const std::vector<uint32_t> after = code_points(kZhiAfter), adverb = code_points(kZhiAdverbBefore);
    if (k == 0 || cps[k] != kZhi || !one_of(after, cps[k - 1])) return -1;
    if (k + 1 < cps.size() && one_of(adverb, cps[k + 1])) return -1;
    return GetiCodeMandarin("zhi1");
}

// Words whose tones the rules above get wrong: 得 as dé after its first place, 中 as
// zhòng (to hit, to be hit by), 几 as jī (almost, a small table), 夫 fū of 大夫 "senior
// official" in 士大夫 (the neutral 大夫 is the doctor).
const std::pair<const char*, const char*> kCorrectedWords[] = {
    // 正经 zhèng·jing "decent, serious" (很正经, 没正经, 假正经, 说正经的), where the rows give the zhèngjīng of the
    // classics (also 正经八百); 一本正经, 作古正经 and 正|经历 keep jīng. 哄 hǒng "to coax" after a pronoun or a
    // verb of will (会哄, 要哄, 怎么哄, 连哄带骗) and in 哄哄她 hǒng·hong, not the hōng of 乱哄哄, 哄笑 or 哄抢;
    // 铺 pù "a berth" of 上铺的 and pū of 摊铺 "to pave"; 弹 tán "to play" of 弹一曲; 按着 àn·zhe "pressing", whose
    // rows tie on zhe, zháo and zhuó (and 按著 reads as it does).
    {"正经", "zheng4 jing5"},    {"正经八百", "zheng4 jing5 ba1 bai3"}, {"正经的", "zheng4 jing5 de5"},
    {"正经地", "zheng4 jing5 de5"},
    {"正经点", "zheng4 jing5 dian3"}, {"说正经", "shuo1 zheng4 jing5"}, {"假正经", "jia3 zheng4 jing5"},
    {"很正经", "hen3 zheng4 jing5"}, {"没正经", "mei2 zheng4 jing5"}, {"是正经", "shi4 zheng4 jing5"},
    {"太正经", "tai4 zheng4 jing5"}, {"一脸正经", "yi1 lian3 zheng4 jing5"}, {"没个正经", "mei2 ge4 zheng4 jing5"},
    {"会哄", "hui4 hong3"},      {"要哄", "yao4 hong3"},      {"能哄", "neng2 hong3"},    {"去哄", "qu4 hong3"},
    {"来哄", "lai2 hong3"},      {"在哄", "zai4 hong3"},      {"你哄", "ni3 hong3"},      {"我哄", "wo3 hong3"},
    {"他哄", "ta1 hong3"},       {"她哄", "ta1 hong3"},       {"连哄", "lian2 hong3"},    {"就哄", "jiu4 hong3"},
    {"不哄", "bu4 hong3"},       {"是哄", "shi4 hong3"},      {"像哄", "xiang4 hong3"},   {"诱哄", "you4 hong3"},
    {"欺哄", "qi1 hong3"},       {"哄好", "hong3 hao3"},      {"哄带", "hong3 dai4"},     {"哄了", "hong3 le5"},
    {"哄得", "hong3 de5"},       {"为了哄", "wei4 le5 hong3"}, {"就要哄", "jiu4 yao4 hong3"},
    {"怎么哄", "zen3 me5 hong3"}, {"哄哄我", "hong3 hong5 wo3"}, {"哄哄她", "hong3 hong5 ta1"},
    {"哄哄你", "hong3 hong5 ni3"}, {"上铺的", "shang4 pu4 de5"}, {"摊铺", "tan1 pu1"},  {"摊铺机", "tan1 pu1 ji1"},
    {"弹一曲", "tan2 yi1 qu3"},  {"按着", "an4 zhe5"},
    {"获得", "huo4 de2"},        {"取得", "qu3 de2"},         {"赢得", "ying2 de2"},      {"难得", "nan2 de2"},
    {"心得", "xin1 de2"},        {"所得", "suo3 de2"},        {"夺得", "duo2 de2"},       {"博得", "bo2 de2"},
    {"应得", "ying1 de2"},       {"求得", "qiu2 de2"},        {"习得", "xi2 de2"},        {"自得", "zi4 de2"},
    {"不得不", "bu4 de2 bu4"},   {"不得已", "bu4 de2 yi3"},   {"中奖", "zhong4 jiang3"},  {"中毒", "zhong4 du2"},
    {"中选", "zhong4 xuan3"},    {"中标", "zhong4 biao1"},    {"中暑", "zhong4 shu3"},    {"中弹", "zhong4 dan4"},
    {"中计", "zhong4 ji4"},      {"中签", "zhong4 qian1"},    {"中彩", "zhong4 cai3"},    {"中意", "zhong4 yi4"},
    {"打中", "da3 zhong4"},      {"射中", "she4 zhong4"},     {"看中", "kan4 zhong4"},    {"命中", "ming4 zhong4"},
    {"考中", "kao3 zhong4"},     {"击中", "ji1 zhong4"},      {"猜中", "cai1 zhong4"},    {"选中", "xuan3 zhong4"},
    {"几乎", "ji1 hu1"},         {"茶几", "cha2 ji1"},        {"士大夫", "shi4 da4 fu1"},
    // 得 dé "to get" after the first place, which the particle's neutral tone takes (不得
    // "must not", 只得 "have to"); 子 zǐ "son" (长子 eldest son, 相夫教子).
    {"不得", "bu4 de2"},         {"只得", "zhi3 de2"},        {"不得了", "bu4 de2 liao3"},
    {"所得税", "suo3 de2 shui4"}, {"哭笑不得", "ku1 xiao4 bu4 de2"}, {"获得者", "huo4 de2 zhe3"},
    {"不可多得", "bu4 ke3 duo1 de2"}, {"不得而知", "bu4 de2 er2 zhi1"}, {"彼得", "bi3 de2"},
    {"征得", "zheng1 de2"},      {"既得", "ji4 de2"},         {"分得", "fen1 de2"},       {"赚得", "zhuan4 de2"},
    {"个人所得税", "ge4 ren2 suo3 de2 shui4"}, {"长子", "zhang3 zi3"}, {"教子", "jiao4 zi3"},
    {"船只", "chuan2 zhi1"},      {"难得一见", "nan2 de2 yi1 jian4"}, {"乐得", "le4 de2"}, {"宾得", "bin1 de2"},
    {"可得到", "ke3 de2 dao4"},
    // 了 liǎo after 不, which a row ties with the particle's le; 大夫 dàfū "senior official"
    // and dài·fu "doctor", where the word readings give 卿大夫 dài.
    {"不了", "bu4 liao3"},       {"卿大夫", "qing1 da4 fu1"}, {"蒙古大夫", "meng3 gu3 dai4 fu5"},
    {"主治大夫", "zhu3 zhi4 dai4 fu5"},
    // 为 wèi "for", where the words in them read wéi (为人, 人为).
    {"舍己为人", "she3 ji3 wei4 ren2"}, {"为人作嫁", "wei4 ren2 zuo4 jia4"}, {"人为财死", "ren2 wei4 cai2 si3"},
    {"人为财死鸟为食亡", "ren2 wei4 cai2 si3 niao3 wei4 shi2 wang2"},
    {"不为五斗米折腰", "bu4 wei4 wu3 dou3 mi3 zhe2 yao1"},
    // 伺 sì of 伺服 "servo", which the phrase tables give only cì; 落下 luòxià "to fall", whose
    // rows tie with là "to leave behind".
    {"伺服", "si4 fu2"},         {"伺服器", "si4 fu2 qi4"},    {"伺服系统", "si4 fu2 xi4 tong3"},
    {"伺服电机", "si4 fu2 dian4 ji1"}, {"伺服机", "si4 fu2 ji1"}, {"伺服控制", "si4 fu2 kong4 zhi4"},
    {"伺服马达", "si4 fu2 ma3 da2"}, {"落下", "luo4 xia4"},
    // 了 liǎo of 明了 "clear", 临了 "in the end" and 了了, whose rows tie with the particle's
    // le; 大夫 alone the doctor dài·fu (its rows tie with dà fū); 长物 chángwù, which the
    // word readings give the older zhàng.
    {"明了", "ming2 liao3"},     {"临了", "lin2 liao3"},       {"了了", "liao3 liao3"},    {"大夫", "dai4 fu5"},
    {"别无长物", "bie2 wu2 chang2 wu4"}, {"一无长物", "yi1 wu2 chang2 wu4"},
    {"倒在其次", "dao4 zai4 qi2 ci4"},  // the adverb dào, not 倒在 "fallen onto"
    // 大夫 dàfū of officials' titles, whose rows give the doctor's neutral fu.
    {"光禄大夫", "guang1 lu4 da4 fu1"}, {"御史大夫", "yu4 shi3 da4 fu1"}, {"上大夫", "shang4 da4 fu1"},
    {"谏大夫", "jian4 da4 fu1"},  {"谏议大夫", "jian4 yi4 da4 fu1"}, {"亡国大夫", "wang2 guo2 da4 fu1"},
    {"五羖大夫", "wu3 gu3 da4 fu1"},
    // Names and a split that the reduplicated verbs' neutral tone would take (兰陵笑笑生, the
    // 拍拍 site, 帮|帮主).
    {"笑笑生", "xiao4 xiao4 sheng1"}, {"拍拍网", "pai1 pai1 wang3"}, {"帮帮主", "bang1 bang1 zhu3"},
    // 了 liǎo of 了无 "not in the least", which the particle's le takes (了无痕, yet 走了|无数).
    {"了无", "liao3 wu2"},       {"了无痕", "liao3 wu2 hen2"}, {"了无惧色", "liao3 wu2 ju4 se4"},
    {"李玟", "li3 wen2"},  // the singer, whose 玟 the tables give mín
    // 藏 zàng of Tibet (进藏 "to enter Tibet", 滇藏 Yunnan and Tibet, 藏独, 藏服 Tibetan dress, 藏密
    // Tibetan tantra, 藏刀 the Tibetan knife, 宫本武藏's 武藏), of a Buddhist treasury (法藏, 华藏) and 脏
    // zàng of the organs (五藏六府), which the tables give cáng; cáng "to hide" in 隐藏文字 and after the
    // particle (深深地藏, 地藏在), which they read zàng (藏文, 地藏 the bodhisattva).
    {"进藏", "jin4 zang4"},      {"进藏的", "jin4 zang4 de5"}, {"滇藏", "dian1 zang4"},    {"藏独", "zang4 du2"},
    {"藏服", "zang4 fu2"},       {"藏密", "zang4 mi4"},        {"藏刀", "zang4 dao1"},     {"藏列车", "zang4 lie4 che1"},
    {"武藏", "wu3 zang4"},       {"法藏", "fa3 zang4"},        {"华藏", "hua2 zang4"},     {"华藏寺", "hua2 zang4 si4"},
    {"五藏六府", "wu3 zang4 liu4 fu3"}, {"隐藏文字", "yin3 cang2 wen2 zi4"}, {"深深地藏", "shen1 shen1 de5 cang2"},
    {"地藏在", "de5 cang2 zai4"},
    {"正法眼藏", "zheng4 fa3 yan3 zang4"},  // "the treasury of the true Dharma eye", zàng as of 宝藏 and 法藏
    {"玩好", "wan2 hao3"},  // wán hǎo "to have fun" (玩好了吗), not the rare wánhào "playthings"
    // 得 after 必 is no particle: 必得 bìděi "must" alone, dé "to get" of 志在必得 and 势在必得 and
    // of the brand 芬必得; 给与 jǐyǔ as 给予; 重覆 chóngfù as 重复; 哇 wā of 卡哇伊 "cute".
    {"必得", "bi4 dei3"},        {"志在必得", "zhi4 zai4 bi4 de2"}, {"势在必得", "shi4 zai4 bi4 de2"},
    {"寸利必得", "cun4 li4 bi4 de2"}, {"芬必得", "fen1 bi4 de2"},  {"给与", "ji3 yu3"},
    {"重覆", "chong2 fu4"},      {"卡哇伊", "ka3 wa1 yi1"},
    // 得 dé "to get" after 相 "each other" (相得益彰) and in sayings of getting first (先到先得,
    // 捷足先得), which the rows read as the particle; 着 zhāo, a move at chess (棋高一着, 一着不慎,
    // 妙着), which they read zháo or zhe. 一着 reads so alone, being also 一|着急 and 统一|着装.
    {"相得", "xiang1 de2"},      {"相得益彰", "xiang1 de2 yi4 zhang1"}, {"相得甚欢", "xiang1 de2 shen4 huan1"},
    {"意气相得", "yi4 qi4 xiang1 de2"}, {"先到先得", "xian1 dao4 xian1 de2"}, {"捷足先得", "jie2 zu2 xian1 de2"},
    {"疾足先得", "ji2 zu2 xian1 de2"}, {"疾走先得", "ji2 zou3 xian1 de2"}, {"率先得分", "shuai4 xian1 de2 fen1"},
    {"近水楼台先得月", "jin4 shui3 lou2 tai2 xian1 de2 yue4"},
    {"一着", "yi1 zhao1"},       {"棋高一着", "qi2 gao1 yi1 zhao1"},   {"棋错一着", "qi2 cuo4 yi1 zhao1"},
    {"一着不慎", "yi1 zhao1 bu4 shen4"}, {"妙着", "miao4 zhao1"},       {"着数", "zhao1 shu4"},
    {"一着不慎满盘皆输", "yi1 zhao1 bu4 shen4 man3 pan2 jie1 shu1"},
    {"马马虎虎", "ma3 ma5 hu1 hu1"},  // mǎ·mahūhū, whose rows keep 马虎's third tones
    // 得 dé of 得意 and 得主 after another word (洋洋|得意, 春风|得意, 奖|得主) and of 不得意, which
    // the rows read as the particle; 说和 shuō·he "to mediate", alone (他|说|和); 了 liǎo of 了清
    // "to settle", which the split makes 了|清; 地 dì of 暗地 "in secret", whose rows give the
    // particle's de.
    {"得意", "de2 yi4"},         {"得主", "de2 zhu3"},         {"不得意", "bu4 de2 yi4"},  {"说和", "shuo1 he5"},
    {"了清", "liao3 qing1"},     {"暗地", "an4 di4"},
    // 同 tòng of 胡同 in 死胡同 and 八大胡同, whose neutral reading in the word readings leaves
    // Unihan's commoner tóng; 得 dé of 心安理得; 道行 dào·heng "a monk's attainments", whose rows
    // give xíng; 踏 tā of 踏踏实实, whose word readings part on tā and tà, and tà of 足踏实地.
    {"死胡同", "si3 hu2 tong4"}, {"八大胡同", "ba1 da4 hu2 tong4"}, {"心安理得", "xin1 an1 li3 de2"},
    {"道行", "dao4 heng5"},      {"踏踏实实", "ta1 ta1 shi2 shi2"}, {"足踏实地", "zu2 ta4 shi2 di4"},
    {"暗暗地", "an4 an4 de5"},  // the particle after 暗暗 "secretly", not 暗地 àndì (又|暗地)
    // 得 dé of 适得其反 and 一举两得, which the rows read as the particle; 风头 fēng·tou of showing off
    // (出风头, 抢风头; 尽 jìn "to use up" of 出尽风头), where the rows give the wind's fēngtóu (避风头);
    // 道地 dàodì "genuine", whose rows give the particle's de; 的 dī of 摩的 "motorcycle taxi", which
    // the particle's neutral de takes (按摩|的).
    {"适得其反", "shi4 de2 qi2 fan3"}, {"一举两得", "yi1 ju3 liang3 de2"}, {"出风头", "chu1 feng1 tou5"},
    {"抢风头", "qiang3 feng1 tou5"}, {"出尽风头", "chu1 jin4 feng1 tou5"}, {"道地", "dao4 di4"},
    {"摩的", "mo2 di1"},
    // 都 dū of 南都 "the southern capital" (the 南都 papers), which the rows read dōu; 乘 shèng of
    // 大乘 and 小乘 "vehicle" of Buddhism, not chéng of 乘客 (广大|乘客); 得 dé of 偶得; 省 xǐng of
    // 昏迷不省 as of 不省人事; 怎地 zěn·de as 不知怎地, whose rows give 地 dì; the old women's lǎopó of
    // 老婆当军 "old women go to war", not the wife's lǎo·po.
    {"南都", "nan2 du1"},        {"大乘", "da4 sheng4"},       {"小乘", "xiao3 sheng4"},
    {"大乘佛教", "da4 sheng4 fo2 jiao4"}, {"小乘佛教", "xiao3 sheng4 fo2 jiao4"}, {"偶得", "ou3 de2"},
    {"妙手偶得", "miao4 shou3 ou3 de2"}, {"昏迷不省", "hun1 mi2 bu4 xing3"}, {"怎地", "zen3 de5"},
    {"老婆当军", "lao3 po2 dang1 jun1"},
    // 的 dī of a taxi (的士, 的士司机, 的士高, 的哥), which the word readings give Taiwan's dí or dì; the
    // particle before a word (的|士兵, 的|当家, 的|当儿 dāngr, 的|哥特), which they read as 的士, 的当 and
    // 的哥; dí of 的的确确.
    {"的士", "di1 shi4"},        {"的士司机", "di1 shi4 si1 ji1"}, {"的士高", "di1 shi4 gao1"}, {"的哥", "di1 ge1"},
    {"的士兵", "de5 shi4 bing1"}, {"的士兵不", "de5 shi4 bing1 bu4"}, {"的当家", "de5 dang1 jia1"},
    {"的当家花旦", "de5 dang1 jia1 hua1 dan4"}, {"的当家球星", "de5 dang1 jia1 qiu2 xing1"},
    {"的当儿", "de5 dang1 er2"}, {"的哥特", "de5 ge1 te4"},     {"的的确确是", "di2 di2 que4 que4 shi4"},
    {"的的士", "de5 di1 shi4"},  {"坐的士", "zuo4 di1 shi4"},
    // 钻 zuàn of the drill (钻机, 钻床, 钻头; 旋挖钻机, 牙轮钻头), which the rows read as the verb's
    // zuān, as they rightly do in 钻头觅缝 and 钻头就锁 "to worm one's way in"; 个 gě of 自个儿
    // "oneself", which the rows read gè; 整地 zhěngdì "to prepare the soil", whose row gives the
    // particle's de (完整|地).
    {"钻机", "zuan4 ji1"},       {"钻床", "zuan4 chuang2"},    {"钻头", "zuan4 tou2"},
    {"牙轮钻头", "ya2 lun2 zuan4 tou2"}, {"自个", "zi4 ge3"},  {"自个儿", "zi4 ge3 er2"},
    {"自个的", "zi4 ge3 de5"},   {"整地", "zheng3 di4"},
    // 若 rě of 兰若 "a temple", short for 阿兰若 as 般若 is bōrě; the particle after 利落 lì·luo (利落地),
    // where the word readings hold 落地.
    {"兰若", "lan2 re3"},        {"利落地", "li4 luo5 de5"},
    // 拉巴 lā·ba "to bring up with toil", alone: 拉巴 of names is lā bā (拉巴斯, 阿拉巴马州).
    {"拉巴", "la1 ba5"},
    {"长歌", "chang2 ge1"},  // chánggē "a long song" as of 长歌当哭, not zhǎng "to grow"
    // 得 dé "to get" of 乍得 Zhàdé (Chad), 喜得 and 幸得, 拾得 "to pick up", and liǎo·bu·dé of 了不得, which
    // the particle's neutral de takes; the particle of 动弹不得 and 行不得也哥哥 "cannot move, cannot go",
    // which the word readings give dé; 子 zǐ "son" of 贵子 (喜得贵子, 早生贵子), not the suffix.
    {"乍得", "zha4 de2"},        {"喜得", "xi3 de2"},          {"幸得", "xing4 de2"},      {"拾得", "shi2 de2"},
    {"了不得", "liao3 bu4 de2"}, {"动弹不得", "dong4 tan5 bu4 de5"}, {"行不得也哥哥", "xing2 bu4 de5 ye3 ge1 ge5"},
    {"贵子", "gui4 zi3"},        {"了不得的", "liao3 bu4 de2 de5"}, {"得不得了", "de5 bu4 de2 liao3"},
    // 不得 "must not, cannot get" where the rows read the particle after 上 of 原则上, 高 of 最高, 穴 and 亦.
    {"原则上不得", "yuan2 ze2 shang4 bu4 de2"}, {"最高不得超过", "zui4 gao1 bu4 de2 chao1 guo4"},
    {"亦不得", "yi4 bu4 de2"},   {"苦笑不得", "ku3 xiao4 bu4 de2"},
    {"不入虎穴不得虎子", "bu4 ru4 hu3 xue2 bu4 de2 hu3 zi3"},
    // 钻 zuàn, the diamond after the particle (的钻, 的黄钻), which the rows read as the verb's zuān; the full
    // tú ending 糊里糊涂 and 稀里糊涂 (hú·lihútú), where 糊涂 alone is hú·tu.
    {"的钻", "de5 zuan4"},       {"的黄钻", "de5 huang2 zuan4"}, {"糊里糊涂", "hu2 li5 hu2 tu2"},
    {"稀里糊涂", "xi1 li5 hu2 tu2"},
    // 热和 rè·huo "warm", which the rows read as 热 and 和 "and"; hǎ·ba "bandy-legged" of 哈巴 alone and 哈巴狗,
    // not hā of the places 哈巴河 and 白哈巴; the full mā of 婆婆妈妈 (pó·pomāmā); 那 nǎ as 哪 of 那知 "who knew".
    {"热和", "re4 huo5"},        {"哈巴", "ha3 ba5"},         {"哈巴狗", "ha3 ba5 gou3"},
    {"婆婆妈妈", "po2 po5 ma1 ma1"}, {"婆婆妈妈的", "po2 po5 ma1 ma1 de5"}, {"那知", "na3 zhi1"},
    {"了案", "liao3 an4"},  // liǎo'àn "to close a case", alone: 报了案 is the particle
    // 正经 zhèng·jing "decent" of 不正经, not the classics' zhèngjīng; 作料 zuó·liao "seasoning", which the rows
    // read zuò; 下作 xià·zuo "vile", alone: 下作业 is 下|作业.
    {"不正经", "bu4 zheng4 jing5"}, {"不正经的", "bu4 zheng4 jing5 de5"}, {"作料", "zuo2 liao5"},
    {"下作", "xia4 zuo5"},
    // 看 kān "to look after" of 看家 in 看着家; 划 huá "to cut, to scratch" of 划开 (划开皮肤) as of 划破, which the
    // rows read as the huà of 划分; 石 shí of 五石六鹢 "five falling stones", which the unit's dàn after a number takes;
    // 儋 dàn "a load" as 担 of 儋石 (家无儋石), where the rows give the dān of 儋州.
    {"看着家", "kan1 zhe5 jia1"}, {"划开", "hua2 kai1"}, {"划开了", "hua2 kai1 le5"},
    {"五石六鹢", "wu3 shi2 liu4 yi4"}, {"家无儋石", "jia1 wu2 dan4 shi2"}, {"儋石之储", "dan4 shi2 zhi1 chu3"},
    // 塞 sài of 塞维利亚 (Seville) as of 塞浦路斯; 呢 ní "woollen cloth" of 花呢; 干 gān "dry" of 干白 (white wine);
    // 得 dé of 但得 "if only"; 供 gòng "to confess" of 供出 and 招供出来, not the gōng of 提供出; the neutral jing of
    // 正经事; 扇 shān "to slap" of 扇了; 灰分 huīfèn "ash content"; 数 shǔ "to count" of 当数 "must be counted"
    // (最好的当数); 调 diào "to transfer" of 调升; 教 jiāo "to teach" of 教得 (教得好); 处 chǔ "to live" of 同处
    // (猫鼠同处); 倒 dǎo "to fall" of 一边倒.
    {"塞维利亚", "sai4 wei2 li4 ya4"}, {"花呢", "hua1 ni2"}, {"干白", "gan1 bai2"}, {"但得", "dan4 de2"},
    {"供出", "gong4 chu1"},      {"招供出来", "zhao1 gong4 chu1 lai2"}, {"正经事", "zheng4 jing5 shi4"},
    {"扇了", "shan1 le5"},       {"灰分", "hui1 fen4"},        {"当数", "dang1 shu3"},     {"调升", "diao4 sheng1"},
    {"教得", "jiao1 de5"},       {"同处", "tong2 chu3"},       {"一边倒", "yi1 bian1 dao3"},
    // 地 dì of 卡地亚 (Cartier), which the particle's de takes; 长 cháng "long" of 长留 and 长段; 降 xiáng "to subdue"
    // of 降魔; 载 zǎi "a year" of 半载; 强 qiǎng "forced" of 强笑; 重 zhòng "weight" of 克重 (grammage); 几 jī
    // "almost" of 几无.
    {"卡地亚", "ka3 di4 ya4"},   {"长留", "chang2 liu2"},      {"长段", "chang2 duan4"},   {"降魔", "xiang2 mo2"},
    {"半载", "ban4 zai3"},       {"强笑", "qiang3 xiao4"},     {"克重", "ke4 zhong4"},     {"几无", "ji1 wu2"},
    // 卒 cù of 卒中 "stroke" in 脑卒中; 重 chóng "layered" of 多重人格, not the zhòng of 多|重要; 还 huán "to return"
    // of 乍暖还寒; 甚 shén "what" of 做甚, as of 做甚么; 教 jiāo "to teach" of 教课; 处 chǔ of 共处的 as of 共处; 为 wéi
    // of 斥为 and 编为; 转 zhuàn "to revolve" of 转数 (revolutions).
    {"脑卒中", "nao3 cu4 zhong4"}, {"多重人格", "duo1 chong2 ren2 ge2"}, {"乍暖还寒", "zha4 nuan3 huan2 han2"},
    {"做甚", "zuo4 shen2"},      {"教课", "jiao1 ke4"},        {"共处的", "gong4 chu3 de5"}, {"斥为", "chi4 wei2"},
    {"编为", "bian1 wei2"},      {"转数", "zhuan4 shu4"},
    // 转 zhuàn "to turn" of 转经筒 (a prayer wheel) as of 转经; 教 jiāo "to teach" of 教出来的, not the tiáojiào of
    // 调教; 都 dū "the capital" of 都中纸贵 as of 洛阳纸贵; 处 chǔ "to be situated" of 位处 "to lie in" as of 地处.
    {"转经筒", "zhuan4 jing1 tong3"}, {"教出来的", "jiao1 chu1 lai2 de5"}, {"都中纸贵", "du1 zhong1 zhi3 gui4"},
    {"位处", "wei4 chu3"},
    // 哈哈 hā·ha of 打哈哈 "to joke"; 得 dé "to get" of 焉得 "how could one get" and zǐ "cub" of 焉得虎子 and 将门虎子;
    // 倾倒 qīngdǎo "to be overwhelmed with admiration" (为之倾倒, 令人倾倒), not the qīngdào of 倾倒垃圾 "to dump"; 处 chǔ
    // "to be in" after 仍 and 尚 (尚处于); 中 zhòng "to hit" of 砸中 and 踢中; 难为 nán·wei "to press hard, thanks to"
    // (难为你了), not the wéi "to be hard to do" of 难为情 and 难为水.
    {"打哈哈", "da3 ha1 ha5"},   {"打着哈哈", "da3 zhe5 ha1 ha5"}, {"焉得", "yan1 de2"},
    {"焉得虎子", "yan1 de2 hu3 zi3"}, {"将门虎子", "jiang4 men2 hu3 zi3"}, {"之倾倒", "zhi1 qing1 dao3"},
    {"人倾倒", "ren2 qing1 dao3"}, {"所倾倒", "suo3 qing1 dao3"}, {"倾倒众生", "qing1 dao3 zhong4 sheng1"},
    {"仍处", "reng2 chu3"},      {"尚处", "shang4 chu3"},      {"砸中", "za2 zhong4"},     {"砸中了", "za2 zhong4 le5"},
    {"踢中", "ti1 zhong4"},      {"难为", "nan2 wei5"},        {"难为你", "nan2 wei5 ni3"},
    {"难为自己", "nan2 wei5 zi4 ji3"}, {"不想难为", "bu4 xiang3 nan2 wei5"}, {"真是难为", "zhen1 shi4 nan2 wei5"},
    // 辟 bì of 辟易 "to shrink back"; 调 tiáo "to adjust" of 调降 (as 下调); 间 jiàn of 间作 and 间种 "to intercrop";
    // 中 zhòng "to hit" of 中了我; 数 shǔ "to count" of 数风流; 教 jiāo "to teach" of 教坏 and 教好; 为 wéi "to be, to
    // serve as" of 以…为原型, 为主角, 为背景, 为原料, 为题 and 为界, and of 为帝 (立为帝, 称帝).
    {"辟易", "bi4 yi4"},         {"调降", "tiao2 jiang4"},     {"间作", "jian4 zuo4"},     {"间种", "jian4 zhong4"},
    {"中了我", "zhong4 le5 wo3"}, {"数风流", "shu3 feng1 liu2"}, {"教坏", "jiao1 huai4"},  {"教好", "jiao1 hao3"},
    {"教坏了", "jiao1 huai4 le5"},
    {"为原型", "wei2 yuan2 xing2"}, {"为主角", "wei2 zhu3 jue2"}, {"为背景", "wei2 bei4 jing3"},
    {"为原料", "wei2 yuan2 liao4"}, {"为题", "wei2 ti2"},      {"为界", "wei2 jie4"},      {"为帝", "wei2 di4"},
    // 为 wéi of 意为 "to mean" and 诊断为; wèi "for" of 皆为利 (皆为利来).
    {"意为", "yi4 wei2"},        {"诊断为", "zhen3 duan4 wei2"}, {"皆为利", "jie1 wei4 li4"},
    // 行 xíng of the herb 王不留行 (不留行), 长 cháng of Changsha in 长株 (长株潭), 少 shào "deputy" of 少卿, 还 hái
    // "still" of 不还是; the units shēng and gě of 朝升暮合 "buying rice by the pint".
    {"不留行", "bu4 liu2 xing2"}, {"长株", "chang2 zhu1"},     {"少卿", "shao4 qing1"},    {"不还是", "bu4 hai2 shi4"},
    {"朝升暮合", "zhao1 sheng1 mu4 ge3"},
    // 咧咧 liē·lie "to prattle, to whimper"; 强子 qiángzǐ "hadron", a particle of matter as 质子; 种 zhòng "to plant" of
    // 种豆 (as 种豆得豆); 数 shǔ "to count" of 数星星; 为 wéi "to be, to become" of 为僧 (削发为僧), 为祸 (为祸一方) and 为底
    // (以…为底); 相对地 "relatively" with the particle de.
    {"咧咧", "lie1 lie5"},       {"强子", "qiang2 zi3"},       {"种豆", "zhong4 dou4"},    {"数星星", "shu3 xing1 xing5"},
    {"为僧", "wei2 seng1"},      {"为祸", "wei2 huo4"},        {"为底", "wei2 di3"},       {"相对地", "xiang1 dui4 de5"},
    {"长痛", "chang2 tong4"},       // cháng of 长痛不如短痛
    {"长卷发", "chang2 juan3 fa4"},  // and of 长卷发 "long curly hair"
    // 数 shǔ "to count" of 数一数 and 数一下, where the rows give the noun's shù (数得着: counted_shu).
    {"数一数", "shu3 yi1 shu3"},  {"是数一数", "shi4 shu3 yi1 shu3"}, {"数一下", "shu3 yi1 xia4"},
    // 长 zhǎng of a chief in 防长 "defence minister" and 郡长, 兴 xīng of the name 国兴 (李国兴), the folding stool's
    // zhá of 马扎 (not the zhā of 马扎尔 Magyar), 瑰意奇行 guīyìqíxíng.
    {"防长", "fang2 zhang3"},    {"郡长", "jun4 zhang3"},      {"国兴", "guo2 xing1"},     {"马扎", "ma3 zha2"},
    {"瑰意奇行", "gui1 yi4 qi2 xing2"},
    // 卷 juàn "an exam paper, a scroll" of 全国卷 and 长卷 "a long scroll" (not 长|卷发 "long curly hair", above), where
    // the rows give the roll's juǎn; volumes (卷一, 第一卷, 上卷): volume_juan.
    {"全国卷", "quan2 guo2 juan4"}, {"长卷", "chang2 juan4"},
    {"不了而了", "bu4 liao3 er2 liao3"},  // bùliǎo ér liǎo "to end without ending"
    {"车行至", "che1 xing2 zhi4"},        // xíng "to travel", not the 车行 háng "a car dealer"
    // gān "dry" of 干眼泪 (擦干眼泪); 长 cháng "long" before 了 after a time or a degree (时间长了, 日子长了, 很长了) and in
    // 留长了 "grown long", where the rows give the zhǎng of 增长了.
    {"干眼泪", "gan1 yan3 lei4"},      {"的时间长了", "de5 shi2 jian1 chang2 le5"}, {"日子长了", "ri4 zi5 chang2 le5"},
    {"很长了", "hen3 chang2 le5"},     {"留长了", "liu2 chang2 le5"},
    // 斗室 dǒushì "a tiny room"; 干烧 gānshāo "dry-braised"; 得 dé "to get" of 皆得 and 欲得 (欲得而甘心); 硬地 yìngdì "hard
    // ground" (硬地球场); 义子 yìzǐ as 养子; the adverbial de after a sound (砰地关上, 啪地, 嗖地), whose rows give the
    // ground's dì.
    {"斗室", "dou3 shi4"},           {"干烧", "gan1 shao1"},      {"皆得", "jie1 de2"},       {"欲得", "yu4 de2"},
    {"欲得而甘心", "yu4 de2 er2 gan1 xin1"}, {"硬地", "ying4 di4"}, {"义子", "yi4 zi3"},    {"砰地", "peng1 de5"},
    {"砰地关上", "peng1 de5 guan1 shang4"}, {"啪地", "pa1 de5"},  {"嗖地", "sou1 de5"},
    // 干 gān of 干一杯 as of 干杯; the town 樟木头 Zhāngmùtóu, not the neutral tou of 木头.
    {"干一杯", "gan1 yi1 bei1"},     {"樟木头", "zhang1 mu4 tou2"},
    // 子 zǐ "a son" of 次子, 庶子, 逆子 and 的长子 (as 长子 above), where the rows give the suffix's neutral zi.
    {"次子", "ci4 zi3"},             {"庶子", "shu4 zi3"},        {"逆子", "ni4 zi3"},        {"的长子", "de5 zhang3 zi3"},
    // 为 wéi "to be, to serve as" of 以…为镜, 以…为纲, 立为皇后 and 评为最佳; 中 zhòng "to hit" of 中了你 (as 中了我); 数
    // shǔ "to count" of 数你 and 就数 "none but" (就数你最); 教 jiāo "to teach" of 没教, 没教过 and 教下我; the belongings'
    // jiā·dàng of 的家当 (as 家当), not 出家|当 dāng "to become"; the likes' hàowù of 的好恶 (not 好|恶心); 兴 xīng of the
    // place 兴庆 (兴庆区); 相 xiàng of 相学 "physiognomy" (as 星相学), not 互相|学习.
    {"为镜", "wei2 jing4"},         {"为纲", "wei2 gang1"},       {"为皇后", "wei2 huang2 hou4"},
    {"为最佳", "wei2 zui4 jia1"},   {"中了你", "zhong4 le5 ni3"}, {"数你", "shu3 ni3"},         {"就数", "jiu4 shu3"},
    {"没教", "mei2 jiao1"},         {"没教过", "mei2 jiao1 guo4"}, {"教下我", "jiao1 xia4 wo3"},
    {"的家当", "de5 jia1 dang4"},   {"出家当", "chu1 jia1 dang1"},
    {"的好恶", "de5 hao4 wu4"},     {"兴庆", "xing1 qing4"},      {"相学", "xiang4 xue2"},
    // 同行 tóngxíng "to go together" of 一路同行, 风雨同行 and 携手同行, not the trade's tóngháng.
    {"一路同行", "yi1 lu4 tong2 xing2"}, {"风雨同行", "feng1 yu3 tong2 xing2"}, {"携手同行", "xie2 shou3 tong2 xing2"},
    // 长 cháng of Cheung Kong in 长实 and "long" in 长的路 (很长的路), not the zhǎng of 成长的路; 增长 zēngzhǎng of 增长空间;
    // 干 gān "dry" of 干硬; 朝 zhāo "morning" of 朝早; 强 qiǎng "to force oneself" of 强撑 (强撑着); 得 dé "to get" of 哪得
    // "how could one get" (问渠哪得清如许); 给 jǐ "to supply" of 城市给水, as of 给水.
    {"长实", "chang2 shi2"},        {"长的路", "chang2 de5 lu4"}, {"增长空间", "zeng1 zhang3 kong1 jian1"},
    {"干硬", "gan1 ying4"},         {"朝早", "zhao1 zao3"},       {"强撑", "qiang3 cheng1"},  {"哪得", "na3 de2"},
    {"强撑着", "qiang3 cheng1 zhe5"}, {"城市给水", "cheng2 shi4 ji3 shui3"},
    {"苦差使", "ku3 chai1 shi5"},  // the errand's chāi·shi, as 苦差事; 差使 alone is also chāishǐ "to send"
    // 对应 duìyìng inside 相对应, where the rows give the yīng of 应该; 标的 biāodì "a target, the subject of a deal",
    // but the particle after the words 商标, 图标, 指标 and 目标.
    {"相对应", "xiang1 dui4 ying4"}, {"标的", "biao1 di4"},       {"商标的", "shang1 biao1 de5"},
    {"注册商标的", "zhu4 ce4 shang1 biao1 de5"}, {"图标的", "tu2 biao1 de5"}, {"指标的", "zhi3 biao1 de5"},
    {"无目标的", "wu2 mu4 biao1 de5"},       {"标的股票", "biao1 di4 gu3 piao4"}, {"标的证券", "biao1 di4 zheng4 quan4"},
    {"标的指数", "biao1 di4 zhi3 shu4"}, {"诉讼标的", "su4 song4 biao1 di4"},
    // 其 qí "his, its" of 其子, 按其 and 屏蔽其, where the rows give the jī of the name 郦食其; 差值 chāzhí "a difference".
    {"其子", "qi2 zi3"},             {"按其", "an4 qi2"},         {"屏蔽其", "ping2 bi4 qi2"}, {"差值", "cha1 zhi2"},
    // 当行 dāngháng "expert at the trade", not the dāng xíng of 当行则行; 名相 míngxiàng "a famous minister"; 天使长
    // tiānshǐzhǎng "an archangel"; 塑料模 the mould's mú, as 塑料模具; 只 zhī, the measure, of 大只 "burly" (大只佬), not
    // 最大|只能; 得 dé "to get" of 该得 (该得的) and 尽得 (尽得真传); the particle le of 官了 (当官了) and de of 肺地
    // (撕心裂肺地).
    {"当行", "dang1 hang2"},         {"名相", "ming2 xiang4"},    {"天使长", "tian1 shi3 zhang3"},
    {"塑料模", "su4 liao4 mu2"},     {"大只", "da4 zhi1"},        {"大只佬", "da4 zhi1 lao3"},
    {"该得", "gai1 de2"},            {"尽得", "jin4 de2"},        {"官了", "guan1 le5"},
    {"肺地", "fei4 de5"},
    // 有朝 yǒuzhāo "some day", as 有朝一日; 的 dì of the transliterated 巴尔的摩 Bā'ěrdìmó; 甲壳素 jiǎqiàosù "chitin", as
    // 甲壳质; 行 xíng of 运行参数; 会计 kuàijì of 全国会计; 强 qiáng of 强磁场; 面相 miànxiàng "a face's look" of 的面相;
    // 只 zhī, the measure, of 两只可爱; 将台 jiàngtái of 将台路; the particle de of 孤立地, 旁若无人地 and 南地 dì of 天南地北;
    // 还 hái "still" of 怎么还 (你怎么还); 系 jì "to fasten" of 系安全.
    {"有朝", "you3 zhao1"},          {"巴尔的摩", "ba1 er3 di4 mo2"}, {"甲壳素", "jia3 qiao4 su4"},
    {"运行参数", "yun4 xing2 can1 shu4"}, {"全国会计", "quan2 guo2 kuai4 ji4"}, {"强磁场", "qiang2 ci2 chang3"},
    {"的面相", "de5 mian4 xiang4"},  {"两只可爱", "liang3 zhi1 ke3 ai4"}, {"将台路", "jiang4 tai2 lu4"},
    {"孤立地", "gu1 li4 de5"},       {"旁若无人地", "pang2 ruo4 wu2 ren2 de5"}, {"南地", "nan2 di4"},
    {"怎么还", "zen3 me5 hai2"},     {"你怎么还", "ni3 zen3 me5 hai2"}, {"我怎么还", "wo3 zen3 me5 hai2"},
    {"他怎么还", "ta1 zen3 me5 hai2"}, {"系安全", "ji4 an1 quan2"},
    // 嚼 jiáo "to chew" alone and in its everyday words (嚼口香糖, 嚼了, 嚼劲, 有嚼, 嚼头 jiáo·tou), where the rows give
    // the jué of 咀嚼 and 大嚼.
    {"嚼", "jiao2"},                 {"嚼口香糖", "jiao2 kou3 xiang1 tang2"}, {"嚼了", "jiao2 le5"},
    {"嚼劲", "jiao2 jin4"},          {"嚼食", "jiao2 shi2"},      {"嚼头", "jiao2 tou5"},     {"有嚼", "you3 jiao2"},
    {"咬钉嚼铁", "yao3 ding1 jiao2 tie3"}, {"裂眦嚼齿", "lie4 zi4 jiao2 chi3"},
    // The particle de before 士兵 (将军的士兵) and the dí of 的确良 (棉的确良), where the rows give the dì of 的士 and the
    // particle.
    {"将军的士兵", "jiang1 jun1 de5 shi4 bing1"}, {"棉的确良", "mian2 di2 que4 liang2"},
    // 撒 sǎ "to scatter" after what is scattered or where (伤口撒盐, 骨灰撒入大海).
    {"伤口撒", "shang1 kou3 sa3"},   {"骨灰撒", "gu3 hui1 sa3"},
    // 强 qiáng "strong" where the rows give the jiàng of 倔强: 强直 (强直性), 强热带, 强氧化剂, 强县, 强筋骨, 强庄股, 强本弱末
    // and its kin, 博闻强志, 谁更强, the names 孙强 and 谢强 (张子强, 强聒不舍 and 强词夺正 below).
    {"强直", "qiang2 zhi2"},         {"强直性", "qiang2 zhi2 xing4"}, {"强直自遂", "qiang2 zhi2 zi4 sui4"},
    {"强热带", "qiang2 re4 dai4"},   {"强氧化剂", "qiang2 yang3 hua4 ji4"}, {"强县", "qiang2 xian4"},
    {"强筋骨", "qiang2 jin1 gu3"},   {"强庄股", "qiang2 zhuang1 gu3"}, {"强本弱末", "qiang2 ben3 ruo4 mo4"},
    {"强本弱支", "qiang2 ben3 ruo4 zhi1"}, {"强枝弱本", "qiang2 zhi1 ruo4 ben3"}, {"弱本强末", "ruo4 ben3 qiang2 mo4"},
    {"以强胜弱", "yi3 qiang2 sheng4 ruo4"}, {"暴强", "bao4 qiang2"}, {"教育强", "jiao4 yu4 qiang2"},
    {"博闻强志", "bo2 wen2 qiang2 zhi4"}, {"足高气强", "zu2 gao1 qi4 qiang2"},
    {"谁更强", "shui2 geng4 qiang2"}, {"孙强", "sun1 qiang2"},   {"谢强", "xie4 qiang2"},
    // 得 dé "to get" of words that no verb and the particle make: 兼得 (不可兼得), 两得 (一举两得), 各得 (各得其所),
    // 复得 (失而复得), 适得 (适得其反), 独得, 购得, 筹得, 觅得, 谋得, 募得, 窃得, 竞得, 劫得, 均得 and 颇得 (颇得好评).
    {"兼得", "jian1 de2"},           {"两得", "liang3 de2"},      {"各得", "ge4 de2"},        {"复得", "fu4 de2"},
    {"适得", "shi4 de2"},            {"独得", "du2 de2"},         {"购得", "gou4 de2"},       {"筹得", "chou2 de2"},
    {"觅得", "mi4 de2"},             {"谋得", "mou2 de2"},        {"募得", "mu4 de2"},        {"窃得", "qie4 de2"},
    {"竞得", "jing4 de2"},           {"劫得", "jie2 de2"},        {"均得", "jun1 de2"},       {"颇得", "po1 de2"},
    // 为 wéi "to do" of 当为 (见义当为) and of 作为 in 所作为的.
    {"当为", "dang1 wei2"},          {"所作为的", "suo3 zuo4 wei2 de5"},
    // 为 wéi "to be" of 传为 (传为佳话), 亦为, 仍为, 堪为, 不愧为, 枉为 and 贵为.
    {"传为", "chuan2 wei2"},         {"亦为", "yi4 wei2"},        {"仍为", "reng2 wei2"},     {"堪为", "kan1 wei2"},
    {"不愧为", "bu4 kui4 wei2"},     {"枉为", "wang3 wei2"},      {"贵为", "gui4 wei2"},
    {"伪装为了你", "wei3 zhuang1 wei4 le5 ni3"},  // "put on a mask for you", not 伪装为 "to pass as"
    // 中 zhòng "to win, to hit the mark" of 彩票中了 "the ticket won" and 言中了 yánzhòng "guessed right".
    {"彩票中了", "cai3 piao4 zhong4 le5"}, {"言中了", "yan2 zhong4 le5"},
    // 抹 mǒ "to smear, to wipe out" (抹平, 抹脸 "to turn hostile", 淡妆轻抹, 东抹西涂, 抹月秕风, 杀鸡抹脖, 一笔抹摋), where
    // the rows give the mā of 抹布 and 抹桌子; 高差 gāochā "a difference in height"; 卖相 màixiàng "looks"; 嚓 chā of
    // 啪嚓 as of 喀嚓, and cā of the rubbing sound 嚓嚓; 没没 mòmò "obscure" (没没无闻); 强 qiǎng "with effort" of
    // 强聒不舍, 强食自爱, 强凫变鹤 and 强词夺正, as 强词夺理; the name 张子强 with the full zǐ.
    {"抹平", "mo3 ping2"},           {"抹脸", "mo3 lian3"},       {"淡妆轻抹", "dan4 zhuang1 qing1 mo3"},
    {"东抹西涂", "dong1 mo3 xi1 tu2"}, {"抹月秕风", "mo3 yue4 bi3 feng1"}, {"杀鸡抹脖", "sha1 ji1 mo3 bo2"},
    {"一笔抹摋", "yi1 bi3 mo3 sha1"}, {"高差", "gao1 cha1"},       {"卖相", "mai4 xiang4"},    {"啪嚓", "pa1 cha1"},
    {"嚓嚓", "ca1 ca1"},             {"没没", "mo4 mo4"},         {"没没无闻", "mo4 mo4 wu2 wen2"},
    {"强聒不舍", "qiang3 guo1 bu4 she3"}, {"强食自爱", "qiang3 shi2 zi4 ai4"}, {"强凫变鹤", "qiang3 fu2 bian4 he4"},
    {"强词夺正", "qiang3 ci2 duo2 zheng4"},
    {"张子强", "zhang1 zi3 qiang2"},
    // 识 zhì "to remember" of 博闻强识 bówén-qiángzhì.
    {"博闻强识", "bo2 wen2 qiang2 zhi4"}, {"强识博闻", "qiang2 zhi4 bo2 wen2"},
    // 中风 zhòngfēng "a stroke" (中风的); 仔 zǎi of 牛仔裤 (仔裤); 只 zhī "single" of 只手遮天; 相声 xiàngsheng after the
    // particle (的相声); 着 zháo of 累着了 "worn out", as 睡着了; 每行为一个 "each line is one", not the 行为 of conduct.
    {"中风的", "zhong4 feng1 de5"},  {"仔裤", "zai3 ku4"},        {"只手遮天", "zhi1 shou3 zhe1 tian1"},
    {"的相声", "de5 xiang4 sheng1"}, {"累着了", "lei4 zhao2 le5"}, {"每行为一个", "mei3 hang2 wei2 yi1 ge4"},
    // 当 dàng "proper" of 不当 "improper" after what was done amiss (处理不当, 使用不当, 用词不当, 不当之处, 不当得利)
    // and "to take as" (不当回事, 当一回事, 不当真), where the rows give dāng; not the dāng of 悔不当初, 罚不当罪 or
    // 万夫不当 "none can withstand".
    {"操作不当", "cao1 zuo4 bu4 dang4"}, {"处理不当", "chu3 li3 bu4 dang4"}, {"处置不当", "chu3 zhi4 bu4 dang4"},
    {"措辞不当", "cuo4 ci2 bu4 dang4"}, {"方法不当", "fang1 fa3 bu4 dang4"}, {"管理不当", "guan3 li3 bu4 dang4"},
    {"举措不当", "ju3 cuo4 bu4 dang4"}, {"设置不当", "she4 zhi4 bu4 dang4"}, {"使用不当", "shi3 yong4 bu4 dang4"},
    {"行为不当", "xing2 wei2 bu4 dang4"}, {"用词不当", "yong4 ci2 bu4 dang4"}, {"用人不当", "yong4 ren2 bu4 dang4"},
    {"治疗不当", "zhi4 liao2 bu4 dang4"}, {"不当的", "bu4 dang4 de5"}, {"不当之处", "bu4 dang4 zhi1 chu4"},
    {"不当得利", "bu4 dang4 de2 li4"}, {"不当利益", "bu4 dang4 li4 yi4"}, {"不当造成", "bu4 dang4 zao4 cheng2"},
    {"不当回事", "bu4 dang4 hui2 shi4"}, {"当一回事", "dang4 yi1 hui2 shi4"}, {"不当真", "bu4 dang4 zhen1"},
    // 冲 chòng "towards, at" before whom it faces (冲你, 冲我, 冲着); 强 qiǎng "to force oneself" of 强打 (强打精神), not
    // the strong hitter of 强打者; 背 bēi "to carry" of 背着一个; 数 shǔ "to count" of 数起; 干 gān "dry" of 干布 and
    // 干水分; 模 mú "a mould" of 开模, 压模 and 注塑模, as of 模具; 转 zhuàn "to go round" of 转山; 吐 tù "to vomit" of
    // 狂吐; 将 jiàng "generals" of 兵将; 兴 xīng "to thrive" of the names 同兴, 裕兴, 正兴, 兴源 and 兴镇; 觉 jiào
    // "sleep" of 觉都 and 觉也 (连觉都睡不好), where 感觉 and 觉得 keep their jué as whole words.
    {"冲你", "chong4 ni3"},          {"冲我", "chong4 wo3"},      {"冲他", "chong4 ta1"},     {"冲她", "chong4 ta1"},
    {"冲着", "chong4 zhe5"},         {"强打", "qiang3 da3"},      {"强打精神", "qiang3 da3 jing1 shen2"},
    {"强打起精神", "qiang3 da3 qi3 jing1 shen2"}, {"背着一个", "bei1 zhe5 yi1 ge4"}, {"数起", "shu3 qi3"},
    {"干布", "gan1 bu4"},            {"干水分", "gan1 shui3 fen4"}, {"开模", "kai1 mu2"},     {"转山", "zhuan4 shan1"},
    {"狂吐", "kuang2 tu4"},          {"兵将", "bing1 jiang4"},    {"同兴", "tong2 xing1"},    {"裕兴", "yu4 xing1"},
    {"正兴", "zheng4 xing1"},        {"兴源", "xing1 yuan2"},     {"兴镇", "xing1 zhen4"},    {"压模", "ya1 mu2"},
    {"注塑模", "zhu4 su4 mu2"},     {"觉都", "jiao4 dou1"},      {"觉也", "jiao4 ye3"},
    // 切 qiē "to cut" of 切丁 "to dice"; 仔 zǎi of the brand 旺仔.
    {"切丁", "qie1 ding1"},          {"旺仔", "wang4 zai3"},
};

// Corrected words that read so only as whole entries, not as pieces of longer ones: 不得
// after a verb is "cannot" (巴|不得 bā·bu·de, 吃不得), 落下 also là "to leave behind", 分得,
// 赚得 and 乐得 also a verb and the particle de (分得清, 乐得合不拢嘴), 命中 also fate's
// mìngzhōng (命中注定), 必得 also dé (势在|必得), 一着 also 一|着急, 说和 also 说|和 (小说|和),
// 整地 also 完整|地, 钻头 also the verb's zuān (钻头|觅缝), 拉巴 and 哈巴 also pieces of names
// (拉巴特, 白哈巴), 了案 also the particle (报了|案), 下作 also 下|作业, 看着家 also kàn "to watch" (看着|家); 大夫
// reads wherever it stands below.
const char* const kCorrectedAlone[] = {"不得", "落下", "分得", "赚得", "乐得", "命中", "大夫", "必得",
                                       "一着", "说和", "整地", "钻头", "拉巴", "哈巴", "了案", "下作",
                                       "看着家",
                                       // Also 开|花呢, 但|得到, 宗教|得, 相|当数, 提供|出, 伊拉克|重建.
                                       "花呢", "但得", "教得", "当数", "供出", "克重",
                                       // Also 一本|正经 and 作古|正经, of the classics' jīng.
                                       "正经",
                                       // Also 难为|情 and 难为|水 wéi, 令|人倾倒 of the pieces above.
                                       "难为", "人倾倒",
                                       // Also 大|咧咧 dàliēliē, 各种|豆, 因为|祸, 因为|底, 相对|地址.
                                       "咧咧", "种豆", "为僧", "为祸", "为底", "相对地",
                                       // Also 乞力|马扎罗山.
                                       "马扎",
                                       // Also 没|没有, 避|强打|弱 qiáng, 发生|数起 shù.
                                       "没没", "强打", "数起",
                                       // Also 怎么|还钱 huán.
                                       "怎么还", "你怎么还", "我怎么还", "他怎么还"};

// Characters before 铺 that make the shop or the bed pù (店铺, 床铺, 卧铺, 上铺, 当铺, 地铺, 杂货铺).
const char kShopsBeforePu[] = "店床卧上下中当商旺小新内金米酒肉茶药饭粥地摊喜货里号门开通统前后";

// Whether GBK text holds the two-byte character `c` at an even offset.
bool holds_character(const std::string& text, const std::string& c) {
    for (size_t at = 0; at + 2 <= text.size(); at += 2)
        if (text.compare(at, 2, c) == 0) return true;
    return false;
}

// Words read so wherever an entry holds them, but after the characters with which their
// first makes another word: 薄 bó of 薄膜, which some rows give báo (塑料薄膜); 吗 má "what"
// of 干吗 gànmá, which the particle's neutral tone takes (你在干吗, not 能干|吗 "capable?");
// 般若 bōrě; 总得 zǒngděi "must"; 大夫 the doctor dài·fu, whose rows read da fu with the
// neutral fu (李大夫, 大夫说), but the officials' dàfū after a title (御史大夫, 士大夫); a few
// words whose syllables the rows get wrong.
struct word_wherever {
    const char* text;
    const char* pinyin;
    const char* not_after;
};
const word_wherever kWordsWherever[] = {
    {"薄膜", "bo2 mo2", ""},
    {"干吗", "gan4 ma2", "能苦精实才骨躯主若树饼"},
    {"般若", "bo1 re3", ""},
    {"总得", "zong3 dei3", ""},
    {"大夫", "dai4 fu5", "禄史议谏上卿士羖国中"},
    // Syllables the phrase tables miss: 藏 zàng of 藏经 "the Buddhist canon" (藏经阁), not 典藏|经典;
    // 爪 zhuǎ of 爪子 (鸡爪子); 了 liào of 了望 "to keep watch" (了望台), not 望了望.
    {"藏经", "zang4 jing1", "收珍馆储蕴隐冷宝典"},
    {"爪子", "zhua3 zi5", ""},
    {"了望", "liao4 wang4", "望看瞧瞅"},
    {"啦啦队", "la1 la1 dui4", ""},  // lā of cheering, not the particle
    // 甚么 shénme as 什么 (为甚么), 藏獒 zàng'áo the Tibetan mastiff (的藏獒), 粘连 niánlián
    // "adhesion" (肠粘连).
    {"甚么", "shen2 me5", ""},
    {"藏獒", "zang4 ao2", ""},
    {"藏羚", "zang4 ling2", ""},  // the Tibetan antelope (的藏羚羊)
    // 淋 lìn of gonorrhoea (淋病, 淋菌, 淋球菌), where the rows give the lín of 淋雨.
    {"淋病", "lin4 bing4", ""},
    {"淋菌", "lin4 jun1", ""},
    {"淋球菌", "lin4 qiu2 jun1", ""},
    {"冷颤", "leng3 zhan5", ""},  // lěng·zhan "a shiver" as 冷战 of shivering (打了个冷颤), which the rows read chàn
    {"粘连", "nian2 lian2", ""},
    {"给付", "ji3 fu4", ""},  // jǐ "to supply" as of 给予 (给付保险金)
    // 颤 zhàn of 颤栗 as 战栗, 爪哇 Zhǎowā (Java; 爪哇岛), 彼得 Peter (圣彼得堡), whose rows give
    // chàn, the particle's wa and the particle's de.
    {"颤栗", "zhan4 li4", ""},
    {"爪哇", "zhao3 wa1", ""},
    {"彼得", "bi3 de2", ""},
    {"咖哩", "ga1 li2", ""},  // gālí as 咖喱, whose rows give 哩 the lī of 哩哩啦啦 (咖哩粉, 咖哩鸡)
    {"值得", "zhi2 de2", ""},  // zhídé "to be worth", which the word readings give ·de (不值得, 值得一提)
    // 塞 sài of the frontier in 塞外 and 塞翁 "the old man of the frontier" (塞外的, 塞翁之马) and of the name 德莱塞
    // (Dreiser) as of 布鲁塞尔, where the rows give the sāi "to stuff" or the sè "to block"; not where 塞 ends a word
    // of blocking (堵塞|外).
    {"塞外", "sai4 wai4", "堵阻闭充填拥淤梗栓语茅"},
    {"塞翁", "sai4 weng1", ""},
    {"德莱塞", "de2 lai2 sai4", ""},
    {"栓塞", "shuan1 se4", ""},  // sè "embolism" as of 阻塞 (肺栓塞), where the rows give sāi
    {"重山", "chong2 shan1", ""},  // chóng "layer upon layer" as of 万重山 (重山峻岭), where the rows give zhòng
    {"鼻塞", "bi2 se4", ""},  // sè as of 堵塞, where the rows give sāi
    {"南无", "na1 mo2", ""},  // nāmó "homage" of the Buddhists (南无阿弥陀佛), which the rows read nán wú
    // 死对头 sǐduì·tou "a sworn enemy", the foe's 对头 (的死对头), not duìtóu "right"; 刹 chà "an instant"
    // of 刹时 and of the Shichahai lakes (什刹海), where the rows give the brake's shā.
    {"死对头", "si3 dui4 tou5", ""},
    {"刹时", "cha4 shi2", ""},
    {"什刹海", "shi2 cha4 hai3", ""},
    // 划 huá "to row, to pay, to scratch" (皮划艇, 不划算, 划破长空), where the rows give the huà of 计划 and 划分.
    {"划船", "hua2 chuan2", ""},
    {"划艇", "hua2 ting3", ""},
    {"划桨", "hua2 jiang3", ""},
    {"划水", "hua2 shui3", ""},
    {"划拳", "hua2 quan2", ""},
    {"划算", "hua2 suan4", ""},
    {"划破", "hua2 po4", ""},
    {"划断", "hua2 duan4", ""},
    {"吃相", "chi1 xiang4", ""},  // chīxiàng "table manners", the look's xiàng (的吃相), where the rows give xiāng
    // 刹 chà "a Buddhist temple" (名刹, as 古刹 and 宝刹), of 罗刹 the demon (罗刹女) and of 刹帝利 (kshatriya), where
    // the rows give the brake's shā.
    {"名刹", "ming2 cha4", ""},
    {"罗刹", "luo2 cha4", ""},
    {"刹帝利", "cha4 di4 li4", ""},
    // 拾 shè "to step up" of 拾级 (拾级而上), not 收拾; 洞 tóng of 洪洞 (洪洞县); 骨 gū of 骨碌 gū·lu "to roll"
    // (一骨碌), 骨碌碌 and 骨朵 gū·duo "a bud" (花骨朵); 公道 gōng·dao "fair" of 公道话 (说句公道话); 干 gān "dry" of
    // 干红 (red wine), not 能干 nor 骨干; 貌相 màoxiàng (人不可貌相); 相 xiàng of 相国 (大相国寺); 种 zhòng "to grow" of
    // 种瓜 and 种出, not the kind after a number or a demonstrative (这种瓜, 各种出口); 钉 dìng "to nail" of 钉在, not
    // the nail of 螺丝钉; 独处 dúchǔ; 称量 chēngliáng; 哄 hǒng "to coax" of 哄着 and 哄她, not the hòng of 起哄 nor the hōng of 闹哄;
    // 铺 pū "to spread, to pave" before its complements (铺了一层, 铺在地上, 铺好), not the pù of 店铺 or 床铺.
    {"拾级", "she4 ji2", "收"},
    {"洪洞", "hong2 tong2", ""},
    {"骨碌", "gu1 lu5", ""},
    {"骨碌碌", "gu1 lu1 lu1", ""},
    {"骨朵", "gu1 duo5", ""},
    {"公道话", "gong1 dao5 hua4", ""},
    {"干红", "gan1 hong2", "能苦精实才骨躯主树"},
    {"貌相", "mao4 xiang4", ""},
    {"相国", "xiang4 guo2", "互真"},
    {"种瓜", "zhong4 gua1", "这那哪一某各此品新每几两三多同良杂"},
    {"种出", "zhong4 chu1", "这那哪一某各此品新每几两三多同良杂物"},
    {"钉在", "ding4 zai4", "丝铁图眼碰"},
    {"独处", "du2 chu3", ""},
    {"称量", "cheng1 liang2", ""},
    {"哄着", "hong3 zhe5", "起哄乱闹"},
    {"哄她", "hong3 ta1", "起哄乱闹"},
    {"哄他", "hong3 ta1", "起哄乱闹"},
    {"哄你", "hong3 ni3", "起哄乱闹"},
    {"哄我", "hong3 wo3", "起哄乱闹"},
    {"哄小孩", "hong3 xiao3 hai2", "起哄乱闹"},
    {"哄孩子", "hong3 hai2 zi5", "起哄乱闹"},
    {"哄女", "hong3 nv3", "起哄乱闹"},
    {"哄老婆", "hong3 lao3 po5", "起哄乱闹"},
    {"哄自己", "hong3 zi4 ji3", "起哄乱闹"},
    {"哄睡", "hong3 shui4", "起哄乱闹"},
    {"铺了", "pu1 le5", kShopsBeforePu},
    {"铺成", "pu1 cheng2", kShopsBeforePu},
    {"铺好", "pu1 hao3", kShopsBeforePu},
    {"铺上", "pu1 shang4", kShopsBeforePu},
    {"铺在", "pu1 zai4", kShopsBeforePu},
    {"铺满", "pu1 man3", kShopsBeforePu},
    {"铺着", "pu1 zhe5", kShopsBeforePu},
    {"铺出", "pu1 chu1", kShopsBeforePu},
    {"铺到", "pu1 dao4", kShopsBeforePu},
    {"铺下", "pu1 xia4", kShopsBeforePu},
    {"铺得", "pu1 de5", kShopsBeforePu},
    {"铺有", "pu1 you3", kShopsBeforePu},
    {"铺地板", "pu1 di4 ban3", kShopsBeforePu},
    {"铺地砖", "pu1 di4 zhuan1", kShopsBeforePu},
    {"铺筑", "pu1 zhu4", kShopsBeforePu},
    // 弹 tán "to spring" of 弹出 "to pop up" (会弹出, 自动弹出), where the rows give the bullet's dàn and 动弹's
    // neutral tan takes 自动|弹出; the bullet of 子弹|出膛 stays.
    {"弹出", "tan2 chu1", "子导炮枪核飞实"},
    // 哄 hòng "to make a row" of 起哄 (瞎起哄, 起哄声), 一哄而散 and 一哄而起 (一哄而上) and 内哄 as 内讧, where the rows
    // give the hōng of 哄堂 and 哄笑.
    {"起哄", "qi3 hong4", ""},
    {"一哄而", "yi1 hong4 er2", ""},
    {"内哄", "nei4 hong4", ""},
    // Neutral second syllables (漂亮 piào·liang, 富态 fù·tai, 榔头 láng·tou, 酒钱 jiǔ·qian "a tip", 扑腾 pū·teng "to
    // flounder", the li of 花里胡哨 huā·lihúshào), which the rows give full; the AABB form 漂漂亮亮 keeps its tones. Places:
    // 六合区 Lùhé of Nanjing (the universe's liùhé of 六合之内 stays), 会稽 Kuàijī, 长平 Chángpíng (长平之战); the brand 全兴
    // Quánxīng. 处在 chǔzài "to be in", not the place of 之处 and 好处 (不同之处在于, 好处在于, 到处在).
    {"漂亮", "piao4 liang5", "漂"},
    {"富态", "fu4 tai5", ""},
    {"榔头", "lang2 tou5", ""},
    {"酒钱", "jiu3 qian5", ""},
    {"扑腾", "pu1 teng5", ""},
    {"花里胡哨", "hua1 li5 hu2 shao4", ""},
    {"六合区", "lu4 he2 qu1", ""},
    {"会稽", "kuai4 ji1", ""},
    {"长平", "chang2 ping2", "增成生延助滋"},
    {"全兴", "quan2 xing1", "完安健齐"},
    {"处在", "chu3 zai4", "之到好短长益用难妙坏深住去出何四各此彼别高低远近暗明痛办某一几多"},
    {"仆射", "pu2 ye4", ""},  // the office púyè
    {"强装", "qiang3 zhuang1", "加增坚刚顽要逞富"},  // qiǎng "to force oneself" (强装笑脸), not 加强|装备
    // 节骨眼 jiē·guyǎn "the critical moment" (在这个节骨眼上), whose rows give the jié of 关节; 散 sǎn "loose" of 散货
    // "bulk cargo" (散货船), not the sàn of 分散 or 解散.
    {"节骨眼", "jie1 gu5 yan3", ""},
    {"散货", "san3 huo4", "解拆分遣疏驱失闲懒松扩发走离"},
    // 弄 lòng "lane" of 巷弄 (as 弄堂); 着 zhuó of 土着, written for 土著; 地 dì of 山地 "hilly land" (山地自行车), whose
    // rows give the particle, not after 见 (开门见山地说); 咧咧 liēliē of 大咧咧 (as 大大咧咧); 干 gān "dry" of 喝干; 相 xiàng
    // of 录相, written for 录像; 切 qiē "to cut" of 切分 (切分音), not 一切|分裂; 无为 wúwéi "inaction" (无为之治); 处 chǔ
    // "to punish with" of 处以 (处以罚款), not the place's chù (到处|以, 之处|以).
    {"巷弄", "xiang4 long4", ""},
    {"土着", "tu3 zhuo2", ""},
    {"山地", "shan1 di4", "见"},
    {"大咧咧", "da4 lie1 lie1", ""},
    {"喝干", "he1 gan1", "吆"},
    {"录相", "lu4 xiang4", "记纪收辑抄登实语"},
    {"切分", "qie1 fen1", "一"},
    {"无为", "wu2 wei2", "毫别并绝永"},
    {"处以", "chu3 yi3", "到之各此何好"},
    // 发 fà "hair", where the rows give the fā of 发展: 金发 (not 基金|发行, 奖金|发放; the firm 金发科技 Jīnfā), 长发
    // (not 生长|发育 nor 部长|发表), 红发, 发胶, 发梢, 发箍, 发根 (not 引发|根本), 护发 (not 维护|发展), 洗发, 植发 and 发式
    // (not 启发式, 爆发式). 干 gān "dried" of 干鲜果; 曲 qǔ "a song" of 曲库.
    {"金发", "jin1 fa4", "基奖资现押薪租税美黄"},
    {"金发科技", "jin1 fa1 ke1 ji4", ""},
    {"长发", "chang2 fa4", "生成增延助滋部市校局班队省县院所处科组会社团船机厂店师旅连排舰站馆署司理事议州区乡镇村族兄学尊首官园网家"},
    {"红发", "hong2 fa4", "走大通"},
    {"发胶", "fa4 jiao1", ""},
    {"发梢", "fa4 shao1", ""},
    {"发箍", "fa4 gu1", ""},
    {"发根", "fa4 gen1", "引激出诱"},
    {"护发", "hu4 fa4", "维保爱守庇"},
    {"洗发", "xi3 fa4", ""},
    {"植发", "zhi2 fa4", ""},
    {"发式", "fa4 shi4", "爆触开启首头引激散"},
    // The rows' split of an entry may cut a word of hair from its particle the wrong way (黑|发的, 的|短发), so these read
    // wherever they stand too: not 心理|发展, 代理|发行, 沙发|套, 空白|发票, 明白|发生 nor 缩短|发, 简短|发言.
    {"黑发", "hei1 fa4", ""},
    {"白发", "bai2 fa4", "空明表坦告直"},
    {"短发", "duan3 fa4", "缩简"},
    {"银发", "yin2 fa4", ""},
    {"卷发", "juan3 fa4", "席"},
    {"理发", "li3 fa4", "心生代管处物经总助治料整清推修地办伦受道合真原条事审"},
    {"梳发", "shu1 fa4", ""},
    {"发型", "fa4 xing2", "爆开突散自启先激触"},
    {"发色", "fa4 se4", "散激"},
    {"发质", "fa4 zhi4", "散激"},
    {"发夹", "fa4 jia1", ""},
    {"发际", "fa4 ji4", "爆"},
    {"发丝", "fa4 si1", ""},
    {"发膜", "fa4 mo2", "开"},
    {"发尾", "fa4 wei3", ""},
    {"发套", "fa4 tao4", "沙"},
    {"发饰", "fa4 shi4", "散"},
    {"干鲜", "gan1 xian1", ""},
    {"曲库", "qu3 ku4", ""},
    // 长 zhǎng "head" of an institute after 所 (派出所所长, 税务所长, 原所长), not the cháng "strong point" of 各有所长; 差 chā
    // "difference" of 差压 "differential pressure" (差压变送器).
    {"所所长", "suo3 suo3 zhang3", ""},
    {"务所长", "wu4 suo3 zhang3", ""},
    {"原所长", "yuan2 suo3 zhang3", ""},
    {"差压", "cha1 ya1", ""},
    // Neutral second syllables of 皮匠 pí·jiang (as 木匠 and 铁匠; 三个臭皮匠), 估摸 gū·mo (估摸着) and 兴头 xìng·tou "zest"
    // (兴头上), not 兴 xīng ending a word before 头 (复兴|头); 站相 zhànxiàng and 坐相 "posture" as 吃相 and 睡相, not
    // 网站|相关 or 乘坐|相; 散淡 sǎndàn "carefree", not 分散|淡化; 兴起 xīngqǐ "to rise" (逐渐兴起), not 高兴|起来 or the
    // whim of 一时兴起 and 乘兴起舞; 行商 xíngshāng "a pedlar", not 进行|商谈 or 银行|商; 曲阳 Qūyáng (曲阳县), not the song
    // of 一曲阳关.
    {"皮匠", "pi2 jiang5", ""},
    {"估摸", "gu1 mo5", ""},
    {"兴头", "xing4 tou5", "复振新中勃时大嘉绍宜长永吴"},
    {"站相", "zhan4 xiang4", "网车驿兵基"},
    {"坐相", "zuo4 xiang4", "乘"},
    {"散淡", "san3 dan4", "分扩解发疏消驱闲离"},
    {"兴起", "xing1 qi3", "高时乘即尽败扫助酒游雅诗豪"},
    {"行商", "xing2 shang1", "发进银举执施试运推实盛流旅航"},
    {"曲阳", "qu1 yang2", "一二两三几首支这那此该歌唱奏听"},
    // 什么 shén·me, which some rows give shí (到底是什么, 你笑什么); 卷 juàn "an exam paper, a scroll" of 试卷, 考卷 and
    // 画卷 (测试卷, 高考卷, 的画卷).
    {"什么", "shen2 me5", ""},
    {"试卷", "shi4 juan4", ""},
    {"考卷", "kao3 juan4", ""},
    {"画卷", "hua4 juan4", ""},
    // 模 mú of 模样, 一模一样 and 模具 (的模样, 注塑模具), not 规模 or 楷模 before 样 or 具 (规模|具有); 音乐 yīnyuè, which
    // some rows give the lè of 快乐 (的音乐的, 音乐谷).
    {"模样", "mu2 yang4", "规楷劳名超车航"},
    {"一模一样", "yi1 mu2 yi1 yang4", ""},
    {"模具", "mu2 ju4", "规楷劳名超车航"},
    {"音乐", "yin1 yue4", "声录噪杂口"},
    {"受难", "shou4 nan4", "感享接承忍难遭"},  // shòunàn "to suffer" (受难的), not 享受|难得 or 难受|难受
    // 子 zǐ of 松子 "a pine nut" (杜松子酒, 赤松子) and of the names' 子龙 (赵子龙, 凤子龙孙), where the rows give the
    // suffix's neutral zi; 干 gān "dried" of 干辣椒.
    {"松子", "song1 zi3", "轻放宽蓬稀"},
    {"子龙", "zi3 long2", "孩儿虫鸭狮兔房桌椅"},
    {"干辣椒", "gan1 la4 jiao1", "能苦精实才骨躯主树"},
    {"能耐", "neng2 nai5", "可功性智技体潜效职万全才"},  // néng·nai "skill" (有能耐), not 可能|耐受
    {"得与失", "de2 yu3 shi1", "获取赢博记懂觉显变晓值使"},  // dé "gain" (的得与失), not 获得|与
    // 子 zǐ "a son" of 私生子, 独生子, 遗腹子 and 浪子 "a prodigal" (的私生子, 天涯浪子), where the rows give the suffix's
    // neutral zi; not 浪 of waves before 子 (海浪|子).
    {"私生子", "si1 sheng1 zi3", ""},
    {"独生子", "du2 sheng1 zi3", ""},
    {"遗腹子", "yi2 fu4 zi3", ""},
    {"浪子", "lang4 zi3", "波海巨声热气风白碎"},
    // The Shang capital 朝歌 Zhāogē and the morning's zhāo of 朝歌暮弦 and 朝歌夜弦, not 朝 of a dynasty or a court before
    // 歌 (王朝|歌, 上朝|歌).
    {"朝歌", "zhao1 ge1", "王皇清唐明宋元汉隋秦周商晋本前当北南历两三六早上退临入"},
    // 新兴 xīnxīng "newly rising" (新兴产业, 新兴市场), not 新 of 创新 or 更新 before 兴; 长 cháng "long" of 时间长 (持续时间长,
    // 工作时间长), where the rows give zhǎng; 冻干 dònggān "freeze-dried" (冻干粉, 冻干机); 还 hái "still" after 怎么
    // (怎么还不, 怎么还没有), not the huán "to pay back" that the rows give.
    {"新兴", "xin1 xing1", "创更革清维刷翻全崭"},
    {"时间长", "shi2 jian1 chang2", ""},
    {"冻干", "dong4 gan1", ""},
    {"怎么还不", "zen3 me5 hai2 bu4", ""},
    {"怎么还没", "zen3 me5 hai2 mei2", ""},
    {"怎么还在", "zen3 me5 hai2 zai4", ""},
    {"怎么还能", "zen3 me5 hai2 neng2", ""},
    {"怎么还这", "zen3 me5 hai2 zhe4", ""},
    // 给 jǐ "to supply" of 给料 "to feed material" (给料机), as of 给水.
    {"给料", "ji3 liao4", ""},
    // 一行 yīxíng "a party" after its people (代表团一行, 记者一行, 我们一行, 先生一行) and before their number or their
    // arrival (一行五人, 一行抵达), not the line's yīháng of 第一行 or 下一行; 成一行 "in a row" yīháng (排成一行).
    {"团一行", "tuan2 yi1 xing2", ""},
    {"者一行", "zhe3 yi1 xing2", ""},
    {"们一行", "men5 yi1 xing2", ""},
    {"先生一行", "xian1 sheng5 yi1 xing2", ""},
    {"一行三", "yi1 xing2 san1", "第每上下前后某哪那这成了排"},
    {"一行四", "yi1 xing2 si4", "第每上下前后某哪那这成了排"},
    {"一行五", "yi1 xing2 wu3", "第每上下前后某哪那这成了排"},
    {"一行抵达", "yi1 xing2 di3 da2", ""},
    {"一行来到", "yi1 xing2 lai2 dao4", ""},
    {"成一行", "cheng2 yi1 hang2", ""},
    // 朝鲜 Cháoxiǎn, where the rows give the xiān of "fresh".
    {"朝鲜", "chao2 xian3", ""},
    // 国子监 guózǐjiàn, whose 子 keeps its tone; 当行本色 dāngháng "true to the trade"; 当 dàng "proper" of 不当行为 and
    // 正当行为, which the rows read as 当 of 当行; 好 hào "to be fond of" of 好色 and 好胜 (是好色的, 好胜的); 倒 dǎo of
    // 倒下 "to fall down" (倒下了, 倒下去, 我倒下); 脏 zāng "dirty" of 脏乱 (脏乱差).
    {"国子监", "guo2 zi3 jian4", ""},
    {"当行本色", "dang1 hang2 ben3 se4", ""},
    {"当行为", "dang4 xing2 wei2", ""},
    {"好色", "hao4 se4", ""},
    {"好胜", "hao4 sheng4", ""},
    {"倒下", "dao3 xia4", ""},
    {"脏乱", "zang1 luan4", ""},
    // 无着 wúzhuó "without means" (生活无着); 缺血 quēxuè of medicine (脑缺血, 心肌缺血), not the everyday xiě; the
    // particle de of 不住地 "on and on" (忍不住地, 控制不住地); 干笑 gānxiào "a forced laugh"; 撒 sǎ "to scatter, to sprinkle"
    // of 撒满, 撒落, 撒在, 撒盐, 播撒 and the like, not the sā "to let go" of 撒手, 撒网, 撒谎 and 撒娇; 系 jì "to
    // fasten" of 系安全带 and 系鞋带 (我系鞋带); 模特 mótè; 的 dì of the transliterated drug 强的松, as 可的松; 莎 shā of
    // transliterated names (丽莎, 梅丽莎, 阿加莎, 艾尔莎, 燕莎), where the rows give the suō of the sedge 莎草.
    {"无着", "wu2 zhuo2", ""},
    {"缺血", "que1 xue4", ""},
    {"不住地", "bu4 zhu4 de5", ""},
    {"干笑", "gan1 xiao4", ""},
    {"撒满", "sa3 man3", ""},
    {"撒落", "sa3 luo4", ""},
    {"撒在", "sa3 zai4", ""},
    {"撒上", "sa3 shang4", ""},
    {"撒盐", "sa3 yan2", ""},
    {"撒遍", "sa3 bian4", ""},
    {"撒入", "sa3 ru4", ""},
    {"撒进", "sa3 jin4", ""},
    {"撒到", "sa3 dao4", ""},
    {"撒向", "sa3 xiang4", ""},
    {"撒粉", "sa3 fen3", ""},
    {"撒布", "sa3 bu4", ""},
    {"撒一把", "sa3 yi1 ba3", ""},
    {"撒了一把", "sa3 le5 yi1 ba3", ""},
    {"撒了一地", "sa3 le5 yi1 di4", ""},
    {"播撒", "bo1 sa3", ""},
    {"抛撒", "pao1 sa3", ""},
    {"喷撒", "pen1 sa3", ""},
    {"系安全带", "ji4 an1 quan2 dai4", ""},
    {"系鞋带", "ji4 xie2 dai4", ""},
    {"模特", "mo2 te4", ""},
    {"强的松", "qiang2 di4 song1", ""},
    {"丽莎", "li4 sha1", ""},
    {"莉莎", "li4 sha1", ""},
    {"加莎", "jia1 sha1", ""},
    {"尔莎", "er3 sha1", ""},
    {"燕莎", "yan4 sha1", ""},
    {"莎莎", "sha1 sha1", ""},
    // 恶心 ě·xin "nauseating" (好恶心, 令人恶心, 恶心呕吐), where the rows give the è of "evil" and a full xīn; not where
    // 恶 ends a word of evil or loathing before a word of 心 (面恶心善 "a fierce face, a kind heart", 厌恶|心理).
    {"恶心", "e3 xin5", "面罪凶邪丑险厌憎善首元作为交"},
    // 和尚 hé·shang "a monk" (小和尚, 丈二和尚), where the rows give a full shàng; not where 和 ends a word before 尚
    // "still" (缓和|尚未, 温和|尚).
    {"和尚", "he2 shang5", "缓温柔平调总暖饱谐议求讲随附应唱共谦祥"},
    // 塞 sài of the transliterated 塞尔 (塞尔维亚 Sài'ěrwéiyà, 巴塞尔, 马塞尔), as of 布鲁塞尔 and 塞浦路斯, where the rows give
    // the sāi "to stuff"; not where 塞 ends a word of blocking (堵塞, 闭塞, 要塞).
    {"塞尔", "sai4 er3", "堵阻闭充填拥淤梗栓语茅要边鼻"},
    {"华为", "hua2 wei2", "中精升年繁才芳光荣豪风韶"},  // the company's Huáwéi, not 中华|为 or 升华|为
    // 晕 yùn of motion sickness (晕车, 会晕车, 不晕船, 晕机), where the rows give the yūn of 头晕 and 晕倒.
    {"晕车", "yun4 che1", ""},
    {"晕船", "yun4 chuan2", ""},
    {"晕机", "yun4 ji1", ""},
    // 血 xuè of the words 流血, 出血 and 献血 (流血不止, 脑出血, 无偿献血), where the rows give the spoken xiě of 血
    // standing alone; not where 出 completes a verb (咬出|血, 流出|血).
    {"流血", "liu2 xue4", ""},
    {"出血", "chu1 xue4", "咬流打抽挤"},
    {"献血", "xian4 xue4", ""},
    // The neutral shi of 把式 bǎ·shi "an expert" (车把式, 打把式); 将 jiàng "a general" of 遣将 (调兵遣将, 遣将调兵),
    // where the rows give jiāng; 燎 liǎo "to singe" of 火燎 (心急火燎, 火烧火燎), but liáo "to burn" of 燎原 (星火燎原);
    // 怔忡 zhēngchōng "palpitation"; 糊 hū of the sticky 糊糊 after a colour or a stuff (黑糊糊的, 血糊糊, 粘糊糊).
    {"把式", "ba3 shi5", ""},
    {"遣将", "qian3 jiang4", ""},
    {"火燎", "huo3 liao3", ""},
    {"火燎原", "huo3 liao2 yuan2", ""},
    {"怔忡", "zheng1 chong1", ""},
    {"黑糊糊", "hei1 hu1 hu1", ""},
    {"血糊糊", "xie3 hu1 hu1", ""},
    {"粘糊糊", "nian2 hu1 hu1", ""},
    // 行为 xíngwéi "conduct" (错误行为, 投资行为, 改行为善), where some rows give the háng of a line and wèi; not the line
    // of 每行为一个. 为 wéi "as" of 为主体 (以企业为主体, 公有制为主体); 知识分子 zhīshi fènzǐ (的知识分子), not the
    // molecule's fēnzǐ; 情节 qíngjié of 故事情节, which the neutral qing of 事情 took; 冲劲 chòngjìn "drive" (有冲劲); 脱模 tuōmú
    // "to release from the mould" (脱模剂); 连累 liánlěi "to implicate" (连累了, 连累你); the particle after 节目
    // (电视节目的), not the dì of 目的; 挨着 āi·zhe "next to" (紧挨着), not the zháo of 睡着.
    {"行为", "xing2 wei2", "每"},
    {"为主体", "wei2 zhu3 ti3", ""},
    {"知识分子", "zhi1 shi5 fen4 zi3", ""},
    {"故事情节", "gu4 shi5 qing2 jie2", ""},
    {"冲劲", "chong4 jin4", ""},
    {"脱模", "tuo1 mu2", ""},
    {"连累", "lian2 lei3", ""},
    {"节目的", "jie2 mu4 de5", ""},
    {"挨着", "ai1 zhe5", ""},
};

// 呀 yā, the interjection, after another at the start of an entry (哎呀 āiyā, 啊呀, 哎呀哎呀):
// Unihan's commoner neutral ya is the particle's.
const char kInterjectionsBeforeYa[] = "哎唉啊阿";

// The interjection's code for 呀 at `k` of a row where it is one, else -1.
int interjection_ya(const std::vector<uint32_t>& cps, size_t k) {
    static const uint32_t kYa = code_points("呀")[0];
    static const std::vector<uint32_t> before = code_points(kInterjectionsBeforeYa);
    if (k == 0 || cps[k] != kYa || !one_of(before, cps[k - 1])) return -1;
    if (k >= 2 && cps[k - 2] != kYa) return -1;
    return GetiCodeMandarin("ya1");
}

// 啦 lā of a sound after another sound (哗啦 huālā, 呼啦圈, 哗啦啦), and of 啪 after 里 (噼里啪啦
// pī·lipālā; 啪啦 alone is pā·la): Unihan's commoner neutral la is the particle's (好啦, 来啦).
const char kSoundsBeforeLa[] = "哗呼啪呱";
const char kBeforePaLa[] = "里哩雳";

// The sound's code for 啦 at `k` of a row where it is one, else -1.
int sound_la(const std::vector<uint32_t>& cps, size_t k) {
    static const uint32_t kLa = code_points("啦")[0];
    static const uint32_t kPa = code_points("啪")[0];
    static const std::vector<uint32_t> before = code_points(kSoundsBeforeLa), before_pa = code_points(kBeforePaLa);
    if (cps[k] != kLa) return -1;
    size_t first = k;
    while (first > 0 && cps[first - 1] == kLa) --first;  // 哗啦啦
    if (first == 0 || !one_of(before, cps[first - 1])) return -1;
    if (cps[first - 1] == kPa && (first < 2 || !one_of(before_pa, cps[first - 2]))) return -1;
    return GetiCodeMandarin("la1");
}

// 么 ending an entry after a predicate or its object is the question particle ·ma, as 吗 (你好么,
// 是么, 知道么, 你爱我么), which the phrase tables give the me of 什么, 这么 and 怎么, and of the
// pause after a topic (这个么).
const char kBeforeQuestionMa[] = "好是了的对行懂道能以得我你过来去看玩信样错到起";

// The question particle's code for 么 at `k` of a row where it is one, else -1.
int question_ma(const std::vector<uint32_t>& cps, size_t k) {
    static const uint32_t kMe = code_points("么")[0];
    static const std::vector<uint32_t> before = code_points(kBeforeQuestionMa);
    if (k == 0 || k + 1 != cps.size() || cps[k] != kMe) return -1;
    if (!one_of(before, cps[k - 1])) return -1;
    return GetiCodeMandarin("ma5");
}

// 了 liǎo "to manage" after a verb and 不 (帮不了, 解决不了的, 过不了关), which the particle's le
// takes where the rows give that syllable; not after a pronoun and 不, the "no (thanks)" of 我不了.
// A row that 不了 begins is the piece after a verb (忘|不了你, 吃|不了多久, 少|不了的), liǎo too, but
// for 不了 alone and before a particle ending a sentence (不了吧, 不了啦), which may be that "no".
const char kPronounsBeforeBu[] = "我你他她它您";
const char kParticlesAfterBuLe[] = "啊吧啦呢呀嘛哦";

// The code of liǎo for 了 at `k` of a row where it follows a verb and 不, else -1.
int potential_liao(const std::vector<uint32_t>& cps, size_t k) {
    static const uint32_t kLe = code_points("了")[0], kBu = code_points("不")[0];
    static const std::vector<uint32_t> pronouns = code_points(kPronounsBeforeBu),
                                       particles = code_points(kParticlesAfterBuLe);
    if (k == 0 || cps[k] != kLe || cps[k - 1] != kBu) return -1;
    if (k == 1) return cps.size() > 2 && !one_of(particles, cps[2]) ? GetiCodeMandarin("liao3") : -1;
    if (one_of(pronouns, cps[k - 2])) return -1;
    return GetiCodeMandarin("liao3");
}

// 吧 bā "bar" ending a word of a bar (酒吧 jiǔbā, 网吧, 氧吧, 贴吧, 迪吧, 陶吧) or 泡吧 "to hang out
// in bars", before more of the entry (网吧里, 在网吧呢: the particle ends a sentence) or where the
// entry's likeliest split makes the word a piece (去|酒吧, 天然|氧吧); the particle ba stays at the end
// after other words (泡泡|吧, 喝茶|吧).
const char kBeforeBarBa[] = "酒网氧贴迪陶泡";

// The code of bā for 吧 at `k` of a row where it ends such a word, else -1.
int bar_ba(const text_frequencies& freq, const std::vector<uint32_t>& cps, const std::vector<std::string>& syllables,
           size_t k) {
    static const uint32_t kBa = code_points("吧")[0];
    static const std::vector<uint32_t> before = code_points(kBeforeBarBa);
    if (k == 0 || cps[k] != kBa || syllables[k] != "ba") return -1;
    if (!one_of(before, cps[k - 1])) return -1;
    if (k + 1 == cps.size() && cps.size() > 2) {
        const std::vector<size_t> cuts = split_of(cps, freq);
        if (std::find(cuts.begin(), cuts.end(), k - 1) == cuts.end() ||
            std::find(cuts.begin(), cuts.end(), k + 1) == cuts.end())
            return -1;
    }
    return GetiCodeMandarin("ba1");
}

// 着 ·zhe of 怎么着 "how, whatever", 这么着 and 那么着 "so, like this" (你猜怎么着, 就这么着吧,
// 怎么着也得), which the tables read zháo; not where 着 begins a word of the entry's likeliest split
// that the word readings hold (这么|着急, 那么|着迷).
int pronoun_zhe(const word_reading_table& table, const text_frequencies& freq, const std::vector<uint32_t>& cps,
                size_t k) {
    static const uint32_t kZhe = code_points("着")[0], kMe = code_points("么")[0];
    static const std::vector<uint32_t> first = code_points("怎这那");
    if (k < 2 || cps[k] != kZhe || cps[k - 1] != kMe || !one_of(first, cps[k - 2]))
        return -1;
    if (k + 1 < cps.size()) {
        const size_t end = piece_from(cps, freq, k);
        if (end >= k + 2 && listed(table, cps, k, end - k)) return -1;
    }
    return GetiCodeMandarin("zhe5");
}

// 着 ·zhe after a verb of looking, holding or bearing that it keeps going (看着水, 望着地, 拿着笔, 带着人,
// 穿着裙子), where the rows give zháo or zhuó (着水 zhuóshuǐ "to alight on water", 着地, 穿着 "attire"); not
// before the words of zháo and zhuó that follow such verbs (看着急, 看着迷, 等着了), and after 穿 only before
// a thing worn (穿着打扮, 穿着入时 and 穿着者 are of attire).
const char kDurativeBeforeZhe[] = "看望带拿盯抱握举扛背牵领提端捧搂搀扶躺坐站跪蹲趴走跟守瞧瞅听";
const char* const kZhaoWords[] = {
    "着急", "着迷", "着凉", "着想", "着落", "着手", "着陆", "着实", "着重", "着眼", "着力",
    "着装", "着色", "着魔", "着慌", "着忙", "着数", "着了", "着边际",
};
const char* const kWornAfterZhe[] = {
    "一件", "一身", "一条", "一双", "一套", "一袭", "裙", "衣", "鞋", "裤", "袜", "西装", "外套", "上衣", "校服", "军装",
};

// The neutral code for 着 at `k` of a row where it follows such a verb, else -1.
int durative_zhe(const std::vector<uint32_t>& cps, size_t k) {
    static const uint32_t kZhe = code_points("着")[0], kChuan = code_points("穿")[0];
    static const std::vector<uint32_t> verbs = code_points(kDurativeBeforeZhe);
    if (k == 0 || k + 1 >= cps.size() || cps[k] != kZhe) return -1;
    const std::string after = utf8_text(cps, k + 1, cps.size()), from = utf8_text(cps, k, cps.size());
    if (cps[k - 1] == kChuan) return begins_with_any(after, kWornAfterZhe) ? GetiCodeMandarin("zhe5") : -1;
    if (!one_of(verbs, cps[k - 1]) || begins_with_any(from, kZhaoWords))
        return -1;
    return GetiCodeMandarin("zhe5");
}

// 著 written for 着, as Taiwan's usage has it (看著, 跟著, 睡著, 著急, 执著, 衣著), which the rows read zhù
// throughout: 著 reads as 着 does in the same entry (看着 ·zhe, 睡着 zháo, 着急 zháojí, 执着 zhuó), or, where the
// tables lack that entry, ·zhe after a character whose 着 is so read (的望著, 笑著流泪). It keeps zhù alone and in
// the words of writing and of being marked (著名, 著作, 著称, 显著, 名著, 土著, 卓著, 昭著, 见微知著), also where
// 着 ends another word (有著名的 is 有|著名, not 有着).
const char* const kZhuWords[] = {
    "著名", "著作", "著者", "著称", "著述", "著书", "著录", "著文", "著有", "著明", "著闻", "显著", "名著",
    "原著", "编著", "专著", "土著", "论著", "卓著", "昭著", "所著", "巨著", "合著", "新著", "拙著", "译著",
    "遗著", "撰著", "知著", "成著", "玄著", "月著", "素著", "音著", "睹著", "深切著白",
};

// Gives the 著 of each entry of `words` (keyed by GBK text) the syllable 着 has there; returns how many it gave.
size_t read_zhu_as_zhe(std::map<std::string, word_data::word>& words, converter& to_gbk) {
    std::string zhu, zhe;
    if (!to_gbk.run("著", zhu) || !to_gbk.run("着", zhe) || zhu.size() != 2 || zhe.size() != 2)
        throw std::runtime_error("no GBK text for 著 or 着");
    std::vector<std::pair<std::string, size_t>> keep;  // a word of zhù and the offset of its 著
    for (const char* word : kZhuWords) {
        std::string gbk;
        if (!to_gbk.run(word, gbk)) throw std::runtime_error(std::string("no GBK text for ") + word);
        for (size_t at = 0; at + 2 <= gbk.size(); at += 2)
            if (gbk.compare(at, 2, zhu) == 0) keep.emplace_back(gbk, at);
    }
    const auto reads_zhe = [](uint16_t code) {
        char py[8] = {};
        GetPinyin(code, py, 0);
        const std::string syllable(py);
        return syllable.rfind("zhe", 0) == 0 || syllable.rfind("zhao", 0) == 0 || syllable.rfind("zhuo", 0) == 0;
    };
    size_t given = 0;
    for (auto& [text, w] : words) {
        if (text.size() < 4 || w.codes0.size() * 2 != text.size()) continue;
        std::string counterpart = text;
        std::vector<size_t> places;
        for (size_t at = 0; at + 2 <= text.size(); at += 2) {
            if (text.compare(at, 2, zhu) != 0) continue;
            const bool kept = std::any_of(keep.begin(), keep.end(), [&](const auto& k) {
                return at >= k.second && text.compare(at - k.second, k.first.size(), k.first) == 0;
            });
            if (kept) continue;
            counterpart.replace(at, 2, zhe);
            places.push_back(at / 2);
        }
        if (places.empty()) continue;
        const auto same = words.find(counterpart);
        for (const size_t k : places) {
            int code = -1;
            if (same != words.end() && same->second.codes0.size() == w.codes0.size()) {
                code = same->second.codes0[k];
            } else if (k > 0) {
                const auto pair = words.find(text.substr(2 * k - 2, 2) + zhe);
                if (pair != words.end() && pair->second.codes0.size() == 2 && pair->second.codes0[1] % 10 == 5)
                    code = pair->second.codes0[1];
            }
            if (code < 0 || !reads_zhe(static_cast<uint16_t>(code))) continue;
            w.codes0[k] = static_cast<uint16_t>(code);
            ++given;
        }
    }
    return given;
}

// 地方 dìfang "place, part" (什么地方, 好地方, 的地方, 地方不对, 占地方), which the tables read
// dìfāng, "local" as against central: 方 is neutral unless a word of the local sense follows
// (地方政府, 地方性, 地方戏, 地方上 "in the locality"), or a word before pairs 地方 with the centre or
// names a region (中央与地方, 由地方, 西藏地方, 东京地方), or 地 ends another word (天圆地方, the
// square earth; 认真地|方便, where the entry's likeliest split makes 方 begin a word).
const char* const kLocalAfter[] = {
    "政府", "性", "财政", "特色", "税", "法", "经济", "人民", "人大", "志", "标准", "保护", "领导", "病", "官",
    "企业", "国企", "国有", "电视", "党", "各级", "色彩", "立法", "利益", "戏", "高校", "院校", "化", "公务员",
    "干部", "工业", "菜", "预算", "武装", "媒体", "当局", "煤矿", "部队", "军", "主义", "级", "选举", "公安",
    "议会", "足协", "上", "发展", "合作", "自治", "文化", "特产", "口音", "方言",
};
const char* const kLocalBefore[] = {
    "中央", "与", "和", "及", "由", "向", "以", "各级", "联邦", "纳入", "补助", "发展", "有关", "作为",
    "中国", "东北", "西藏", "北京市", "台北", "东京", "圆",
};

// The neutral code for 方 at `k` of a row where 地方 is a place, else -1.
int place_fang(const text_frequencies& freq, const std::vector<uint32_t>& cps,
               const std::vector<std::string>& syllables, size_t k) {
    static const uint32_t kDi = code_points("地")[0], kFang = code_points("方")[0];
    if (k == 0 || cps[k] != kFang || cps[k - 1] != kDi || syllables[k - 1] != "di" || syllables[k] != "fang")
        return -1;
    const std::string before = utf8_text(cps, 0, k - 1), after = utf8_text(cps, k + 1, cps.size());
    for (const char* word : kLocalAfter)
        if (after.starts_with(word)) return -1;
    for (const char* word : kLocalBefore)
        if (before.ends_with(word)) return -1;
    if (cps.size() > 2 && piece_from(cps, freq, k) >= k + 2) return -1;
    return GetiCodeMandarin("fang5");
}

// 场 after a number or a demonstrative counts the course of an event cháng (一场大雨, 一场病, 一场
// 战争, 一场梦, 一场空, 一场误会, 这场风波), where the tables give the chǎng of shows and matches (一场
// 电影, 三场比赛, 一场考试, 第二场): cháng before a word of such an event, or ending an entry after a
// verb or a noun whose spell it counts (大哭一场, 闹了一场, 白忙一场, 朋友一场, 虚惊一场, 爆发了一场,
// 经历一场). Left chǎng where nothing tells (一场, 这场, 打一场, 一场游戏, 一场悲剧, 进行了一场) and
// where 场 begins a word (这一场景, 那场面), before which no word of an event stands.
const char kCountedBeforeChang[] = "一二两三四五六七八九十百千万几数多每这那哪首";
const char* const kCourseAfter[] = {
    "雨", "雪", "病", "梦", "仗", "寒", "空欢喜", "战争", "大战", "恶战", "激战", "混战", "血战", "硬仗", "恶仗", "战斗",
    "战役", "大雨", "小雨", "暴雨", "春雨", "秋雨", "透雨", "阵雨", "细雨", "雷雨", "暴风雨", "风雨", "大雪",
    "小雪", "暴雪", "春雪", "瑞雪", "大雾", "冰雹", "风暴", "沙尘暴", "大火", "火灾", "灾难", "灾祸", "浩劫",
    "劫难", "瘟疫", "大病", "重病", "车祸", "意外", "地震", "洪水", "水灾", "旱灾", "噩梦", "恶梦", "春梦",
    "美梦", "大梦", "虚惊", "误会", "风波", "危机", "革命", "冲突", "争吵", "争论", "争执", "纠纷", "官司",
    "斗争", "骗局", "恋爱", "爱情", "感情", "婚姻", "幻觉", "虚幻", "幻梦", "轮回", "邂逅", "厮杀", "屠杀",
    "暴动", "政变", "叛乱", "骚乱", "动乱", "风花雪月",
};
const char* const kCourseAfterAlone[] = {"火", "爱", "空", "醉"};  // not 火箭, 爱心, 空中表演
const char* const kShowAfter[] = {"梦幻", "梦想"};            // 一场梦幻般的演出
const char* const kCourseBefore[] = {
    "哭", "闹", "忙", "病", "醉", "笑", "大干", "爱", "大惊", "虚惊", "梦", "欢喜", "误会", "朋友", "相识",
    "秋雨", "淋", "谈", "爆发", "发生", "经历", "引发", "引起", "掀起", "陷入", "卷入", "发动", "避免", "生了",
    "生过", "下了",
};

// The code of cháng for 场 at `k` of a row where it counts the course of an event, else -1.
int course_chang(const std::vector<uint32_t>& cps, const std::vector<std::string>& syllables, size_t k) {
    static const uint32_t kChang = code_points("场")[0], kYi = code_points("一")[0];
    static const std::vector<uint32_t> counted = code_points(kCountedBeforeChang);
    if (k == 0 || cps[k] != kChang || syllables[k] != "chang" || !one_of(counted, cps[k - 1])) return -1;
    const std::string after = utf8_text(cps, k + 1, cps.size());
    bool course = (begins_with_any(after, kCourseAfter) && !begins_with_any(after, kShowAfter)) ||
                  is_any(after, kCourseAfterAlone);
    if (!course && cps[k - 1] == kYi && k >= 2 && (after.empty() || after == "吧" || after == "啊")) {
        const std::string before = utf8_text(cps, 0, k - 1);
        for (const char* word : kCourseBefore)
            for (const char* aspect : {"", "了", "过"})
                course = course || before.ends_with(std::string(word) + aspect);
    }
    return course ? GetiCodeMandarin("chang2") : -1;
}

// 得 beginning an entry cut from after a verb: the complement particle ·de before a word of
// degree or result (得很好, 得太快, 得不行, 得要命, 得越来越, 得严严实实, 得目瞪口呆, 得不敢, 得眼泪; 说得|很好),
// or děi "must" before a word of haste or care (得赶紧, 得小心, 得准备, 得走了), where the rows give
// the verb dé. Not where the entry's likeliest split makes 得 begin a word the word readings read dé
// (得到, 得意, 得令), nor elsewhere: before what one gains (得高分, 得好成绩) or words that may have
// followed 值得, 记得 or 懂得 (得注意, 得告诉, 得珍惜), 得 stays dé.
const char* const kComplementAfterDe[] = {
    "很", "太", "非常", "十分", "相当", "特别", "格外", "极其", "极为", "异常", "无比", "出奇", "惊人", "吓人",
    "厉害", "要命", "要死", "半死", "不行", "不得了", "不可开交", "不亦乐乎", "不可思议", "不能再", "越来越",
    "愈来愈", "越", "愈加", "更", "比较", "这么", "那么", "如此", "多么", "有点", "有些", "差不多", "几乎",
    "简直", "快要", "过于", "太过", "不错", "不好", "不够", "令人", "叫人", "无法", "受不了", "说不出话",
    "睡不着", "挺", "蛮", "像", "好像", "如同", "仿佛", "犹如", "清楚", "干净", "漂亮", "开心", "愉快",
    "舒服", "轻松", "精彩", "好看", "难看", "难听", "难受", "可怜", "可爱", "可怕", "无聊", "痛快", "痛苦",
    "出色", "透彻", "最", "满脸", "满身", "满地", "满头大汗", "浑身", "全身", "发抖", "发慌", "发疯", "发狂",
    "通红", "飞快", "粉碎", "死死", "紧紧", "满满", "高高", "远远", "好好的", "一塌糊涂", "乱七八糟",
    "一清二楚", "清清楚楚", "干干净净", "一干二净", "一团糟", "一模一样", "一无是处", "一文不值", "一头雾水",
    "目瞪口呆", "面目全非", "团团转", "死去活来", "五体投地", "津津有味", "有声有色", "有滋有味", "热火朝天",
    "井井有条", "淋漓尽致", "头破血流", "焦头烂额", "晕头转向", "支离破碎", "天花乱坠", "莫名其妙", "如火如荼",
    "严严实实", "整整齐齐", "漂漂亮亮", "开开心心", "泪流满面", "遍体鳞伤", "鼻青脸肿", "体无完肤",
    "恰到好处", "无微不至", "手舞足蹈", "落花流水", "天衣无缝", "头头是道", "无影无踪", "天昏地暗",
    "昏天黑地", "七零八落", "伤痕累累", "千疮百孔", "神魂颠倒", "如痴如醉", "迷迷糊糊", "轰轰烈烈",    "也不错", "也太", "也快", "也很", "也挺",
    "不敢", "眼泪", "美丽", "哭了",
};
// Complements of one character only where nothing follows (跑得快, 好得多), or 了 (好得多了).
const char* const kComplementAloneAfterDe[] = {"好", "多", "快", "慢", "远", "近", "早", "晚", "特"};
const char* const kMustBefore[] = {
    "赶紧", "赶快", "马上", "立刻", "抓紧", "尽快", "小心", "准备", "重新", "走了", "想办法", "靠自己", "承认",
};

// The code for 得 beginning a row where it is the particle or "must", else -1.
int particle_de(const word_reading_table& table, const text_frequencies& freq, const std::vector<uint32_t>& cps,
                const std::vector<std::string>& syllables, size_t k) {
    static const uint32_t kDe = code_points("得")[0];
    if (k != 0 || cps.size() < 2 || cps[0] != kDe || syllables[0] != "de") return -1;
    const size_t end = cps.size() == 2 ? 2 : piece_from(cps, freq, 0);
    if (end >= 2)
        for (const word_reading* r : readings_of(table, cps, syllables, 0, end))
            if (r->tones[0] == 2) return -1;
    const std::string after = utf8_text(cps, 1, cps.size());
    if (begins_with_any(after, kMustBefore)) return GetiCodeMandarin("dei3");
    if (begins_with_any(after, kComplementAfterDe) ||
        std::any_of(std::begin(kComplementAloneAfterDe), std::end(kComplementAloneAfterDe),
                    [&after](const char* word) { return after == word || after == std::string(word) + "了"; }))
        return GetiCodeMandarin("de5");
    return -1;
}

// 得 dé "to get" inside an entry, in a word of the word readings that reads it so (必须|得到, 比赛|得分,
// 班师|得胜, 患得患失, 如鱼得水, 不得|入内), where the particle's neutral de would read it. The word is the
// whole entry where the word readings hold it, else the shortest run of pieces of the entry's likeliest
// split that they hold with 得, or of a piece's own split where none does (便|获得了: 获得|了); none of
// them may read it neutral (看得到 beside 得到). 得 stays the particle where the word is one that a verb
// and the particle may make: two characters ending in 得 (懒得, 过得, 争得|面红耳赤) but for the
// hand-checked words of dé (获得, 取得), three ending in 不得 (见不得, 容不得, as 巴不得), three with 得
// between a verb and a complement (看得见, 行得通, 差得多), a complement after a verb that takes it
// (看|得到, 猜|得出, 受|得了, 比|得过, 摸|得着, 感觉|得到; yet 很想|得到 "to want to get"), 得人 and 得令
// (喜欢|得人, 美|得令人), 不得 after a verb (吃|不得, 舍|不得; but before 不, 已 or 其: 不得不, 迫不得已,
// 百思不得其解) or before a person or 的 (由不得你, 要不得的), or a longer word whose 得 follows a word of the
// neutral ·de or precedes a complement (来得容易, 也不见得, 吓得发抖). 不得 after a person, a body or an
// adverb is "must not" (我|不得, 企业|不得, 也|不得, 一律|不得).
const char* const kPotentialComplements[] = {"得到", "得出", "得了", "得过", "得着"};
const char* const kTakesPotential[] = {
    "办", "做", "听", "看", "想", "找", "买", "吃", "猜", "用", "见", "闻", "遇", "等", "说", "走", "去", "来",
    "比", "上", "下", "免", "摸", "抵", "敌", "瞒", "逃", "认", "讲", "分", "忘", "管", "骗", "受", "数",
    "感觉", "感受", "感应", "体会", "想象", "想像",
};
const char* const kNeutralDeBefore[] = {"来", "见"};  // 来得 lái·de, 不见得 bùjiàn·de
const char kComplementAfterVerbDe[] = "见通拢多快着了过起住上下出到来去动完清懂开及成";
const char* const kPersonAfterBude[] = {"你", "我", "他", "她", "它", "别人", "自己", "人家", "的"};
// Before 不得, a person, a body, a time or an adverb, after which it is bù dé "must not" (我不得, 企业不得,
// 期间不得, 也不得); after 了 it is liǎo·bu·dé. Before 不, 已 or 其 it is dé wherever it stands.
const char kNoVerbBeforeBude[] = "我你他她它们人者生员己家校业位门府司方国例间期时后内候都也就又却而但亦永世均"
                                 "尚才终律便以若可至此许是的得了迫逼万思之再决绝概切皆并暂仍";
const char* const kDeAfterBude[] = {"不", "已", "其"};
// Before 想, a word of wanting: 很想得到 "to want very much to get", not "can think of".
const char* const kWantingBeforeXiang[] = {"很", "好", "真", "太", "最", "越", "多", "只", "总", "要", "不", "别", "是"};

// Where the word of the word readings that holds 得 at `k` lies ([first, end)): false when one of them
// reads it neutral; `end` stays 0 when none holds it.
bool word_of_de(const word_reading_table& table, const text_frequencies& freq, const std::vector<uint32_t>& cps,
                const std::vector<std::string>& syllables, size_t k, size_t& first, size_t& end) {
    const size_t n = cps.size();
    const std::vector<size_t> cuts =
        readings_of(table, cps, syllables, 0, n).empty() ? split_of(cps, freq) : std::vector<size_t>{0, n};
    for (size_t a = 0; a < cuts.size(); ++a)
        for (size_t b = a + 1; b < cuts.size(); ++b) {
            if (cuts[a] > k || cuts[b] <= k || cuts[b] - cuts[a] < 2) continue;
            const auto readings = readings_of(table, cps, syllables, cuts[a], cuts[b] - cuts[a]);
            for (const word_reading* r : readings)
                if (r->tones[k - cuts[a]] != 2) return false;
            if (!readings.empty() && (end == 0 || cuts[b] - cuts[a] < end - first)) {
                first = cuts[a];
                end = cuts[b];
            }
        }
    if (end != 0 || cuts.size() == 2) return true;
    // The piece holding 得 is finer split than the entry, so this ends.
    const auto piece = std::upper_bound(cuts.begin(), cuts.end(), k);
    const size_t from = *(piece - 1), to = *piece;
    if (to - from < 3) return true;
    const auto at = [from](const auto& v) { return v.begin() + static_cast<long>(from); };
    const std::vector<uint32_t> piece_cps(at(cps), at(cps) + static_cast<long>(to - from));
    const std::vector<std::string> piece_syllables(at(syllables), at(syllables) + static_cast<long>(to - from));
    if (!word_of_de(table, freq, piece_cps, piece_syllables, k - from, first, end)) return false;
    if (end != 0) {
        first += from;
        end += from;
    }
    return true;
}

// The code of dé for 得 at `k` of a row where it is the verb, else -1.
int verb_de(const word_reading_table& table, const text_frequencies& freq, const std::vector<uint32_t>& cps,
            const std::vector<std::string>& syllables, size_t k) {
    static const uint32_t kDe = code_points("得")[0], kBu = code_points("不")[0];
    static const std::vector<uint32_t> complements = code_points(kComplementAfterVerbDe);
    if (k == 0 || cps[k] != kDe || syllables[k] != "de") return -1;
    size_t first = 0, end = 0;
    if (!word_of_de(table, freq, cps, syllables, k, first, end) || end == 0) return -1;
    const std::string word = utf8_text(cps, first, end), before = utf8_text(cps, 0, k),
                      after = utf8_text(cps, k + 1, cps.size());
    bool particle = false;
    if (end - first >= 4) {
        particle = ends_with_any(before, kNeutralDeBefore) || begins_with_any(after, kComplementAfterDe);
    } else if (first == k) {
        constexpr std::string_view kXiang = "想";
        const bool wanting = before.ends_with(kXiang) &&
                             ends_with_any(std::string_view(before).substr(0, before.size() - kXiang.size()),
                                           kWantingBeforeXiang);
        particle = (is_any(word, kPotentialComplements) && ends_with_any(before, kTakesPotential) && !wanting) ||
                   word == "得人" || word == "得令";
    } else if (word == "不得") {
        static const std::vector<uint32_t> no_verb = code_points(kNoVerbBeforeBude);
        particle = (first != 0 && !one_of(no_verb, cps[first - 1]) &&
                    !begins_with_any(after, kDeAfterBude)) ||
                   begins_with_any(after, kPersonAfterBude);
    } else if (end - first == 2) {
        particle = std::none_of(std::begin(kCorrectedWords), std::end(kCorrectedWords), [&word](const auto& c) {
            return word == c.first && std::string(c.second).ends_with("de2");
        }) || is_any(word, kCorrectedAlone);
    } else {
        particle = (k == first + 2 && cps[k - 1] == kBu) ||
                   (k == first + 1 && cps[first] != kBu &&
                    one_of(complements, cps[k + 1]));
    }
    return particle ? -1 : GetiCodeMandarin("de2");
}

// 了 beginning a word of the entry's likeliest split that the word readings read with liǎo
// (彻底|了解, 就此|了结, 应付|了事), where the rows give the particle's le; the particle
// before a word of 解 or 结 (进行|了|解读, 为了|解决, 了|结果) stays, and before 手 (分|了手,
// 牵|了手), where the split finds the rare 了手 "to finish a job".
// So is 了解 "to understand" after 的, a person or an adverb (的了解和, 我了解到, 还了解到) and before 到 (中了解到), which
// the split cuts after the particle; 为了|解决, 进行了|解释 and 得到了|解脱 keep it.
const char kBeforeUnderstoodLiao[] = "的我你他她它您们还也都很更";

int word_liao(const word_reading_table& table, const text_frequencies& freq, const std::vector<uint32_t>& cps,
              const std::vector<std::string>& syllables, size_t k) {
    static const uint32_t kLe = code_points("了")[0], kJie = code_points("解")[0], kDao = code_points("到")[0];
    static const std::vector<uint32_t> understood = code_points(kBeforeUnderstoodLiao);
    if (cps[k] != kLe || syllables[k] != "le" || k + 1 >= cps.size()) return -1;
    if (k > 0 && cps[k + 1] == kJie &&
        (one_of(understood, cps[k - 1]) || (k + 2 < cps.size() && cps[k + 2] == kDao)))
        return GetiCodeMandarin("liao3");
    const size_t end = piece_from(cps, freq, k);
    if (end < k + 2) return -1;
    const std::string word = utf8_text(cps, k, end);
    const auto it = table.find(word);
    if (it == table.end() || word == "了手") return -1;
    for (const word_reading& r : it->second)
        if (r.syllables[0] != "liao" || r.tones[0] != 3 ||
            !std::equal(r.syllables.begin() + 1, r.syllables.end(), syllables.begin() + static_cast<long>(k) + 1))
            return -1;
    return GetiCodeMandarin("liao3");
}

// 地 after a word that the tables hold as an entry (认真地, 简单地, 仔细地看), or before one at
// the start of an entry (地学习 of 认真地学习), is the adverbial
// particle de, which the phrase tables give the syllable di of 地 "ground" (目的地): so it
// reads where no word of the word readings holds it as di, nor is it land or a place after a
// number or measure word (广州三地, 一块地), before 少 (人多地少) or at the end of the
// hand-checked texts below (出发地, 玉米地, 倒在地, 天与地, 时间地 of 时间地点).
const char kLandAfter[] = "两三块寸片";
const char* const kLandWords[] = {
    "天与地", "天和地", "倒在地", "落在地", "落了地", "出身地", "出发地", "始发地", "目标地", "工作地", "生活地",
    "居留地", "侨居地", "保护地", "试验地", "修炼地", "外景地", "项目地", "私有地", "丘陵地", "盐碱地", "水浇地",
    "玉米地", "三分地", "黄叶地", "跑马地", "埃及地", "家庄地", "天变地", "天长地", "在何地", "在某地", "时间地",
    "一张地", "每个地", "什么地", "的心地",
    "天平地",  // 天平地成 "order in heaven and earth", not 公平地
};

// Words of the word readings ending in 地 "ground" whose first character ends the word before
// the particle more often than they stand (耐心地, not 耐|心地 xīndì; 诚实地, 沉重地).
const char* const kCrossedByParticle[] = {
    "心地", "实地", "重地", "苦地", "白地", "易地", "密地", "涂地", "入地", "性地", "道地",
    "整地",
    "平地", "热地",  // 公平地, 亲热地, 狂热地
};

// Entries beginning with 地 "ground, land" before a word (地矿局, 地老虎, 地对地): the
// particle before a verb (地学习 of 认真地学习) begins the others.
const char* const kGroundFirst[] = {
    "地滚球", "地矿局", "地老虎", "地市级", "地县级", "地文学", "地之间", "地弹簧", "地对地", "地城堡", "地地方",
    "地空间", "地世界", "地空导弹",
};

// The particle's code for 地 at `k` of a row with the syllables `syllables` read as `codes`,
// else -1.
int adverbial_de(const word_reading_table& table, const text_frequencies& freq, const std::vector<uint32_t>& cps,
                 const std::vector<std::string>& syllables, const std::vector<uint16_t>& codes, size_t k) {
    static const uint32_t kDi = code_points("地")[0], kShao = code_points("少")[0];
    static const std::vector<uint32_t> land = code_points(kLandAfter);
    static const int di4 = GetiCodeMandarin("di4");
    if (cps[k] != kDi || codes[k] != di4) return -1;
    if (k == 0) {
        // The particle before a word of two characters or more, of a row the split gives.
        if (cps.size() < 3) return -1;
        const std::string all = utf8_text(cps, 0, cps.size());
        for (const char* ground : kGroundFirst)
            if (all.starts_with(ground)) return -1;
        const auto entry = freq.of.find(utf8_text(cps, 1, cps.size()));
        if (entry == freq.of.end() || entry->second == 0) return -1;
        for (size_t end = 2; end <= cps.size(); ++end)
            if (!readings_of(table, cps, syllables, 0, end).empty()) return -1;
        return GetiCodeMandarin("de5");
    }
    if (k < 2) return -1;
    if (one_of(land, cps[k - 1])) return -1;
    if (k + 1 < cps.size() && cps[k + 1] == kShao) return -1;
    const std::string before = utf8_text(cps, 0, k);
    const std::string through = before + "地";
    for (const char* land : kLandWords)
        if (through.ends_with(land)) return -1;
    const auto entry = freq.of.find(before);
    if (entry == freq.of.end() || entry->second == 0) return -1;
    for (size_t first = 0; first <= k; ++first)
        for (size_t end = std::max(k + 1, first + 2); end <= cps.size(); ++end) {
            if (first + 2 == end && end == k + 1 && first > 0 && is_any(utf8_text(cps, first, end), kCrossedByParticle))
                continue;
            if (!readings_of(table, cps, syllables, first, end - first).empty()) return -1;
        }
    return GetiCodeMandarin("de5");
}

// 倒 dǎo "to fall" after a verb it completes (按倒, 躺倒, 撞倒, 打不倒) or a thing that falls
// (山倒, 树倒), at the end of an entry or before 了, 在, 下 or 地 (按倒在地): the word readings
// lack most of them, and Unihan's commoner dào is the adverb's and "to pour" (反倒, 给我倒).
const char kFallenBy[] = "按拌绊侧铲撞冲吹刺打刮晃砍考累难趴劈骗仆射塌踢瘫躺拖歪问卧掀笑熏栽砸醉哭告推摔跌扳击压吓"
                         "晕病放滑昏跪迷扑碰弄撂驳睡山树不";
const char kAfterFallen[] = "了在下地";

// The code of dǎo for 倒 at `k` of a row with the syllables `syllables` where it is the verb,
// else -1.
int fallen_dao(const std::vector<uint32_t>& cps, const std::vector<std::string>& syllables, size_t k) {
    static const uint32_t kDao = code_points("倒")[0];
    static const std::vector<uint32_t> by = code_points(kFallenBy), after = code_points(kAfterFallen);
    if (k == 0 || cps[k] != kDao || syllables[k] != "dao") return -1;
    if (!one_of(by, cps[k - 1])) return -1;
    if (k + 1 < cps.size() && !one_of(after, cps[k + 1])) return -1;
    return GetiCodeMandarin("dao3");
}

// Reduplicated words that the word readings give only with a neutral second syllable (吵吵
// chāo·chao, 转转 zhuàn·zhuan, 想想, 婶婶), where Unihan's commoner tone made some read two
// tones (转转 zhuan4 zhuan3). Left out: 回回 huíhuí "every time", commoner in text than the
// Hui; 格格 gēgē of laughter and 格格不入, commoner than the princess gé·ge; 咧咧 liēliē of
// 大咧咧; 糊糊 of 黑糊糊 hēihūhū; 拜拜 "bye-bye"; and 来来, 老老, 外外, 保保 of longer words.
const char* const kFullReduplicated[] = {"回回", "格格", "咧咧", "糊糊", "拜拜", "来来", "老老", "外外", "保保"};

// 尽 jǐn "as far as may be" begins 尽管, 尽快, 尽量, 尽早, 尽可能, 尽先, 尽着, 尽够, 尽速 and 尽自
// "always"; elsewhere it is jìn "to use up, to the utmost, all" (无尽, 尽力, 尽情, 尽头, 用尽, 尽善尽美,
// 尽是, 尽自己), where Unihan's commoner jǐn would read it.
const char kAfterJin3[] = "管快量早可先着够速自";

// The code for 尽 at `k` of a row of two characters or more read jin, else -1.
int full_jin(const std::vector<uint32_t>& cps, const std::vector<std::string>& syllables, size_t k) {
    static const uint32_t kJin = code_points("尽")[0], kZi = code_points("自")[0], kJi = code_points("己")[0];
    static const std::vector<uint32_t> after = code_points(kAfterJin3);
    if (cps.size() < 2 || cps[k] != kJin || syllables[k] != "jin") return -1;
    const bool jin3 = k + 1 < cps.size() && one_of(after, cps[k + 1]) &&
                      (cps[k + 1] != kZi || k + 2 == cps.size() || cps[k + 2] != kJi);
    return GetiCodeMandarin(jin3 ? "jin3" : "jin4");
}

// 挣 zhèng "to earn, to break free" (挣钱, 挣来的, 挣脱, 挣开); it is zhēng only before 扎 and 揣 "to struggle"
// (挣扎), yet Unihan's commoner zhēng would read it so everywhere.
const char kAfterZheng1[] = "扎揣";

// The code for 挣 at `k` of a row of two characters or more read zheng, else -1.
int earn_zheng(const std::vector<uint32_t>& cps, const std::vector<std::string>& syllables, size_t k) {
    static const uint32_t kZheng = code_points("挣")[0];
    static const std::vector<uint32_t> after = code_points(kAfterZheng1);
    if (cps.size() < 2 || cps[k] != kZheng || syllables[k] != "zheng") return -1;
    const bool zheng1 = k + 1 < cps.size() && one_of(after, cps[k + 1]);
    return GetiCodeMandarin(zheng1 ? "zheng1" : "zheng4");
}

// 落 luò "to fall, to land" (雪落在, 目光落在, 不落人后, 果熟蒂落), where the rows give là "to leave out, to leave
// behind": that stays in 丢三落四, and 落下 (把他落下) and 落在后 "to fall behind" (他落在后面), either reading,
// keep what the rows give, but for 落下 luòxià that plainly falls: after what falls or how it falls (眼泪落下,
// 太阳落下, 缓缓落下, 终于落下, 轻轻地落下) or before 来, 泪, 时 and 的声音 (落下来的, 落下泪来, 落下的时候).
const char* const kFallingBeforeLuoXia[] = {"泪", "雨", "阳", "天上", "天空", "缓缓", "慢慢",
                                            "纷纷", "轻轻", "悄然", "终于",
                                            // the fall named (大幕的落下) or told how it falls (重重地落下)
                                            "的", "地"};
const char* const kFallingAfterLuoXia[] = {"来", "泪", "时", "的声音", "的时候"};

// Whether 落下 at `k` of `cps` is luòxià "to fall down".
bool falling_luo_xia(const std::vector<uint32_t>& cps, size_t k) {
    return ends_with_any(utf8_text(cps, 0, k), kFallingBeforeLuoXia) ||
           begins_with_any(utf8_text(cps, k + 2, cps.size()), kFallingAfterLuoXia);
}

// The code for 落 at `k` of a row of two characters or more read la, else -1.
int landed_luo(const std::vector<uint32_t>& cps, const std::vector<std::string>& syllables, size_t k) {
    static const uint32_t kLuo = code_points("落")[0], kXia = code_points("下")[0], kSan = code_points("三")[0],
                          kSi = code_points("四")[0], kZai = code_points("在")[0], kHou = code_points("后")[0];
    if (cps.size() < 2 || cps[k] != kLuo || syllables[k] != "la") return -1;
    if (k + 1 < cps.size() && cps[k + 1] == kXia && !falling_luo_xia(cps, k)) return -1;
    if (k + 1 < cps.size() && cps[k + 1] == kSi && k > 0 && cps[k - 1] == kSan) return -1;
    if (k + 2 < cps.size() && cps[k + 1] == kZai && cps[k + 2] == kHou) return -1;
    return GetiCodeMandarin("luo4");
}

// 石 shí "stone" (投井下石, 画像石, 石楠), where the rows give dàn: that is the unit of capacity after a small number
// (一石, 三石米); the old texts' unit reads shí (二千石 of the Han ranks, 儋石之储, 以升量石, 衡石程书, 悬驼就石); 五日一石
// "a rock in five days" is a painter's stone (五石六鹢 is among the corrected words).
const char kBeforeUnitDan[] = "一二两三四五六七八九十";

// The code of shí for 石 at `k` of a row of two characters or more read dan, else -1.
int stone_shi(const std::vector<uint32_t>& cps, const std::vector<std::string>& syllables, size_t k) {
    static const uint32_t kShi = code_points("石")[0], kYi = code_points("一")[0], kRi = code_points("日")[0];
    static const std::vector<uint32_t> unit = code_points(kBeforeUnitDan);
    if (cps.size() < 2 || cps[k] != kShi || syllables[k] != "dan") return -1;
    const bool painted = k >= 2 && cps[k - 1] == kYi && cps[k - 2] == kRi;
    if (k > 0 && !painted && one_of(unit, cps[k - 1])) return -1;
    return GetiCodeMandarin("shi2");
}

// 曲 qǔ "a song, a tune" after a word of music, a kind or a number (金曲, 片尾曲, 钢琴曲, 一曲, 三部曲), where the rows
// give the qū of 弯曲 and 曲线; qū stays after a bend (扭曲, 九曲), in 酒曲, 红曲 and 大曲 "yeast", 心曲 and 衷曲
// "inner feelings", the places 那曲 and 河曲, the hockey of 女曲, and before a word of a curve (曲线, 曲折, 曲棍球,
// 曲阜). 部曲 "troops" is qū but after a number or 首 (三部曲, 首部曲), 乡曲 "a remote village" qū but in 思乡曲, and the river's
// bend of 千里一曲 qū.
const char kBeforeSongQu[] = "金新全尾头原昆琴首魂奏唱古迪告嗨选小此该这一二三四五六七八十歌乐情舞想幻兴军羊思衣中束"
                             "胡筝他子笛打习杂配悲晨光名戏插组词序作谱编填恋鸣行步部乡之风琶弦春秋夜神主题";
const char kAfterCurveQu[] = "折线面率棍解径阜靖江尺柄轴意奇别张伸度颈";

// The code for 曲 at `k` of a row where it is the song's qǔ, else -1.
int song_qu(const std::vector<uint32_t>& cps, const std::vector<std::string>& syllables, size_t k) {
    static const uint32_t kQu = code_points("曲")[0], kBu = code_points("部")[0], kXiang = code_points("乡")[0],
                          kSi = code_points("思")[0], kYi = code_points("一")[0], kLi = code_points("里")[0];
    static const std::vector<uint32_t> before = code_points(kBeforeSongQu), after = code_points(kAfterCurveQu);
    if (k == 0 || cps[k] != kQu || syllables[k] != "qu") return -1;
    if (!one_of(before, cps[k - 1])) return -1;
    if (k + 1 < cps.size() && one_of(after, cps[k + 1])) return -1;
    if ((cps[k - 1] == kBu && k < 2) || (cps[k - 1] == kXiang && (k < 2 || cps[k - 2] != kSi))) return -1;
    if (cps[k - 1] == kYi && k >= 2 && cps[k - 2] == kLi) return -1;
    return GetiCodeMandarin("qu3");
}

// 里 of a lively form: between a character and that character again before another (糊里糊涂
// hú·lihútú, 怪里怪气, 邋里邋遢 lā·lilātā), and after a sound before two more (稀里哗啦 xī·lihuālā, 稀里
// 糊涂, 噼里啪啦, 叽里咕噜), it is the neutral li; 里 "inside" stays before 外 (家里家外, 忙里忙外),
// and so do 乡里 "villages" (乡里乡亲) and 哪里 (哪里哪里).
const char kSoundsBeforeLi[] = "稀唏噼劈叽嘀";
const char kAfterFullLi[] = "外亲里";

// The neutral code for 里 at `k` of a row where it is such an infix, else -1.
int infix_li(const std::vector<uint32_t>& cps, size_t k) {
    static const uint32_t kLi = code_points("里")[0];
    static const std::vector<uint32_t> sounds = code_points(kSoundsBeforeLi), full = code_points(kAfterFullLi);
    if (k == 0 || k + 2 >= cps.size() || cps[k] != kLi) return -1;
    if (cps[k + 1] == cps[k - 1]) {
        if (one_of(full, cps[k + 2])) return -1;
    } else if (!one_of(sounds, cps[k - 1])) {
        return -1;
    }
    return GetiCodeMandarin("li5");
}

// Verbs whose reduplicated form ("to have a look", 看看 kàn·kan) is neutral on its second
// syllable whether or not the word readings list it (they lack 看看 but for a slip, 听听,
// 问问 ...); not 吃吃 and 跳跳, whose pairs are also the giggle chīchī and 跳跳糖, nor 碰碰车.
const char kReduplicatedVerbs[] = "看听谈问找玩坐歇猜讲学练读写洗摸闻动帮笑喝睡查算逛擦揉捏拍敲想试说走聊尝瞧";

// The neutral code for the second character of such a pair ending at `k`, where the pair is
// the entry or a piece of its likeliest split (想想|办法), not of three alike (走走走), and the
// entry no AABB form (说说笑笑, 老老实实), else -1.
int neutral_reduplicated(const word_reading_table& table, const text_frequencies& freq,
                         const std::vector<uint32_t>& cps, const std::vector<std::string>& syllables, size_t k) {
    if (k == 0 || cps[k] != cps[k - 1] || syllables[k] != syllables[k - 1]) return -1;
    const size_t n = cps.size();
    if ((k >= 2 && cps[k - 2] == cps[k]) || (k + 1 < n && cps[k + 1] == cps[k])) return -1;  // 走走走
    if (n == 4 && cps[0] == cps[1] && cps[2] == cps[3]) return -1;
    const std::string pair = utf8_text(cps, k - 1, k + 1);
    for (const char* word : kFullReduplicated)
        if (pair == word) return -1;
    static const std::vector<uint32_t> verbs = code_points(kReduplicatedVerbs);
    const auto readings = readings_of(table, cps, syllables, k - 1, 2);
    if (!one_of(verbs, cps[k]) &&
        (readings.empty() || !std::all_of(readings.begin(), readings.end(), [](const word_reading* r) {
            return r->tones[0] >= 1 && r->tones[0] <= 4 && r->tones[1] == 5;
        })))
        return -1;
    if (n > 2) {
        const std::vector<size_t> cuts = split_of(cps, freq);
        if (std::find(cuts.begin(), cuts.end(), k - 1) == cuts.end() ||
            std::find(cuts.begin(), cuts.end(), k + 1) == cuts.end())
            return -1;
    }
    return GetiCodeMandarin((syllables[k] + "5").c_str());
}

// 为 wéi "to be, to become, as", where the rows give the wèi of "for" (为了): after a character that makes or names
// something so or states an amount or sense (封为, 立为, 降为, 归为, 译为, 结为, 设为, 值为, 率为, 约为, 实为, 均为,
// 加为好友 "to add as a friend", 默认为)
// unless 了, 何, 什么, 此, 着 or 之 follows (建设|为了, 了解|为什么); after a verb of turning into, naming, rendering or
// ranking (转化为, 命名为, 改编为, 翻译为, 确定为, 当选为, 简称为) or such a verb of one character that begins the entry
// or follows an auxiliary (化为了, 改为, 被封为, 会变为); and after a measure given its value (增长率为, 面积为, 售价分别为,
// 表现为, 不足为奇). wèi "for" stays before a question word or a person (理解|为什么, 解释为何, 改变为你), after 第一时间
// "at once" (第一时间为大家) and after 意 and 断 (愿意|为你, 不断|为; 意为 "to mean" and 诊断为 are corrected words).
// After a format, a number or a display given its form too (格式为, 数字为, 显示为), after a word that states what
// something is (定义为, 距离为, 成长为, 标记为) and after a verb of naming and its object (称他为, 视其为, 拜他为师).
const char kMakingBeforeWei[] =
    "封拜贬立聘升降减缩扩增划归换译推擢嫁结融凝收设存判辟奉调整命任指疑拟举号题解释写标置诊值率额价量度数分"
    "实乃原现均皆约加认";
const char kForAfterWei[] = "了何什啥谁此着之";
const char* const kBecomingBeforeWei[] = {
    "转化", "转换", "转变", "变化", "演化", "演变", "幻化", "熔化", "蜕变", "改变", "命名", "更名", "改名", "取名",
    "户名", "名称", "简称", "俗称", "昵称", "修改", "更改", "变更", "翻译", "改编", "改写", "简写", "填写", "重建",
    "替换", "确定", "认定", "设定", "规定", "指定", "暂定", "判定", "测定", "约定", "注定", "当选", "评选", "入选",
    "被选", "上升", "提升", "晋升", "分解", "理解", "误解", "解释", "划分", "细分", "部分", "一分",
    "分别", "表现", "设置", "不足", "升格", "定格", "时间", "面积", "比例", "尺寸", "规格", "型号", "标准", "地址",
    "名字", "电压", "率", "额", "值", "容量", "含量", "重量", "总量", "产量", "数量", "幅度", "高度", "厚度", "角度",
    "温度", "长度", "速度", "宽度", "深度", "日期", "周期", "有效期", "人数", "指数", "参数", "分数", "多数", "总数",
    "售价", "评价", "单价", "总价", "价格",
    "扩大", "合计",
    "大小", "一般", "概括",
    "格式", "数字", "显示",
    "标记", "成长", "升华", "变身", "转世", "沦落", "堕落", "伪装", "归纳", "分裂", "分割", "引申", "自诩", "指责",
    "称赞", "形容", "近似", "定义", "定位", "定性", "属性", "设计", "估计", "共计", "累计", "总计", "期限", "上限",
    "代码", "号码", "密码", "类型", "造型", "直径", "射程", "距离", "利息", "占比", "之比", "数目", "范围", "方式",
    "条件", "颜色", "读音", "意思", "内容",
};
// A verb of naming or regarding and its object before 为 "as" (称他为, 视其为, 斥之为, 拜他为师, 加我为好友).
const char kNamingBeforeObjectWei[] = "称视斥拜封加奉尊立认誉选评任聘推呼";
const char* const kObjectsBeforeWei[] = {"他们", "她们", "我们", "你们", "自己", "你", "我", "他", "她", "它", "其", "之"};
const char kBecomingVerbsBeforeWei[] = "化变改译换设降升奉封归调划立任缩扩";
const char kAuxiliariesBeforeVerb[] = "被将会可能已再";
const char* const kPurposeAfterWei[] = {"什么", "何", "谁", "啥", "你", "您", "我", "他", "她", "它"};
const char* const kPurposeBeforeWei[] = {"第一时间"};

// The code of wéi for 为 at `k` of a row read wei where it follows such a verb or word, else -1.
int becoming_wei(const std::vector<uint32_t>& cps, const std::vector<std::string>& syllables, size_t k) {
    static const uint32_t kWei = code_points("为")[0];
    static const std::vector<uint32_t> verbs = code_points(kBecomingVerbsBeforeWei),
                                       auxiliaries = code_points(kAuxiliariesBeforeVerb),
                                       making = code_points(kMakingBeforeWei), for_after = code_points(kForAfterWei);
    if (k == 0 || cps[k] != kWei || syllables[k] != "wei") return -1;
    const bool made = one_of(making, cps[k - 1]) && (k + 1 == cps.size() || !one_of(for_after, cps[k + 1]));
    if (made) return GetiCodeMandarin("wei2");
    if (begins_with_any(utf8_text(cps, k + 1, cps.size()), kPurposeAfterWei) ||
        ends_with_any(utf8_text(cps, 0, k), kPurposeBeforeWei))
        return -1;
    const bool verb = one_of(verbs, cps[k - 1]) && (k == 1 || one_of(auxiliaries, cps[k - 2]));
    if (verb || ends_with_any(utf8_text(cps, 0, k), kBecomingBeforeWei)) return GetiCodeMandarin("wei2");
    static const std::vector<uint32_t> naming = code_points(kNamingBeforeObjectWei);
    for (const char* object : kObjectsBeforeWei) {
        const size_t n = code_points(object).size();
        if (k > n && utf8_text(cps, k - n, k) == object && one_of(naming, cps[k - n - 1]))
            return GetiCodeMandarin("wei2");
    }
    return -1;
}

// 仆 pú "a servant" (仆人, 公仆, 女仆, 风尘仆仆 púpú), the simplified form of 僕, where the rows give the pū "to fall
// forward" that it keeps before 倒, 地, 街, 踣 and 鼓 (仆倒, 仆地, 偃旗仆鼓) and after 前 and 颠 (前仆后继, 颠仆流离).
const char kFallenAfterPu[] = "倒地街踣鼓";
const char kFallenBeforePu[] = "前颠";

// The code of pú for 仆 at `k` of a row of two characters or more read pu, else -1.
int servant_pu(const std::vector<uint32_t>& cps, const std::vector<std::string>& syllables, size_t k) {
    static const uint32_t kPu = code_points("仆")[0];
    static const std::vector<uint32_t> after = code_points(kFallenAfterPu), before = code_points(kFallenBeforePu);
    if (cps.size() < 2 || cps[k] != kPu || syllables[k] != "pu") return -1;
    const bool doubled = k > 0 && cps[k - 1] == kPu;  // 风尘仆仆地 ends in the particle
    if (!doubled && k + 1 < cps.size() && one_of(after, cps[k + 1])) return -1;
    if (k > 0 && one_of(before, cps[k - 1])) return -1;
    return GetiCodeMandarin("pu2");
}

// 载 zǎi "a year" after a number (三载, 十载, 数载, 千秋万载), where the rows give the zài of 装载 "to load": that stays
// before what is carried (三|载人, 万|载货) and in the county 万载 and 万载县.
const char kYearsBeforeZai[] = "一二两三四五六七八九十百千万数几半";
const char kLoadAfterZai[] = "人货客重体具波荷机运县";

// The code of zǎi for 载 at `k` of a row read zai after a number, else -1.
int year_zai(const std::vector<uint32_t>& cps, const std::vector<std::string>& syllables, size_t k) {
    static const uint32_t kZai = code_points("载")[0], kWan = code_points("万")[0];
    static const std::vector<uint32_t> before = code_points(kYearsBeforeZai), after = code_points(kLoadAfterZai);
    if (k == 0 || cps[k] != kZai || syllables[k] != "zai") return -1;
    if (cps.size() == 2 && cps[0] == kWan) return -1;  // the county, as in 江西|万载
    if (!one_of(before, cps[k - 1])) return -1;
    if (k + 1 < cps.size() && one_of(after, cps[k + 1])) return -1;
    return GetiCodeMandarin("zai3");
}

// 帖 tiě "a note, a card, a forum post" (请帖, 发帖, 回帖, 跟帖, 本帖, 精华帖) and tiè "a model of calligraphy" (字帖,
// 碑帖, 临帖, 自叙帖), where the rows give the tiē of 妥帖 and 服帖; tiē stays in those, in 俯首帖耳, in 帖 written for
// 贴 (粘帖, 大头帖) and as the measure of medicine (一帖).
const char kPostBeforeTie[] = "发回跟顶删转看开本此该好新热华品原旧老前上多单纯强雄集到用请喜名下柬揭拜篇封";
const char kCopyBeforeTie[] = "字碑法临乱叙晋";

// The code for 帖 at `k` of a row read tie after such a word, else -1.
int post_tie(const std::vector<uint32_t>& cps, const std::vector<std::string>& syllables, size_t k) {
    static const uint32_t kTie = code_points("帖")[0];
    static const std::vector<uint32_t> post = code_points(kPostBeforeTie), copy = code_points(kCopyBeforeTie);
    if (k == 0 || cps[k] != kTie || syllables[k] != "tie") return -1;
    if (one_of(copy, cps[k - 1])) return GetiCodeMandarin("tie4");
    if (one_of(post, cps[k - 1])) return GetiCodeMandarin("tie3");
    return -1;
}

// 供 gòng "to confess" (招供, 口供, 逼供, 串供, 翻供, 自供, 供认, 供词, 供状, 供述), where the rows give the gōng of 提供 and
// 供应: not before a word of supply (出口|供应, 口|供水), nor 供认 and its kin after 提 or 可 (提供|认证).
const char kConfessingBeforeGong[] = "招口逼串翻自";
const char kSupplyAfterGong[] = "应给电水货暖气销求养需热油稿料图";
const char kConfessionAfterGong[] = "认词状述";
const char kOfferingBeforeGong[] = "提可以仅兼专特";

// The code of gòng for 供 at `k` of a row read gong where it is the confession's, else -1.
int confessed_gong(const std::vector<uint32_t>& cps, const std::vector<std::string>& syllables, size_t k) {
    static const uint32_t kGong = code_points("供")[0];
    static const std::vector<uint32_t> confessing = code_points(kConfessingBeforeGong),
                                       supply = code_points(kSupplyAfterGong),
                                       confession = code_points(kConfessionAfterGong),
                                       offering = code_points(kOfferingBeforeGong);
    if (cps.size() < 2 || cps[k] != kGong || syllables[k] != "gong") return -1;
    const bool before = k > 0 && one_of(confessing, cps[k - 1]) && (k + 1 == cps.size() || !one_of(supply, cps[k + 1]));
    const bool after =
        k + 1 < cps.size() && one_of(confession, cps[k + 1]) && (k == 0 || !one_of(offering, cps[k - 1]));
    return before || after ? GetiCodeMandarin("gong4") : -1;
}

// 合 hé where the rows give gě, the unit of a tenth of a 升 (一合, 升合): in 暗合, 寡合, 璧合 and the sayings of joining
// (道合志同, 云合雾集, 信口开合), which the rows read gě throughout.
const char kCountedBeforeGe[] = "一二两三四五六七八九十百千万几半升斗";

// The code of hé for 合 at `k` of a row of two characters or more read ge, else -1.
int joined_he(const std::vector<uint32_t>& cps, const std::vector<std::string>& syllables, size_t k) {
    static const uint32_t kHe = code_points("合")[0];
    static const std::vector<uint32_t> counted = code_points(kCountedBeforeGe);
    if (cps.size() < 2 || cps[k] != kHe || syllables[k] != "ge") return -1;
    if (k > 0 && one_of(counted, cps[k - 1])) return -1;
    return GetiCodeMandarin("he2");
}

// 长 zhǎng "to grow, to look" of 长的 written for 长得 before how one looks (长的帅, 长的很像, 长的漂亮), where the rows
// give the cháng of "long"; cháng stays after a word of degree (很长的, 较长的, 漫长的) and before other words (长的时间).
const char kLooksAfterGrownZhang[] = "丑好很漂帅太挺像象真这那比跟又蛮什";
const char kDegreeBeforeLong[] = "很更最较好多漫长修细延狭冗悠超特太么挺蛮够稍";

// The code of zhǎng for 长 at `k` of a row where it is so, else -1.
int grown_zhang(const std::vector<uint32_t>& cps, size_t k) {
    static const uint32_t kChang = code_points("长")[0], kDe = code_points("的")[0];
    static const std::vector<uint32_t> looks = code_points(kLooksAfterGrownZhang),
                                       degree = code_points(kDegreeBeforeLong);
    if (k + 2 >= cps.size() || cps[k] != kChang || cps[k + 1] != kDe) return -1;
    if (!one_of(looks, cps[k + 2])) return -1;
    if (k > 0 && one_of(degree, cps[k - 1])) return -1;
    return GetiCodeMandarin("zhang3");
}

// 子 zǐ beginning a word after another (和|子女, 的|子孙, 独生|子女), which the suffix's neutral zi takes; 子 ending a
// word stays neutral (儿子|女儿).
const char kAfterWordZi[] = "女孙弟宫嗣民爵";

// The code of zǐ for 子 at `k` of a row where the likeliest split starts a word of it, else -1.
int initial_zi(const text_frequencies& freq, const std::vector<uint32_t>& cps,
               const std::vector<std::string>& syllables, size_t k) {
    static const uint32_t kZi = code_points("子")[0];
    static const std::vector<uint32_t> after = code_points(kAfterWordZi);
    if (k == 0 || k + 1 >= cps.size() || cps[k] != kZi || syllables[k] != "zi") return -1;
    if (!one_of(after, cps[k + 1])) return -1;
    return piece_from(cps, freq, k) >= k + 2 ? GetiCodeMandarin("zi3") : -1;
}

// 中 zhòng "to hit, to get right" after a verb of hitting, choosing or guessing (击中, 射中, 打中, 猜中, 选中, 考中,
// 看中, 相中, 投中, 挑中) where it ends the row or comes before 了, 的 or 过 (射中了, 被击中的, 看中的): the rows give the
// zhōng of 中 "in" there. The verb may end a longer word instead, whose 中 is "in, during" (攻击中, 高考中, 竞选中的,
// 真相中的); and before anything else 中 may begin the next word (打|中国, 看|中文, 发射|中心), so those stay. A miss
// (猜不中, 击不中, 投篮不中, 罚不中, 出手不中) is zhòng after any such verb, or a shot's 篮, 罚, 手 or 分 (三分不中).
const char kHittingBeforeZhong[] = "击射打猜选考看相砸踢刺投挑抽";
const char kShotsBeforeBuZhong[] = "篮罚手分";
const char kAfterHitZhong[] = "了的过";
const char* const kWordsEndingInHitting[] = {
    "攻击", "打击", "袭击", "冲击", "撞击", "射击", "狙击", "点击", "反击", "出击", "抨击", "目击", "追击", "突击",
    "发射", "注射", "照射", "辐射", "反射", "扫射", "放射", "喷射", "投射", "折射",
    "高考", "思考", "参考", "中考", "统考", "报考", "备考", "联考", "会考",
    "竞选", "评选", "大选", "海选", "初选", "普选", "挑选", "筛选", "推选",
    "观看", "查看", "收看", "真相", "照相", "长相", "宰相", "首相", "互相",
};

// 中 zhòng "to be hit by, to suffer, to win" before 了 and what hit or was won (中了毒, 中了邪, 中了埋伏, 中了大奖,
// 我中了大奖), beginning the row or after a person; not before 了解 or 了结 (从中|了解), nor where a particle ends the
// row (你中了吗, as ambiguous as 中了 alone), nor after a word 中 ends (其中, 高中, 集中了大量).
const char kPersonsBeforeHitZhong[] = "我你他她它您们";
const char kNoObjectAfterZhongLe[] = "解结吗吧呢啊呀的没么";

// The code of zhòng for 中 at `k` of a row read zhong after such a verb or before 了 and its object, else -1.
int hit_zhong(const std::vector<uint32_t>& cps, const std::vector<std::string>& syllables, size_t k) {
    static const uint32_t kZhong = code_points("中")[0];
    static const uint32_t kBu = code_points("不")[0], kLe = code_points("了")[0];
    static const std::vector<uint32_t> verbs = code_points(kHittingBeforeZhong), after = code_points(kAfterHitZhong),
                                       shots = code_points(kShotsBeforeBuZhong),
                                       persons = code_points(kPersonsBeforeHitZhong),
                                       no_object = code_points(kNoObjectAfterZhongLe);
    if (cps[k] != kZhong || syllables[k] != "zhong") return -1;
    if (k + 2 < cps.size() && cps[k + 1] == kLe && !one_of(no_object, cps[k + 2]) &&
        (k == 0 || one_of(persons, cps[k - 1])))
        return GetiCodeMandarin("zhong4");
    if (k == 0) return -1;
    if (k + 1 < cps.size() && !one_of(after, cps[k + 1])) return -1;
    if (k >= 2 && cps[k - 1] == kBu)
        return one_of(verbs, cps[k - 2]) || one_of(shots, cps[k - 2]) ? GetiCodeMandarin("zhong4") : -1;
    if (!one_of(verbs, cps[k - 1])) return -1;
    if (ends_with_any(utf8_text(cps, 0, k), kWordsEndingInHitting)) return -1;
    return GetiCodeMandarin("zhong4");
}

// 数 shǔ "to count" beginning an entry before a complement of 得 or 不 (数得着 shǔ·dezháo, 数得上, 数不清, 数不尽,
// 数不过来), where the rows give the shù of 数 "number".
const char kComplementsAfterShu[] = "得不";

// The code of shǔ for 数 beginning a row of two characters or more read shu before 得 or 不, else -1.
int counted_shu(const std::vector<uint32_t>& cps, const std::vector<std::string>& syllables, size_t k) {
    static const uint32_t kShu = code_points("数")[0];
    static const std::vector<uint32_t> after = code_points(kComplementsAfterShu);
    if (k != 0 || cps.size() < 2 || cps[0] != kShu || syllables[0] != "shu") return -1;
    return one_of(after, cps[1]) ? GetiCodeMandarin("shu3") : -1;
}

// 卷 juàn "a volume" ending an entry after 第 or 全 and a number (第九卷, 第十二卷, 全三卷) or after 上, 下, 全, 本, 此, 各
// or 之 (上卷, 上下卷, 全卷, 各卷), and beginning one before a number (卷七): the rows give the juǎn of 卷 "to roll"
// (卷起, 一卷纸), which a number alone keeps (三卷).
const char kNumeralsBeforeJuan[] = "一二三四五六七八九十百零";
const char kBooksBeforeJuan[] = "上下全本此各之";

// The code of juàn for 卷 at `k` of a row read juan where it is a volume, else -1.
int volume_juan(const std::vector<uint32_t>& cps, const std::vector<std::string>& syllables, size_t k) {
    static const uint32_t kJuan = code_points("卷")[0], kDi = code_points("第")[0], kQuan = code_points("全")[0];
    static const std::vector<uint32_t> numerals = code_points(kNumeralsBeforeJuan),
                                       books = code_points(kBooksBeforeJuan);
    if (cps.size() < 2 || cps[k] != kJuan || syllables[k] != "juan") return -1;
    const auto numbers = [&](size_t first, size_t end) {
        if (first >= end) return false;
        for (size_t j = first; j < end; ++j)
            if (!one_of(numerals, cps[j])) return false;
        return true;
    };
    if (k == 0) return numbers(1, cps.size()) ? GetiCodeMandarin("juan4") : -1;
    if (k + 1 != cps.size()) return -1;
    if (one_of(books, cps[k - 1])) return GetiCodeMandarin("juan4");
    for (size_t first = 0; first + 1 < k; ++first)
        if ((cps[first] == kDi || cps[first] == kQuan) && numbers(first + 1, k)) return GetiCodeMandarin("juan4");
    return -1;
}

// 地 dì beginning a noun of place or standing that ends the row (更多地区, 关键地位, 交通地图, 有效地址, 危险地带), where
// the rows give the particle's de: the adverbial particle comes before a verb, not before these (更好地|理解 stays).
const char* const kGroundNounsDi[] = {"地区", "地位", "地图", "地址", "地带"};

// The code of dì for 地 at `k` of a row read de before such a noun, else -1.
int noun_di(const std::vector<uint32_t>& cps, const std::vector<std::string>& syllables, size_t k) {
    static const uint32_t kDi = code_points("地")[0];
    if (k == 0 || k + 2 != cps.size() || cps[k] != kDi || syllables[k] != "de") return -1;
    return is_any(utf8_text(cps, k, cps.size()), kGroundNounsDi) ? GetiCodeMandarin("di4") : -1;
}

// 当 dàng "to treat as" after 把 and a person (把你当, 把自己当, 把我当个), where the rows give the dāng of "when": it
// ends the row there or comes before 个, and the row's own 当成 and 当作 already read so.
const char* const kBaAndPersons[] = {"把我",   "把你",   "把您",   "把他", "把她", "把它",   "把我们",
                                     "把你们", "把他们", "把她们", "把它们", "把自己", "把人", "把人家"};

// The code of dàng for 当 at `k` of a row read dang after 把 and a person, else -1.
int treated_dang(const std::vector<uint32_t>& cps, const std::vector<std::string>& syllables, size_t k) {
    static const uint32_t kDang = code_points("当")[0], kGe = code_points("个")[0];
    if (k < 2 || cps[k] != kDang || syllables[k] != "dang") return -1;
    if (k + 1 < cps.size() && (k + 2 != cps.size() || cps[k + 1] != kGe)) return -1;
    return ends_with_any(utf8_text(cps, 0, k), kBaAndPersons) ? GetiCodeMandarin("dang4") : -1;
}

// 为 wéi "to be" before 零 or 空 ending the row (为零, 几乎为零, 密码为空, 不为空), where the rows give the wèi of "for";
// 因为 keeps its wèi (因为空间).
const char kValuesAfterWei[] = "零空";

// The code of wéi for 为 at `k` of a row read wei before such a value, else -1.
int zero_wei(const std::vector<uint32_t>& cps, const std::vector<std::string>& syllables, size_t k) {
    static const uint32_t kWei = code_points("为")[0], kYin = code_points("因")[0];
    static const std::vector<uint32_t> values = code_points(kValuesAfterWei);
    if (k + 2 != cps.size() || cps[k] != kWei || syllables[k] != "wei") return -1;
    if (!one_of(values, cps[k + 1]) || (k > 0 && cps[k - 1] == kYin)) return -1;
    return GetiCodeMandarin("wei2");
}

// 角 jué "a role" of 角色 and after 主, 配 and 选 (主角, 女配角, 选角), where the rows give the horn's jiǎo; jiǎo stays
// in 视角|色彩 and the like and before a word of angles or corners (民主|角度, 搭配|角落).
const char kBeforeRoleJue[] = "主配选";
const char kAnglesBeforeColourJiao[] = "视直锐钝墙眼斜顶";
const char kAfterAngleJiao[] = "度落膜钱尺形线";

// The code of jué for 角 at `k` of a row where it is the role, else -1.
int role_jue(const std::vector<uint32_t>& cps, const std::vector<std::string>& syllables, size_t k) {
    static const uint32_t kJiao = code_points("角")[0], kSe = code_points("色")[0];
    static const std::vector<uint32_t> role = code_points(kBeforeRoleJue),
                                       angles = code_points(kAnglesBeforeColourJiao),
                                       after = code_points(kAfterAngleJiao);
    if (cps[k] != kJiao || syllables[k] != "jiao") return -1;
    const bool colour = k + 1 < cps.size() && cps[k + 1] == kSe;
    if (colour && (k == 0 || !one_of(angles, cps[k - 1]))) return GetiCodeMandarin("jue2");
    if (k == 0 || !one_of(role, cps[k - 1])) return -1;
    if (k + 1 < cps.size() && one_of(after, cps[k + 1])) return -1;
    return GetiCodeMandarin("jue2");
}

// 奇 qí "strange, rare" and of foreign names (阿帕奇, 克劳奇, 曼奇尼; 争奇, 碌碌无奇), where the rows give the odd
// number's jī; jī stays before 数, 偶, 函 and 零 (奇数, 奇偶性, 奇函数), in 操奇计赢 and 操赢致奇 "to hoard for profit",
// in 数奇 shùjī "ill-starred" and in 有奇 "odd, and some" ending the row.
const char kAfterOddJi[] = "数偶函零";
const char kBeforeOddJi[] = "操致数";

// The code of qí for 奇 at `k` of a row read ji where it is not the odd jī, else -1.
int strange_qi(const std::vector<uint32_t>& cps, const std::vector<std::string>& syllables, size_t k) {
    static const uint32_t kQi = code_points("奇")[0], kYou = code_points("有")[0];
    static const std::vector<uint32_t> after = code_points(kAfterOddJi), before = code_points(kBeforeOddJi);
    if (cps[k] != kQi || syllables[k] != "ji") return -1;
    if (k + 1 < cps.size() && one_of(after, cps[k + 1])) return -1;
    if (k > 0 && one_of(before, cps[k - 1])) return -1;
    if (k > 0 && k + 1 == cps.size() && cps[k - 1] == kYou) return -1;
    return GetiCodeMandarin("qi2");
}

// 将 jiàng "a general" before 领, 士, 帅, 官, 校 and 才 (的将领, 的将士, 将才) and ending a row after a word's first
// character (败将, 守将, 神将, 女将, 的老将, 十大将), where the rows give the jiāng of "will, to take"; jiāng stays
// before a word 领, 士 or 才 begins (将|领导, 将|士兵, 将|才能) and in 将军 (大将军, 老将军).
const char kAfterGeneralJiang[] = "领士帅官校才";
const char* const kWordsAfterWillJiang[] = {"领导", "领域", "领先", "领取", "领到", "领会", "领悟", "士兵", "官方",
                                           "校园", "校长", "校对", "校正", "校准", "才能", "才会", "才是", "才可", "帅气",
                                           "帅哥", "官兵", "官员", "士气"};
const char kBeforeGeneralJiang[] = "败守神女爱老猛名主骁悍宿勇良武副大";

// The code of jiàng for 将 at `k` of a row where it is the general, else -1.
int general_jiang(const std::vector<uint32_t>& cps, const std::vector<std::string>& syllables, size_t k) {
    static const uint32_t kJiang = code_points("将")[0];
    static const std::vector<uint32_t> after = code_points(kAfterGeneralJiang),
                                       before = code_points(kBeforeGeneralJiang);
    if (cps[k] != kJiang || syllables[k] != "jiang") return -1;
    if (k + 1 < cps.size()) {
        if (!one_of(after, cps[k + 1]) || begins_with_any(utf8_text(cps, k + 1, cps.size()), kWordsAfterWillJiang))
            return -1;
        return GetiCodeMandarin("jiang4");
    }
    return k > 0 && one_of(before, cps[k - 1]) ? GetiCodeMandarin("jiang4") : -1;
}

// 教 jiāo "to teach" before the one taught (教我, 教你如何, 手把手教你, 你教我的, 教孩子) and before 给 (教给学生), where
// the rows give the jiào of 教育 and 宗教; so is the reduplicated verb jiāo·jiao, ending the row or before the one taught
// (教教, 能教教我). jiào stays after a character that makes a word of it (请教你, 领教, 求教, 指教, 讨教, 管教他
// guǎnjiào, 调教, 宗教|教派, 佛教|教育), in the song 教我如何不想她 jiào "to make", and before 人, the old "to make one"
// of 直教人生死相许 (but 教人如何).
const char* const kTaughtAfterJiao[] = {"我", "你", "您", "他", "她", "它", "咱", "大家", "别人", "人家", "孩子", "给",
                                        "人如何"};
const char* const kWordsEndingInJiao[] = {"请教", "领教", "求教", "指教", "讨教", "赐教", "见教", "受教", "承教", "叨教",
                                          "垂教", "管教", "调教", "宗教", "佛教", "道教", "传教", "家教", "助教", "说教",
                                          "身教", "施教", "任教", "执教", "文教", "邪教", "礼教", "主教", "劳教", "公教"};

// The code for 教 at `k` of a row read jiao where it is the verb "to teach" (jiāo, the neutral jiao as the second of
// the reduplicated pair), else -1.
int taught_jiao(const std::vector<uint32_t>& cps, const std::vector<std::string>& syllables, size_t k) {
    static const uint32_t kJiao = code_points("教")[0];
    if (cps[k] != kJiao || syllables[k] != "jiao") return -1;
    const size_t first = k > 0 && cps[k - 1] == kJiao ? k - 1 : k;  // of the pair 教教, where it stands
    const size_t end = first + 1 < cps.size() && cps[first + 1] == kJiao ? first + 2 : first + 1;
    if (ends_with_any(utf8_text(cps, 0, first + 1), kWordsEndingInJiao)) return -1;
    if ((first > 0 && cps[first - 1] == kJiao) || (end < cps.size() && cps[end] == kJiao)) return -1;  // 教教教
    const std::string after = utf8_text(cps, end, cps.size());
    if (after.starts_with("我如何不想")) return -1;
    if (end == first + 1 && after.empty()) return -1;
    if (!after.empty() && !begins_with_any(after, kTaughtAfterJiao)) return -1;
    return GetiCodeMandarin(k == first ? "jiao1" : "jiao5");
}

// 脏 zāng "dirty" (脏话, 脏衣服, 很脏, 弄脏, 脏兮兮) and alone, where Unihan's commoner zàng, "an inner organ", would
// read it: zàng stays in the words of organs, after 心, 内, 肝, 肾, 脾, 胰, 肺 and 五 (心脏, 内脏, 五脏六腑) and before 腑,
// 器, 象, 躁, 病 and 全 (脏腑, 脏器, 心脏病, 雀小脏全). 脏 written for 赃 "loot" (坐地分脏) is zāng too.
const char kOrgansBeforeZang[] = "心内肝肾脾胰肺五";
const char kAfterOrganZang[] = "腑器象躁病全";

// The code for 脏 at `k` of a row read zang, else -1.
int dirty_zang(const std::vector<uint32_t>& cps, const std::vector<std::string>& syllables, size_t k) {
    static const uint32_t kZang = code_points("脏")[0];
    static const std::vector<uint32_t> before = code_points(kOrgansBeforeZang), after = code_points(kAfterOrganZang);
    if (cps[k] != kZang || syllables[k] != "zang") return -1;
    const bool organ = (k > 0 && one_of(before, cps[k - 1])) || (k + 1 < cps.size() && one_of(after, cps[k + 1]));
    return GetiCodeMandarin(organ ? "zang4" : "zang1");
}

// 还 hái "still, also" before a word it qualifies (还是, 还有待, 还不错, 还挺, 还了解到) and after 怎么, 起来, 下来, 到头来
// and a verb's 得 (你怎么还, 说起来还, 过得还不错), where the rows give the huán of 还钱 "to give back"; huán stays before
// what is given back (怎么还给他, 得还钱) and after a verb of giving back (偿还|有困难, 生还|有望).
const char* const kQualifiedAfterHai[] = {"是", "有", "好", "挺", "可以", "不错", "不够", "了解"};
const char* const kBeforeStillHai[] = {"怎么", "起来", "下来", "头来"};
const char kReturnedAfterHuan[] = "给钱债款清贷账帐书手口击";
const char kGivingBackBeforeHuan[] = "偿归退返交送奉清寄发放讨索追赔抵生未已催摊找夺转往回以";

// The code of hái for 还 at `k` of a row read huan where it is the adverb, else -1.
int still_hai(const std::vector<uint32_t>& cps, const std::vector<std::string>& syllables, size_t k) {
    static const uint32_t kHuan = code_points("还")[0], kDe = code_points("得")[0];
    static const std::vector<uint32_t> returned = code_points(kReturnedAfterHuan),
                                       giving_back = code_points(kGivingBackBeforeHuan);
    if (cps[k] != kHuan || syllables[k] != "huan") return -1;
    if (k + 1 < cps.size() && one_of(returned, cps[k + 1])) return -1;
    if (k > 0 && one_of(giving_back, cps[k - 1])) return -1;
    if (begins_with_any(utf8_text(cps, k + 1, cps.size()), kQualifiedAfterHai)) return GetiCodeMandarin("hai2");
    const bool after_verb_de = k >= 2 && cps[k - 1] == kDe;
    if (after_verb_de || ends_with_any(utf8_text(cps, 0, k), kBeforeStillHai)) return GetiCodeMandarin("hai2");
    return -1;
}

// 强 qiáng "strong" where the rows give jiàng (强直, 强磁场, 强氧化剂, 谁更强, 以强胜弱): jiàng "stubborn" stays in
// 倔强 and the rows that hold 倔 (倔头强脑), in 强嘴 and 强唇 "to talk back" and in 舌强 "a stiff tongue".
const char kStubbornAfterJiang[] = "嘴唇";

// The code of qiáng for 强 at `k` of a row read jiang outside the stubborn words, else -1.
int strong_qiang(const std::vector<uint32_t>& cps, const std::vector<std::string>& syllables, size_t k) {
    static const uint32_t kQiang = code_points("强")[0], kJue = code_points("倔")[0], kShe = code_points("舌")[0];
    static const std::vector<uint32_t> after = code_points(kStubbornAfterJiang);
    if (cps[k] != kQiang || syllables[k] != "jiang") return -1;
    if (std::find(cps.begin(), cps.end(), kJue) != cps.end() || (k > 0 && cps[k - 1] == kShe) ||
        (k + 1 < cps.size() && one_of(after, cps[k + 1])))
        return -1;
    return GetiCodeMandarin("qiang2");
}

// 挨 ái "to suffer" before what is suffered (挨打, 挨骂, 挨饿, 挨宰, 挨揍, 挨了一顿, 挨千刀), where the rows give the āi of
// 挨着, 挨个 and 挨家挨户, which stays.
const char kSufferedAfterAi[] = "打骂饿冻宰揍整批刀板训罚了千";

// The code of ái for 挨 at `k` of a row read ai before what is suffered, else -1.
int suffered_ai(const std::vector<uint32_t>& cps, const std::vector<std::string>& syllables, size_t k) {
    static const uint32_t kAi = code_points("挨")[0];
    static const std::vector<uint32_t> suffered = code_points(kSufferedAfterAi);
    if (cps[k] != kAi || syllables[k] != "ai" || k + 1 >= cps.size()) return -1;
    return one_of(suffered, cps[k + 1]) ? GetiCodeMandarin("ai2") : -1;
}

// 切 qiē "to cut" beginning a word before what is cut or how (切菜, 切肉, 切开, 切下来, 切成, 切除, 切口, 切点) and
// after a kind of cutting (模切机, 旋切机, 环切术, 内切圆, 白切鸡), where the rows give the qiè of 切实 and 一切: not
// after the words of closeness or urgency (亲切地, 迫切地, 急切地, 一切都, 心切的) nor of 反切.
const char kCutAfterQie[] = "开菜肉出进口下纸边成掉花半薄槽草除错袋蛋到得点段短管过片割断丝块条碎面线";
const char kCuttingBeforeQie[] = "模旋环内白封横纵";
const char kCloseBeforeQie[] = "一亲密迫确急热真恳关深贴殷悲凄心痛适反";

// The code of qiē for 切 at `k` of a row read qie where it is "to cut", else -1.
int cut_qie(const std::vector<uint32_t>& cps, const std::vector<std::string>& syllables, size_t k) {
    static const uint32_t kQie = code_points("切")[0];
    static const std::vector<uint32_t> cut = code_points(kCutAfterQie), cutting = code_points(kCuttingBeforeQie),
                                       close = code_points(kCloseBeforeQie);
    if (cps[k] != kQie || syllables[k] != "qie") return -1;
    if (k > 0 && one_of(cutting, cps[k - 1])) return GetiCodeMandarin("qie1");
    if ((k > 0 && (one_of(close, cps[k - 1]) || cps[k - 1] == kQie)) || k + 1 >= cps.size()) return -1;
    return one_of(cut, cps[k + 1]) ? GetiCodeMandarin("qie1") : -1;
}

// Syllable codes of a hand-written reading ("gan4 ma2"); a syllable without a code is a
// mistake in the lists above.
std::vector<uint16_t> syllable_codes(const char* pinyin) {
    std::istringstream syllables(pinyin);
    std::vector<uint16_t> codes;
    for (std::string syllable; syllables >> syllable;) {
        const int code = GetiCodeMandarin(syllable.c_str());
        if (code < 0) throw std::runtime_error("no syllable code for " + syllable);
        codes.push_back(static_cast<uint16_t>(code));
    }
    return codes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6 && argc != 7) {
        std::fprintf(stderr,
                     "usage: mkworddata <word_data.dat> <main.db> <Unihan_Readings.txt.bz2> <Unihan_Variants.txt.bz2> "
                     "<terra_pinyin.dict.yaml> [listing]\n");
        return 2;
    }
    try {
        const auto forms = g2p_tables::simplified_forms(argv[4]);
        const reading_table unihan = load_unihan(argv[3], g2p_tables::first_simplified(forms));
        const word_reading_table word_readings = load_word_readings(argv[5], forms);
        const std::vector<phrase_row> rows = read_phrases(argv[2]);

        // Initial/final ids -> syllable, by votes of the one-character rows.
        std::map<std::pair<int, int>, std::map<std::string, int>> votes;
        for (const phrase_row& row : rows) {
            if (row.ids.size() != 1) continue;
            const auto cps = code_points(row.utf8);
            if (cps.size() != 1) continue;
            const auto it = unihan.find(cps[0]);
            if (it == unihan.end()) continue;
            std::map<std::string, int> seen;
            for (const reading& r : it->second)
                if (r.field != 't') seen[r.syllable] = 1;
            for (const auto& [s, one] : seen) votes[row.ids[0]][s] += one;
        }
        std::map<std::pair<int, int>, std::string> syllable_of;
        for (const auto& [ids, counts] : votes) {
            const auto best = std::max_element(counts.begin(), counts.end(),
                                               [](const auto& a, const auto& b) { return a.second < b.second; });
            syllable_of[ids] = best->first;
        }

        auto syllables_of = [&syllable_of](const phrase_row& row) {
            std::vector<std::string> out;
            for (const auto& ids : row.ids) {
                const auto it = syllable_of.find(ids);
                out.push_back(it == syllable_of.end() ? std::string() : it->second);
            }
            return out;
        };
        std::vector<neutral_word> neutral_words;
        for (const char* text : kNeutralWords) {
            neutral_word w;
            w.cps = code_points(text);
            for (const auto& beside : kFullToneBeside)
                if (code_points(beside.word) == w.cps) {
                    w.before = code_points(beside.before);
                    w.after = code_points(beside.after);
                }
            uint32_t best = 0;
            for (const phrase_row& row : rows)
                if (row.utf8 == text && row.ids.size() == w.cps.size() && (w.syllables.empty() || row.freq > best)) {
                    w.syllables = syllables_of(row);
                    best = row.freq;
                }
            if (w.syllables.empty()) std::fprintf(stderr, "mkworddata: %s is not in the phrase tables\n", text);
            neutral_words.push_back(std::move(w));
        }

        text_frequencies freq;
        for (const phrase_row& row : rows) {
            uint32_t& f = freq.of[row.utf8];
            if (row.freq > f) f = row.freq;
        }
        for (const auto& [text, f] : freq.of) freq.total += f;

        converter to_gbk("GBK", "UTF-8");
        std::map<std::string, word_data::word> words;  // by GBK text
        std::map<std::string, bool> lone_toned;       // one-character entries given a full tone
        std::map<std::string, std::pair<int, int>> retoned;  // syllables toned by the whole word's or a part's readings
        std::map<std::string, int> held_reading;  // how far the word readings hold the entry's syllables
        for (const phrase_row& row : rows) {
            const auto cps = code_points(row.utf8);
            if (cps.size() != row.ids.size() || cps.empty() || cps.size() > kWordDataMaxChars) continue;
            std::string gbk;
            if (!to_gbk.run(row.utf8, gbk) || gbk.size() != 2 * cps.size()) continue;
            if (word_data::prefix_index(static_cast<unsigned char>(gbk[0]), static_cast<unsigned char>(gbk[1])) < 0)
                continue;
            // Rows of one text with equal frequencies are its readings in no order (重大 chong
            // da and zhong da, 长得 chang and zhang): the first that the word readings hold best
            // wins, but a first row of two characters read as a word and a particle or 都 dōu
            // stays (中的, 性地, 穿着, 都会): text shows them more often than the word the readings
            // list (中的 zhòngdì).
            const std::vector<std::string> syllables = syllables_of(row);
            const int held = held_pieces(word_readings, freq, cps, syllables);
            auto known = words.find(gbk);
            if (known != words.end() && (known->second.frequency > row.freq ||
                                         (known->second.frequency == row.freq && held <= held_reading[gbk])))
                continue;
            held_reading[gbk] = cps.size() == 2 && word_and_particle(cps, syllables, 0) ? INT32_MAX : held;
            word_data::word w;
            w.text = gbk;
            w.frequency = row.freq;
            bool ok = true;
            for (size_t k = 0; ok && k < cps.size(); ++k) {
                const auto syl = syllable_of.find(row.ids[k]);
                const auto readings = unihan.find(cps[k]);
                int code = -1;
                if (syl != syllable_of.end() && readings != unihan.end()) {
                    // A word's first syllable is never in the neutral tone; Unihan's
                    // frequencies favour it where the character ends common words
                    // (the xi of dongxi would make Xifang and Baxi xi5 ...).
                    // Nor is a later one, but in a particle, a suffix or a word whose
                    // neutral tone is known.
                    const neutral_kind neutral = cps.size() > 1 && k > 0
                                                     ? neutral_inside(cps, syllables, k, neutral_words)
                                                     : neutral_kind::none;
                    const bool toned = cps.size() > 1 && neutral == neutral_kind::none;
                    if (neutral == neutral_kind::word) {
                        reading r;
                        r.syllable = syl->second;
                        code = code_of(r);
                    }
                    for (int pass = toned ? 0 : 1; code < 0 && pass < 2; ++pass)
                        for (const reading& r : readings->second) {
                            // The standard's own list only serves a character alone: a
                            // phrase row of a syllable no other field gives (说 shuì in
                            // 按说) is a wrong row.
                            if (r.field == 't' || r.syllable != syl->second || (pass == 0 && r.tone == 5)) continue;
                            if ((code = code_of(r)) >= 0) break;
                        }
                }
                if (cps.size() == 1) code = lone_code(unihan, cps[0], &lone_toned[gbk]);
                ok = code >= 0;
                w.codes0.push_back(static_cast<uint16_t>(code));
            }
            if (!ok) continue;
            // A polyphone's full tone comes from the word's own readings where they settle it
            // (冠军 guan4 jun1, not the commoner guan1 of 皇冠).
            std::pair<int, int> changed{0, 0};
            bool whole = false;
            const std::vector<int> own =
                cps.size() > 1 ? word_tones(word_readings, unihan, freq, cps, syllables, whole) : std::vector<int>();
            for (size_t k = 0; k < own.size(); ++k) {
                const int tone = w.codes0[k] % 10;
                if (tone == 5 || own[k] == 0 || own[k] == tone) continue;
                w.codes0[k] = static_cast<uint16_t>(w.codes0[k] - tone + own[k]);
                ++(whole ? changed.first : changed.second);
            }
            // Each character's rules in turn; a rule reads the syllables, and the particle 地
            // the code the rules before it left at its own place.
            for (size_t k = 0; k < cps.size(); ++k) {
                const auto take = [&](int code) {
                    if (code >= 0) w.codes0[k] = static_cast<uint16_t>(code);
                };
                take(measure_zhi(cps, k));
                take(interjection_ya(cps, k));
                take(sound_la(cps, k));
                take(question_ma(cps, k));
                take(potential_liao(cps, k));
                take(word_liao(word_readings, freq, cps, syllables, k));
                take(bar_ba(freq, cps, syllables, k));
                take(place_fang(freq, cps, syllables, k));
                take(course_chang(cps, syllables, k));
                take(particle_de(word_readings, freq, cps, syllables, k));
                take(verb_de(word_readings, freq, cps, syllables, k));
                take(pronoun_zhe(word_readings, freq, cps, k));
                take(durative_zhe(cps, k));
                take(fallen_dao(cps, syllables, k));
                take(neutral_reduplicated(word_readings, freq, cps, syllables, k));
                take(infix_li(cps, k));
                take(full_jin(cps, syllables, k));
                take(earn_zheng(cps, syllables, k));
                take(landed_luo(cps, syllables, k));
                take(stone_shi(cps, syllables, k));
                take(song_qu(cps, syllables, k));
                take(servant_pu(cps, syllables, k));
                take(year_zai(cps, syllables, k));
                take(post_tie(cps, syllables, k));
                take(confessed_gong(cps, syllables, k));
                take(joined_he(cps, syllables, k));
                take(grown_zhang(cps, k));
                take(initial_zi(freq, cps, syllables, k));
                take(adverbial_de(word_readings, freq, cps, syllables, w.codes0, k));
                take(becoming_wei(cps, syllables, k));
                take(hit_zhong(cps, syllables, k));
                take(counted_shu(cps, syllables, k));
                take(volume_juan(cps, syllables, k));
                take(noun_di(cps, syllables, k));
                take(treated_dang(cps, syllables, k));
                take(zero_wei(cps, syllables, k));
                take(role_jue(cps, syllables, k));
                take(strange_qi(cps, syllables, k));
                take(general_jiang(cps, syllables, k));
                take(taught_jiao(cps, syllables, k));
                take(dirty_zang(cps, syllables, k));
                take(still_hai(cps, syllables, k));
                take(strong_qiang(cps, syllables, k));
                take(suffered_ai(cps, syllables, k));
                take(cut_qie(cps, syllables, k));
            }
            retoned[gbk] = changed;
            w.codes1.assign(w.codes0.size(), 0);
            words[gbk] = std::move(w);
        }

        // A whole entry's hand-written reading; false when the phrase tables lack the entry.
        const auto set_reading = [&](const char* utf8, const char* pinyin) {
            std::string gbk;
            const auto it = to_gbk.run(utf8, gbk) ? words.find(gbk) : words.end();
            if (it == words.end()) {
                std::fprintf(stderr, "mkworddata: %s is not in the phrase tables\n", utf8);
                return false;
            }
            const std::vector<uint16_t> codes = syllable_codes(pinyin);
            if (codes.size() != it->second.codes0.size()) throw std::runtime_error(std::string("bad reading of ") + utf8);
            it->second.codes0 = codes;
            return true;
        };
        size_t corrected = 0;
        for (const auto& [utf8, pinyin] : kCorrectedWords)
            if (set_reading(utf8, pinyin)) ++corrected;
        // A corrected word reaches the longer entries whose likeliest split makes it a piece
        // (取得|成功, 能|获得, 企业|所得税, 解决|不了), where they read its syllables.
        converter to_utf8("UTF-8", "GBK");
        size_t corrected_pieces = 0;
        for (const auto& [utf8, pinyin] : kCorrectedWords) {
            const std::vector<uint32_t> piece = code_points(utf8);
            if (piece.size() < 2 || is_any(utf8, kCorrectedAlone)) continue;
            std::string gbk;
            if (!to_gbk.run(utf8, gbk)) throw std::runtime_error(std::string("no GBK text for ") + utf8);
            const std::vector<uint16_t> codes = syllable_codes(pinyin);
            if (codes.size() != piece.size()) throw std::runtime_error(std::string("bad reading of ") + utf8);
            for (auto& [text, w] : words) {
                if (text.size() <= gbk.size() || w.codes0.size() * 2 != text.size()) continue;
                std::vector<size_t> starts;
                for (size_t at = 0; at + gbk.size() <= text.size(); at += 2)
                    if (text.compare(at, gbk.size(), gbk) == 0) starts.push_back(at / 2);
                if (starts.empty()) continue;
                std::string text_utf8;
                if (!to_utf8.run(text, text_utf8)) continue;
                const std::vector<uint32_t> cps = code_points(text_utf8);
                if (cps.size() != w.codes0.size()) continue;
                const std::vector<size_t> cuts = split_of(cps, freq);
                const auto cut = [&cuts](size_t at) { return std::find(cuts.begin(), cuts.end(), at) != cuts.end(); };
                for (const size_t first : starts) {
                    if (!cut(first) || !cut(first + piece.size())) continue;
                    bool same = true;  // the entry's syllables, whatever their tones
                    for (size_t j = 0; same && j < piece.size(); ++j) same = w.codes0[first + j] / 10 == codes[j] / 10;
                    if (!same) continue;
                    std::copy(codes.begin(), codes.end(), w.codes0.begin() + static_cast<long>(first));
                    ++corrected_pieces;
                }
            }
        }

        size_t wherever = 0;
        for (const auto& [utf8, pinyin, not_after_utf8] : kWordsWherever) {
            std::string gbk, not_after;
            if (!to_gbk.run(not_after_utf8, not_after))
                throw std::runtime_error(std::string("no GBK text for ") + not_after_utf8);
            if (!to_gbk.run(utf8, gbk)) throw std::runtime_error(std::string("no GBK text for ") + utf8);
            const std::vector<uint16_t> codes = syllable_codes(pinyin);
            if (2 * codes.size() != gbk.size()) throw std::runtime_error(std::string("bad reading of ") + utf8);
            for (auto& [text, w] : words) {
                if (w.codes0.size() * 2 != text.size()) continue;
                for (size_t at = 0; at + gbk.size() <= text.size(); at += 2)
                    if (text.compare(at, gbk.size(), gbk) == 0 &&
                        (at == 0 || !holds_character(not_after, text.substr(at - 2, 2)))) {
                        std::copy(codes.begin(), codes.end(), w.codes0.begin() + static_cast<long>(at / 2));
                        ++wherever;
                    }
            }
        }

        // 出 completes a verb before 血来 (咬出血来, 流出血来): 血 stands alone there, the spoken xiě.
        set_reading("出血来", "chu1 xie3 lai2");

        const size_t zhu_read = read_zhu_as_zhe(words, to_gbk);
        std::printf("mkworddata: %zu syllables of 著 read as 着 reads there\n", zhu_read);
        // 著 of old sayings, after the rule above: zhuó "to attach, to put" (枝附叶著, 魂不著体, 头上著头 as 头上安头)
        // and zhāo, a move at chess (棋输先著).
        const std::pair<const char*, const char*> kZhuSayings[] = {
            {"枝附叶著", "zhi1 fu4 ye4 zhuo2"}, {"魂不著体", "hun2 bu4 zhuo2 ti3"}, {"头上著头", "tou2 shang4 zhuo2 tou2"},
            {"棋输先著", "qi2 shu1 xian1 zhao1"},
        };
        for (const auto& [utf8, pinyin] : kZhuSayings) set_reading(utf8, pinyin);

        word_data::dictionary dict;
        dict.pos_names = {"n"};
        uint32_t smallest = 0;
        uint64_t total = 0;
        size_t characters = 0;
        for (auto& [text, w] : words) {
            total += w.frequency;
            if (w.frequency != 0 && (smallest == 0 || w.frequency < smallest)) smallest = w.frequency;
            if (w.text.size() == 2) ++characters;
            dict.words.push_back(std::move(w));
        }
        dict.default_weight = smallest != 0 && total != 0 ? std::log(static_cast<double>(smallest) / total) : -20.0;

        // GBK/3 and GBK/4 characters from their Unihan readings.
        size_t extension_toned = 0;
        auto fill = [&](std::vector<uint16_t>& cells, int lead_low, int lead_high, int trail_low, int trail_high) {
            cells.assign(static_cast<size_t>((lead_high - lead_low + 1) * (trail_high - trail_low + 1)), 0);
            size_t filled = 0;
            for (int lead = lead_low; lead <= lead_high; ++lead) {
                for (int trail = trail_low; trail <= trail_high; ++trail) {
                    const std::string g{static_cast<char>(lead), static_cast<char>(trail)};
                    std::string u;
                    if (!to_utf8.run(g, u)) continue;
                    const auto cps = code_points(u);
                    if (cps.size() != 1) continue;
                    bool toned = false;
                    const int code = lone_code(unihan, cps[0], &toned);
                    if (code < 0) continue;
                    if (toned) ++extension_toned;
                    cells[static_cast<size_t>((lead - lead_low) * (trail_high - trail_low + 1) + trail - trail_low)] =
                        static_cast<uint16_t>(code);
                    ++filled;
                }
            }
            return filled;
        };
        const size_t gbk3 = fill(dict.gbk3, 0x81, 0xA0, 0x40, 0xFE);
        const size_t gbk4 = fill(dict.gbk4, 0xAA, 0xFE, 0x40, 0xA0);
        word_data::save_word_data(dict, argv[1]);
        if (argc == 7) {
            std::FILE* list = std::fopen(argv[6], "w");
            if (list == nullptr) throw std::runtime_error(std::string("cannot write ") + argv[6]);
            auto pinyin = [](uint16_t code) {
                char py[8] = {};
                GetPinyin(code, py, 0);
                return std::string(py);
            };
            for (const word_data::word& w : dict.words) {
                std::string u;
                if (!to_utf8.run(w.text, u)) continue;
                std::string line = u + '\t';
                for (size_t k = 0; k < w.codes0.size(); ++k) line += (k == 0 ? "" : " ") + pinyin(w.codes0[k]);
                std::fprintf(list, "%s\n", line.c_str());
            }
            auto cells = [&](const std::vector<uint16_t>& table, int lead_low, int trail_low, int trail_high) {
                for (size_t i = 0; i < table.size(); ++i) {
                    if (table[i] == 0) continue;
                    const int width = trail_high - trail_low + 1;
                    const std::string g{static_cast<char>(lead_low + static_cast<int>(i) / width),
                                        static_cast<char>(trail_low + static_cast<int>(i) % width)};
                    std::string u;
                    if (to_utf8.run(g, u)) std::fprintf(list, "%s\t%s\tGBK/3-4\n", u.c_str(), pinyin(table[i]).c_str());
                }
            };
            cells(dict.gbk3, 0x81, 0x40, 0xFE);
            cells(dict.gbk4, 0xAA, 0x40, 0xA0);
            if (std::fclose(list) != 0) throw std::runtime_error(std::string("cannot write ") + argv[6]);
        }
        size_t gb_toned = 0;
        for (const auto& [text, toned] : lone_toned) gb_toned += toned && words.count(text) != 0 ? 1 : 0;
        std::printf("mkworddata: %zu words (%zu of one character), %zu GBK/3 and %zu GBK/4 readings, total %llu\n",
                    dict.words.size(), characters, gbk3, gbk4, static_cast<unsigned long long>(total));
        std::printf("mkworddata: %zu one-character entries and %zu GBK/3 or GBK/4 characters take a full tone alone, "
                    "%zu words corrected (and as pieces of %zu entries), %zu words read in %zu entries wherever they "
                    "stand\n",
                    gb_toned, extension_toned, corrected, corrected_pieces, std::size(kWordsWherever), wherever);
        size_t own_words = 0, own_syllables = 0, part_words = 0, part_syllables = 0;
        for (const auto& [text, changed] : retoned) {
            own_words += changed.first > 0 ? 1 : 0;
            own_syllables += static_cast<size_t>(changed.first);
            part_words += changed.second > 0 ? 1 : 0;
            part_syllables += static_cast<size_t>(changed.second);
        }
        std::printf("mkworddata: the word readings give %zu syllables of %zu words their tone, and those of shorter "
                    "words in them %zu syllables of %zu words\n",
                    own_syllables, own_words, part_syllables, part_words);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mkworddata: %s\n", e.what());
        return 1;
    }
    return 0;
}
