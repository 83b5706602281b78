// The controller lists of the windows: a report list on QTreeWidget whose items carry their
// controller record, optionally shown in groups.
//
// Items are counted in index order, the order in which they were added; that is the order in
// which the windows walk them. With groups shown, the rows on the screen go group by group,
// so the display order may differ from the index order. Each item owns its TCtrl and frees it
// when the item is deleted.
#pragma once

#include "updHardware64r.h"

#include <QStringList>
#include <QTreeWidget>

#include <memory>
#include <vector>

class CtrlListView;

// One group: a row that heads the items of one group id.
class ListGroup : public QTreeWidgetItem {
public:
    ~ListGroup() override;
    int id() const { return FId; }
    QString header() const { return text(0); }
    void setHeader(const QString& header);
    // The number of items placed in the group. The windows keep it; the list never changes it.
    int count() const { return FCount; }
    void setCount(int count) { FCount = count; }

private:
    friend class CtrlListView;
    ListGroup(CtrlListView* list, int id, const QString& header);
    CtrlListView* FList;
    int FId;
    int FCount = 0;
};

// One item: the caption in the first column, the sub-items in the next ones, the group id and
// the controller record it owns.
class CtrlListItem : public QTreeWidgetItem {
public:
    ~CtrlListItem() override;

    QString caption() const { return text(0); }
    void setCaption(const QString& caption);
    int subItemCount() const { return FSubItemCount; }
    QString subItem(int i) const { return text(i + 1); }
    // Sets sub-item i; sub-items up to i that did not exist yet become empty texts.
    void setSubItem(int i, const QString& text);
    void addSubItem(const QString& text) { setSubItem(FSubItemCount, text); }

    int groupId() const { return FGroupId; }

    // The controller record of the item (nullptr when it has none).
    TCtrl* ctrl() const { return FCtrl.get(); }
    // Gives the item a record; the record held before is freed.
    void setCtrl(std::unique_ptr<TCtrl> ctrl) { FCtrl = std::move(ctrl); }
    std::unique_ptr<TCtrl> takeCtrl() { return std::move(FCtrl); }

    // The position in index order.
    int index() const;
    CtrlListView* listView() const { return FList; }

private:
    friend class CtrlListView;
    explicit CtrlListItem(CtrlListView* list);
    CtrlListView* FList;
    std::unique_ptr<TCtrl> FCtrl;
    int FGroupId = -1;
    int FSubItemCount = 0;
};

class CtrlListView : public QTreeWidget, public CtrlList {
    Q_OBJECT
public:
    explicit CtrlListView(QWidget* parent = nullptr);
    ~CtrlListView() override;

    // --- Look ----------------------------------------------------------------------------------
    struct Column {
        QString caption;
        int width = 100;
        int minWidth = 0;
        Qt::Alignment alignment = Qt::AlignLeft;
    };
    void setColumns(const std::vector<Column>& columns);
    Qt::Alignment columnAlignment(int column) const;
    // Several items may be selected (else one at most).
    void setMultiSelect(bool multi);
    void setGridLines(bool on);
    bool gridLines() const { return FGridLines; }
    // Shows the items in their groups. Without it the groups are kept but not shown.
    void setGroupView(bool on);
    bool groupView() const { return FGroupView; }

    // --- Items, in index order -----------------------------------------------------------------
    int count() const { return static_cast<int>(FItems.size()); }
    CtrlListItem* item(int index) const;
    int indexOf(const CtrlListItem* item) const;
    // Appends an item; with group view on it is shown in the group of `groupId` (an item whose
    // group does not exist is not shown until that group is made).
    CtrlListItem* addItem(const QString& caption, const QStringList& subItems = {},
                          int groupId = -1);
    void setItemGroupId(CtrlListItem* item, int groupId);
    // Deletes an item and with it its controller record.
    void deleteItem(int index);
    void deleteItem(CtrlListItem* item);
    // Deletes every item; the groups stay.
    void clearItems();
    // The same as clearItems(); it stands in for QTreeWidget::clear(), which would delete the
    // group rows too.
    void clear() { clearItems(); }
    // The items in the order they are shown (hidden items left out).
    std::vector<CtrlListItem*> itemsInDisplayOrder() const;

    // --- Groups --------------------------------------------------------------------------------
    ListGroup* addGroup(int id, const QString& header);
    int groupCount() const { return static_cast<int>(FGroups.size()); }
    ListGroup* group(int i) const;
    // The first group with that id, or nullptr.
    ListGroup* findGroup(int id) const;
    // Removes every group; the items stay, unshown until groups of their ids exist again.
    void clearGroups();
    // Holds the painting of the list while groups and items are rebuilt; calls nest. Groups made
    // meanwhile are shown, with their items, only when the outermost update ends, so that the
    // list shows its groups once.
    void beginUpdate();
    void endUpdate();
    class UpdateScope {
    public:
        explicit UpdateScope(CtrlListView* list) : FList(list) { FList->beginUpdate(); }
        ~UpdateScope() { FList->endUpdate(); }
        UpdateScope(const UpdateScope&) = delete;
        UpdateScope& operator=(const UpdateScope&) = delete;

    private:
        CtrlListView* FList;
    };

    // --- Selection and focus -------------------------------------------------------------------
    // The selected item with the lowest index, or nullptr.
    CtrlListItem* firstSelected() const;
    // The next selected item below `from` as the list shows them, or nullptr.
    CtrlListItem* nextSelectedBelow(const CtrlListItem* from) const;
    // Every selected item, in index order.
    std::vector<CtrlListItem*> selectedCtrlItems() const;
    void setItemSelected(CtrlListItem* item, bool selected);
    void setFocusedItem(CtrlListItem* item);
    CtrlListItem* focusedItem() const;
    // Scrolls so that the whole item is in view.
    void makeVisible(CtrlListItem* item);

    // --- The list interface of FindCtrlInList --------------------------------------------------
    int CtrlCount() const override { return count(); }
    TCtrl* CtrlAt(int index) const override;

    // While a ChangeDetach lives, the list does not emit changed() (the windows detach their
    // change handler while an operation walks the lines).
    class ChangeDetach {
    public:
        explicit ChangeDetach(CtrlListView* list) : FList(list) { ++FList->FDetached; }
        ~ChangeDetach() { --FList->FDetached; }
        ChangeDetach(const ChangeDetach&) = delete;
        ChangeDetach& operator=(const ChangeDetach&) = delete;

    private:
        CtrlListView* FList;
    };
    bool changeDetached() const { return FDetached > 0; }

signals:
    // The selection changed; `item` is the selected item with the lowest index, or nullptr.
    void changed(CtrlListItem* item);
    // Items were added or deleted.
    void itemsChanged();

private:
    friend class CtrlListItem;
    friend class ListGroup;
    void forgetItem(CtrlListItem* item);
    void forgetGroup(ListGroup* group);
    void applyColumnLook(CtrlListItem* item, int column);
    void placeItem(CtrlListItem* item);
    void placeGroupRow(ListGroup* group, int position);
    void relayout();
    void onSelectionChanged();
    void emitChanged();

    std::vector<CtrlListItem*> FItems;
    std::vector<ListGroup*> FGroups;
    std::vector<Column> FColumns;
    bool FGroupView = false;
    bool FGridLines = false;
    int FDetached = 0;
    int FQuiet = 0; // our own moves and deletions: selection signals are not passed on
    int FUpdateDepth = 0;
    bool FLayoutPending = false; // groups made during an update wait for its end
    bool FDestroying = false;
};
