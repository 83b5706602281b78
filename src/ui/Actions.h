// Enabled states of a window's actions. A window computes every state in one function (its
// updateActions()) and has it run whenever something that function reads changes: a list's
// selection or content, an edit's text, a busy flag. Nothing runs it from a timer.
#pragma once

#include <QObject>

#include <functional>

class ActionRules : public QObject {
    Q_OBJECT
public:
    ActionRules(QObject* parent, std::function<void()> rules);

    // Runs the rules now. A call made while they run (a rule that changes something watched)
    // makes them run once more when the running pass ends. An exception from a rule is shown
    // in a stop box and goes no further.
    void update();

    // Runs the rules after every emission of `signal` of `sender`.
    template <class Sender, class Signal> void watch(Sender* sender, Signal signal) {
        connect(sender, signal, this, [this] { update(); });
    }

private:
    std::function<void()> FRules;
    bool FRunning = false;
    bool FAgain = false;
};

// Sets a busy flag for its lifetime (the flag's earlier value comes back at its end) and
// applies the rules when it sets and when it restores the flag, so that the commands are off
// for the whole of an operation, also while the operation lets queued events be handled.
class BusyScope {
public:
    BusyScope(bool& flag, ActionRules* rules);
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& FFlag;
    bool FOld;
    ActionRules* FRules;
};
