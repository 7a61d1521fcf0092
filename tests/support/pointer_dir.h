// Test support for the exchange files of one hub: a POINTERDIR of its own in
// a temporary directory, the BBS ID HUB1, the pointers all 0 and a log open.
//
// Header-only, so that only the tests that include it depend on it.
#pragma once

#include <gtest/gtest.h>

#include "config/config.h"
#include "config/run.h"
#include "exchange/pointers.h"
#include "harness.h"
#include "screen/report.h"

class pointer_dir_test : public ::testing::Test {
protected:
    temp_tree dir;

    void SetUp() override {
        dir.make_dir("pnt");
        cfg.pointerdir = dir.path("pnt") + "/";
        run.bbsid = "HUB1";
        for (auto& p : lasts) p = 0;
        ASSERT_TRUE(log_open(dir.path("vesk.log")));
    }
    void TearDown() override { log_close(); }
};
