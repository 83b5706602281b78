// Small builders of the main window's components. Each component carries its name as its
// objectName, so that tests and the window find it by that name.
#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QToolButton>

template <class W> W* named(W* w, const char* name) {
    w->setObjectName(QLatin1StringView(name));
    return w;
}

// A "..." button that opens a file or folder dialog.
inline QToolButton* pickerButton(const char* name) {
    auto* b = named(new QToolButton, name);
    b->setText(QStringLiteral("..."));
    b->setFixedSize(23, 22);
    return b;
}
