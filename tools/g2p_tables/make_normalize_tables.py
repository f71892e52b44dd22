#!/usr/bin/env python3
"""Writes g2p/chinese/normalize_tables.{h,cpp}: the character tables of Chinese text
normalisation and word disambiguation as GBK byte strings (octal escapes).

Run from the repository root: python3 tools/g2p_tables/make_normalize_tables.py
"""
import sys


def c_string(text):
    out = []
    for b in text.encode("gbk"):
        if b >= 0x80 or b < 0x20:
            out.append("\\%03o" % b)
        elif chr(b) in '"\\':
            out.append("\\" + chr(b))
        else:
            out.append(chr(b))
    return '"' + "".join(out) + '"'


def rng(a, b):
    return "".join(chr(c) for c in range(ord(a), ord(b) + 1))


# Runs of two-byte characters, searched by position.
LISTS = [
    ("_g_szEndSymbolCHN", "。；！？：、"),
    ("_g_szNumberCHN", "０１２３４５６７８９．"),
    ("_g_szSpeCharCHN", "％～"),
    ("_g_szFormulaCHN", "＋－＝×／＜＞∶±≥≤"),
    ("_g_szMark", "·—…＼‘’「」『』“”〔〕〈〉（）【】〖〗［］｛｝《》"),
    ("_g_szOtherSymbolCHN", "＠＃＾＆＊＿◎…※─━–―§·　☆★○●◇◆□■△▲∴¤→"),
    ("_g_szListSymbolCHN", rng("⑴", "⑽") + rng("①", "⑩") + rng("⒈", "⒑") + rng("㈠", "㈩") + rng("Ⅰ", "Ⅹ") + rng("ⅰ", "ⅹ")),
    ("_g_szListSymbolTwentiesCHN", rng("⑾", "⒇") + rng("⒒", "⒛")),
    ("_g_pszMoneySymCHN", "￥＄￡"),
    ("_g_szUncollectedWord", "齄猋犇淩〇"),
    ("kCharFullComma", "，"),
    ("kCharFullPercent", "％"),
    ("kCharFullTilde", "～"),
    ("kCharFullX", "Ｘ"),
    ("kCharCircle", "○"),
]

WORDS = [
    ("_g_pszEndSymbolMeaning", "句号 分号 感叹号 问号 冒号 顿号"),
    ("_g_pszFormulaMeaning", "加上 减去 等于 乘 除以 小于 大于 冒号 加减 大于等于 小于等于"),
    ("_g_pszMarkMeaning", "点 破折号 省略号 反斜杠 左单引号 右单引号 左单引号 右单引号 左单引号 右单引号 左双引号 右双引号 "
                          "左六角括号 右六角括号 左尖括号 右尖括号 左小括号 右小括号 左实心中括号 右实心中括号 左空心中括号 "
                          "右实心中括号 左中括号 右中括号 左大括号 右大括号 左书名号 右书名号"),
    ("_g_szNumberCh", "一 二 三 四 五 六 七 八 九 十"),
    ("_g_szNumberTwentiesCh", "十一 十二 十三 十四 十五 十六 十七 十八 十九 二十"),
    ("_g_pszMoneySymMeaning", "元 美圆 英镑"),
    ("_g_szReplaceWord", "渣 飙 奔 凌 零"),
    ("_g_szKeywordGame", "赛事 比赛"),
]

# Words written by the steps, by name.
NAMED = [
    ("kWordEqual", "等于"), ("kWordGreater", "大于"), ("kWordLess", "小于"), ("kWordAt", "艾特"), ("kWordVersus", "对"),
    ("kWordZero", "零"), ("kWordTimes", "乘以"), ("kWordPlus", "加上"), ("kWordAdd", "加"), ("kWordMinus", " 减去"),
    ("kWordNegative", " 负"), ("kWordDivide", " 除以"), ("kWordOr", "或"), ("kWordFraction", "分之"),
    ("kWordPercent", "百分之"), ("kWordTo", "到"), ("kWordTill", "至"), ("kWordExtension", "转"),
    ("kWordPoint", "点"), ("kWordNumberSign", "号"), ("kWordHash", "井"), ("kWordKey", "键"),
    ("kWordComma", " 逗号"), ("kWordSquareMetre", "平方米"),
]

# Disambiguation rules: word, test, characters tested, change.
DISAMBIG = [
    ("一", "around", "", "amp"), ("没", "around", "", "amp"), ("不", "around", "", "amp"),
    ("里", "before", "东 西", "amp_before"), ("过头", "before_after", "中|彩", "split"),
    ("当", "before", "每", "split"), ("整地", "before", "完", "split"), ("目的", "before", "项 耀 炫", "split"),
    ("门将", "after", "会", "split"), ("实地", "before", "实", "split"), ("着手", "before", "拉", "split"),
    ("面的", "before", "方 下 上", "split"), ("失地", "before", "茫然若", "split"), ("的地", "before", "毫无目", "split"),
    ("重地", "before", "凝", "split"), ("着想", "before", "急", "split"), ("地点", "dian", "点 了", "split"),
    ("铺着", "always", "", "blank_before"), ("行将", "before", "银", "split"), ("即将", "before", "危机在", "split"),
    ("地上", "after", "了", "split"), ("明了", "before", "阐 表", "split"), ("求实", "before", "要", "split"),
    ("平等", "before", "郎", "split"), ("上将", "before_or_after", "赛|会 有", "split"), ("跑外", "before", "长", "split"),
    ("水能", "before", "胶", "split"), ("场站", "before", "机", "split"), ("得了", "before", "获", "split"),
    ("别是", "before", "分", "split"), ("地下", "after", "起来", "bar"), ("大队", "before", "加拿", "split"),
    ("送给", "before", "赠", "split"), ("台上", "before", "窗 阳", "split"), ("高地", "before", "过", "split"),
    ("协同", "before", "足", "split"), ("德国", "before", "实", "split"), ("地委", "after", "以", "split"),
    ("中和", "before", "面", "split"), ("行会", "before", "马良", "split"), ("行为", "before", "马良", "split"),
    ("因而", "before", "原", "split"), ("以免", "before", "可", "split"), ("有的", "before", "所", "split"),
    ("面的", "before", "环", "split"), ("生于", "before", "出", "split"), ("座号", "before", "星", "split"),
    ("地球", "before", "各", "split"), ("长成", "before", "委员", "split"), ("人才", "after", "不会", "split"),
    ("名将", "before", "排", "split"), ("北京", "before_and_after", "华|剧团", "split"), ("打电话", "before", "拨", "split"),
    ("重在", "after", "地上", "split"), ("任何", "before", "主", "split"), ("都是", "before", "昌", "split"),
    ("好在", "before", "最", "split"), ("想不到", "before", "揣", "split"),
]


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "g2p/chinese"
    head = ["#pragma once", "",
            "// Character tables of Chinese text normalisation and word disambiguation, GBK.",
            "// Written by tools/g2p_tables/make_normalize_tables.py; edit the script, not this file.", "",
            "#include <cstdint>", ""]
    body = ["// Written by tools/g2p_tables/make_normalize_tables.py; edit the script, not this file.",
            '#include "g2p/chinese/normalize_tables.h"', ""]
    for name, chars in LISTS:
        head.append("extern const char %s[%d];  // %s" % (name, len(chars.encode("gbk")) + 1, chars))
        body.append("const char %s[%d] = %s;" % (name, len(chars.encode("gbk")) + 1, c_string(chars)))
    for name, words in WORDS:
        w = words.split()
        head.append("extern const char* const %s[%d];" % (name, len(w)))
        body.append("const char* const %s[%d] = {%s};" % (name, len(w), ", ".join(c_string(x) for x in w)))
    for name, word in NAMED:
        head.append("extern const char %s[%d];  // %s" % (name, len(word.encode("gbk")) + 1, word))
        body.append("const char %s[%d] = %s;" % (name, len(word.encode("gbk")) + 1, c_string(word)))
    head += ["", "/// One rule of word disambiguation.",
             "struct disambig_rule {",
             "    const char* word;",
             "    const char* test;     // around, before, after, dian, always, before_or_after, before_and_after",
             "    const char* before[3];  // characters tested before the word (null-ended)",
             "    const char* after[3];   // characters tested after it",
             "    const char* change;   // amp, amp_before, split, blank_before, bar",
             "};",
             "extern const disambig_rule kDisambigRules[%d];" % len(DISAMBIG),
             "constexpr int kDisambigRuleCount = %d;" % len(DISAMBIG)]
    body.append("const disambig_rule kDisambigRules[%d] = {" % len(DISAMBIG))
    for word, test, chars, change in DISAMBIG:
        before, after = (chars.split("|") + [""])[:2] if "|" in chars else (
            (chars, "") if test == "before" else ("", chars))
        def arr(s):
            items = [c_string(x) for x in s.split()][:2]
            return "{" + ", ".join(items + ["nullptr"]) + "}"
        body.append('    {%s, "%s", %s, %s, "%s"},  // %s' % (c_string(word), test, arr(before), arr(after), change, word))
    body.append("};")
    with open(folder + "/normalize_tables.h", "w", encoding="utf-8") as f:
        f.write("\n".join(head) + "\n")
    with open(folder + "/normalize_tables.cpp", "w", encoding="utf-8") as f:
        f.write("\n".join(body) + "\n")


main()
