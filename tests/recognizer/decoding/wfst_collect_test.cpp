#include "recognizer/decoding/wfst_collect.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "recognizer/decoding/wfst_network_build.h"
#include "tests/support/gram_image.h"

namespace {

using DX_SR::DecoderConfigFactory;
using DX_SR::NetCollect;
using DX_SR::WfstCollect;
using DX_SR::WFSTPairFactory;

// Grammar labels LVCSR_0 11, $name 12, $place 13; expand: hello 14, #phi 15.
// Slots: 0 LVCSR_0, 1 $name, 2 $place, 3 hello (the end of the expand range minus 1 is 15).
const char kAlphabet[] =
    "eps 0\nstart 5\nend 6\nshort_pause_symbol 2\nhmm_label_range 3\nmono_label_range 5\n"
    "word_label_range 11\nclass_label_range 11\ngrammar_label_range 14\nexpand_label_range 16\nentry_cnt 16\n"
    "<eps> <eps>\nh1 h1\nsp sp\na a\nb b\n<s> <s>\n</s> </s>\ngo_0 go\nrun_0 run\nran_0 ran\nhi_0 hi\n"
    "LVCSR_0 LVCSR_0\n$name $name\n$place $place\nhello hello\n#phi #phi\n";

// Text networks: "from to input output cost" lines, then final states.
Juicer::WFSTNetwork* build(const std::string& text, const DX_SR::Alphabet* alphabet) {
    DX_SR::WFSTNetworkBuild builder;
    Juicer::WFSTNetwork* net = builder.build_from_str(text, alphabet, 1.0f, 0.0f);
    EXPECT_NE(net, nullptr) << text;
    return net;
}

std::unique_ptr<DX_SR::GramWfstNetwork> gram() {
    auto net = std::make_unique<DX_SR::GramWfstNetwork>();
    std::istringstream in(yk_test::gram_image({{{1, -1.0f, 7}}, {}}, {{1, 0.0f}}));
    EXPECT_EQ(net->read_stream(in), 0);
    return net;
}

class WfstCollectTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (WFSTPairFactory::WFST_pair* p : {&a, &b}) {
            p->alphabet = std::make_unique<DX_SR::Alphabet>();
            std::istringstream text(kAlphabet);
            text >> *p->alphabet;
            ASSERT_EQ(p->alphabet->verify(), 0);
        }
        // Set A: main network entered by LVCSR_0, with a grammar pair.
        a.wfst_network.reset(build("0 1 11 0 0\n1 2 1 7 0\n2\n", a.alphabet.get()));
        a.gram_wfst = gram();
        a.reverse_gram_wfst = gram();
        // Set B: main network entered by $place and a child entered by $name; no grammars.
        b.wfst_network.reset(build("0 1 13 0 0\n1 2 2 8 0\n2\n", b.alphabet.get()));
        b.child_wfst_network.reset(build("0 1 12 0 0\n1 2 1 9 0\n2\n", b.alphabet.get()));
        config.wfst_pairs[0] = &a;
        config.wfst_pairs[1] = &b;
        config.wfst_pair_num = 2;
        testing::internal::CaptureStderr();
        nets = std::make_unique<NetCollect>(config, false);
        collect_warning = testing::internal::GetCapturedStderr();
        collect = std::make_unique<WfstCollect>(*nets);
    }
    const DX_SR::Alphabet* alphabet() const { return a.alphabet.get(); }

    WFSTPairFactory::WFST_pair a, b;
    DecoderConfigFactory::Decoder_config config;
    std::unique_ptr<NetCollect> nets;
    std::unique_ptr<WfstCollect> collect;
    std::string collect_warning;
};

TEST_F(WfstCollectTest, NetCollectEntries) {
    ASSERT_EQ(nets->get_net_num(), 2);
    NetCollect::Net** entries = nets->get_nets();
    EXPECT_EQ(entries[0]->network, a.wfst_network.get());
    EXPECT_NE(entries[0]->demandWfst, nullptr);
    EXPECT_EQ(entries[0]->demandWfst->gram, a.gram_wfst.get());
    EXPECT_EQ(entries[0]->demandWfst->reverseGram, a.reverse_gram_wfst.get());
    EXPECT_EQ(entries[1]->demandWfst, nullptr);
    EXPECT_EQ(entries[1]->childNetwork, b.child_wfst_network.get());
    EXPECT_NE(collect_warning.find("src/WfstCollector:305:Warning: gramDecoder is not set "), std::string::npos);

    testing::internal::CaptureStderr();
    try {
        NetCollect strict(config, true);
        ADD_FAILURE() << "a set without grammars was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "error, gramDecoder need gram wfst and the reverse gram wfst ");
    }
    testing::internal::GetCapturedStderr();
    DecoderConfigFactory::Decoder_config empty;
    try {
        NetCollect none(empty, false);
        ADD_FAILURE() << "no network sets accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "error, 0 wfst pairs ");
    }
    DecoderConfigFactory::Decoder_config gap;
    gap.wfst_pair_num = 1;
    EXPECT_THROW(NetCollect(gap, false), std::runtime_error) << "an empty slot below the count";
}

TEST_F(WfstCollectTest, BaseTables) {
    EXPECT_EQ(collect->len(), 4);
    EXPECT_EQ(collect->first_label(), 11);
    EXPECT_EQ(collect->end_label(), 15);
    Juicer::WFSTNetwork** n = collect->get_nets();
    const Juicer::WFSTTransition** s = collect->get_starters();
    int* index = collect->get_index();
    DX_SR::OnDemandWfst** od = collect->get_demand_wfst();
    EXPECT_EQ(n[0], a.wfst_network.get());
    EXPECT_EQ(s[0], a.wfst_network->transitions);
    EXPECT_EQ(index[0], 0);
    EXPECT_EQ(od[0], nets->get_nets()[0]->demandWfst.get());
    EXPECT_EQ(n[1], b.child_wfst_network.get());
    EXPECT_EQ(index[1], 1);
    EXPECT_EQ(n[2], b.wfst_network.get());
    EXPECT_EQ(od[2], nullptr);
    EXPECT_EQ(n[3], nullptr);
    EXPECT_EQ(s[3], nullptr);
    EXPECT_EQ(index[3], -1);
}

TEST_F(WfstCollectTest, Availability) {
    collect->set_available(nullptr, 0);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(collect->get_starters()[k], nullptr) << k;
    const int labels[] = {12, 99, 3};
    collect->set_available(labels, 3);
    EXPECT_EQ(collect->get_starters()[0], nullptr);
    EXPECT_EQ(collect->get_starters()[1], b.child_wfst_network->transitions);
    EXPECT_EQ(collect->get_starters()[2], nullptr);
    collect->set_available(1) /* slot number, not a label: ignored */;
    EXPECT_EQ(collect->get_starters()[1], b.child_wfst_network->transitions);
    collect->set_available(13);
    EXPECT_EQ(collect->get_starters()[1], nullptr);
    EXPECT_EQ(collect->get_starters()[2], b.wfst_network->transitions);
    collect->reset();
    EXPECT_EQ(collect->get_starters()[0], a.wfst_network->transitions);
}

TEST_F(WfstCollectTest, ChildNetworksEnteredAndLeftByLabel) {
    // Initial arcs with $name and hello: an empty names text installs both.
    Juicer::WFSTNetwork* child = build("0 1 12 0 0\n0 1 14 0 0\n1 2 1 10 0\n2\n", alphabet());
    testing::internal::CaptureStderr();
    ASSERT_EQ(collect->add_child_network(child, ""), 1);
    EXPECT_EQ(collect->get_nets()[1], child);
    EXPECT_EQ(collect->get_nets()[3], child);
    EXPECT_EQ(collect->get_starters()[3], child->transitions + 1);
    EXPECT_EQ(collect->get_index()[3], 0);
    EXPECT_EQ(collect->get_demand_wfst()[1], nullptr);

    // Shared by two slots: deleted only when the last one is cleared.
    EXPECT_EQ(collect->remove_child_network("$name"), 1);
    EXPECT_EQ(collect->get_nets()[1], nullptr);
    EXPECT_EQ(collect->get_nets()[3], child);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("delete net"), std::string::npos);
    testing::internal::CaptureStderr();
    EXPECT_EQ(collect->remove_child_network("hello"), 1);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("src/WfstCollector:253 delete net"), std::string::npos) << err;

    // The main slot is never removed; the result says so.
    testing::internal::CaptureStderr();
    EXPECT_EQ(collect->remove_child_network("LVCSR_0 nonsense"), 0);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[INFO ] src/WfstCollector:227 Remvoe child net failed,Invald child net name : LVCSR_0 "),
              std::string::npos);
    EXPECT_NE(err.find("Invald child net name : nonsense "), std::string::npos);
    EXPECT_EQ(collect->get_nets()[0], a.wfst_network.get());

    // Only the named slot takes a network whose arcs carry two labels.
    Juicer::WFSTNetwork* named = build("0 1 12 0 0\n0 1 14 0 0\n1\n", alphabet());
    testing::internal::CaptureStderr();
    ASSERT_EQ(collect->add_child_network(named, "hello"), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(collect->get_nets()[1], nullptr);
    EXPECT_EQ(collect->get_nets()[3], named);
    collect->reset();  // the collection still owns and frees it
    EXPECT_EQ(collect->get_nets()[3], nullptr);
}

TEST_F(WfstCollectTest, RejectedChildNetworksChangeNothing) {
    const struct {
        const char* text;
        const char* names;
        const char* message;
    } cases[] = {
        {"0 1 12 0 0\n1\n", "bogus $name",
         "[ERROR] src/WfstCollector:174 Invalid child net name: bogus ,maybe net information not compatiable with "
         "env.."},
        {"0 1 12 0 0\n0 1 7 0 0\n1\n", "", "[ERROR] src/WfstCollector:187 Invalid child Net ID: 7 "},
        {"0 1 12 0 0\n1\n", "", "[DEBUG] src/WfstCollector:156 empty child net added"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<Juicer::WFSTNetwork> child(build(c.text, alphabet()));
        if (std::string(c.message).find("empty") != std::string::npos) child->initState = 1;  // no initial arcs
        testing::internal::CaptureStderr();
        EXPECT_EQ(collect->add_child_network(child.get(), c.names), 0) << c.text;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_EQ(collect->get_nets()[1], b.child_wfst_network.get()) << c.text;
    }
    // An HMM label beyond the model's HMMs (label 2 is HMM 1 of a one-HMM model).
    collect->set_hmm_count(1);
    std::unique_ptr<Juicer::WFSTNetwork> child(build("0 1 12 0 0\n1 2 2 0 0\n2\n", alphabet()));
    testing::internal::CaptureStderr();
    EXPECT_EQ(collect->add_child_network(child.get(), ""), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("network input label 2 names no HMM of the model (1 HMMs)"),
              std::string::npos);
    collect->set_hmm_count(2);
    testing::internal::CaptureStderr();
    EXPECT_EQ(collect->add_child_network(child.release(), ""), 1);
    testing::internal::GetCapturedStderr();
}

TEST_F(WfstCollectTest, MainNetworkReplacedUntilReset) {
    std::unique_ptr<Juicer::WFSTNetwork> ref(build("0 1 11 0 0\n1 2 1 8 0\n2\n", alphabet()));
    collect->set_main_network(ref.get(), nullptr);
    EXPECT_EQ(collect->get_nets()[0], ref.get());
    EXPECT_EQ(collect->get_starters()[0], ref->transitions);
    EXPECT_EQ(collect->get_demand_wfst()[0], nullptr);
    EXPECT_EQ(collect->get_index()[0], 0);
    EXPECT_NE(collect->get_base_demand_wfst()[0], nullptr);
    collect->reset();
    EXPECT_EQ(collect->get_nets()[0], a.wfst_network.get());
    EXPECT_EQ(collect->get_demand_wfst()[0], nets->get_nets()[0]->demandWfst.get());
}

// Which set's networks fill the slots, by the set the collection is built for and its
// scope. Set C enters through LVCSR_0 like A; B enters $place and (child) $name.
TEST_F(WfstCollectTest, OwnSetHoldsSharedSlotsOrIsSearchedAlone) {
    WFSTPairFactory::WFST_pair c;
    c.alphabet = std::make_unique<DX_SR::Alphabet>();
    std::istringstream text(kAlphabet);
    text >> *c.alphabet;
    ASSERT_EQ(c.alphabet->verify(), 0);
    c.wfst_network.reset(build("0 1 11 0 0\n1 2 1 10 0\n2\n", c.alphabet.get()));
    config.wfst_pairs[2] = &c;
    config.wfst_pair_num = 3;
    testing::internal::CaptureStderr();
    NetCollect three(config, false);
    testing::internal::GetCapturedStderr();
    const Juicer::WFSTNetwork* A = a.wfst_network.get();
    const Juicer::WFSTNetwork* B = b.wfst_network.get();
    const Juicer::WFSTNetwork* Bc = b.child_wfst_network.get();
    const Juicer::WFSTNetwork* C = c.wfst_network.get();
    using Scope = WfstCollect::SetScope;
    struct Case {
        int own;
        Scope scope;
        std::vector<const Juicer::WFSTNetwork*> slots;  // slots 0 .. 3
        std::vector<int> index;
    };
    const Case cases[] = {
        {0, Scope::kEverySet, {A, Bc, B, nullptr}, {0, 1, 1, -1}},
        {2, Scope::kEverySet, {C, Bc, B, nullptr}, {2, 1, 1, -1}},
        {1, Scope::kEverySet, {C, Bc, B, nullptr}, {2, 1, 1, -1}},  // A and C share slot 0: the later one
        {0, Scope::kOwnSetOnly, {A, nullptr, nullptr, nullptr}, {0, -1, -1, -1}},
        {1, Scope::kOwnSetOnly, {nullptr, Bc, B, nullptr}, {-1, 1, 1, -1}},
        {2, Scope::kOwnSetOnly, {C, nullptr, nullptr, nullptr}, {2, -1, -1, -1}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "own " << k.own << (k.scope == Scope::kOwnSetOnly ? " alone" : ""));
        WfstCollect w(three, k.own, k.scope);
        ASSERT_EQ(w.len(), 4);
        for (int slot = 0; slot < 4; ++slot) {
            const Juicer::WFSTNetwork* net = k.slots[static_cast<std::size_t>(slot)];
            EXPECT_EQ(w.get_nets()[slot], net) << slot;
            EXPECT_EQ(w.get_starters()[slot], net != nullptr ? net->transitions : nullptr) << slot;
            EXPECT_EQ(w.get_index()[slot], k.index[static_cast<std::size_t>(slot)]) << slot;
        }
        EXPECT_EQ(w.get_base_demand_wfst()[0], k.slots[0] == A ? three.get_nets()[0]->demandWfst.get() : nullptr);
    }
    for (int own : {-1, 3}) {
        try {
            WfstCollect w(three, own);
            ADD_FAILURE() << "own set " << own << " accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "error, wfst pair index names no network set ");
        }
    }
}

}  // namespace
