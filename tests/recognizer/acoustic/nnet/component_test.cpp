/*
 * Checks how layers are created, read, run and written through the Component interface. The
 * registry test ties numeric type codes to text markers in both directions, and the factory it
 * exercises supplies the layers for the later propagate and write tests. Reading and writing are
 * compared with byte records built by a test helper. Diagnostics are checked by capturing standard
 * output, because the calls tested here report trouble there instead of throwing.
 */
#include "recognizer/acoustic/nnet/component.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/nnet_checks.h"
#include "tests/support/nnet_files.h"

namespace yk_decoder {
namespace {

TEST(ComponentTest, RegistryMapsCodesAndMarkers) {
    const struct {
        int32_t code;
        const char* marker;
    } rows[] = {{257, "<AffineTransform>"}, {259, "<LstmProjectedStreams>"}, {513, "<Softmax>"}, {514, "<Sigmoid>"}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Component::kMarkerMap[i].key, rows[i].code);
        EXPECT_STREQ(Component::kMarkerMap[i].value, rows[i].marker);
        EXPECT_EQ(Component::MarkerToType(rows[i].marker), rows[i].code);
        EXPECT_STREQ(Component::TypeToMarker(rows[i].code), rows[i].marker);
        // 3 and 5 differ so that swapped input and output dimensions would show.
        const auto layer = Component::NewComponentOfType(rows[i].code, 3, 5);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->GetType(), rows[i].code);
        EXPECT_EQ(layer->InputDim(), 3);
        EXPECT_EQ(layer->OutputDim(), 5);
    }
    EXPECT_EQ(Component::kAffineTransform, 257);
    // Without its closing bracket the marker is unknown and gives 0, so a prefix is not enough for
    // a match.
    EXPECT_EQ(Component::MarkerToType("<Softmax"), 0);
    std::unique_ptr<Component> none;
    const std::string said = yk_test::captured_stdout([&] { none = Component::NewComponentOfType(0, 1, 1); });
    EXPECT_EQ(none, nullptr);
    EXPECT_NE(said.find("Unknown type 0"), std::string::npos) << said;
    EXPECT_NE(said.find("Missing type: "), std::string::npos) << said;
}

TEST(ComponentTest, ReadsRecordsWithAndWithoutMarkers) {
    const std::string softmax = yk_test::softmax_record(4);
    const struct {
        std::string bytes;
        bool layer;
    } cases[] = {
        {softmax, true},                                      // no "<Nnet>"
        {"<Nnet> " + softmax, true},                          // opening marker skipped
        {"</Nnet> ", false},                                  // closing marker
        {"<Nnet> </Nnet> ", false},
        {"", false},                                          // end of stream
        {"  \n", false},                                      // trailing whitespace only
    };
    for (const auto& c : cases) {
        std::istringstream in(c.bytes);
        std::unique_ptr<Component> layer;
        // Read returns true whether it found a layer or an ordinary end of data; a caller has to
        // look at the pointer to tell the two apart.
        EXPECT_TRUE(Component::Read(in, true, layer)) << c.bytes;
        EXPECT_EQ(layer != nullptr, c.layer) << c.bytes;
    }
}

TEST(ComponentTest, BaseFormsReportWhatIsMissing) {
    const auto sigmoid = Component::NewComponentOfType(Component::kSigmoid, 2, 2);
    Matrix<int16_t> in;
    in.Resize(1, 2);
    in.SetZero();
    Matrix<int32_t> out;
    // Propagate returns true even though this layer has no int16-to-int32 pass. The printed
    // message is the sign that the zeros in out were not computed.
    const std::string said = yk_test::captured_stdout([&] { EXPECT_TRUE(sigmoid->Propagate(in, out)); });
    EXPECT_NE(said.find("propagate short in int out not implemented"), std::string::npos) << said;
    EXPECT_EQ(out.NumRows(), 1);
    EXPECT_EQ(out.Row(0)[1], 0);  // sized and zeroed by the wrapper
}

TEST(ComponentTest, WriteGivesTheRecordHeader) {
    const auto layer = Component::NewComponentOfType(Component::kSoftmax, 6, 6);
    std::ostringstream os;
    layer->Write(os, true);
    EXPECT_EQ(os.str(), yk_test::softmax_record(6));
}

}  // namespace
}  // namespace yk_decoder
