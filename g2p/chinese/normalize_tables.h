#pragma once

// Character tables of Chinese text normalisation and word disambiguation, GBK.
// Written by tools/g2p_tables/make_normalize_tables.py; edit the script, not this file.

#include <cstdint>

extern const char _g_szEndSymbolCHN[13];  // 。；！？：、
extern const char _g_szNumberCHN[23];  // ０１２３４５６７８９．
extern const char _g_szSpeCharCHN[5];  // ％～
extern const char _g_szFormulaCHN[23];  // ＋－＝×／＜＞∶±≥≤
extern const char _g_szMark[57];  // ·—…＼‘’「」『』“”〔〕〈〉（）【】〖〗［］｛｝《》
extern const char _g_szOtherSymbolCHN[59];  // ＠＃＾＆＊＿◎…※─━–―§·　☆★○●◇◆□■△▲∴¤→
extern const char _g_szListSymbolCHN[121];  // ⑴⑵⑶⑷⑸⑹⑺⑻⑼⑽①②③④⑤⑥⑦⑧⑨⑩⒈⒉⒊⒋⒌⒍⒎⒏⒐⒑㈠㈡㈢㈣㈤㈥㈦㈧㈨㈩ⅠⅡⅢⅣⅤⅥⅦⅧⅨⅩⅰⅱⅲⅳⅴⅵⅶⅷⅸⅹ
extern const char _g_szListSymbolTwentiesCHN[41];  // ⑾⑿⒀⒁⒂⒃⒄⒅⒆⒇⒒⒓⒔⒕⒖⒗⒘⒙⒚⒛
extern const char _g_pszMoneySymCHN[7];  // ￥＄￡
extern const char _g_szUncollectedWord[11];  // 齄猋犇淩〇
extern const char kCharFullComma[3];  // ，
extern const char kCharFullPercent[3];  // ％
extern const char kCharFullTilde[3];  // ～
extern const char kCharFullX[3];  // Ｘ
extern const char kCharCircle[3];  // ○
extern const char* const _g_pszEndSymbolMeaning[6];
extern const char* const _g_pszFormulaMeaning[11];
extern const char* const _g_pszMarkMeaning[28];
extern const char* const _g_szNumberCh[10];
extern const char* const _g_szNumberTwentiesCh[10];
extern const char* const _g_pszMoneySymMeaning[3];
extern const char* const _g_szReplaceWord[5];
extern const char* const _g_szKeywordGame[2];
extern const char kWordEqual[5];  // 等于
extern const char kWordGreater[5];  // 大于
extern const char kWordLess[5];  // 小于
extern const char kWordAt[5];  // 艾特
extern const char kWordVersus[3];  // 对
extern const char kWordZero[3];  // 零
extern const char kWordTimes[5];  // 乘以
extern const char kWordPlus[5];  // 加上
extern const char kWordAdd[3];  // 加
extern const char kWordMinus[6];  //  减去
extern const char kWordNegative[4];  //  负
extern const char kWordDivide[6];  //  除以
extern const char kWordOr[3];  // 或
extern const char kWordFraction[5];  // 分之
extern const char kWordPercent[7];  // 百分之
extern const char kWordTo[3];  // 到
extern const char kWordTill[3];  // 至
extern const char kWordExtension[3];  // 转
extern const char kWordPoint[3];  // 点
extern const char kWordNumberSign[3];  // 号
extern const char kWordHash[3];  // 井
extern const char kWordKey[3];  // 键
extern const char kWordComma[6];  //  逗号
extern const char kWordSquareMetre[7];  // 平方米

/// One rule of word disambiguation.
struct disambig_rule {
    const char* word;
    const char* test;     // around, before, after, dian, always, before_or_after, before_and_after
    const char* before[3];  // characters tested before the word (null-ended)
    const char* after[3];   // characters tested after it
    const char* change;   // amp, amp_before, split, blank_before, bar
};
extern const disambig_rule kDisambigRules[58];
constexpr int kDisambigRuleCount = 58;
