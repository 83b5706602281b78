// The fixture of the main window's commands that talk to controllers: simulated controllers on
// loopback listed in the real window, a look at the window from inside a running operation, and
// answers to the file dialogs the commands open.
#pragma once

#include "FlashingOps.h"
#include "Guard.h"
#include "SimController.h"
#include "SimTestNet.h"
#include "updMain_FM.h"
#include "widgets.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

// What a file dialog showed before it was answered.
struct FileDialogSeen {
    bool opened = false;
    QString name;    // its objectName
    QString offered; // the file it offered at first (full path)
    QStringList filters;
};

class MainOperations : public ::testing::Test {
protected:
    void SetUp() override {
        SIM_ENTER_TEST_NETWORK();
        setTimeScale(0.01); // answer limit 300 ms, pauses a hundredth
        fm = std::make_unique<TUpdaterFM>();
        fm->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        fm.reset();
        sims.clear();
        // The files chosen for the firmware rows are kept by update type, outside the window.
        for (const int n : FirmwareRowTypes)
            StoreFileVersion(n, QString());
        setTimeScale(1);
    }

    // A simulated controller at 127.0.0.`n`, listed in the main window by "Add all".
    sim::SimController& controller(int n, uint8_t type, uint8_t updType = 0) {
        sim::SimSettings s;
        s.address = QStringLiteral("127.0.0.%1").arg(n);
        s.ctrlType = type;
        s.firmwareVersion = QStringLiteral("1.0.%1.0").arg(n);
        s.defaultAddress = QStringLiteral("192.168.7.%1").arg(n);
        sims.push_back(std::make_unique<sim::SimController>(s));
        sims.back()->start();
        auto c = std::make_unique<TCtrl>();
        c->FIPAddress = s.address;
        c->FIPInteger = 0x7F000000 + n;
        c->FCtrlType = type;
        c->FUpdCtrlType = updType;
        c->FModelName = QStringLiteral("Model %1").arg(type);
        found.push_back(std::move(c));
        return *sims.back();
    }
    void burn() {
        auto* b = fm->findChild<QPushButton*>(QStringLiteral("bBurn"));
        ASSERT_NE(b, nullptr);
        b->click();
    }
    void listThem() {
        HandedCtrls ctrls;
        for (const auto& c : found)
            ctrls.push_back(c.get());
        fm->WMAddAllCtrls(ctrls);
        found.clear();
    }
    QStringList column(int subItem) const {
        QStringList out;
        for (int i = 0; i < list()->count(); ++i)
            out << list()->item(i)->subItem(subItem);
        return out;
    }
    // What the window looks like from inside the operation: the first queued-events round.
    struct During {
        bool seen = false;
        bool busy = false;
        bool versionsEnabled = true;
        bool closed = true;
        bool hourglass = false;
        bool groupsShown = false; // either group box
    };
    // `meanwhile` runs there too, after the look was taken.
    void watchDuring(std::function<void()> meanwhile = {}) {
        auto during = std::make_shared<During>();
        QTimer::singleShot(0, fm.get(), [this, during, meanwhile] {
            during->seen = true;
            during->busy = fm->commandExecute();
            during->versionsEnabled = child<QPushButton>(fm, "bFirmwareVersions")->isEnabled();
            during->hourglass = WaitCursor::shown();
            during->groupsShown = child<WebDataGroup>(fm, "gbWEBData")->isVisible() ||
                                  child<FontsGroup>(fm, "gbFonts")->isVisible();
            during->closed = fm->close();
            if (meanwhile)
                meanwhile();
        });
        FDuring = during;
    }
    During during() const { return FDuring ? *FDuring : During{}; }

    // Answers the next modal file dialog as a user does: once the dialog is the active window,
    // types `path` into its file-name field and presses Open; an empty `path` cancels it. A
    // dialog that does not close with that file (the name refused) fails the test and is
    // cancelled, so that the test goes on. The answer waits a few seconds at most for its
    // dialog, ends with the window and gives way to the next answer, so that an answer whose
    // dialog never opened cannot answer the dialog of a later step.
    std::shared_ptr<FileDialogSeen> answerFileDialog(const QString& path) {
        delete FAnswer;
        auto seen = std::make_shared<FileDialogSeen>();
        auto* timer = new QTimer(fm.get());
        FAnswer = timer;
        auto tries = std::make_shared<int>(0);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, seen, path, tries] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!(dialog && dialog->isActiveWindow()) && ++*tries < 500)
                return;
            timer->stop();
            timer->deleteLater();
            if (dialog)
                answer(*dialog, path, *seen);
        });
        timer->start(10);
        return seen;
    }

    // The window's list of controllers, found by its name.
    CtrlListView* list() const { return child<CtrlListView>(fm, "lvCtrls"); }

    std::unique_ptr<TUpdaterFM> fm;
    std::vector<std::unique_ptr<TCtrl>> found; // handed back by listThem()
    std::vector<std::unique_ptr<sim::SimController>> sims;
    std::shared_ptr<During> FDuring;
    QPointer<QTimer> FAnswer; // the file-dialog answer still waiting for its dialog

private:
    static void answer(QFileDialog& dialog, const QString& path, FileDialogSeen& seen) {
        seen.opened = true;
        seen.name = dialog.objectName();
        seen.offered = dialog.selectedFiles().value(0);
        seen.filters = dialog.nameFilters();
        if (path.isEmpty()) {
            dialog.reject();
            return;
        }
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        QPushButton* open = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
        if (!edit || !open) {
            ADD_FAILURE() << "the file dialog has no file-name field or no Open button";
            dialog.reject();
            return;
        }
        // In the field, as the user's click puts it: the dialog leaves a field with the focus
        // as it is when its list selects a file.
        edit->setFocus(Qt::MouseFocusReason);
        edit->setText(path);
        open->click();
        if (dialog.isVisible()) {
            ADD_FAILURE() << "the file dialog stayed open with " << path.toStdString();
            dialog.reject();
            return;
        }
        const QString chosen = dialog.selectedFiles().value(0);
        EXPECT_EQ(QFileInfo(chosen).absoluteFilePath(), QFileInfo(path).absoluteFilePath())
            << "the file dialog chose another file";
    }
};
