// The form canvas over a QPainter: fonts at the device's size, fills, hatches, lines, text that
// wraps and fits, and the origin.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "host/qt/qt_canvas.h"
#include "qt_test_support.h"
#include "xbase/codepage.h"

namespace {

// Counts the pixels whose grey value is below 128. QRect's bottom() and right() are the last row
// and column inside it, hence the inclusive loops; the area must lie within the image.
int DarkPixels(const QImage& image, const QRect& area)
{
    int dark = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    return dark;
}

TEST(QtCanvas, FontsAtTheDevicesSize)
{
    TestApp();
    CHostFont system;
    system.face = "System";
    const QFont screen = QtFontOf(system, 96);
    EXPECT_EQ(screen.family(), "Liberation Sans");
    // 12 pt at 96 dpi is 12 * 96 / 72 = 16 pixels; at 600 dpi it is 100.
    EXPECT_EQ(screen.pixelSize(), 16); // 12 pt
    EXPECT_EQ(QtFontOf(system, 600).pixelSize(), 100);
    CHostFont arial;
    arial.face = "Arial";
    // A positive height counts tenths of a point: 10 * 600 / 72 = 83.3, rounded to 83 below.
    arial.height = 100; // 10 pt
    arial.weight = 700;
    arial.italic = 1;
    const QFont bold = QtFontOf(arial, 600);
    EXPECT_EQ(bold.family(), "Arial");
    EXPECT_EQ(bold.pixelSize(), 83);
    EXPECT_EQ(bold.weight(), QFont::Bold);
    EXPECT_TRUE(bold.italic());
    // A negative height is the pixel size itself, so the 600 dpi do not scale it.
    arial.height = -20; // pixels
    EXPECT_EQ(QtFontOf(arial, 600).pixelSize(), 20);
}

TEST(QtCanvas, FillsHatchesLinesAndText)
{
    TestApp();
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    CQtCanvas canvas(painter, 96, 96, false);
    EXPECT_FALSE(canvas.IsPrinting());
    canvas.FillRect({0, 0, 50, 50}, HostRgb(255, 0, 0));
    canvas.HatchRect({60, 0, 110, 50}, 1, 0);
    canvas.Line(0, 60, 300, 60, 1, false, 0);
    CHostFont font;
    font.face = "System";
    // Set after the shapes, which keep their own coordinates, while the text's row 0 lands on row
    // 100.
    canvas.SetOrigin(0, 100);
    canvas.DrawText({0, 0, 300, 40}, font, Utf8ToCp1251("Жук"), 0, 0, 0);
    // Painting has to be finished before the image's pixels are read.
    painter.end();
    EXPECT_EQ(image.pixelColor(25, 25), QColor(255, 0, 0));
    // The right and bottom edges are exclusive: a rectangle up to 50 paints pixel 49 and leaves 50
    // white.
    EXPECT_EQ(image.pixelColor(49, 49), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(50, 50), QColor(Qt::white));
    // Horizontal hatch: some lines black, some white between them, on every column alike.
    int blackRows = 0;
    for (int y = 0; y < 50; ++y)
        blackRows += qGray(image.pixel(80, y)) < 128;
    // The lower bound rules out a missing hatch, the upper one a solid fill.
    EXPECT_GT(blackRows, 2);
    EXPECT_LT(blackRows, 40);
    EXPECT_EQ(image.pixelColor(150, 60), QColor(Qt::black));
    EXPECT_GT(DarkPixels(image, {0, 100, 100, 40}), 20); // the text moved down with the origin
    // Rows 65 to 94, between the line at 60 and the moved text, stay blank.
    EXPECT_EQ(DarkPixels(image, {0, 65, 100, 30}), 0);
    EXPECT_TRUE(image.save(QString::fromStdString(std::string(testing::TempDir()) + "qt_canvas.png")));
}

TEST(QtCanvas, MeasureAndFit)
{
    TestApp();
    QImage image(10, 10, QImage::Format_RGB32);
    QPainter painter(&image);
    CQtCanvas canvas(painter, 96, 96, false);
    CHostFont font;
    font.face = "System";
    const CHostSize one = canvas.MeasureText(font, "abc", 0, 0);
    EXPECT_GT(one.width, 10);
    EXPECT_GT(one.height, 10);
    const std::string words = "one two three four five six seven";
    const CHostSize wrapped = canvas.MeasureText(font, words, 60, kHostTextWordBreak);
    EXPECT_GE(wrapped.height, 3 * one.height);
    EXPECT_LE(wrapped.width, 60);
    // The limit is inclusive: exactly the width of "abc" holds three characters.
    EXPECT_EQ(canvas.FitText(font, "abcdef", canvas.MeasureText(font, "abc", 0, 0).width), 3);
    EXPECT_EQ(canvas.FitText(font, "abcdef", 100000), 6);
    EXPECT_EQ(canvas.FitText(font, "abcdef", 0), 0);
    // A tab counts one tab's extent: eight blanks.
    EXPECT_EQ(canvas.FitText(font, "\tx", canvas.MeasureText(font, "        ", 0, 0).width), 1);
}

} // namespace
