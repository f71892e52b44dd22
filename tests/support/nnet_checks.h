#pragma once

// Helpers for the network library's tests: which precondition fired, and what the
// library wrote on its standard streams.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "recognizer/acoustic/nnet/nnet_error.h"

namespace yk_test {

/// Runs fn, expecting an NnetError whose condition is exactly `condition` and the EXIT
/// line naming it on standard error.
inline void expect_nnet_error(const std::function<void()>& fn, const std::string& condition) {
    testing::internal::CaptureStderr();
    std::string fired = "(none)";
    try {
        fn();
    } catch (const yk_decoder::NnetError& e) {
        fired = e.what();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fired, condition);
    EXPECT_NE(err.find("EXIT "), std::string::npos) << err;
    EXPECT_NE(err.find(": " + condition), std::string::npos) << err;
}

/// What fn wrote on standard output.
inline std::string captured_stdout(const std::function<void()>& fn) {
    testing::internal::CaptureStdout();
    fn();
    return testing::internal::GetCapturedStdout();
}

}  // namespace yk_test
