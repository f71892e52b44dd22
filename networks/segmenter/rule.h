#pragma once

// Segmenter rules file: named word lists ("sections") whose bits mark special words, and
// ratios that weigh two adjacent words of a scored path by attribute and length.
// Loaded once, then read-only; the reference count is atomic so forked segmenters may
// share the rules across threads.
#include <atomic>

#include "networks/segmenter/xtree.h"

#define SCWS_RULE_MAX 32
#define SCWS_RULE_SPECIAL 0x80000000u
#define SCWS_RULE_NOSTATS 0x40000000u

#define SCWS_ZRULE_NONE 0x00
#define SCWS_ZRULE_PREFIX 0x01
#define SCWS_ZRULE_SUFFIX 0x02
#define SCWS_ZRULE_INCLUDE 0x04
#define SCWS_ZRULE_EXCLUDE 0x08
#define SCWS_ZRULE_RANGE 0x10

struct scws_rule_item {
    short flag;  // SCWS_ZRULE_* bits
    char zmin;   // character counts of "znum"
    char zmax;
    char name[17];
    char attr[3];       // "un" by default
    float tf;           // 5.0 by default
    float idf;          // 3.5 by default
    unsigned int bit;   // the section's bit
    unsigned int inc;   // bits of the sections named by "include"
    unsigned int exc;   // bits of the sections named by "exclude"
};
typedef scws_rule_item* rule_item_t;

struct scws_rule_attr {
    char attr1[2];  // a second character 0 matches any
    char attr2[2];
    unsigned char npath[2];  // piece lengths (units less one); 255 matches any
    short ratio;             // at least 1
    scws_rule_attr* next;
};
typedef scws_rule_attr* rule_attr_t;

struct scws_rule {
    xtree_t tree;  // word -> its section item
    rule_attr_t attr;
    scws_rule_item items[SCWS_RULE_MAX];
    int count;  // sections in use
    std::atomic<int> ref;
};
typedef scws_rule* rule_t;

/// Loads a rules file, splitting single-character lines with the charset table `mblen`;
/// null when it cannot be read.
rule_t scws_rule_new(const char* fpath, const unsigned char* mblen);
/// One more reference; returns `r`.
rule_t scws_rule_fork(rule_t r);
/// One reference less; the rules are freed at 0 (null allowed).
void scws_rule_free(rule_t r);
/// The section item of a word, or null.
rule_item_t scws_rule_get(rule_t r, const char* str, int len);
/// 1 when the word's section bit has any of `bit`, else 0 (also without rules).
int scws_rule_checkbit(rule_t r, const char* str, int len, unsigned int bit);
/// The ratio of the first entry matching the two attributes and piece lengths, else 1.
int scws_rule_attr_ratio(rule_t r, const char* attr1, const char* attr2, const unsigned char* npath);
/// The include/exclude test of a section item for a word: 0 or 1.
int scws_rule_check(rule_t r, rule_item_t cr, const char* str, int len);
