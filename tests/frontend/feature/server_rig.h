#pragma once

// A feature server configured the way a handle configures it: the built-in
// category selected in the built-in text, a user text's top level as override.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/configure.h"
#include "frontend/feature/yk_asr_feature_base_configure_strs.h"

namespace feat_test {

template <class Server>
struct server_rig {
    base_tools::configure builtin;
    base_tools::configure user;
    Server server;

    /// Runs init for `category` with `user_text` (key = value lines) on top.
    bool init(const std::string& category, const std::string& user_text) {
        EXPECT_TRUE(builtin.load_configure_str(yk_asr_feature::feature_base_configure_str));
        EXPECT_TRUE(builtin.set_category(("/" + category).c_str()));
        EXPECT_TRUE(user.load_configure_str(user_text.c_str()));
        return server.init(builtin, &user);
    }
};

}  // namespace feat_test
