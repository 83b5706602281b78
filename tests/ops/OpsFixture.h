// The fixture of the operations run against simulated controllers: the controllers on loopback
// inside the test's own network namespace, their lines in a window made of plain data, and the
// real time limits and pauses scaled down.
#pragma once

#include "FakeWindow.h"
#include "SimController.h"
#include "SimTestNet.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

// Runs an operation as the window does: run() once ready() agrees. Returns whether it ran.
template <class Op, class... Args> bool runs(FakeMain& main, Args&&... args) {
    Op op(main.context(), std::forward<Args>(args)...);
    if (!op.ready())
        return false;
    op.run();
    return true;
}

// Public, so that tables of cases can reach the window through the fixture.
class LoopbackOpsTest : public ::testing::Test {
public:
    void SetUp() override {
        SIM_ENTER_TEST_NETWORK();
        setTimeScale(0.01); // answer limit 300 ms, pauses a hundredth
    }
    void TearDown() override {
        sims.clear();
        setTimeScale(1);
    }

    // Starts the simulated controller `s` and adds its line, of update type `updType`.
    sim::SimController& start(const sim::SimSettings& s, uint8_t updType = 0) {
        sims.push_back(std::make_unique<sim::SimController>(s));
        sims.back()->start();
        main.window.addLine(s.address, s.ctrlType, updType);
        return *sims.back();
    }

    FakeMain main;
    std::vector<std::unique_ptr<sim::SimController>> sims;
};
