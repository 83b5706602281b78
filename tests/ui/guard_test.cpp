// The error boundary, the wait cursor, queued events and the action rules.
#include "Actions.h"
#include "Guard.h"
#include "MessageBox.h"

#include "updCommon.h"

#include <QApplication>
#include <QCursor>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <stdexcept>

TEST(ErrorBoundary, ShowsTheMessageInAStopBoxWithTheApplicationTitle) {
    // Each case throws a different kind of value. The expected text shows how runGuarded turns it
    // into a message, with an int falling back to a fixed text.
    const struct {
        const char* name;
        std::function<void()> body;
        QString shown;
    } cases[] = {
        {"our exception", [] { throw TExCtrl(QStringLiteral("Неверный ответ")); },
         QStringLiteral("Неверный ответ")},
        {"standard exception", [] { throw std::runtime_error("disk full"); },
         QStringLiteral("disk full")},
        {"anything else", [] { throw 42; }, QStringLiteral("Unknown error")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh MessageBoxScript for each case, so boxes() holds only that case's box.
        MessageBoxScript boxes;
        EXPECT_FALSE(runGuarded(c.body));
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text, c.shown);
        EXPECT_EQ(boxes.boxes()[0].caption, QStringLiteral("Прошиватель"));
        EXPECT_EQ(boxes.boxes()[0].flags, 0x10u);
    }
    // The path without a throw: runGuarded returns true, the body ran and no box appears.
    MessageBoxScript boxes;
    bool ran = false;
    EXPECT_TRUE(runGuarded([&] { ran = true; }));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST(ErrorBoundary, GuardedSlotsTakeTheSignalsArguments) {
    MessageBoxScript boxes;
    QLineEdit edit;
    QString seen;
    int plain = 0;
    // The exception thrown inside the guarded slot is caught there, so setText returns normally
    // and the second connection still runs.
    QObject::connect(&edit, &QLineEdit::textChanged, &edit, guarded([&](const QString& text) {
        seen = text;
        throw TExTimeOut(QStringLiteral("late ") + text);
    }));
    // A lambda with no parameters also connects to the one-argument signal; the argument is
    // dropped.
    QObject::connect(&edit, &QLineEdit::textChanged, &edit, guarded([&] { ++plain; }));
    edit.setText(QStringLiteral("x"));
    EXPECT_EQ(seen, QStringLiteral("x"));
    EXPECT_EQ(plain, 1);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("late x"));
}

TEST(WaitCursor, NestedGuardsPutOneOverrideAndTakeItAtTheOuterEnd) {
    // Precondition: no override is left over from another test.
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    {
        WaitCursor outer;
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            WaitCursor inner;
            // The inner guard adds no override of its own: the single restoreOverrideCursor below
            // leaves the stack empty.
            EXPECT_TRUE(WaitCursor::shown());
        }
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        // One override only: taking one away leaves none.
        QApplication::restoreOverrideCursor();
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        // Put back so that, when outer ends, the check below can show the stack ending empty.
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    EXPECT_FALSE(WaitCursor::shown());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(WaitCursor, NormalCursorGivesWayForAWhileWithoutAddingAnOverride) {
    {
        // Outside an operation it changes nothing.
        NormalCursor normal;
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    {
        WaitCursor hourglass;
        {
            // While any NormalCursor is alive, WaitCursor::shown() is false and the top override
            // is an arrow.
            NormalCursor normal;
            NormalCursor nested;
            EXPECT_FALSE(WaitCursor::shown());
            ASSERT_NE(QApplication::overrideCursor(), nullptr);
            EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::ArrowCursor);
            {
                // A wait cursor started meanwhile waits for the normal one to end.
                WaitCursor inner;
                EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::ArrowCursor);
            }
        }
        // Once the normal cursors end, the hourglass is back as one override: a single restore
        // below leaves none.
        EXPECT_TRUE(WaitCursor::shown());
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        QApplication::restoreOverrideCursor();
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(QueuedEvents, AreHandledInsideTheOperation) {
    bool handled = false;
    // A queued call does not run until events are processed, so handled stays false until
    // processQueuedEvents().
    QMetaObject::invokeMethod(
        qApp, [&] { handled = true; }, Qt::QueuedConnection);
    EXPECT_FALSE(handled);
    processQueuedEvents();
    EXPECT_TRUE(handled);
}

TEST(ActionRules, RunOnEveryWatchedChangeAndSeeTheBusyFlag) {
    QLineEdit edit;
    bool busy = false;
    std::vector<std::pair<QString, bool>> runs;
    // The rule records the text and busy flag it sees at each run, so runs.back() shows the state
    // of the latest run.
    ActionRules rules(nullptr, [&] { runs.emplace_back(edit.text(), busy); });
    rules.watch(&edit, &QLineEdit::textChanged);

    // A watched signal triggers one run synchronously.
    edit.setText(QStringLiteral("a"));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs.back(), std::make_pair(QStringLiteral("a"), false));

    {
        // Entering a BusyScope sets the flag and runs the rules again with busy true.
        BusyScope operation(busy, &rules);
        EXPECT_TRUE(busy);
        EXPECT_EQ(runs.back(), std::make_pair(QStringLiteral("a"), true));
        { BusyScope nested(busy, &rules); }
        EXPECT_TRUE(busy) << "a nested scope keeps the outer operation busy";
        edit.setText(QStringLiteral("b")); // a change during the operation
        EXPECT_EQ(runs.back(), std::make_pair(QStringLiteral("b"), true));
    }
    EXPECT_FALSE(busy);
    EXPECT_EQ(runs.back(), std::make_pair(QStringLiteral("b"), false));
}

TEST(ActionRules, ARuleThatChangesAWatchedValueRunsOnceMore) {
    QLineEdit edit;
    int runs = 0;
    ActionRules rules(nullptr, [&] {
        ++runs;
        if (edit.text() == QStringLiteral("x"))
            edit.setText(QStringLiteral("y"));
    });
    rules.watch(&edit, &QLineEdit::textChanged);
    // Setting x runs the rule, which sets y. That change runs it again, and with y the rule
    // changes nothing, so runs stops at 2.
    edit.setText(QStringLiteral("x"));
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(edit.text(), QStringLiteral("y"));
}

TEST(ActionRules, AFailingRuleIsShownAndTheNextChangeRunsThemAgain) {
    MessageBoxScript boxes;
    int runs = 0;
    ActionRules rules(nullptr, [&] {
        // Only the first run throws. Its text is shown in one box, and the second update() runs
        // the rules normally, so a failure does not block later runs.
        if (++runs == 1)
            throw Exception(QStringLiteral("rule failed"));
    });
    rules.update();
    rules.update();
    EXPECT_EQ(runs, 2);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("rule failed"));
}
