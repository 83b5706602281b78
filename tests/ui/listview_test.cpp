// The controller list: index order against display order with groups, groups made and removed
// around their items, selection and focus, ownership of the controller records, and the list
// interface of FindCtrlInList.
#include "CtrlListView.h"

#include <QApplication>
#include <QHeaderView>

#include <gtest/gtest.h>

namespace {

// A text whose data is on the heap: while a record holds a copy, the text is shared.
QString heapText(int n) {
    // Built at run time so the tag has its own shared text data: the ownership tests read
    // isDetached() on it, which is false while any record's FModelName still holds a copy and true
    // once every such copy is gone.
    return QString::number(n) + QStringLiteral("-model");
}

// Returns a new record with only FIPInteger and FModelName set; the model defaults to an empty
// text, which the grouped tests use.
std::unique_ptr<TCtrl> makeCtrl(int64_t ip, const QString& model = QString()) {
    auto ctrl = std::make_unique<TCtrl>();
    ctrl->FIPInteger = ip;
    ctrl->FModelName = model;
    return ctrl;
}

// Keeps the order of the vector it is given, so it can report either display order or selection
// order as captions for EXPECT_EQ.
std::vector<QString> captions(const std::vector<CtrlListItem*>& items) {
    std::vector<QString> out;
    for (const CtrlListItem* item : items)
        out.push_back(item->caption());
    return out;
}

// Walks item(0) to item(count() - 1), the index order, which ignores groups and so can differ from
// itemsInDisplayOrder().
std::vector<QString> indexOrder(const CtrlListView& list) {
    std::vector<QString> out;
    for (int i = 0; i < list.count(); ++i)
        out.push_back(list.item(i)->caption());
    return out;
}

using Names = std::vector<QString>;
// The extra parentheses matter: a braced list passed straight to EXPECT_EQ would have its commas
// split into separate macro arguments.
#define N(...) Names({__VA_ARGS__})
const QString A = QStringLiteral("A"), B = QStringLiteral("B"), C = QStringLiteral("C"),
              D = QStringLiteral("D");

// Four items A B C D alternate between groups 2 and 1, and each gets a record whose FIPInteger
// follows index order: A 1, B 2, C 3, D 4.
class GroupedList : public ::testing::Test {
protected:
    void SetUp() override {
        // The third number is the minimum width; the flat test checks it by trying to shrink a
        // column below it.
        list.setColumns({{QStringLiteral("IP-address"), 100, 50, Qt::AlignLeft},
                         {QStringLiteral("Model"), 500, 100, Qt::AlignLeft},
                         {QStringLiteral("Network mask"), 120, 50, Qt::AlignLeft},
                         {QStringLiteral("Gate"), 100, 50, Qt::AlignLeft}});
        list.setGroupView(true);
        list.setMultiSelect(true);
        // Group 1 is added first, so its row and items come first in display order even though its
        // items sit at indexes 1 and 3.
        list.addGroup(1, QStringLiteral("Access controllers MH/D37"));
        list.addGroup(2, QStringLiteral("Access controllers"));
        // Index order A B C D; groups: A 2, B 1, C 2, D 1.
        int ip = 1;
        // Each item gets three sub-items besides its caption, so subItemCount() is 3 and
        // subItem(1) is the mask.
        for (const auto& [name, group] :
             {std::pair{A, 2}, std::pair{B, 1}, std::pair{C, 2}, std::pair{D, 1}}) {
            CtrlListItem* item =
                list.addItem(name,
                             {QStringLiteral("model"), QStringLiteral("255.255.255.0"),
                              QStringLiteral("0.0.0.0")},
                             group);
            // The post-increment gives A 1, B 2, C 3, D 4; FindCtrlInList further down relies on
            // these numbers.
            item->setCtrl(makeCtrl(ip++));
        }
    }
    CtrlListView list;
};

} // namespace

TEST_F(GroupedList, IndexOrderIsTheOrderOfAdditionDisplayOrderGoesByGroup) {
    EXPECT_EQ(indexOrder(list), N(A, B, C, D));
    // Group 1 (added first) shows B then D, and group 2 shows A then C; within a group the items
    // keep index order.
    EXPECT_EQ(captions(list.itemsInDisplayOrder()), N(B, D, A, C));
    EXPECT_EQ(list.item(2)->index(), 2);
    EXPECT_EQ(list.item(0)->subItemCount(), 3);
    EXPECT_EQ(list.item(0)->subItem(1), QStringLiteral("255.255.255.0"));
    EXPECT_EQ(list.item(0)->groupId(), 2);
    // A later item goes to the end of its group.
    list.addItem(QStringLiteral("E"), {}, 1);
    // E gets index 4 but shows after D, at the end of group 1, before any item of group 2.
    EXPECT_EQ(captions(list.itemsInDisplayOrder()), N(B, D, QStringLiteral("E"), A, C));
}

TEST_F(GroupedList, GroupRowsCarryIdHeaderAndCountAndCannotBeSelected) {
    ASSERT_EQ(list.groupCount(), 2);
    ListGroup* g = list.group(0);
    EXPECT_EQ(g->id(), 1);
    EXPECT_EQ(g->header(), QStringLiteral("Access controllers MH/D37"));
    // Naming no count: the list leaves it at 0 until a caller sets one.
    EXPECT_EQ(g->count(), 0) << "the windows keep the count";
    g->setCount(2);
    g->setHeader(QStringLiteral("Access controllers MH/D37 (2)"));
    // Top-level row 0 is group 1's row; setHeader changes its column-0 text at once, with no
    // rebuild needed.
    EXPECT_EQ(list.topLevelItem(0)->text(0), QStringLiteral("Access controllers MH/D37 (2)"));
    EXPECT_EQ(list.findGroup(2), list.group(1));
    EXPECT_EQ(list.findGroup(7), nullptr);
    EXPECT_FALSE(g->flags() & Qt::ItemIsSelectable);
    // The items below a group row stay usable: a disabled row would disable them.
    EXPECT_TRUE(g->flags() & Qt::ItemIsEnabled);
    for (int i = 0; i < list.count(); ++i) {
        EXPECT_FALSE(list.item(i)->isDisabled()) << i;
        list.item(i)->setSelected(true);
        EXPECT_TRUE(list.item(i)->isSelected()) << i;
    }
    // The header spans every column and the row starts expanded, so its items are visible without
    // a click.
    EXPECT_TRUE(g->isFirstColumnSpanned());
    EXPECT_TRUE(g->isExpanded());
}

TEST_F(GroupedList, ItemsOutliveTheirGroupsAndComeBackWhenTheGroupIsMadeAgain) {
    list.setItemSelected(list.item(1), true); // B
    list.setFocusedItem(list.item(1));
    // Only the group rows go: the items keep their indexes and records, as the next checks show.
    list.clearGroups();
    EXPECT_EQ(list.groupCount(), 0);
    EXPECT_EQ(indexOrder(list), N(A, B, C, D));
    EXPECT_TRUE(list.itemsInDisplayOrder().empty()) << "items without a group are not shown";
    ASSERT_NE(list.item(0)->ctrl(), nullptr);
    EXPECT_EQ(list.item(0)->ctrl()->FIPInteger, 1);

    // Made again in the other order: the groups show in their new order, the items in index
    // order within each, and the selection and focus are kept.
    list.addGroup(2, QStringLiteral("Access controllers"));
    // Only group 2 exists at this point, so only its items A and C are shown.
    EXPECT_EQ(captions(list.itemsInDisplayOrder()), N(A, C));
    list.addGroup(1, QStringLiteral("Access controllers MH/D37"));
    // Group 1 now comes after group 2 because it was added later, the reverse of the fixture's
    // order: A C B D.
    EXPECT_EQ(captions(list.itemsInDisplayOrder()), N(A, C, B, D));
    EXPECT_EQ(list.firstSelected(), list.item(1));
    EXPECT_EQ(list.focusedItem(), list.item(1));
}

// Groups rebuilt inside an update are shown once, with their items, when the outermost update
// ends: while it lasts the list shows no group row at all.
TEST_F(GroupedList, GroupsMadeInAnUpdateShowWhenItEnds) {
    // Starts from empty groups, so the only item is the one added inside the update.
    list.clearItems();
    {
        CtrlListView::UpdateScope outer(&list);
        list.clearGroups();
        // Removing groups takes their rows away at once, even while an update lasts.
        EXPECT_EQ(list.topLevelItemCount(), 0);
        {
            CtrlListView::UpdateScope inner(&list);
            list.addGroup(1, QStringLiteral("Access controllers MH/D37"));
            list.addGroup(3, QStringLiteral("Fire alarm panels"));
        }
        EXPECT_EQ(list.topLevelItemCount(), 0) << "the outer update still lasts";
        list.addItem(A, {}, 3);
        list.group(1)->setHeader(QStringLiteral("Fire alarm panels (1)"));
        EXPECT_EQ(list.groupCount(), 2);
        EXPECT_EQ(list.topLevelItemCount(), 1); // the item, hidden until its group shows
        EXPECT_TRUE(list.itemsInDisplayOrder().empty());
    }
    // When the outer scope ends, both group rows are shown in the order they were added and the
    // item moves under group 3; the header set during the update is the one shown.
    ASSERT_EQ(list.topLevelItemCount(), 2);
    EXPECT_EQ(list.topLevelItem(0)->text(0), QStringLiteral("Access controllers MH/D37"));
    EXPECT_EQ(list.topLevelItem(1)->text(0), QStringLiteral("Fire alarm panels (1)"));
    EXPECT_EQ(captions(list.itemsInDisplayOrder()), N(A));
    EXPECT_TRUE(list.updatesEnabled());
}

// D is shown above A, but A has the lower index.
TEST_F(GroupedList, FirstSelectedGoesByIndexNextBelowGoesByDisplay) {
    list.setItemSelected(list.item(0), true); // A, shown in the last group
    list.setItemSelected(list.item(3), true); // D, shown in the first group
    EXPECT_EQ(list.firstSelected(), list.item(0));
    EXPECT_EQ(list.nextSelectedBelow(list.item(0)), nullptr) << "nothing is shown below A";
    // In display order B D A C, the first selected item shown below B is D, and the one below D is
    // A.
    EXPECT_EQ(list.nextSelectedBelow(list.item(1)), list.item(3));
    EXPECT_EQ(list.nextSelectedBelow(list.item(3)), list.item(0));
    // Selected items come back in index order, A before D, not in display order.
    EXPECT_EQ(captions(list.selectedCtrlItems()), N(A, D));
}

TEST_F(GroupedList, FindCtrlInListCountsInIndexOrderAndPassesOverItemsWithoutRecord) {
    // B, at index 1, now has no record; the others hold A 1, C 3, D 4, and E gets 2 at index 4.
    list.item(1)->setCtrl(nullptr); // B carries no record
    list.addItem(QStringLiteral("E"), {}, 1)->setCtrl(makeCtrl(2));
    int index = -1;
    EXPECT_TRUE(FindCtrlInList(list, index, 3));
    EXPECT_EQ(index, 2); // C, shown last
    EXPECT_TRUE(FindCtrlInList(list, index, 2));
    // The search for 2 passes over B, which has no record, and finds E at index 4.
    EXPECT_EQ(index, 4);
    index = -1;
    EXPECT_FALSE(FindCtrlInList(list, index, 99));
    // A miss leaves `index` as it was.
    EXPECT_EQ(index, -1);
    // Counts every item, including B, which carries no record.
    EXPECT_EQ(list.CtrlCount(), 5);
    EXPECT_EQ(list.CtrlAt(1), nullptr);
    EXPECT_EQ(list.CtrlAt(5), nullptr);
    // Both out-of-range indexes, past the end and negative, give null just as an item without a
    // record does.
    EXPECT_EQ(list.CtrlAt(-1), nullptr);
}

TEST(CtrlListOwnership, EveryWayOfDeletingAnItemFreesItsRecord) {
    const QString tag = heapText(1);
    // SCOPED_TRACE(way.name) tells which of the five ways failed; "new record" checks that
    // replacing a record frees the one it replaces.
    const struct {
        const char* name;
        std::function<void(CtrlListView&)> remove;
    } ways[] = {
        {"deleteItem", [](CtrlListView& l) { l.deleteItem(0); }},
        {"clearItems", [](CtrlListView& l) { l.clearItems(); }},
        {"clear", [](CtrlListView& l) { l.clear(); }},
        {"delete", [](CtrlListView& l) { delete l.item(0); }},
        {"new record", [](CtrlListView& l) { l.item(0)->setCtrl(makeCtrl(2)); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // A new list for each way, so every removal starts from one item holding the only record.
        CtrlListView list;
        list.addItem(QStringLiteral("x"))->setCtrl(makeCtrl(1, tag));
        ASSERT_FALSE(tag.isDetached()) << "the record holds a copy";
        way.remove(list);
        EXPECT_TRUE(tag.isDetached()) << "the record is freed";
    }
    {
        auto* list = new CtrlListView;
        list->setGroupView(true);
        list->addGroup(1, QStringLiteral("g"));
        list->addItem(QStringLiteral("in group"), {}, 1)->setCtrl(makeCtrl(1, tag));
        // Group 5 was never added, so this item has no group row; ending the list must still free
        // its record.
        list->addItem(QStringLiteral("no group"), {}, 5)->setCtrl(makeCtrl(2, tag));
        delete list;
        EXPECT_TRUE(tag.isDetached()) << "the list's end frees every record";
    }
    {
        CtrlListView list;
        list.addItem(QStringLiteral("x"))->setCtrl(makeCtrl(1, tag));
        // `taken` lives to the end of the block, so its copy of the tag is still held when the
        // check runs.
        std::unique_ptr<TCtrl> taken = list.item(0)->takeCtrl();
        list.clearItems();
        EXPECT_FALSE(tag.isDetached()) << "a record taken out is no longer the item's";
    }
}

TEST(CtrlListOwnership, RemovingAGroupKeepsItsItemsAndTheirRecords) {
    const QString tag = heapText(2);
    CtrlListView list;
    list.setGroupView(true);
    list.addGroup(1, QStringLiteral("one"));
    list.addGroup(2, QStringLiteral("two"));
    list.addItem(QStringLiteral("x"), {}, 1)->setCtrl(makeCtrl(1, tag));
    list.addItem(QStringLiteral("y"), {}, 2);
    // Deleting the group row directly leaves both items, and x's record, in place; x now has no
    // group, so only y is shown.
    delete list.group(0);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.groupCount(), 1);
    EXPECT_FALSE(tag.isDetached());
    EXPECT_EQ(captions(list.itemsInDisplayOrder()), N(QStringLiteral("y")));
}

TEST(CtrlListFlat, WithoutGroupViewTheItemsShowInIndexOrder) {
    CtrlListView list;
    list.setColumns({{QStringLiteral("Model"), 250, 100, Qt::AlignLeft},
                     {QStringLiteral("Current IP-address"), 130, 50, Qt::AlignRight}});
    // Without setGroupView(true) the group is stored, but every item is a top-level row in index
    // order, including A, which names group 1.
    list.addGroup(1, QStringLiteral("kept, not shown"));
    list.addItem(A, {QStringLiteral("10.0.0.1")}, 1);
    list.addItem(B, {QStringLiteral("10.0.0.2")});
    EXPECT_EQ(captions(list.itemsInDisplayOrder()), N(A, B));
    EXPECT_EQ(list.topLevelItemCount(), 2);
    // Column 1 was declared AlignRight, and its sub-items take that alignment.
    EXPECT_TRUE(list.item(0)->textAlignment(1) & Qt::AlignRight);
    EXPECT_EQ(list.selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(list.selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(list.editTriggers(), QAbstractItemView::NoEditTriggers);
    // Columns keep their minimum width; the selection keeps its colour without the focus.
    list.header()->resizeSection(1, 10);
    // Asked for 10 pixels, the section stays at the column's minimum of 50.
    EXPECT_EQ(list.header()->sectionSize(1), 50);
    EXPECT_EQ(list.palette().color(QPalette::Inactive, QPalette::Highlight),
              list.palette().color(QPalette::Active, QPalette::Highlight));
    // Sub-items set out of order leave the ones between empty.
    list.item(1)->setSubItem(3, QStringLiteral("5.0.0.1"));
    // Setting sub-item 3 on an item that had only one sub-item grows it to four, with indexes 1
    // and 2 left empty.
    EXPECT_EQ(list.item(1)->subItemCount(), 4);
    EXPECT_EQ(list.item(1)->subItem(2), QString());
}

TEST(CtrlListSignals, ChangeCarriesTheFirstSelectedItemUnlessDetached) {
    CtrlListView list;
    for (const QString& name : {A, B, C})
        list.addItem(name);
    std::vector<CtrlListItem*> changed;
    int itemsChanged = 0;
    // Connected after the three items were added, so their additions are not counted.
    QObject::connect(&list, &CtrlListView::changed, &list,
                     [&](CtrlListItem* item) { changed.push_back(item); });
    QObject::connect(&list, &CtrlListView::itemsChanged, &list, [&] { ++itemsChanged; });

    list.setItemSelected(list.item(1), true);
    ASSERT_EQ(static_cast<int>(changed.size()), 1);
    EXPECT_EQ(changed.back(), list.item(1));

    {
        CtrlListView::ChangeDetach detach(&list);
        list.setItemSelected(list.item(2), true);
        // While `detach` lives, neither selecting nor deleting emits changed, but the deletion
        // still emits itemsChanged, which makes the count 1.
        list.deleteItem(list.item(2));
    }
    EXPECT_EQ(static_cast<int>(changed.size()), 1) << "no change reported while detached";
    EXPECT_EQ(itemsChanged, 1);

    list.deleteItem(list.item(1)); // the selected one
    ASSERT_EQ(static_cast<int>(changed.size()), 2);
    // With the selected item gone and nothing else selected, changed carries nullptr.
    EXPECT_EQ(changed.back(), nullptr);
    list.deleteItem(list.item(0)); // not selected: no change
    EXPECT_EQ(static_cast<int>(changed.size()), 2);
    // One itemsChanged for each of the three deletions, whether detached or not, and whether the
    // item was selected or not.
    EXPECT_EQ(itemsChanged, 3);
    EXPECT_EQ(list.count(), 0);
}

TEST(CtrlListView, MakeVisibleScrollsTheWholeItemIntoView) {
    CtrlListView list;
    list.setColumns({{QStringLiteral("Model"), 250, 100, Qt::AlignLeft}});
    // Fifty rows cannot fit 120 pixels of height, so the last row starts out of view.
    list.resize(300, 120);
    for (int i = 0; i < 50; ++i)
        list.addItem(QString::number(i));
    list.show();
    CtrlListItem* last = list.item(49);
    list.setItemSelected(last, true);
    list.setFocusedItem(last);
    list.makeVisible(last);
    // Lets the scroll and layout settle before the item's rectangle is read.
    QApplication::processEvents();
    const QRect shown = list.visualItemRect(last);
    EXPECT_TRUE(list.viewport()->rect().contains(shown)) << "fully in view";
    EXPECT_EQ(list.focusedItem(), last);
}
