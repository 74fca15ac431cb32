// The command runner's tests: a scratch tree with MISC and menu, the
// program started in MISC, under the fault-injecting platform.
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "frame.h"

struct command_test : testing::Test {
    temp_directory dir;
    fake_platform fake;
    scoped_platform use{fake};
    std::string root = std::filesystem::current_path().string();
    void SetUp() override
    {
        std::filesystem::create_directory("MISC");
        std::filesystem::create_directory("menu");
        std::filesystem::current_path("MISC");
        start_program("DUVINER ");
    }
    void TearDown() override { reset_runtime(); }
};
