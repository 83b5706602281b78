// A Find controllers window in the UDP rig: the simulated controllers listening, an empty settings
// file whose answer wait of 1 s is scaled by the fixture, and no end-of-exchange pause. Nothing
// is stored beyond that, so no test sees the choices that an earlier one left behind.
#pragma once

#include "SimUdpTest.h"
#include "updCommon.h"
#include "updPortsQuery.h"
#include "updSelectCtrls_FM.h"

#include <QFile>

#include <memory>

class FindWindowTest : public SimUdpTest {
protected:
    // Call from SetUp(); returns false when the rig is not there (the test is then skipped or
    // failed already).
    bool setUpWindowTest(double waitScale) {
        SimUdpTest::SetUp();
        if (!rigReady())
            return false;
        SetDiscoveryWaitScale(waitScale);
        SetPauseScale(0);
        QFile::remove(IniFile->FileName());
        IniFile->WriteInteger(QStringLiteral("Brimvale"), QStringLiteral("UDPTimeOut"), 1);
        return true;
    }
    void TearDown() override {
        fm.reset();
        SimUdpTest::TearDown();
        SetDiscoveryWaitScale(1);
        SetPauseScale(1);
        SetPortStateWaitScale(1);
    }

    // Opens the window as the main window does; its activation runs the first search.
    void open() {
        fm = std::make_unique<TSelectCtrlFM>();
        fm->show();
        fm->FormActivate();
    }

    std::unique_ptr<TSelectCtrlFM> fm;
};
