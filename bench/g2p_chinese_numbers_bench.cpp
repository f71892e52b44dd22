// Chinese number tagging: sentences per second through TextDigitalProcess over a set of
// number-bearing sentences (dates, times, telephone numbers, quantities, ranges, versions)
// and, for comparison, plain text without numbers.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "g2p/chinese/numbers/digit_process.h"
#include "tests/support/iconv_text.h"

namespace {

// The literals are UTF-8 while the tagger is fed GBK. The static lists convert them once, before
// run() starts its loop.
std::vector<std::string> gbk_all(const std::vector<std::string>& utf8) {
    std::vector<std::string> out;
    for (const auto& s : utf8) out.push_back(yk_test::gbk(s));
    return out;
}

const std::vector<std::string>& numbered() {
    static const std::vector<std::string> s = gbk_all({
        "会议日期是2008-8-8，时间8:30开始，预计持续到12:30。",
        "公元1998年到2008年间，这座城市的人口增长了30%。",
        "请拨打电话010-12345678-123或者热线400-810-8888咨询。",
        "这种苹果5公斤/袋，每袋售价约$100，比去年贵了3-5个百分点。",
        "明天气温20~30℃，上午08:00-12:30有小雨。",
        "坐302路公交车到192.168.0.1对面的大楼，邮编100080。",
        "比分3:1，2008-2009赛季他们一共赢了25场比赛。",
        "新版本3.0版已于2008.12.25发布，下载速度可达5km/h。",
        "股票600519今天上涨了3.50元，成交量达到12345678股。",
        "他的手机号码是13912345678，分机号是8888。",
    });
    return s;
}

const std::vector<std::string>& plain() {
    // Some of these sentences contain a hyphen or an asterisk but no digits, so symbols that also
    // occur in number expressions are covered here as well.
    static const std::vector<std::string> s = gbk_all({
        "今天天气很好，我们一起去公园散步吧。",
        "这本书讲述了一个关于友谊和勇气的故事。",
        "北京-上海的高速列车每天都有很多班次。",
        "张*三说他明天不能来参加会议了。",
    });
    return s;
}

void run(benchmark::State& state, const std::vector<std::string>& sentences) {
    TTEXTHANDLECHS* handle = TextInitialCHS(nullptr, 0);
    // Both buffers are allocated at full size up front; assign() then reuses the capacity of
    // source, so copying a sentence that fits allocates nothing inside the timed loop.
    std::vector<char> source(kDigitTargetSize), target(kDigitTargetSize);
    size_t done = 0;
    for (auto _ : state) {
        for (const auto& s : sentences) {
            source.assign(s.begin(), s.end());
            // The call receives no source length, so the text must end in a zero byte. assign()
            // has cut source to the sentence, which puts the terminator right behind it and leaves
            // nothing of a longer predecessor.
            source.push_back('\0');
            if (TextDigitalProcess(handle, source.data(), target.data(), target.size()) != 1) {
                state.SkipWithError("tagging failed");
                break;
            }
            benchmark::DoNotOptimize(target.data());
        }
        // Counts sentences rather than passes: 100 passes over the ten numbered sentences add
        // 1000.
        done += sentences.size();
    }
    TextFreeCHS(handle);
    state.counters["sentences_per_s"] = benchmark::Counter(static_cast<double>(done), benchmark::Counter::kIsRate);
}

void BM_TagNumberSentences(benchmark::State& state) { run(state, numbered()); }
// This set has four sentences against ten in the other, so compare sentences_per_s and not the
// time per iteration.
void BM_TagPlainSentences(benchmark::State& state) { run(state, plain()); }

BENCHMARK(BM_TagNumberSentences);
BENCHMARK(BM_TagPlainSentences);

}  // namespace
