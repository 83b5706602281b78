/*
 * Shows controller rows in a QTreeWidget that acts as a flat list, whose rows can be gathered
 * under bold, unselectable group header rows. The view keeps its own ordered vectors of items and
 * groups, and the tree only mirrors them: relayout and placeItem rebuild the rows from those
 * vectors when the group view, an item's group or the set of groups changes. Items and groups
 * report their own deletion back through forgetItem and forgetGroup, so deleting either object
 * directly keeps the vectors right. A Quiet counter marks the view's own row moves so they are not
 * reported as a selection change; changed carries the first selected item, and itemsChanged
 * follows adding or removing items.
 */
#include "CtrlListView.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>
#include <set>

namespace {

// Draws the thin lines between cells when the list shows grid lines.
class GridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        // The constructor makes the list this delegate's parent, which is how the delegate reaches
        // gridLines(); under any other parent it draws no lines.
        const auto* list = qobject_cast<const CtrlListView*>(parent());
        if (!list || !list->gridLines())
            return;
        // save and restore keep the grid pen from carrying over into the painting of later cells.
        painter->save();
        painter->setPen(option.palette.color(QPalette::Midlight));
        const QRect r = option.rect;
        // Only the bottom and right edges are drawn, so each line between two cells is drawn once;
        // the top and left edges come from the cells above and to the left.
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->drawLine(r.topRight(), r.bottomRight());
        painter->restore();
    }
};

// Counts a scope in which the list's own work must not be reported as a change of selection.
class Quiet {
public:
    // Scopes can nest: each adds one, and the list treats any count above zero as quiet, so the
    // end of an inner scope does not end an outer one.
    explicit Quiet(int& depth) : FDepth(depth) { ++FDepth; }
    ~Quiet() { --FDepth; }
    // Copying is forbidden, so that one increment can never be undone twice.
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;

private:
    int& FDepth;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// ListGroup
// ---------------------------------------------------------------------------------------------
ListGroup::ListGroup(CtrlListView* list, int id, const QString& header)
    : QTreeWidgetItem(QTreeWidgetItem::UserType + 1), FList(list), FId(id) {
    // The item type UserType + 1 is how the list's code tells group rows from item rows (UserType
    // + 2) when it walks the tree.
    setText(0, header);
    // Enabled (a disabled row disables the items below it) but never selectable.
    setFlags(Qt::ItemIsEnabled);
    // The bold font is taken from the list once, here; a later font change on the list does not
    // reach existing group rows.
    QFont bold = list->font();
    bold.setBold(true);
    setFont(0, bold);
    setForeground(0, list->palette().brush(QPalette::Active, QPalette::Text));
}

// A group deleted directly makes the list move its items out of the row before the base destructor
// deletes the row's children. clearGroups clears FList first, so this step is skipped there.
ListGroup::~ListGroup() {
    if (FList)
        FList->forgetGroup(this);
}

void ListGroup::setHeader(const QString& header) {
    setText(0, header);
}

// ---------------------------------------------------------------------------------------------
// CtrlListItem
// ---------------------------------------------------------------------------------------------
CtrlListItem::CtrlListItem(CtrlListView* list)
    : QTreeWidgetItem(QTreeWidgetItem::UserType + 2), FList(list) {
    // Items are selectable and group rows are not, so only items ever appear in the selection.
    setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
}

// Runs quiet because taking a selected row out changes the selection; deleteItem and clearItems
// report that change themselves afterwards, once.
CtrlListItem::~CtrlListItem() {
    if (!FList)
        return;
    Quiet quiet(FList->FQuiet);
    // Leave the tree before the list forgets the item, so that nothing on the way sees it half
    // gone.
    if (QTreeWidgetItem* p = parent())
        p->removeChild(this);
    else if (QTreeWidget* tree = treeWidget())
        tree->takeTopLevelItem(tree->indexOfTopLevelItem(this));
    FList->forgetItem(this);
}

void CtrlListItem::setCaption(const QString& caption) {
    setText(0, caption);
    if (FList)
        FList->applyColumnLook(this, 0);
}

// Sub-item i lives in column i + 1, after the caption, and any sub-items missing before it get
// empty text. With FSubItemCount 1, setSubItem(3, "x") fills columns 2 and 3 with empty text, puts
// "x" in column 4 and sets the count to 4; a smaller index only replaces a text.
void CtrlListItem::setSubItem(int i, const QString& text) {
    if (i < 0)
        return;
    for (int k = FSubItemCount; k < i; ++k)
        setText(k + 1, QString());
    setText(i + 1, text);
    FSubItemCount = std::max(FSubItemCount, i + 1);
    // Alignment is reapplied to every sub-item column, not only to the new one, because the gap
    // fill above may have added columns.
    if (FList)
        for (int k = 0; k < FSubItemCount; ++k)
            FList->applyColumnLook(this, k + 1);
}

// The position in the list's insertion order, which in group view can differ from the row order on
// screen; -1 once the item belongs to no list.
int CtrlListItem::index() const {
    return FList ? FList->indexOf(this) : -1;
}

// ---------------------------------------------------------------------------------------------
// CtrlListView
// ---------------------------------------------------------------------------------------------
CtrlListView::CtrlListView(QWidget* parent) : QTreeWidget(parent) {
    setItemDelegate(new GridDelegate(this));
    setRootIsDecorated(false);
    setIndentation(0);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    // Row order is set only by the list's vectors, through relayout and placeItem.
    setSortingEnabled(false);
    setUniformRowHeights(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAllColumnsShowFocus(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setSectionsClickable(false);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);

    // The selection stays visible when the list loses the focus.
    QPalette pal = palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight,
                 pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(pal);

    connect(this, &QTreeWidget::itemSelectionChanged, this, &CtrlListView::onSelectionChanged);
    // A column dragged narrower than its minWidth is pushed back. resizeSection emits
    // sectionResized again, now with the minimum, which passes the test, so this does not loop:
    // with minWidth 60, a drag to 40 ends at 60.
    connect(header(), &QHeaderView::sectionResized, this, [this](int section, int, int newSize) {
        if (section >= 0 && section < static_cast<int>(FColumns.size()) &&
            newSize < FColumns[section].minWidth)
            header()->resizeSection(section, FColumns[section].minWidth);
    });
}

CtrlListView::~CtrlListView() {
    // FDestroying stops forgetGroup from moving items and stops every changed signal while the
    // view is taken apart.
    FDestroying = true;
    Quiet quiet(FQuiet);
    // Free every item (and so every controller record) and every group while this object is
    // still whole: the items and groups report their end to it.
    while (!FItems.empty())
        delete FItems.back();
    // Each delete removes its entry through forgetItem or forgetGroup, so both loops end; items go
    // first, so no group row still holds an item when it is deleted.
    while (!FGroups.empty())
        delete FGroups.back();
}

// Replaces all columns, then reapplies alignment to every existing item, so old rows follow the
// new column set.
void CtrlListView::setColumns(const std::vector<Column>& columns) {
    FColumns = columns;
    setColumnCount(static_cast<int>(columns.size()));
    QStringList captions;
    for (const Column& c : columns)
        captions << c.caption;
    setHeaderLabels(captions);
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        headerItem()->setTextAlignment(i, columns[i].alignment | Qt::AlignVCenter);
        // A width below the minimum is raised: width 30 with minWidth 50 starts at 50.
        header()->resizeSection(i, std::max(columns[i].width, columns[i].minWidth));
    }
    for (CtrlListItem* item : FItems)
        for (int c = 0; c < columnCount(); ++c)
            applyColumnLook(item, c);
}

// Columns without a Column entry, such as extra sub-item columns, are left-aligned.
Qt::Alignment CtrlListView::columnAlignment(int column) const {
    if (column < 0 || column >= static_cast<int>(FColumns.size()))
        return Qt::AlignLeft;
    return FColumns[column].alignment;
}

void CtrlListView::applyColumnLook(CtrlListItem* item, int column) {
    item->setTextAlignment(column, columnAlignment(column) | Qt::AlignVCenter);
}

void CtrlListView::setMultiSelect(bool multi) {
    setSelectionMode(multi ? QAbstractItemView::ExtendedSelection
                           : QAbstractItemView::SingleSelection);
}

void CtrlListView::setGridLines(bool on) {
    FGridLines = on;
    viewport()->update();
}

// Rebuilds the rows only when the mode really changes.
void CtrlListView::setGroupView(bool on) {
    if (FGroupView == on)
        return;
    FGroupView = on;
    relayout();
}

CtrlListItem* CtrlListView::item(int index) const {
    if (index < 0 || index >= count())
        return nullptr;
    return FItems[index];
}

int CtrlListView::indexOf(const CtrlListItem* item) const {
    const auto it = std::find(FItems.begin(), FItems.end(), item);
    return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

// The item goes to the end of FItems, so its index is the old count, and to the end of its group
// or of the top level. A group id with no group row yet leaves it hidden in group view until that
// group's row is placed.
CtrlListItem* CtrlListView::addItem(const QString& caption, const QStringList& subItems,
                                    int groupId) {
    auto* item = new CtrlListItem(this);
    item->FGroupId = groupId;
    item->setCaption(caption);
    for (const QString& s : subItems)
        item->addSubItem(s);
    FItems.push_back(item);
    {
        Quiet quiet(FQuiet);
        placeItem(item);
    }
    emit itemsChanged();
    return item;
}

// In list view only the id is stored, because an item's place there does not depend on its group.
void CtrlListView::setItemGroupId(CtrlListItem* item, int groupId) {
    if (!item || item->FList != this || item->FGroupId == groupId)
        return;
    item->FGroupId = groupId;
    if (FGroupView)
        relayout();
}

void CtrlListView::deleteItem(int index) {
    deleteItem(item(index));
}

void CtrlListView::deleteItem(CtrlListItem* item) {
    if (!item || item->FList != this)
        return;
    // Read before the delete, since the item is gone afterwards; changed is sent only when a
    // selected item left, carrying the new first selected item or nullptr.
    const bool wasSelected = item->isSelected();
    delete item;
    emit itemsChanged();
    if (wasSelected)
        emitChanged();
}

// Reports once for the whole clearing: one itemsChanged, and changed only if any removed item was
// selected.
void CtrlListView::clearItems() {
    if (FItems.empty())
        return;
    bool anySelected = false;
    {
        Quiet quiet(FQuiet);
        while (!FItems.empty()) {
            anySelected = anySelected || FItems.back()->isSelected();
            delete FItems.back();
        }
    }
    emit itemsChanged();
    if (anySelected)
        emitChanged();
}

std::vector<CtrlListItem*> CtrlListView::itemsInDisplayOrder() const {
    std::vector<CtrlListItem*> shown;
    // Walks the tree depth-first, which is screen order; the const_cast is needed because the
    // iterator takes a non-const tree, and it only reads.
    for (QTreeWidgetItemIterator it(const_cast<CtrlListView*>(this)); *it; ++it) {
        if ((*it)->type() != QTreeWidgetItem::UserType + 2 || (*it)->isHidden())
            continue;
        shown.push_back(static_cast<CtrlListItem*>(*it));
    }
    return shown;
}

// The group always joins FGroups, but gets a row only in group view; otherwise relayout places the
// row when the group view is turned on.
ListGroup* CtrlListView::addGroup(int id, const QString& header) {
    auto* group = new ListGroup(this, id, header);
    FGroups.push_back(group);
    if (!FGroupView)
        return group;
    if (FUpdateDepth > 0) { // shown when the update ends
        FLayoutPending = true;
        return group;
    }
    // Items wait for this group only when no earlier group has the same id, since findGroup
    // returns the first match; only then does a full relayout move them out of the hidden top
    // level.
    const bool waiting = std::any_of(FItems.begin(), FItems.end(), [&](const CtrlListItem* i) {
        return i->FGroupId == id && findGroup(id) == group;
    });
    if (waiting) {
        relayout();
    } else {
        Quiet quiet(FQuiet);
        // The new row goes after the existing group rows, which stand first: with two groups
        // already shown it goes to position 2, ahead of any hidden items.
        placeGroupRow(group, groupCount() - 1);
    }
    return group;
}

ListGroup* CtrlListView::group(int i) const {
    if (i < 0 || i >= groupCount())
        return nullptr;
    return FGroups[i];
}

// Linear search; with duplicate ids the earliest group wins.
ListGroup* CtrlListView::findGroup(int id) const {
    for (ListGroup* g : FGroups)
        if (g->FId == id)
            return g;
    return nullptr;
}

void CtrlListView::clearGroups() {
    if (FGroups.empty())
        return;
    std::vector<ListGroup*> groups;
    // Emptying FGroups before relayout makes findGroup find nothing, so every item ends at the top
    // level (hidden in group view) and no group row is put back.
    groups.swap(FGroups);
    // The items leave their group rows first, so that deleting the rows deletes no item.
    relayout();
    Quiet quiet(FQuiet);
    for (ListGroup* g : groups) {
        // Clearing FList keeps the group's destructor from calling forgetGroup.
        g->FList = nullptr;
        if (QTreeWidget* tree = g->treeWidget())
            tree->takeTopLevelItem(tree->indexOfTopLevelItem(g));
        delete g;
    }
}

void CtrlListView::beginUpdate() {
    // Nested pairs are counted; only the outermost begin turns painting off.
    if (FUpdateDepth++ == 0)
        setUpdatesEnabled(false);
}

void CtrlListView::endUpdate() {
    // An endUpdate with no matching begin does nothing; only the outermost end runs a pending
    // relayout and turns painting back on.
    if (FUpdateDepth == 0 || --FUpdateDepth > 0)
        return;
    if (FLayoutPending) {
        FLayoutPending = false;
        relayout();
        if (CtrlListItem* focused = focusedItem())
            makeVisible(focused);
    }
    setUpdatesEnabled(true);
}

// First in insertion order, which in group view need not be the topmost row on screen.
CtrlListItem* CtrlListView::firstSelected() const {
    for (CtrlListItem* item : FItems)
        if (item->isSelected())
            return item;
    return nullptr;
}

// Uses screen order; nullptr when from is not a visible item or when no selected item follows it.
CtrlListItem* CtrlListView::nextSelectedBelow(const CtrlListItem* from) const {
    const std::vector<CtrlListItem*> shown = itemsInDisplayOrder();
    auto it = std::find(shown.begin(), shown.end(), from);
    if (it == shown.end())
        return nullptr;
    for (++it; it != shown.end(); ++it)
        if ((*it)->isSelected())
            return *it;
    return nullptr;
}

std::vector<CtrlListItem*> CtrlListView::selectedCtrlItems() const {
    std::vector<CtrlListItem*> selected;
    for (CtrlListItem* item : FItems)
        if (item->isSelected())
            selected.push_back(item);
    return selected;
}

void CtrlListView::setItemSelected(CtrlListItem* item, bool selected) {
    if (item && item->FList == this)
        item->setSelected(selected);
}

void CtrlListView::setFocusedItem(CtrlListItem* item) {
    if (item && item->FList == this)
        setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
}

CtrlListItem* CtrlListView::focusedItem() const {
    QTreeWidgetItem* current = currentItem();
    // A group row or no current row gives nullptr.
    if (!current || current->type() != QTreeWidgetItem::UserType + 2)
        return nullptr;
    return static_cast<CtrlListItem*>(current);
}

void CtrlListView::makeVisible(CtrlListItem* item) {
    if (item && item->FList == this)
        scrollToItem(item, QAbstractItemView::EnsureVisible);
}

TCtrl* CtrlListView::CtrlAt(int index) const {
    const CtrlListItem* it = item(index);
    return it ? it->ctrl() : nullptr;
}

void CtrlListView::forgetItem(CtrlListItem* item) {
    const auto it = std::find(FItems.begin(), FItems.end(), item);
    if (it != FItems.end())
        FItems.erase(it);
    // Clearing FList makes the item's later calls leave this list alone.
    item->FList = nullptr;
}

void CtrlListView::forgetGroup(ListGroup* group) {
    const auto it = std::find(FGroups.begin(), FGroups.end(), group);
    // A group not in FGroups is left untouched.
    if (it == FGroups.end())
        return;
    FGroups.erase(it);
    // Qt deletes the children of a deleted row; the items must outlive their group row.
    if (!FDestroying) {
        Quiet quiet(FQuiet);
        // takeChildren detaches the items; placeItem then puts them under another shown group with
        // the same id, or hidden at the top level.
        const QList<QTreeWidgetItem*> children = group->takeChildren();
        for (QTreeWidgetItem* child : children)
            if (child->type() == QTreeWidgetItem::UserType + 2)
                placeItem(static_cast<CtrlListItem*>(child));
    }
    group->FList = nullptr;
}

void CtrlListView::placeGroupRow(ListGroup* group, int position) {
    insertTopLevelItem(position, group);
    // The header spans all columns and is expanded so its items show, since items cannot be
    // expanded or collapsed by the user.
    group->setFirstColumnSpanned(true);
    group->setExpanded(true);
}

// Puts an item that is in no row of the tree at the end of its place: its group, the top level
// (no group view), or the hidden top level (its group does not exist).
void CtrlListView::placeItem(CtrlListItem* item) {
    ListGroup* group = FGroupView ? findGroup(item->FGroupId) : nullptr;
    // A group with no row in this tree, such as one deferred by addGroup during an update, counts
    // as absent.
    if (group && group->treeWidget() == this) {
        group->addChild(item);
        item->setHidden(false);
    } else {
        addTopLevelItem(item);
        // Visible in list view; in group view an item without a group row is kept but hidden.
        item->setHidden(FGroupView);
    }
}

// Takes every row out of the tree and puts the group rows and the items back in order, keeping
// the selection and the focused item.
void CtrlListView::relayout() {
    // Taking rows out of the tree drops their selection, so the selected items and the current
    // item are noted here and set back at the end.
    std::set<CtrlListItem*> selected;
    for (CtrlListItem* item : FItems)
        if (item->isSelected())
            selected.insert(item);
    CtrlListItem* focused = focusedItem();
    {
        Quiet quiet(FQuiet);
        // Walks backwards so that taking a row out does not shift the rows still to come.
        for (int i = topLevelItemCount() - 1; i >= 0; --i) {
            QTreeWidgetItem* row = topLevelItem(i);
            // The children are detached first so each item has no parent when placeItem adds it
            // again; takeTopLevelItem alone would carry them off with the group row.
            row->takeChildren();
            takeTopLevelItem(i);
        }
        if (FGroupView)
            for (int g = 0; g < groupCount(); ++g)
                placeGroupRow(FGroups[g], g);
        for (CtrlListItem* item : FItems)
            placeItem(item);
        for (CtrlListItem* item : selected)
            item->setSelected(true);
        if (focused)
            setCurrentItem(focused, 0, QItemSelectionModel::NoUpdate);
    }
}

void CtrlListView::onSelectionChanged() {
    // Qt reports here every selection change, including those made by the view's own work, which
    // quiet scopes and destruction hold back.
    if (FQuiet > 0 || FDestroying)
        return;
    emitChanged();
}

void CtrlListView::emitChanged() {
    // A positive FDetached also holds the signal back.
    if (FDetached > 0 || FDestroying)
        return;
    emit changed(firstSelected());
}
