// A test that runs in the UDP rig, in its default layout, with the simulated controllers' UDP
// side listening. Derived fixtures call SimUdpTest::SetUp() first and stop when it did not
// finish (`if (!rigReady()) return;`).
#pragma once

#include "SimUdp.h"
#include "netrig.h"

#include <gtest/gtest.h>

#include <memory>

class SimUdpTest : public ::testing::Test {
protected:
    void SetUp() override {
        NETRIG_GET(r);
        rig = r;
        QString why;
        ASSERT_TRUE(rig->setLinks(netrig::defaultLinks(), &why)) << why.toStdString();
        sim = std::make_unique<sim::SimUdp>(*rig);
        ASSERT_TRUE(sim->start(&why)) << why.toStdString();
    }
    void TearDown() override { sim.reset(); }

    bool rigReady() const { return sim && !IsSkipped() && !HasFatalFailure(); }

    netrig::Rig* rig = nullptr;
    std::unique_ptr<sim::SimUdp> sim;
};
