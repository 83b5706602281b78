#include "Actions.h"

#include "Guard.h"

ActionRules::ActionRules(QObject* parent, std::function<void()> rules)
    : QObject(parent), FRules(std::move(rules)) {}

void ActionRules::update() {
    if (FRunning) {
        FAgain = true;
        return;
    }
    FRunning = true;
    // A rule that keeps changing what it watches would loop; a few passes settle any sane set.
    for (int pass = 0; pass < 4; ++pass) {
        FAgain = false;
        runGuarded(FRules);
        if (!FAgain)
            break;
    }
    FRunning = false;
}

BusyScope::BusyScope(bool& flag, ActionRules* rules) : FFlag(flag), FOld(flag), FRules(rules) {
    FFlag = true;
    if (FRules)
        FRules->update();
}

BusyScope::~BusyScope() {
    FFlag = FOld;
    if (FRules)
        FRules->update();
}
