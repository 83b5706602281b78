// The fonts group of the main window: the list of font files picked by folder and the
// "Transfer" button.
#pragma once

#include <QGroupBox>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;
class QToolButton;
class TOpenDialog;

class FontsGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit FontsGroup(QWidget* parent = nullptr);

    QLabel* laLoadFontFileName = nullptr;
    QToolButton* sbLoadFontFileName = nullptr;
    QListWidget* lbORVAKFontFiles = nullptr;
    QPushButton* bSendOrvanFonts = nullptr;

    // The lines of the list.
    QStringList files() const;
    // Marks line `index` of the list (the file being sent).
    void highlight(int index);

    // The folder pick for a controller of `ctrlType`: runs `dialog` from the preset name "Select
    // folder"; when the operator confirms, finds the type's font set in the chosen folder and
    // replaces the list with their paths, or names the first missing file in a box and keeps the
    // list. A type without a set changes nothing.
    void pickFolder(TOpenDialog& dialog, int ctrlType);
};
