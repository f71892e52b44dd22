// Syllable tables; the order of Mandarinpinyinarray is part of the word dictionary's format.
#include "g2p/pinyin.h"

// The position of an entry is its syllable index, and codes are built from it: "hao" stands at
// 117, so "hao3" is 1173. Inserting, removing or moving an entry changes the meaning of stored
// codes and breaks the match with Mandarinpinyinarray1. The order is not fully alphabetical
// ("luan" follows "lv", and the letter syllables start at 417), so a binary search would fail.
// Each slot must be filled, since the lookup passes it to strcmp. Syllables may have at most six
// letters to fit GetPinyin's 8-byte output, and one of three or more letters ending in "r" could
// not be found, because GetiCodeMandarin strips that "r".
const char* const Mandarinpinyinarray[kPinyinCount] = {
    "a", "ai", "an", "ang", "ao", "ba", "bai", "ban", "bang", "bao",  // 0
    "bei", "ben", "beng", "bi", "bian", "biao", "bie", "bin", "bing", "bo",  // 10
    "bu", "ca", "cai", "can", "cang", "cao", "ce", "cen", "ceng", "cha",  // 20
    "chai", "chan", "chang", "chao", "che", "chen", "cheng", "chi", "chong", "chou",  // 30
    "chu", "chua", "chuai", "chuan", "chuang", "chui", "chun", "chuo", "ci", "cong",  // 40
    "cou", "cu", "cuan", "cui", "cun", "cuo", "da", "dai", "dan", "dang",  // 50
    "dao", "de", "dei", "den", "deng", "di", "dia", "dian", "diao", "die",  // 60
    "ding", "diu", "dong", "dou", "du", "duan", "dui", "dun", "duo", "e",  // 70
    "E", "ei", "en", "eng", "er", "fa", "fan", "fang", "fei", "fen",  // 80
    "feng", "fo", "fou", "fu", "ga", "gai", "gan", "gang", "gao", "ge",  // 90
    "gei", "gen", "geng", "gong", "gou", "gu", "gua", "guai", "guan", "guang",  // 100
    "gui", "gun", "guo", "ha", "hai", "han", "hang", "hao", "he", "hei",  // 110
    "hen", "heng", "hm", "hng", "hong", "hou", "hu", "hua", "huai", "huan",  // 120
    "huang", "hui", "hun", "huo", "ji", "jia", "jian", "jiang", "jiao", "jie",  // 130
    "jin", "jing", "jiong", "jiu", "ju", "juan", "jue", "jun", "ka", "kai",  // 140
    "kan", "kang", "kao", "ke", "kei", "ken", "keng", "kong", "kou", "ku",  // 150
    "kua", "kuai", "kuan", "kuang", "kui", "kun", "kuo", "la", "lai", "lan",  // 160
    "lang", "lao", "le", "lei", "leng", "li", "lia", "lian", "liang", "liao",  // 170
    "lie", "lin", "ling", "liu", "lo", "long", "lou", "lu", "lv", "luan",  // 180
    "lve", "lun", "luo", "m", "ma", "mai", "man", "mang", "mao", "me",  // 190
    "mei", "men", "meng", "mi", "mian", "miao", "mie", "min", "ming", "miu",  // 200
    "mo", "mou", "mu", "n", "na", "nai", "nan", "nang", "nao", "ne",  // 210
    "nei", "nen", "neng", "ng", "ni", "nia", "nian", "niang", "niao", "nie",  // 220
    "nin", "ning", "niu", "nong", "nou", "nu", "nv", "nuan", "nve", "nuo",  // 230
    "o", "ou", "pa", "pai", "pan", "pang", "pao", "pei", "pen", "peng",  // 240
    "pi", "pian", "piao", "pie", "pin", "ping", "po", "pou", "pu", "qi",  // 250
    "qia", "qian", "qiang", "qiao", "qie", "qin", "qing", "qiong", "qiu", "qu",  // 260
    "quan", "que", "qun", "ran", "rang", "rao", "re", "ren", "reng", "ri",  // 270
    "rong", "rou", "ru", "rua", "ruan", "rui", "run", "ruo", "sa", "sai",  // 280
    "san", "sang", "sao", "se", "sen", "seng", "sha", "shai", "shan", "shang",  // 290
    "shao", "she", "shei", "shen", "sheng", "shi", "shou", "shu", "shua", "shuai",  // 300
    "shuan", "shuang", "shui", "shun", "shuo", "si", "song", "sou", "su", "suan",  // 310
    "sui", "sun", "suo", "ta", "tai", "tan", "tang", "tao", "te", "teng",  // 320
    "ti", "tian", "tiao", "tie", "ting", "tong", "tou", "tu", "tuan", "tui",  // 330
    "tun", "tuo", "wa", "wai", "wan", "wang", "wei", "wen", "weng", "wo",  // 340
    "wu", "xi", "xia", "xian", "xiang", "xiao", "xie", "xin", "xing", "xiong",  // 350
    "xiu", "xu", "xuan", "xue", "xun", "ya", "yan", "yang", "yao", "ye",  // 360
    "yi", "yin", "ying", "yo", "yong", "you", "yu", "yuan", "yue", "yun",  // 370
    "za", "zai", "zan", "zang", "zao", "ze", "zei", "zen", "zeng", "zha",  // 380
    "zhai", "zhan", "zhang", "zhao", "zhe", "zhei", "zhen", "zheng", "zhi", "zhong",  // 390
    "zhou", "zhu", "zhua", "zhuai", "zhuan", "zhuang", "zhui", "zhun", "zhuo", "zi",  // 400
    "zong", "zou", "zu", "zuan", "zui", "zun", "zuo", "al", "bl", "cl",  // 410
    "dl", "el", "fl", "gl", "hl", "il", "jl", "kl", "ll", "ml",  // 420
    "nl", "ol", "pl", "ql", "rl", "sl", "tl", "ul", "vl", "wla",  // 430
    "wlb", "wlc", "xla", "xlb", "yl", "zl", "sei", "jei", "kiu", "nun",  // 440
    "nue", "so", "tei", "to", "bun", "gi", "ho", "ko", "pe", "ra",  // 450
};

// Entry i splits entry i of Mandarinpinyinarray, so both tables must change together: 399 is
// "zhong" there and "zh ong" here. One blank separates the parts; an entry without a blank, such
// as "er" or "hm", is all final. Finals are written in full, not as spelled: "diu" is "d iou",
// "gui" is "g uei", "ju" is "j v", "wei" is "uei". The "i" of "zi" becomes "ii" and that of "zhi"
// becomes "iii". Letter syllables use letter phones, as in "bl iyl" or "ehl fl", so the part
// before the blank need not be in MandarinInitialArray.
const char* const Mandarinpinyinarray1[kPinyinCount] = {
    "a", "ai", "an", "ang", "ao", "b a", "b ai", "b an", "b ang", "b ao",  // 0
    "b ei", "b en", "b eng", "b i", "b ian", "b iao", "b ie", "b in", "b ing", "b o",  // 10
    "b u", "c a", "c ai", "c an", "c ang", "c ao", "c e", "c en", "c eng", "ch a",  // 20
    "ch ai", "ch an", "ch ang", "ch ao", "ch e", "ch en", "ch eng", "ch iii", "ch ong", "ch ou",  // 30
    "ch u", "chua", "ch uai", "ch uan", "ch uang", "ch uei", "ch uen", "ch uo", "c ii", "c ong",  // 40
    "c ou", "c u", "c uan", "c uei", "c uen", "c uo", "d a", "d ai", "d an", "d ang",  // 50
    "d ao", "d e", "d ei", "d en", "d eng", "d i", "d ia", "d ian", "d iao", "d ie",  // 60
    "d ing", "d iou", "d ong", "d ou", "d u", "d uan", "d uei", "d uen", "d uo", "e",  // 70
    "E", "ei", "en", "eng", "er", "f a", "f an", "f ang", "f ei", "f en",  // 80
    "f eng", "f o", "f ou", "f u", "g a", "g ai", "g an", "g ang", "g ao", "g e",  // 90
    "g ei", "g en", "g eng", "g ong", "g ou", "g u", "g ua", "g uai", "g uan", "g uang",  // 100
    "g uei", "g uen", "g uo", "h a", "h ai", "h an", "h ang", "h ao", "h e", "h ei",  // 110
    "h en", "h eng", "hm", "hng", "h ong", "h ou", "h u", "h ua", "h uai", "h uan",  // 120
    "h uang", "h uei", "h uen", "h uo", "j i", "j ia", "j ian", "j iang", "j iao", "j ie",  // 130
    "j in", "j ing", "j iong", "j iou", "j v", "j van", "j ve", "j vn", "k a", "k ai",  // 140
    "k an", "k ang", "k ao", "k e", "k ei", "k en", "k eng", "k ong", "k ou", "k u",  // 150
    "k ua", "k uai", "k uan", "k uang", "k uei", "k uen", "k uo", "l a", "l ai", "l an",  // 160
    "l ang", "l ao", "l e", "l ei", "l eng", "l i", "l ia", "l ian", "l iang", "l iao",  // 170
    "l ie", "l in", "l ing", "l iou", "l o", "l ong", "l ou", "l u", "l v", "l uan",  // 180
    "l ve", "l uen", "l uo", "m", "m a", "m ai", "m an", "m ang", "m ao", "m e",  // 190
    "m ei", "m en", "m eng", "m i", "m ian", "m iao", "m ie", "m in", "m ing", "m iou",  // 200
    "m o", "m ou", "m u", "n", "n a", "n ai", "n an", "n ang", "n ao", "n e",  // 210
    "n ei", "n en", "n eng", "ng", "n i", "nia", "n ian", "n iang", "n iao", "n ie",  // 220
    "n in", "n ing", "n iou", "n ong", "n ou", "n u", "n v", "n uan", "n ve", "n uo",  // 230
    "o", "ou", "p a", "p ai", "p an", "p ang", "p ao", "p ei", "p en", "p eng",  // 240
    "p i", "p ian", "p iao", "p ie", "p in", "p ing", "p o", "p ou", "p u", "q i",  // 250
    "q ia", "q ian", "q iang", "q iao", "q ie", "q in", "q ing", "q iong", "q iou", "q v",  // 260
    "q van", "q ve", "q vn", "r an", "r ang", "r ao", "r e", "r en", "r eng", "r iii",  // 270
    "r ong", "r ou", "r u", "r ua", "r uan", "r uei", "r uen", "r uo", "s a", "s ai",  // 280
    "s an", "s ang", "s ao", "s e", "s en", "s eng", "sh a", "sh ai", "sh an", "sh ang",  // 290
    "sh ao", "sh e", "sh ei", "sh en", "sh eng", "sh iii", "sh ou", "sh u", "sh ua", "sh uai",  // 300
    "sh uan", "sh uang", "sh uei", "sh uen", "sh uo", "s ii", "s ong", "s ou", "s u", "s uan",  // 310
    "s uei", "s uen", "s uo", "t a", "t ai", "t an", "t ang", "t ao", "t e", "t eng",  // 320
    "t i", "t ian", "t iao", "t ie", "t ing", "t ong", "t ou", "t u", "t uan", "t uei",  // 330
    "t uen", "t uo", "ua", "uai", "uan", "uang", "uei", "uen", "ueng", "uo",  // 340
    "u", "x i", "x ia", "x ian", "x iang", "x iao", "x ie", "x in", "x ing", "x iong",  // 350
    "x iou", "x v", "x van", "x ve", "x vn", "ia", "ian", "iang", "iao", "ie",  // 360
    "i", "in", "ing", "iou", "iong", "iou", "v", "van", "ve", "vn",  // 370
    "z a", "z ai", "z an", "z ang", "z ao", "z e", "z ei", "z en", "z eng", "zh a",  // 380
    "zh ai", "zh an", "zh ang", "zh ao", "zh e", "zh ei", "zh en", "zh eng", "zh iii", "zh ong",  // 390
    "zh ou", "zh u", "zh ua", "zh uai", "zh uan", "zh uang", "zh uei", "zh uen", "zh uo", "z ii",  // 400
    "z ong", "z ou", "z u", "z uan", "z uei", "z uen", "z uo", "eyl", "bl iyl", "sl iyl",  // 410
    "dl iyl", "iyl", "ehl fl", "jhl iyl", "eyl chl", "ayl", "jhl eyl", "kl eyl", "ehl ll", "ehl ml",  // 420
    "ehl nl", "owl", "pl iyl", "kl yuwl", "aal rl", "ehl sl", "tl iyl", "yuwl", "vl iyl", "dl ahl",  // 430
    "bl uhl", "ll yuwl", "ehl", "kl sl", "wl ayl", "zl iyl", "s ei", "j ei", "k iou", "nun",  // 440
    "nue", "so", "t ei", "to", "bun", "gi", "ho", "ko", "pe", "ra",  // 450
};
