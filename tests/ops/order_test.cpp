// Where each operation lets the queued events be handled around "Start session - OK".
#include "FlashingOps.h"
#include "FormatOp.h"
#include "ReadingOps.h"
#include "ServiceFixture.h"
#include "WebDataOps.h"

#include <functional>

namespace {

using EventRounds = ServiceOpsTest;

// Formatting and deleting WEB-interface data show the status first, so that it stays on screen
// while their command waits; the others handle the events first.
TEST_F(EventRounds, AroundTheSessionStatus) {
    // Test files made through the fixture's file() helper: the image is used by the flashing case
    // and the language file by the sending case.
    const QString image = file(QStringLiteral("image.bin"), 300);
    const QString web = file(QStringLiteral("Lang_en.bin"), 10);
    // The journal holds status lines and event rounds in order. In statusFirst the OK status comes
    // before the second round, and in eventsFirst two rounds come before it.
    const QStringList statusFirst = {"status 0: Connecting...", "events",
                                     "status 0: Start session - OK", "events"};
    const QStringList eventsFirst = {"status 0: Connecting...", "events", "events",
                                     "status 0: Start session - OK"};
    // Each case gives a name for the trace, the controller type to list, the operation to run on
    // the fake main form, and the four journal entries expected from "Connecting..." on.
    const struct {
        const char* operation;
        uint8_t type;
        std::function<void(FakeMain&)> run;
        QStringList expected;
    } cases[] = {
        {"formatting", 17,
         [](FakeMain& m) {
             m.window.selected = 0;
             ASSERT_TRUE(runs<FormatController>(m));
         },
         statusFirst},
        {"deleting WEB data", 17, [](FakeMain& m) { ASSERT_TRUE(runs<DeleteWebData>(m)); },
         statusFirst},
        {"sending WEB data", 20,
         [&](FakeMain& m) {
             // Only the third of the WEB data files is given.
             ASSERT_TRUE(runs<SendWebData>(m, WebDataFiles{{}, {}, web}));
         },
         eventsFirst},
        {"reading versions", 17, [](FakeMain& m) { ASSERT_TRUE(runs<ReadFirmwareVersions>(m)); },
         eventsFirst},
        {"flashing", 70,
         [&](FakeMain& m) {
             m.window.lineCtrl(0)->FFullFileName = image;
             FakeRows rows;
             FlashFirmware(m.context(), rows).BurnCtrl(0);
         },
         eventsFirst},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        // Simulators, lines and journal are cleared per case, so the journal search below only
        // sees this case's entries.
        sims.clear();
        main.window.lines.clear();
        main.window.journal.clear();
        controller(2, c.type);
        c.run(main);
        // On failure the whole journal is printed joined with " | "; mid(at, 4) then compares
        // exactly the four entries from "Connecting..." on.
        const qsizetype at = main.window.journal.indexOf("status 0: Connecting...");
        ASSERT_GE(at, 0) << main.window.journal.join(" | ").toStdString();
        EXPECT_EQ(main.window.journal.mid(at, 4), c.expected);
    }
}

} // namespace
