/*
 * Implements a QPushButton that paints itself in DrawButton from three colours of its own plus the
 * application palette. Each setter stores its colour and asks for a repaint only when the value
 * changes. Entering with the mouse swaps the face for the hover colour and remembers the old face;
 * leaving puts the old face back. Focus events set FIsFocused through SetButtonStyle, and together
 * with hasFocus() this decides the outline and the dotted focus rectangle. For each paint,
 * paintEvent gathers the pressed, focus and enabled state into a DrawState.
 */
#include "ColorButton.h"

#include <QApplication>
#include <QEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPalette>
#include <qdrawutil.h>

// These helpers read the active group of the palette on every call, so the frame colours follow a
// palette change at the next paint.
QColor clBtnFace() {
    return QApplication::palette().color(QPalette::Active, QPalette::Button);
}
QColor clBtnText() {
    return QApplication::palette().color(QPalette::Active, QPalette::ButtonText);
}
QColor clBtnShadow() {
    return QApplication::palette().color(QPalette::Active, QPalette::Dark);
}
QColor clWindow() {
    return QApplication::palette().color(QPalette::Active, QPalette::Base);
}
QColor clWindowFrame() {
    return QApplication::palette().color(QPalette::Active, QPalette::WindowText);
}

TColorButton::TColorButton(QWidget* AOwner) : QPushButton(AOwner) {
    // The constructor copies the colours once, so a later palette change leaves the face, caption
    // and hover colours as they are.
    SetBackColor(clBtnFace());
    SetForeColor(clBtnText());
    SetHoverColor(clBtnFace());
}

void TColorButton::SetBackColor(const QColor& Value) {
    if (Value != FBackColor) {
        FBackColor = Value;
        update();
    }
}

void TColorButton::SetForeColor(const QColor& Value) {
    if (Value != FForeColor) {
        FForeColor = Value;
        update();
    }
}

void TColorButton::SetHoverColor(const QColor& Value) {
    if (Value != FHoverColor) {
        FHoverColor = Value;
        update();
    }
}

void TColorButton::SetButtonStyle(bool ADefault) {
    if (ADefault != FIsFocused) {
        FIsFocused = ADefault;
        update();
    }
}

void TColorButton::enterEvent(QEnterEvent* event) {
    // The face is saved before it turns to the hover colour; a BackColor set while the mouse is
    // over the button is replaced by this saved colour on leave.
    FBackBeforeHoverColor = FBackColor;
    FHovered = true;
    SetBackColor(FHoverColor);
    update();
    QPushButton::enterEvent(event);
}

void TColorButton::leaveEvent(QEvent* event) {
    // A leave without an enter before it has no colour to put back; the face stays as it is.
    if (FHovered) {
        FHovered = false;
        SetBackColor(FBackBeforeHoverColor);
    }
    update();
    QPushButton::leaveEvent(event);
}

void TColorButton::focusInEvent(QFocusEvent* event) {
    // The base handler runs first. SetButtonStyle repaints only when the state really changes.
    QPushButton::focusInEvent(event);
    SetButtonStyle(true);
}

void TColorButton::focusOutEvent(QFocusEvent* event) {
    QPushButton::focusOutEvent(event);
    SetButtonStyle(false);
}

void TColorButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    // A font or enabled change alters the drawing, yet none of the setters would repaint for it.
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange)
        update();
}

void TColorButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    DrawState state;
    state.pushed = isDown();
    state.focus = hasFocus();
    state.disabled = !isEnabled();
    DrawButton(painter, rect(), state);
}

void TColorButton::DrawButton(QPainter& painter, const QRect& rect, DrawState state) {
    painter.save();
    painter.setFont(font());
    // r shrinks with each frame layer, while r0 keeps the outer edge for the focus rectangle.
    QRect r = rect;
    const QRect r0 = rect;

    // Outline of the active button.
    if (FIsFocused || state.focus) {
        painter.setPen(QPen(clWindowFrame(), 1));
        painter.setBrush(Qt::NoBrush);
        // A one-pixel pen on a rect draws one pixel past its width, hence the -1. Afterwards the
        // inner area loses one pixel on each side.
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        r.adjust(1, 1, -1, -1);
    }

    // Frame: pushed flat in the shadow colour, else raised.
    if (state.pushed) {
        painter.fillRect(r, clBtnFace());
        painter.setPen(QPen(clBtnShadow(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        r.adjust(1, 1, -1, -1);
        // The pressed face moves one pixel down and right. A 75x23 button with the outline becomes
        // 73x21 at (1,1), then 71x19 at (2,2) after the frame, then is shifted to (3,3).
        r.translate(1, 1);
    } else {
        const QBrush face(clBtnFace());
        qDrawWinButton(&painter, r, QApplication::palette(), false, &face);
        // qDrawWinButton draws a frame two pixels wide, so the face starts two pixels in.
        r.adjust(2, 2, -2, -2);
    }

    // Face.
    painter.fillRect(r, FBackColor);

    // Caption, in ForeColor whatever the font's own colour; embossed when disabled.
    const QString caption = text();
    if (state.disabled) {
        const QFontMetrics fm(painter.font());
        // The text is centred by hand: with a face 60 wide and a caption 40 wide, x is r.left() +
        // 10.
        const int x = r.left() + (r.width() - fm.horizontalAdvance(caption)) / 2;
        const int y = r.top() + (r.height() - fm.height()) / 2;
        const QRect textRect(x, y, fm.horizontalAdvance(caption), fm.height());
        const QPalette& pal = QApplication::palette();
        painter.setPen(pal.color(QPalette::Active, QPalette::Light));
        // A Light copy one pixel down and right, with the Dark text drawn over it, gives the
        // embossed look of a disabled caption.
        painter.drawText(textRect.translated(1, 1), Qt::AlignLeft | Qt::AlignTop, caption);
        painter.setPen(pal.color(QPalette::Active, QPalette::Dark));
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop, caption);
    } else {
        painter.setPen(FForeColor);
        painter.drawText(r, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, caption);
    }

    // Focus rectangle of the focused active button, 4 pixels inside the outer edge.
    if (FIsFocused && state.focus) {
        // Using r0 keeps the focus rectangle 4 pixels from the outer edge, whether or not the
        // outline or the press moved the face.
        const QRect f = r0.adjusted(4, 4, -4, -4);
        QPen dots(Qt::white, 1);
        dots.setDashPattern({1, 1});
        painter.setPen(dots);
        painter.setBrush(Qt::NoBrush);
        // XOR drawing is used only where the engine supports raster ops; otherwise the dashed
        // white pen is replaced by a dotted pen in the frame colour.
        if (painter.paintEngine() && painter.paintEngine()->hasFeature(QPaintEngine::RasterOpModes))
            painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        else
            painter.setPen(QPen(clWindowFrame(), 1, Qt::DotLine));
        painter.drawRect(f.adjusted(0, 0, -1, -1));
    }
    // The restore undoes the font, pen, brush and composition mode set above.
    painter.restore();
}
