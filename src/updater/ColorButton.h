// A push button that paints itself: a face colour, a caption colour and a face colour for while
// the mouse is over it. In every other respect it is the ordinary push button.
#pragma once

#include <QColor>
#include <QPushButton>

class QPainter;

// The system colours the button paints with, from the application palette.
QColor clBtnFace();
QColor clBtnText();
QColor clBtnShadow();
QColor clWindow();
QColor clWindowFrame();

class TColorButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(QColor BackColor READ BackColor WRITE SetBackColor)
    Q_PROPERTY(QColor ForeColor READ ForeColor WRITE SetForeColor)
    Q_PROPERTY(QColor HoverColor READ HoverColor WRITE SetHoverColor)
public:
    // Face clBtnFace, caption clBtnText, hover face clBtnFace.
    explicit TColorButton(QWidget* AOwner = nullptr);

    QColor BackColor() const { return FBackColor; }
    QColor ForeColor() const { return FForeColor; }
    QColor HoverColor() const { return FHoverColor; }
    // Each setter repaints the button when the value changes, and only then.
    void SetBackColor(const QColor& Value);
    void SetForeColor(const QColor& Value);
    void SetHoverColor(const QColor& Value);

    // Whether the button shows as the window's active button (outline, and the focus
    // rectangle while it also has the focus). The focus changes call it.
    void SetButtonStyle(bool ADefault);
    bool IsFocused() const { return FIsFocused; }

    // What one paint looks at.
    struct DrawState {
        bool pushed = false;
        bool focus = false;
        bool disabled = false;
    };

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

    // Paints the whole button into `rect`.
    void DrawButton(QPainter& painter, const QRect& rect, DrawState state);

private:
    QColor FBackBeforeHoverColor;
    bool FHovered = false; // an enter has come and its leave not yet
    bool FIsFocused = false;
    QColor FBackColor;
    QColor FForeColor;
    QColor FHoverColor;
};
