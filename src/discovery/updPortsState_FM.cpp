/*
 * Builds and shows the port-state window, a modal dialog whose two-column grid lists the parameter
 * rows that PortStateRows makes from one answer. Show_ConnectUDP creates the window and fills a
 * QStandardItemModel row by row. It then binds the model to the grid through bindRows and runs
 * exec. The model lives in a local guard whose destructor unbinds it from the grid and clears
 * FcdsPPKOPState before the model is freed; the window is freed after that. Escape, Return and
 * Enter close the window whether the dialog itself or the focused grid receives the key.
 */
#include "updPortsState_FM.h"

#include "Guard.h"
#include "PortStateQuery.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPalette>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStringList>
#include <QTableView>
#include <QVBoxLayout>

#include <memory>
#include <optional>

// ---------------------------------------------------------------------------------------------
// The window
// ---------------------------------------------------------------------------------------------
TPPKOPState_FM::TPPKOPState_FM(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PPKOPState_FM"));
    setWindowTitle(QStringLiteral("Controller state"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(14);
    setFont(font);
    resize(407, 641);
    setMinimumSize(300, 201);

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);

    dbgPPKOPState = new QTableView(this);
    dbgPPKOPState->setObjectName(QStringLiteral("dbgPPKOPState"));
    dbgPPKOPState->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgPPKOPState->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgPPKOPState->setSelectionMode(QAbstractItemView::SingleSelection);
    dbgPPKOPState->setShowGrid(true);
    dbgPPKOPState->verticalHeader()->hide();
    dbgPPKOPState->horizontalHeader()->setMinimumSectionSize(55);
    dbgPPKOPState->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    dbgPPKOPState->horizontalHeader()->setSectionsClickable(false);
    // The selection stays visible while the grid has no focus.
    QPalette pal = dbgPPKOPState->palette();
    // Copies the active highlight colours into the inactive group, so the selected row keeps its
    // colours when the focus or the window moves elsewhere.
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        pal.setColor(QPalette::Inactive, role, pal.color(QPalette::Active, role));
    dbgPPKOPState->setPalette(pal);
    // Key presses on the grid reach eventFilter first, so Escape and Enter close the window
    // instead of being used by the table view.
    dbgPPKOPState->installEventFilter(this);
    main->addWidget(dbgPPKOPState, 1);

    pnlButtons = new QWidget(this);
    pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
    pnlButtons->setFixedHeight(50);
    auto* buttons = new QHBoxLayout(pnlButtons);
    buttons->setContentsMargins(8, 0, 10, 0);
    buttons->addStretch(1);
    bOK = new QPushButton(QStringLiteral("OK"), pnlButtons);
    bOK->setObjectName(QStringLiteral("bOK"));
    bOK->setFixedSize(120, 31);
    bOK->setDefault(true);
    connect(bOK, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(bOK);
    main->addWidget(pnlButtons);
}

TPPKOPState_FM::~TPPKOPState_FM() = default;

void TPPKOPState_FM::bindRows(QStandardItemModel* rows) {
    // A null model, as passed on teardown, only detaches the grid; header labels are set only on a
    // real model.
    if (rows)
        rows->setHorizontalHeaderLabels({QStringLiteral("Parameter"), QStringLiteral("Value")});
    dbgPPKOPState->setModel(rows);
}

bool TPPKOPState_FM::FormKeyDown(int Key, Qt::KeyboardModifiers /*Shift*/) {
    // Both Enter keys count: Key_Return from the main keyboard and Key_Enter from the keypad.
    if (Key == Qt::Key_Escape || Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        // Closing the dialog ends the exec loop in Show_ConnectUDP, which then frees the window.
        close();
        return true;
    }
    return false;
}

void TPPKOPState_FM::keyPressEvent(QKeyEvent* event) {
    if (FormKeyDown(event->key(), event->modifiers()))
        event->accept();
    else
        QDialog::keyPressEvent(event);
}

bool TPPKOPState_FM::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses on the grid are looked at; a used key is consumed here, so the view never
    // sees it.
    if (watched == dbgPPKOPState && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (FormKeyDown(key->key(), key->modifiers()))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TPPKOPState_FM::Show_ConnectUDP(TUDP_RD_OTHER_CONNECT AData, const QString& IP) {
    // The window has no parent and belongs to this unique_ptr, so it is freed when Show_ConnectUDP
    // returns after the modal loop.
    const auto fm = std::make_unique<TPPKOPState_FM>();
    // The optional lets the wait cursor end before exec, while the window is showing, and still
    // end if building the rows throws.
    std::optional<WaitCursor> cursor(std::in_place);
    fm->setWindowTitle(LoadStr(sPortsStatus) + QStringLiteral(" (") + IP + QLatin1Char(')'));

    // The table of rows lives while the window shows it; however this ends, the grid lets go of
    // it before it is freed, and the window after it.
    struct Rows {
        TPPKOPState_FM* fm;
        std::unique_ptr<QStandardItemModel> table = std::make_unique<QStandardItemModel>(0, 2);
        // Runs before fm is destroyed, because rows is declared after it; unbinding first keeps
        // the grid from holding a freed model.
        ~Rows() {
            fm->bindRows(nullptr);
            fm->FcdsPPKOPState = nullptr;
        }
    } rows{fm.get()};
    fm->FcdsPPKOPState = rows.table.get();

    QStandardItemModel* table = rows.table.get();
    // Each cell is enabled and selectable but not editable, because ItemIsEditable is left out of
    // the flags.
    auto cell = [](const QString& text) {
        auto* item = new QStandardItem(text);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        return item;
    };
    for (const PortStateRow& row : PortStateRows(AData)) {
        const int r = table->rowCount();
        table->insertRow(r);
        // A null text leaves that cell without an item, so the row shows an empty cell; an empty
        // but non-null text still gets an item.
        if (!row.PARAM_NAME.isNull())
            table->setItem(r, 0, cell(row.PARAM_NAME));
        if (!row.PARAM_VALUE.isNull())
            table->setItem(r, 1, cell(row.PARAM_VALUE));
    }

    fm->bindRows(table);
    // Makes the first row current; when the answer yields no rows, index(0, 0) is invalid and no
    // row becomes current.
    fm->dbgPPKOPState->setCurrentIndex(table->index(0, 0));
    // The normal cursor comes back before the modal loop, so the operator does not see the wait
    // cursor over the open window.
    cursor.reset();
    fm->exec();
}
