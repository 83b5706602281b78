// The colour button by its pixels: face, caption, frames, disabled look, focus, hover.
#include "ColorButton.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Exposes the painting with a chosen state, and counts the paints.
class Probe : public TColorButton {
public:
    using TColorButton::TColorButton;
    // Paints straight through DrawButton with a state the test picks, so paintEvent is not called
    // and paints does not change. The image starts transparent, so any pixel DrawButton leaves
    // alone stays apart from every colour it draws.
    QImage draw(DrawState state) {
        QImage image(size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        DrawButton(painter, rect(), state);
        return image;
    }
    // RepaintsOnlyOnAChange sets this to 0 before each change and reads it after the event queue
    // is flushed.
    int paints = 0;

protected:
    // Counts, then hands on to the real painting so the pixels are unchanged.
    void paintEvent(QPaintEvent* event) override {
        ++paints;
        TColorButton::paintEvent(event);
    }
};

// sendEvent delivers at once, so BackColor can be checked on the next line without running the
// event loop.
void enter(QWidget* w) {
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(w, &event);
}

// A bare Leave event, also delivered at once; it carries no position.
void leave(QWidget* w) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(w, &event);
}

// The pixels of `image` inside `area` whose colour is `color`.
int countColor(const QImage& image, const QRect& area, const QColor& color) {
    // Compares rgb() values, which drop alpha. The loop bounds are inclusive because QRect's
    // right() and bottom() are the last pixel, not one past it.
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += image.pixelColor(x, y).rgb() == color.rgb();
    return n;
}

// The bounding box of the pixels inside `area` that differ from `background`.
QRect inkBox(const QImage& image, const QRect& area, const QColor& background) {
    // Starts as a null rect, and |= with a 1x1 rect yields that rect. When no pixel differs, the
    // result stays empty, which is why callers check isEmpty before using center().
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y).rgb() != background.rgb())
                box |= QRect(x, y, 1, 1);
    return box;
}

// A red 170x41 button with a white bold caption. HoverColor equals BackColor, so a stray enter
// does not change the face in tests that do not hover.
class RedButton : public ::testing::Test {
protected:
    void SetUp() override {
        button.setText(QStringLiteral("Flash"));
        QFont f(QStringLiteral("Tahoma"));
        f.setPointSize(10);
        f.setBold(true);
        button.setFont(f);
        button.resize(170, 41);
        button.SetBackColor(Qt::red);
        button.SetForeColor(Qt::white);
        button.SetHoverColor(Qt::red);
    }
    // For 170x41, this gives x 2..167 and y 2..38: the face without the two-pixel frame on each
    // side.
    QRect face() const { return button.rect().adjusted(2, 2, -2, -2); }
    Probe button;
};

} // namespace

// A plain button has face-coloured back and hover colours and is not the focused button.
TEST(ColorButton, DefaultsAreTheSystemButtonColours) {
    TColorButton button;
    EXPECT_EQ(button.BackColor(), clBtnFace());
    EXPECT_EQ(button.ForeColor(), clBtnText());
    EXPECT_EQ(button.HoverColor(), clBtnFace());
    EXPECT_FALSE(button.IsFocused());
}

TEST_F(RedButton, RaisedFrameRedFaceAndCentredCaptionInForeColor) {
    // The font's own colour is not the caption's.
    QPalette pal = button.palette();
    pal.setColor(QPalette::ButtonText, Qt::green);
    pal.setColor(QPalette::WindowText, Qt::green);
    button.setPalette(pal);

    // grab() paints through paintEvent. (3,3) and (166,37) lie inside the face, while (0,0) and
    // (169,40) are frame corners.
    const QImage image = button.grab().toImage();
    EXPECT_EQ(image.pixelColor(3, 3), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(166, 37), QColor(Qt::red));
    EXPECT_NE(image.pixelColor(0, 0), QColor(Qt::red)) << "raised frame";
    EXPECT_NE(image.pixelColor(169, 40), QColor(Qt::red)) << "raised frame";
    EXPECT_NE(image.pixelColor(0, 0), image.pixelColor(169, 40)) << "light and dark edges";

    EXPECT_GT(countColor(image, face(), Qt::white), 20) << "caption in ForeColor";
    EXPECT_EQ(countColor(image, image.rect(), Qt::green), 0);
    const QRect ink = inkBox(image, face(), Qt::red);
    ASSERT_FALSE(ink.isEmpty());
    // The caption's ink must centre on the face within 2 pixels across and 3 down.
    EXPECT_NEAR(ink.center().x(), face().center().x(), 2);
    EXPECT_NEAR(ink.center().y(), face().center().y(), 3);
}

// Pushed: a one-pixel shadow line on the outer edge, the system face at (1,1), and the red face
// from (2,2).
TEST_F(RedButton, PushedFlatShadowFrameAndFaceMovedByOnePixel) {
    button.setDown(true);
    const QImage image = button.grab().toImage();
    const int w = button.width(), h = button.height();
    EXPECT_EQ(image.pixelColor(0, 0).rgb(), clBtnShadow().rgb());
    EXPECT_EQ(image.pixelColor(w - 1, 0).rgb(), clBtnShadow().rgb());
    EXPECT_EQ(image.pixelColor(0, h - 1).rgb(), clBtnShadow().rgb());
    EXPECT_EQ(image.pixelColor(1, 1).rgb(), clBtnFace().rgb());
    EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::red));
    // The face covers the right and bottom edges of the shadow rectangle.
    EXPECT_EQ(image.pixelColor(w - 1, h - 1), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(w - 1, h / 2), QColor(Qt::red));
    EXPECT_GT(countColor(image, image.rect(), Qt::white), 20);
}

// Blue is the ForeColor, so its absence shows the disabled caption ignores it. The caption is
// drawn in the palette's Dark and Light colours instead.
TEST_F(RedButton, DisabledShowsTheFaceAndAnEmbossedCaptionNotForeColor) {
    button.SetForeColor(Qt::blue);
    button.setEnabled(false);
    const QImage image = button.grab().toImage();
    const QPalette& pal = QApplication::palette();
    EXPECT_EQ(image.pixelColor(3, 3), QColor(Qt::red));
    EXPECT_EQ(countColor(image, image.rect(), Qt::blue), 0);
    EXPECT_GT(countColor(image, face(), pal.color(QPalette::Active, QPalette::Dark)), 10);
    EXPECT_GT(countColor(image, face(), pal.color(QPalette::Active, QPalette::Light)), 10);
    const QRect ink = inkBox(image, face(), Qt::red);
    EXPECT_NEAR(ink.center().x(), face().center().x(), 2);
    EXPECT_NEAR(ink.center().y(), face().center().y(), 3);
}

// Each row sets SetButtonStyle (isFocused) and the drawn state's focus. The outline shows when
// either is set, but the focus rectangle shows only when both are.
TEST_F(RedButton, OutlineAndFocusRectangleByActiveButtonAndItemFocus) {
    const struct {
        bool isFocused;
        bool focus;
        bool outline;
        bool focusRect;
    } cases[] = {
        {false, false, false, false},
        {true, false, true, false},
        {false, true, true, false},
        {true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.isFocused << c.focus);
        button.SetButtonStyle(c.isFocused);
        TColorButton::DrawState state;
        state.focus = c.focus;
        const QImage image = button.draw(state);
        // The outline counts as present only when both corners and the top-edge point (80,0) all
        // have the window-frame colour.
        EXPECT_EQ(image.pixelColor(0, 0).rgb() == clWindowFrame().rgb() &&
                      image.pixelColor(169, 40).rgb() == clWindowFrame().rgb() &&
                      image.pixelColor(80, 0).rgb() == clWindowFrame().rgb(),
                  c.outline);
        // The focus rectangle lies 4 pixels inside the outer edge, on the face.
        const QRect line(4, 4, 162, 1);
        // The row at y=4 runs from x=4 to 165. The rectangle is there when any of its pixels is
        // not red.
        EXPECT_EQ(countColor(image, line, Qt::red) < line.width(), c.focusRect);
        // Row y=3 from x=10 to 159 must stay all red, so nothing but the rectangle is drawn near
        // it.
        EXPECT_EQ(countColor(image, QRect(10, 3, 150, 1), Qt::red), 150)
            << "nothing drawn beside the rectangle";
    }
}

// Entering shows the hover colour as BackColor. Leaving brings back the colour that was the face
// at the enter.
TEST_F(RedButton, HoverShowsHoverColorAndLeaveBringsTheEarlierFaceBack) {
    button.SetHoverColor(Qt::green);
    enter(&button);
    EXPECT_EQ(button.BackColor(), QColor(Qt::green));
    EXPECT_EQ(button.grab().toImage().pixelColor(3, 3), QColor(Qt::green));
    leave(&button);
    EXPECT_EQ(button.BackColor(), QColor(Qt::red));
    EXPECT_EQ(button.grab().toImage().pixelColor(3, 3), QColor(Qt::red));

    // A face set while the mouse is over the button is lost when the mouse leaves.
    enter(&button);
    // Blue is overwritten at the leave by the colour saved at the enter.
    button.SetBackColor(Qt::blue);
    leave(&button);
    EXPECT_EQ(button.BackColor(), QColor(Qt::red));
}

// A leave only restores once for each enter. After the first leave, a later SetBackColor survives
// any further leave.
TEST_F(RedButton, ALeaveWithoutAnEnterKeepsTheFace) {
    leave(&button);
    EXPECT_EQ(button.BackColor(), QColor(Qt::red));
    EXPECT_EQ(button.grab().toImage().pixelColor(3, 3), QColor(Qt::red));
    enter(&button);
    leave(&button);
    button.SetBackColor(Qt::blue);
    leave(&button); // a second leave for the same enter
    EXPECT_EQ(button.BackColor(), QColor(Qt::blue));
}

TEST_F(RedButton, RepaintsOnlyOnAChange) {
    button.show();
    QApplication::processEvents();
    ASSERT_GT(button.paints, 0);
    // Events are flushed before the count is reset, so repaints left over from earlier changes are
    // not counted.
    const auto paintsAfter = [&](const std::function<void()>& change) {
        QApplication::processEvents();
        button.paints = 0;
        change();
        QApplication::processEvents();
        return button.paints;
    };
    // Setting a colour to the value it already has schedules no paint.
    EXPECT_EQ(paintsAfter([&] { button.SetBackColor(Qt::red); }), 0);
    EXPECT_EQ(paintsAfter([&] { button.SetForeColor(Qt::white); }), 0);
    EXPECT_EQ(paintsAfter([&] { button.SetHoverColor(Qt::red); }), 0);
    EXPECT_GT(paintsAfter([&] { button.SetBackColor(Qt::blue); }), 0);
    EXPECT_GT(paintsAfter([&] { button.SetForeColor(Qt::black); }), 0);
    EXPECT_GT(paintsAfter([&] { button.SetHoverColor(Qt::green); }), 0);
    // Hover colour equal to the face: nothing changes to the eye, but the button repaints.
    button.SetHoverColor(Qt::blue);
    EXPECT_GT(paintsAfter([&] { enter(&button); }), 0);
    EXPECT_EQ(button.BackColor(), QColor(Qt::blue));
    EXPECT_GT(paintsAfter([&] { leave(&button); }), 0);
    EXPECT_GT(paintsAfter([&] { button.setEnabled(false); }), 0);
}
