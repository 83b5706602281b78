// A Find controllers window in the UDP rig: the simulated controllers listening, and an empty
// settings file but for an answer time-out of 30 s, which the time scale turns into the answer
// wait the fixture asks for (the pauses shrink with it). Nothing is stored beyond that, so no
// test sees the choices that an earlier one left behind.
#pragma once

#include "CtrlListView.h"
#include "PortStateQuery.h"
#include "SimUdpTest.h"
#include "updCommon.h"
#include "updSelectCtrls_FM.h"
#include "widgets.h"

#include <QAction>

#include <QFile>

#include <memory>

class FindWindowTest : public SimUdpTest {
protected:
    // Call from SetUp(); returns false when the rig is not there (the test is then skipped or
    // failed already).
    bool setUpWindowTest(int answerWaitMs) {
        SimUdpTest::SetUp();
        if (!rigReady())
            return false;
        setTimeScale(answerWaitMs / 30000.0);
        QFile::remove(IniFile->FileName());
        IniFile->WriteInteger(QStringLiteral("Brimvale"), QStringLiteral("UDPTimeOut"), 30);
        return true;
    }
    void TearDown() override {
        fm.reset();
        SimUdpTest::TearDown();
        setTimeScale(1);
    }

    // Opens the window as the main window does; its activation runs the first search.
    void open() {
        fm = std::make_unique<TSelectCtrlFM>();
        fm->show();
        fm->FormActivate();
    }

    // The window's list and actions, found by their names.
    CtrlListView* list() const { return child<CtrlListView>(fm, "lvCtrls"); }
    QAction* action(const char* name) const { return child<QAction>(fm, name); }

    std::unique_ptr<TSelectCtrlFM> fm;
};
