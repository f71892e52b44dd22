/*
 * Checks how networks from several sets are laid out in slots by entry label, and how child
 * networks, the main network and the list of open labels change those slots until a reset brings
 * back the base tables. Small text networks over one shared alphabet feed a NetCollect, and a
 * WfstCollect built on it exposes parallel tables of networks, start arcs, set numbers and
 * on-demand grammars. The slot of a label is the label minus 11. Hand-written cases pin return
 * values and log messages, and a random test compares the tables with a model after each command
 * while logging when networks are destroyed.
 */
#include "recognizer/decoding/wfst_collect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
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
    // The caller owns the returned network: it either keeps it in a unique_ptr or hands it to a
    // collection that accepts it.
    DX_SR::WFSTNetworkBuild builder;
    Juicer::WFSTNetwork* net = builder.build_from_str(text, alphabet, 1.0f, 0.0f);
    EXPECT_NE(net, nullptr) << text;
    return net;
}

// Reads a tiny grammar from an in-memory image. Each call returns a separate object, so a test can
// tell the forward grammar from the reverse one by address.
std::unique_ptr<DX_SR::GramWfstNetwork> gram() {
    auto net = std::make_unique<DX_SR::GramWfstNetwork>();
    std::istringstream in(yk_test::gram_image({{{1, -1.0f, 7}}, {}}, {{1, 0.0f}}));
    EXPECT_EQ(net->read_stream(in), 0);
    return net;
}

// Holds two network sets and the collections built over them. Members are destroyed in reverse
// order of declaration, so collect goes before nets, and both go before the sets a and b whose
// networks their tables point to.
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
        // Set B has no grammars, which makes the lenient NetCollect print a warning. It is kept
        // here so that NetCollectEntries can check its text.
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

// The lenient mode accepts a set without grammars and leaves its demandWfst null, while the strict
// mode throws for the same configuration.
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
    // The capture has to be closed even though its text is not wanted, because GoogleTest allows
    // one stderr capture at a time.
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

// Entry label 12 leads to slot 1 and 13 to slot 2, both filled by set B and so carrying index 1.
// No network starts with hello (14), so slot 3 stays null with index -1. The end label 15 is one
// past the last slot's label, giving 15 - 11 = 4 slots.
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
    // An empty list closes all the slots by nulling their start arcs.
    collect->set_available(nullptr, 0);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(collect->get_starters()[k], nullptr) << k;
    // Label 12 opens slot 1; 99 and 3 lie outside 11..14 and are skipped without failing the call.
    const int labels[] = {12, 99, 3};
    collect->set_available(labels, 3);
    EXPECT_EQ(collect->get_starters()[0], nullptr);
    EXPECT_EQ(collect->get_starters()[1], b.child_wfst_network->transitions);
    EXPECT_EQ(collect->get_starters()[2], nullptr);
    // The list form closes all slots before it opens the named ones, but a single label outside
    // the range leaves the open slot open.
    collect->set_available(1) /* slot number, not a label: ignored */;
    EXPECT_EQ(collect->get_starters()[1], b.child_wfst_network->transitions);
    // A valid single label becomes the only open one, so slot 1 closes as slot 2 opens.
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
    // A result of 1 means the collection now owns the child, so the test must not delete it.
    ASSERT_EQ(collect->add_child_network(child, ""), 1);
    EXPECT_EQ(collect->get_nets()[1], child);
    EXPECT_EQ(collect->get_nets()[3], child);
    // The hello arc is the second arc out of the initial state, so slot 3 starts one transition
    // further on, at label 14 - 11 = 3.
    EXPECT_EQ(collect->get_starters()[3], child->transitions + 1);
    // An installed child carries index 0, where the empty base slot had -1.
    EXPECT_EQ(collect->get_index()[3], 0);
    EXPECT_EQ(collect->get_demand_wfst()[1], nullptr);

    // Shared by two slots: deleted only when the last one is cleared.
    EXPECT_EQ(collect->remove_child_network("$name"), 1);
    EXPECT_EQ(collect->get_nets()[1], nullptr);
    EXPECT_EQ(collect->get_nets()[3], child);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("delete net"), std::string::npos);
    testing::internal::CaptureStderr();
    // This clears the last slot that names the child, so it is deleted during the call and the
    // pointer must not be used afterwards.
    EXPECT_EQ(collect->remove_child_network("hello"), 1);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("src/WfstCollector:253 delete net"), std::string::npos) << err;

    // The main slot is never removed; the result says so.
    testing::internal::CaptureStderr();
    // Both names are tried and each gets its own message; the bad second name is reported even
    // though the first was already refused.
    EXPECT_EQ(collect->remove_child_network("LVCSR_0 nonsense"), 0);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[INFO ] src/WfstCollector:227 Remvoe child net failed,Invald child net name : LVCSR_0 "),
              std::string::npos);
    EXPECT_NE(err.find("Invald child net name : nonsense "), std::string::npos);
    EXPECT_EQ(collect->get_nets()[0], a.wfst_network.get());

    // Only the named slot takes a network whose arcs carry two labels.
    Juicer::WFSTNetwork* named = build("0 1 12 0 0\n0 1 14 0 0\n1\n", alphabet());
    testing::internal::CaptureStderr();
    // The names text picks label 14 alone, so the $name arc is not installed and slot 1 stays
    // empty from the removal above.
    ASSERT_EQ(collect->add_child_network(named, "hello"), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(collect->get_nets()[1], nullptr);
    EXPECT_EQ(collect->get_nets()[3], named);
    collect->reset();  // the collection still owns and frees it
    EXPECT_EQ(collect->get_nets()[3], nullptr);
}

// In the first two cases something valid stands beside the bad part: $name after bogus, or label
// 12 before label 7. Slot 1 must still hold set B's child afterwards, so a rejection may not leave
// a half-done installation.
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
        // A rejected network stays with the caller, hence the unique_ptr and the plain get() in
        // the call.
        std::unique_ptr<Juicer::WFSTNetwork> child(build(c.text, alphabet()));
        // State 1 is final and has no outgoing arcs, so starting there gives a network without
        // entry labels.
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
    // With two HMMs the same network is accepted, since input label 2 stands for HMM 1 and the
    // valid numbers are now 0 and 1.
    collect->set_hmm_count(2);
    testing::internal::CaptureStderr();
    // Ownership is given up before the result is known, which is right only because this call is
    // expected to succeed.
    EXPECT_EQ(collect->add_child_network(child.release(), ""), 1);
    testing::internal::GetCapturedStderr();
}

TEST_F(WfstCollectTest, MainNetworkReplacedUntilReset) {
    std::unique_ptr<Juicer::WFSTNetwork> ref(build("0 1 11 0 0\n1 2 1 8 0\n2\n", alphabet()));
    // The main network is lent, not given: ref keeps ownership. The null second argument leaves
    // slot 0 without an on-demand grammar.
    collect->set_main_network(ref.get(), nullptr);
    EXPECT_EQ(collect->get_nets()[0], ref.get());
    EXPECT_EQ(collect->get_starters()[0], ref->transitions);
    EXPECT_EQ(collect->get_demand_wfst()[0], nullptr);
    EXPECT_EQ(collect->get_index()[0], 0);
    // Only the current table changed; the base table still holds set A's grammar for the reset to
    // restore.
    EXPECT_NE(collect->get_base_demand_wfst()[0], nullptr);
    // Resetting before ref goes out of scope also keeps slot 0 from pointing at a destroyed
    // network.
    collect->reset();
    EXPECT_EQ(collect->get_nets()[0], a.wfst_network.get());
    EXPECT_EQ(collect->get_demand_wfst()[0], nets->get_nets()[0]->demandWfst.get());
}

// Which set's networks fill the slots, by the set the collection is built for and its
// scope. Set C enters through LVCSR_0 like A; B enters $place and (child) $name.
TEST_F(WfstCollectTest, OwnSetHoldsSharedSlotsOrIsSearchedAlone) {
    // Declared before three, so set C outlives the collection built over its networks.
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
    // One expected layout: the network in each slot and the number of the set it came from, with
    // -1 for an empty slot.
    struct Case {
        int own;
        Scope scope;
        std::vector<const Juicer::WFSTNetwork*> slots;  // slots 0 .. 3
        std::vector<int> index;
    };
    // Sets A and C compete for slot 0. With all sets in scope the own set wins it, so own 0 gives
    // A and own 2 gives C. Own 1 has no claim there, and C takes it. With the own set alone, slots
    // that it does not enter stay empty.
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
        // Set A is the only one with grammars, so slot 0 has an on-demand grammar just when A's
        // network fills it.
        EXPECT_EQ(w.get_base_demand_wfst()[0], k.slots[0] == A ? three.get_nets()[0]->demandWfst.get() : nullptr);
    }
    // The two values lie just outside the valid set numbers 0..2.
    for (int own : {-1, 3}) {
        try {
            WfstCollect w(three, own);
            ADD_FAILURE() << "own set " << own << " accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "error, wfst pair index names no network set ");
        }
    }
}

// A network that writes its number into a log when it is destroyed.
struct Tracked : Juicer::WFSTNetwork {
    // The log is borrowed and must outlive the network, because the destructor writes to it.
    Tracked(int number, std::vector<int>* log) : id(number), deaths(log) {}
    // The override compiles only if the base destructor is virtual, so a delete through a
    // Juicer::WFSTNetwork pointer is logged too.
    ~Tracked() override { deaths->push_back(id); }
    int id;
    std::vector<int>* deaths;
};

// Random commands against the slot tables worked out here from the commands alone, and
// the lives of the child networks: the collection deletes only networks it took, once,
// never one that a slot, the base tables or the running search's list still names, and
// every one no longer named after a reset; with the collection the rest go. The main
// network a decoder installs stays the decoder's.
TEST_F(WfstCollectTest, RandomCommandsKeepTablesAndNetworkLives) {
    // names and name_labels run in parallel; -1 marks the name that the alphabet does not know.
    const char* const names[] = {"$name", "$place", "hello", "LVCSR_0", "bogus"};
    const int name_labels[] = {12, 13, 14, 11, -1};
    std::mt19937 rng(17);
    std::vector<int> deaths;
    int next_id = 0;
    int tables_checked = 0, deleted_by_collection = 0;
    // Builds a network with one arc from state 0 per given label. The builder returns the base
    // type, so the content goes through the binary format into a Tracked that can report its own
    // destruction.
    auto make = [&](const std::vector<int>& initial_labels) {
        std::ostringstream text;
        for (int label : initial_labels) text << "0 1 " << label << " 0 0\n";
        text << "1 2 1 7 0\n2\n";
        std::unique_ptr<Juicer::WFSTNetwork> built(build(text.str(), alphabet()));
        std::stringstream bytes;
        EXPECT_EQ(built->writeBinary(bytes), 0);
        auto net = std::make_unique<Tracked>(next_id++, &deaths);
        EXPECT_EQ(net->readBinary(bytes), 0);
        return net;
    };
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(trial);
        auto local = std::make_unique<WfstCollect>(*nets);
        // One row across the four parallel tables. The defaulted comparison goes by address, so an
        // equal network at another place does not count as the same.
        struct Slot {
            const Juicer::WFSTNetwork* net;
            const Juicer::WFSTTransition* start;
            int index;
            const DX_SR::OnDemandWfst* od;
            bool operator==(const Slot&) const = default;
        };
        // base is the state a reset must restore; cur is the model's view after each command.
        std::vector<Slot> base, cur;
        for (int k = 0; k < 4; ++k)
            base.push_back({local->get_nets()[k], local->get_starters()[k], local->get_index()[k],
                            local->get_demand_wfst()[k]});
        cur = base;
        std::set<int> owned;                         // taken by the collection, not yet deleted
        std::map<const Juicer::WFSTNetwork*, int> id_of;
        std::vector<const Juicer::WFSTNetwork*> in_use;
        std::vector<std::unique_ptr<Tracked>> mains;  // the decoder's own main networks
        // Tells whether the base tables, the current tables or the last in-use list still refer to
        // the network with this number. Such a network must not be deleted.
        auto named = [&](int id) {
            for (const auto& v : {base, cur})
                for (const Slot& s : v)
                    if (s.net != nullptr && id_of.count(s.net) != 0 && id_of[s.net] == id) return true;
            for (const auto* n : in_use)
                if (id_of.count(n) != 0 && id_of[n] == id) return true;
            return false;
        };
        testing::internal::CaptureStderr();
        for (int step = 0; step < 60; ++step) {
            const int op = static_cast<int>(rng() % 7);
            // Marks the end of the log before the command, so that the check below looks only at
            // deaths this step caused.
            std::size_t seen = deaths.size();
            if (op <= 1) {
                std::vector<int> labels;
                const int n = 1 + static_cast<int>(rng() % 3);
                // Label 5 turns up now and then to force a rejection; the other labels cover all
                // four slots, including the main one.
                for (int i = 0; i < n; ++i) labels.push_back(rng() % 9 == 0 ? 5 : 11 + static_cast<int>(rng() % 4));
                std::unique_ptr<Tracked> child = make(labels);
                std::set<int> wanted;
                std::string list;
                bool known = true;
                // Draws zero to two names. With none, wanted stays empty and each initial arc is
                // installed.
                for (int i = static_cast<int>(rng() % 3); i > 0; --i) {
                    const int k = static_cast<int>(rng() % 5);
                    list += std::string(names[k]) + " ";
                    if (name_labels[k] < 0) known = false;
                    wanted.insert(name_labels[k]);
                }
                bool in_range = true;
                for (int label : labels) in_range = in_range && label >= 11 && label < 15;
                const int got = local->add_child_network(child.get(), list);
                // One unknown name or one initial label outside 11..14 rejects the whole network,
                // even if the names would not have selected that arc.
                ASSERT_EQ(got, known && in_range ? 1 : 0) << list;
                if (got == 1) {
                    // Slots are cleared before the new network takes them.
                    const Juicer::WFSTTransition* first = nullptr;
                    const int count = child->getTransitions(nullptr, &first);
                    for (int k = 0; k < count; ++k) {
                        const int label = first[k].inLabel;
                        if (!wanted.empty() && wanted.count(label) == 0) continue;
                        // With a repeated label the later arc wins: initial labels 12, 12 leave
                        // slot 1 starting at first + 1.
                        cur[static_cast<std::size_t>(label - 11)] = {child.get(), first + k, 0, nullptr};
                    }
                    id_of[child.get()] = child->id;
                    owned.insert(child->id);
                    child.release();
                } else {
                    const int id = child->id;
                    child.reset();
                    ASSERT_EQ(deaths.back(), id);
                    // The test deleted this rejected child itself, so its entry is taken off the
                    // log and is not blamed on the collection.
                    deaths.pop_back();
                    seen = deaths.size();
                }
            } else if (op == 2) {
                std::string list;
                bool all_removable = true;
                for (int i = 1 + static_cast<int>(rng() % 2); i > 0; --i) {
                    const int k = static_cast<int>(rng() % 5);
                    list += std::string(names[k]) + "\t";
                    // Labels 12 to 14 can be removed. The main name or an unknown one turns the
                    // result to 0, but the other name in the list still takes effect. A cleared
                    // slot gets index 0, not the -1 of an empty base slot.
                    if (name_labels[k] > 11)
                        cur[static_cast<std::size_t>(name_labels[k] - 11)] = {nullptr, nullptr, 0, nullptr};
                    else
                        all_removable = false;
                }
                ASSERT_EQ(local->remove_child_network(list), all_removable ? 1 : 0) << list;
            } else if (op == 3) {
                std::vector<int> labels;
                for (int i = static_cast<int>(rng() % 4); i > 0; --i)
                    labels.push_back(rng() % 5 == 0 ? 99 : 11 + static_cast<int>(rng() % 4));
                local->set_available(labels.data(), static_cast<int>(labels.size()));
                for (auto& slot : cur) slot.start = nullptr;
                for (int label : labels)
                    if (label >= 11 && label < 15) {
                        const auto slot = static_cast<std::size_t>(label - 11);
                        // The start arc comes from the base table, not from a child or main
                        // network installed since, so a slot that is empty in the base stays
                        // closed.
                        cur[slot].start = base[slot].start;
                    }
            } else if (op == 4) {
                // Main networks stay in this vector until the collection is gone, since its tables
                // may still point to them.
                mains.push_back(make({11}));
                id_of[mains.back().get()] = mains.back()->id;
                local->set_main_network(mains.back().get(), nullptr);
                cur[0] = {mains.back().get(), mains.back()->transitions, 0, nullptr};
            } else if (op == 5) {
                local->reset();
                cur = base;
            } else {
                // The new list replaces the old one, which may free networks that only the old
                // list kept alive.
                in_use.clear();
                for (int k = 0; k < 4; ++k) in_use.push_back(local->get_nets()[k]);
                local->set_in_use(std::vector<Juicer::WFSTNetwork*>(local->get_nets(), local->get_nets() + 4));
            }
            for (int k = 0; k < 4; ++k) {
                const Slot got{local->get_nets()[k], local->get_starters()[k], local->get_index()[k],
                               local->get_demand_wfst()[k]};
                ASSERT_TRUE(got == cur[static_cast<std::size_t>(k)])
                    << "step " << step << " op " << op << " slot " << k;
                ++tables_checked;
            }
            for (std::size_t d = seen; d < deaths.size(); ++d) {
                const int id = deaths[d];
                // A number can be erased once only, so a second deletion, or the deletion of a
                // main network, gives 0 here.
                ASSERT_EQ(owned.erase(id), 1u) << "network " << id << " deleted but not owned, or twice";
                ASSERT_FALSE(named(id)) << "network " << id << " deleted while named, op " << op;
                ++deleted_by_collection;
            }
            // Only a reset or a new in-use list is required to sweep out unreferenced networks;
            // after other commands one may linger.
            if (op == 5 || op == 6) {
                for (int id : owned) ASSERT_TRUE(named(id)) << "network " << id << " outlived its last slot";
            }
            // Forget the deleted ones so that a new network at the same address is new.
            for (auto it = id_of.begin(); it != id_of.end();) {
                const bool is_main = std::any_of(mains.begin(), mains.end(),
                                                 [&](const auto& m) { return m.get() == it->first; });
                it = !is_main && owned.count(it->second) == 0 ? id_of.erase(it) : std::next(it);
            }
        }
        testing::internal::GetCapturedStderr();
        const std::size_t before = deaths.size();
        // Destroying the collection must free what it still owns, whether or not a slot names it.
        local.reset();
        // A set drops repeats, so comparing its size with the number of new log entries reveals a
        // double deletion.
        std::set<int> gone(deaths.begin() + static_cast<std::ptrdiff_t>(before), deaths.end());
        EXPECT_EQ(gone.size(), deaths.size() - before) << "deleted twice";
        EXPECT_EQ(gone, owned) << "the collection deletes exactly the networks it still owns";
        deaths.resize(before);
        // The main networks log their deaths as well; clearing the log next keeps them out of the
        // following trial.
        mains.clear();
        deaths.clear();
    }
    // A full run makes 40 * 60 * 4 = 9600 slot checks. The two lower bounds make sure the random
    // commands really exercised tables and deletions.
    EXPECT_GT(tables_checked, 5000);
    EXPECT_GT(deleted_by_collection, 100);
}

}  // namespace
