// The folder-browse dialog: the shell flags of its options, the placing of its window, the
// callback's messages, and Execute against the dialog window, driven from the dialog's own
// initialisation event. The main window's component and its settings.
#include "qvShellDialogs.h"
#include "testenv.h"
#include "updMain_FM.h"
#include "widgets.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Step = std::function<void(BrowseFolderWindow*)>;

// Runs dialog.Execute(). Once the dialog's window is initialised, `steps` run one after another
// from the event loop, each given the window. A watchdog closes the dialog after 10 s and fails
// the test, so that a dialog left open never hangs it.
bool executeWith(TqvBrowseDialog& dialog, std::vector<Step> steps) {
    bool timedOut = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        timedOut = true;
        if (BrowseFolderWindow* w = dialog.Handle())
            w->reject();
    });
    watchdog.start(10000);

    // Each step is posted after the one before it has run; the window is the timers' context,
    // so none runs after it is gone.
    BrowseFolderWindow* window = nullptr;
    std::size_t next = 0;
    std::function<void()> postNext = [&] {
        if (next < steps.size())
            QTimer::singleShot(0, window, [&] {
                steps[next++](window);
                postNext();
            });
    };
    const TNotifyEvent previous = dialog.OnInitialized();
    dialog.SetOnInitialized([&](QObject* sender) {
        if (previous)
            previous(sender);
        window = dialog.Handle();
        postNext();
    });
    const bool result = dialog.Execute();
    dialog.SetOnInitialized(previous);
    EXPECT_FALSE(timedOut) << "the dialog was left open";
    return result;
}

void clickOk(BrowseFolderWindow* w) {
    w->okButton()->click();
}

void cancel(BrowseFolderWindow* w) {
    w->reject();
}

QString makeFolder(const QString& name) {
    const QString path = testenv::tempDir() + QLatin1Char('/') + name;
    QDir().mkpath(path);
    return path;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Pure rules
// ---------------------------------------------------------------------------------------------

TEST(BrowseFlags, OptionTable) {
    const struct {
        TqvBrowseOption option;
        unsigned flag;
    } rows[] = {
        {qvboRestrictedRoot, 0},
        {qvboBrowseNetWork, 0x1000},
        {qvboBrowsePrinter, 0x2000},
        {qvboBrowseFiles, 0x4000},
        {qvboBrowseURLs, 0},
        {qvboDontGoBelowDomain, 0x2},
        {qvboEditBox, 0x10},
        {qvboReturnAncestors, 0x8},
        {qvboReturnOnlyFileSysDirs, 0x1},
        {qvboReturnOnlyResolvedPaths, 0},
        {qvboStatusText, 0x4},
        {qvboUseNewUI, 0x40},
        {qvboValidate, 0x20},
        {qvboIncludeBackSlash, 0},
    };
    unsigned all = 0;
    TqvBrowseOptions every;
    for (const auto& row : rows) {
        EXPECT_EQ(browseFlags({row.option}), row.flag) << "option " << row.option;
        all |= row.flag;
        every.include(row.option);
    }
    EXPECT_EQ(browseFlags({}), 0u);
    EXPECT_EQ(browseFlags(every), all);
    // The main window's settings.
    EXPECT_EQ(browseFlags({qvboEditBox, qvboReturnOnlyFileSysDirs, qvboReturnOnlyResolvedPaths,
                           qvboUseNewUI}),
              0x51u);
}

TEST(BrowseCentring, Arithmetic) {
    const struct {
        QRect monitor;
        QSize window;
        QPoint expected;
    } rows[] = {
        {{0, 0, 1920, 1080}, {640, 480}, {640, 200}},
        {{0, 0, 1920, 1080}, {641, 481}, {639, 199}},      // halves and thirds truncate
        {{1920, 0, 1280, 1024}, {400, 300}, {2360, 241}},  // a second monitor to the right
        {{-1280, 0, 1280, 1024}, {400, 300}, {-840, 241}}, // one to the left
        {{0, -1080, 1920, 1080}, {640, 480}, {640, -880}}, // one above
        {{0, 0, 800, 600}, {1001, 700}, {-100, -33}},      // larger than the monitor: towards 0
        {{0, 0, 800, 600}, {800, 600}, {0, 0}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(centredBrowsePosition(row.monitor, row.window), row.expected)
            << row.monitor.x() << "," << row.monitor.y() << " " << row.window.width() << "x"
            << row.window.height();
    }
}

// ---------------------------------------------------------------------------------------------
// The callback
// ---------------------------------------------------------------------------------------------
namespace {

class RecordingDialog : public TqvBrowseDialog {
public:
    std::vector<std::string> calls;
    bool closeDialog = true;

protected:
    void DoInitialized(BrowseFolderWindow*) override { calls.push_back("initialized"); }
    void DoSelectedChanged(const ShellItem* item) override {
        calls.push_back(item ? "selected " + item->path.toStdString() : "selected none");
    }
    bool DoValidateFailed(const QString& userText) override {
        calls.push_back("validate " + userText.toStdString());
        return closeDialog;
    }
};

} // namespace

TEST(BrowseCallback, Messages) {
    const ShellItem item{QStringLiteral("/data"), QStringLiteral("data")};
    const struct {
        unsigned message;
        BrowseMessageParam param;
        bool closeDialog;
        int result;
        std::vector<std::string> calls;
    } rows[] = {
        {BFFM_INITIALIZED, {}, true, 0, {"initialized", "selected none"}},
        {BFFM_SELCHANGED, {&item, {}}, true, 0, {"selected /data"}},
        {BFFM_SELCHANGED, {}, true, 0, {"selected none"}},
        {BFFM_VALIDATEFAILEDW, {nullptr, QStringLiteral("typed")}, true, 0, {"validate typed"}},
        {BFFM_VALIDATEFAILEDW, {nullptr, QStringLiteral("typed")}, false, 1, {"validate typed"}},
        {BFFM_VALIDATEFAILEDA, {nullptr, QStringLiteral("typed")}, false, 0, {}},
        {0x466, {}, true, 0, {}},
    };
    for (const auto& row : rows) {
        RecordingDialog dialog;
        dialog.closeDialog = row.closeDialog;
        EXPECT_EQ(BrowseCallbackProc(nullptr, row.message, row.param, &dialog), row.result)
            << "message " << row.message;
        EXPECT_EQ(dialog.calls, row.calls) << "message " << row.message;
        // Without the component as its data the callback does nothing.
        EXPECT_EQ(BrowseCallbackProc(nullptr, row.message, row.param, nullptr), 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Execute
// ---------------------------------------------------------------------------------------------

TEST(BrowseDialog, CancelLeavesPathUnchanged) {
    TqvBrowseDialog dialog;
    dialog.SetOptions({qvboEditBox});
    dialog.SetPath(QStringLiteral("/kept/as/it/was"));
    bool sawOpen = false;
    const bool chosen =
        executeWith(dialog, {[&](BrowseFolderWindow* w) {
                        sawOpen = dialog.DialogShowing() && dialog.Handle() == w && w->isVisible();
                        cancel(w);
                    }});
    EXPECT_TRUE(sawOpen);
    EXPECT_FALSE(chosen);
    EXPECT_EQ(dialog.Path(), QStringLiteral("/kept/as/it/was"));
    EXPECT_FALSE(dialog.DialogShowing());
    EXPECT_EQ(dialog.Handle(), nullptr);
    // No dialog is open: these do nothing.
    dialog.SetDialogEnabled(false);
    dialog.SetDialogSelection(QStringLiteral("/"));
    dialog.SetDialogStatusText(QStringLiteral("nothing"));
}

// The folder selected when OK is pressed becomes Path; with qvboIncludeBackSlash it ends in the
// separator, which the root folder already does.
TEST(BrowseDialog, ChosenFolder) {
    const QString data = makeFolder(QStringLiteral("Data"));
    const struct {
        bool backSlash;
        QString folder;
        QString path;
    } rows[] = {
        {false, data, data},
        {true, data, data + QLatin1Char('/')},
        {true, QStringLiteral("/"), QStringLiteral("/")},
        {false, QStringLiteral("/"), QStringLiteral("/")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.folder.toStdString() + (row.backSlash ? " with separator" : ""));
        TqvBrowseDialog dialog;
        TqvBrowseOptions options{qvboEditBox, qvboReturnOnlyFileSysDirs};
        if (row.backSlash)
            options.include(qvboIncludeBackSlash);
        dialog.SetOptions(options);
        dialog.SetPath(row.folder); // selected when the dialog opens
        EXPECT_TRUE(executeWith(dialog, {clickOk}));
        EXPECT_EQ(dialog.Path(), row.path);
    }
}

// With qvboReturnOnlyResolvedPaths the dialog starts with OK disabled; a selection with a
// file-system path enables it and is reported to OnSelectedChanged.
TEST(BrowseDialog, ResolvedPathsOnlyStartsWithOkDisabled) {
    const QString start = makeFolder(QStringLiteral("Start"));
    const QString photos = makeFolder(QStringLiteral("Photos"));
    TqvBrowseDialog dialog;
    dialog.SetOptions(
        {qvboEditBox, qvboReturnOnlyFileSysDirs, qvboReturnOnlyResolvedPaths, qvboUseNewUI});
    dialog.SetPath(start);
    std::vector<QString> selections;
    dialog.SetOnSelectedChanged([&](TqvBrowseDialog* sender, const QString& selection) {
        EXPECT_EQ(sender, &dialog);
        selections.push_back(selection);
    });
    bool okAtStart = true;
    bool openAfterOk = false;
    const bool chosen =
        executeWith(dialog, {[&](BrowseFolderWindow* w) {
                                 okAtStart = w->okEnabled() || w->okButton()->isEnabled();
                                 clickOk(w); // refused, and so is the dialog's accept slot (Enter)
                                 QMetaObject::invokeMethod(w, "accept");
                             },
                             [&](BrowseFolderWindow* w) {
                                 openAfterOk = w->isVisible();
                                 dialog.SetDialogSelection(photos);
                                 EXPECT_TRUE(w->okEnabled());
                                 EXPECT_TRUE(w->okButton()->isEnabled());
                             },
                             clickOk});
    EXPECT_FALSE(okAtStart);
    EXPECT_TRUE(openAfterOk);
    EXPECT_TRUE(chosen);
    EXPECT_EQ(dialog.Path(), photos);
    EXPECT_EQ(selections, (std::vector<QString>{start, photos}));
}

// An OnSelectedChanged handler that selects the folder it is told of hears of it once: selecting
// the folder already selected is no change of the selection.
TEST(BrowseDialog, SelectingTheSelectedFolderAgainIsNoChange) {
    const QString start = makeFolder(QStringLiteral("Again"));
    const QString other = makeFolder(QStringLiteral("Again/Other"));
    TqvBrowseDialog dialog;
    dialog.SetOptions({qvboEditBox, qvboReturnOnlyFileSysDirs});
    dialog.SetPath(start);
    std::vector<QString> selections;
    dialog.SetOnSelectedChanged([&](TqvBrowseDialog* sender, const QString& selection) {
        selections.push_back(selection);
        if (selections.size() < 20) // a bound of the test's own, so that a fault fails it
            sender->SetDialogSelection(selection);
    });
    const bool chosen = executeWith(dialog, {[&](BrowseFolderWindow*) {
                                                 dialog.SetDialogSelection(other);
                                                 dialog.SetDialogSelection(other);
                                             },
                                             clickOk});
    EXPECT_TRUE(chosen);
    EXPECT_EQ(dialog.Path(), other);
    EXPECT_EQ(selections, (std::vector<QString>{start, other}));
}

// A typed path that does not exist, with qvboValidate: OnValidateFailed gets the text as typed;
// the dialog stays open when it says so and closes, choosing nothing, otherwise.
TEST(BrowseDialog, ValidateFailed) {
    const QString start = makeFolder(QStringLiteral("Typed"));
    for (bool keepOpen : {true, false}) {
        SCOPED_TRACE(keepOpen ? "kept open" : "closed");
        TqvBrowseDialog dialog;
        dialog.SetOptions({qvboEditBox, qvboValidate});
        dialog.SetPath(start);
        std::vector<QString> typed;
        dialog.SetOnValidateFailed(
            [&](TqvBrowseDialog* sender, const QString& userText, bool& closeDialog) {
                EXPECT_EQ(sender, &dialog);
                EXPECT_TRUE(closeDialog);
                typed.push_back(userText);
                closeDialog = !keepOpen;
            });
        bool openAfterOk = false;
        const bool chosen =
            executeWith(dialog, {[](BrowseFolderWindow* w) {
                                     w->editBox()->setText(QStringLiteral("nowhere"));
                                     clickOk(w);
                                 },
                                 [&](BrowseFolderWindow* w) {
                                     openAfterOk = w->isVisible();
                                     cancel(w);
                                 }});
        EXPECT_EQ(openAfterOk, keepOpen);
        EXPECT_FALSE(chosen);
        EXPECT_EQ(dialog.Path(), start);
        EXPECT_EQ(typed, std::vector<QString>{QStringLiteral("nowhere")});
    }
}

// Without qvboValidate a typed path that does not exist is not taken, and no event runs.
TEST(BrowseDialog, InvalidTypedPathWithoutValidation) {
    TqvBrowseDialog dialog;
    dialog.SetOptions({qvboEditBox});
    int validations = 0;
    dialog.SetOnValidateFailed([&](TqvBrowseDialog*, const QString&, bool&) { ++validations; });
    bool openAfterOk = false;
    const bool chosen = executeWith(dialog, {[](BrowseFolderWindow* w) {
                                                 w->editBox()->setText(QStringLiteral("/no/such"));
                                                 clickOk(w);
                                             },
                                             [&](BrowseFolderWindow* w) {
                                                 openAfterOk = w->isVisible();
                                                 cancel(w);
                                             }});
    EXPECT_TRUE(openAfterOk);
    EXPECT_FALSE(chosen);
    EXPECT_EQ(validations, 0);
}

// The printers, network and internet folders do not exist here: asking for one as the root fails
// before anything is shown.
TEST(BrowseDialog, RestrictedRootsFail) {
    const TqvBrowseOptions rows[] = {
        {qvboRestrictedRoot, qvboBrowsePrinter},
        {qvboRestrictedRoot, qvboBrowseNetWork},
        {qvboRestrictedRoot, qvboBrowseURLs},
        {qvboRestrictedRoot, qvboBrowsePrinter, qvboBrowseURLs},
    };
    for (const TqvBrowseOptions& options : rows) {
        TqvBrowseDialog dialog;
        dialog.SetOptions(options);
        dialog.SetPath(QStringLiteral("/unchanged"));
        int initialised = 0;
        dialog.SetOnInitialized([&](QObject*) {
            ++initialised;
            dialog.Handle()->reject();
        });
        EXPECT_FALSE(dialog.Execute());
        EXPECT_EQ(initialised, 0);
        EXPECT_FALSE(dialog.DialogShowing());
        EXPECT_EQ(dialog.Handle(), nullptr);
        EXPECT_EQ(dialog.Path(), QStringLiteral("/unchanged"));
    }
}

// qvboRestrictedRoot alone, or a root option without it: the tree starts at the desktop (here the
// home folder).
TEST(BrowseDialog, UnrestrictedRootIsTheDesktop) {
    for (const TqvBrowseOptions& options :
         {TqvBrowseOptions{qvboRestrictedRoot}, TqvBrowseOptions{qvboBrowsePrinter}}) {
        TqvBrowseDialog dialog;
        dialog.SetOptions(options);
        QString shown;
        executeWith(dialog, {[&](BrowseFolderWindow* w) {
                        shown = w->directory().absolutePath();
                        cancel(w);
                    }});
        EXPECT_EQ(shown, QDir::home().absolutePath());
    }
}

// The window opens horizontally centred and one third down the monitor, with the caption, and
// the status text with qvboStatusText.
TEST(BrowseDialog, WindowPlacedAndCaptioned) {
    TqvBrowseDialog dialog;
    dialog.SetOptions({qvboStatusText});
    dialog.SetCaption(QStringLiteral("Папка для файлов фотографий"));
    QPoint at;
    QPoint expected;
    QString title;
    QString status;
    bool statusShown = false;
    executeWith(dialog, {[&](BrowseFolderWindow* w) {
                    at = w->pos();
                    expected = centredBrowsePosition(QGuiApplication::screens().first()->geometry(),
                                                     w->frameGeometry().size());
                    title = w->windowTitle();
                    dialog.SetDialogStatusText(QStringLiteral("Выберите папку"));
                    status = w->statusText();
                    statusShown = w->findChild<QLabel*>(QStringLiteral("statusText"))->isVisible();
                    cancel(w);
                }});
    EXPECT_EQ(at, expected);
    EXPECT_EQ(title, QStringLiteral("Папка для файлов фотографий"));
    EXPECT_EQ(status, QStringLiteral("Выберите папку"));
    EXPECT_TRUE(statusShown);
}

// ---------------------------------------------------------------------------------------------
// The main window's component
// ---------------------------------------------------------------------------------------------

TEST(BrowseDialog, MainWindowHoldsItWithItsSettings) {
    TUpdaterFM fm;
    auto* dialog = fm.findChild<TqvBrowseDialog*>(QStringLiteral("qvBrowseDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog, child<TqvBrowseDialog>(&fm, "qvBrowseDialog"));
    EXPECT_EQ(dialog->Options(), (TqvBrowseOptions{qvboEditBox, qvboReturnOnlyFileSysDirs,
                                                   qvboReturnOnlyResolvedPaths, qvboUseNewUI}));
    EXPECT_EQ(dialog->Caption(), QStringLiteral("Папка для файлов фотографий"));
    EXPECT_TRUE(dialog->Path().isEmpty());
    EXPECT_FALSE(dialog->OnInitialized());
    EXPECT_FALSE(dialog->OnSelectedChanged());
    EXPECT_FALSE(dialog->OnValidateFailed());
    EXPECT_FALSE(dialog->DialogShowing());
    EXPECT_EQ(dialog->Handle(), nullptr);
}
