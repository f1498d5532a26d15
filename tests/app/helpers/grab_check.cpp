// The helper of the tests under Xvfb that look at the screen. "write PATH" writes a 2x2 BMP of red,
// green, blue and yellow (top-left, top-right, bottom-left, bottom-right); "check" grabs the whole
// screen and finds those four colours exactly, as the four quarters of one rectangle (a child
// window may cover part of one). "page RRGGBB RRGGBB" finds a white page (the rows of the screen
// with a long run of white) with dark text on it, at its top too, the first colour on the screen
// and the second nowhere.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

const QRgb kColours[4] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 0)};

bool WriteBmp(const char* path)
{
    // Bottom-up rows of 2 pixels, 8 bytes each: the bottom row first.
    const unsigned char bits[16] = {255, 0, 0, 0, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0};
    unsigned char header[54] = {'B', 'M'};
    auto put32 = [&](int at, uint32_t v) { std::memcpy(header + at, &v, 4); };
    put32(2, 54 + 16);
    put32(10, 54);
    put32(14, 40);
    put32(18, 2);
    put32(22, 2);
    header[26] = 1;
    header[28] = 24;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header), 54);
    out.write(reinterpret_cast<const char*>(bits), 16);
    return bool(out);
}

struct CBox {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    long long count = 0;
};

int Check()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::puts("no screen");
        return 1;
    }
    const QImage shot = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    CBox boxes[4];
    for (int y = 0; y < shot.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
        for (int x = 0; x < shot.width(); ++x)
            for (int i = 0; i < 4; ++i)
                if ((line[x] & 0xFFFFFF) == (kColours[i] & 0xFFFFFF)) {
                    CBox& b = boxes[i];
                    b.left = std::min(b.left, x);
                    b.top = std::min(b.top, y);
                    b.right = std::max(b.right, x);
                    b.bottom = std::max(b.bottom, y);
                    ++b.count;
                }
    }
    for (int i = 0; i < 4; ++i) {
        const CBox& b = boxes[i];
        std::printf("colour %d: %d,%d - %d,%d (%lld)\n", i, b.left, b.top, b.right, b.bottom, b.count);
        const long long area = (long long)(b.right - b.left + 1) * (b.bottom - b.top + 1);
        // The main menu's window lies over the top-left quarter: a quarter may be a quarter
        // covered, no more.
        if (b.count < 10000 || 4 * b.count < 3 * area) {
            std::puts("a colour is missing or not one rectangle");
            return 1;
        }
    }
    const CBox &red = boxes[0], &green = boxes[1], &blue = boxes[2], &yellow = boxes[3];
    const bool quarters = red.right + 1 == green.left && red.bottom + 1 == blue.top && green.bottom == red.bottom
                          && blue.right == red.right && yellow.left == green.left && yellow.top == blue.top
                          && red.top == green.top && red.left == blue.left
                          && std::abs((red.right - red.left) - (green.right - green.left)) <= 1
                          && std::abs((red.bottom - red.top) - (blue.bottom - blue.top)) <= 1;
    if (!quarters) {
        std::puts("the colours are not the quarters of one rectangle");
        return 1;
    }
    std::puts("four quarters");
    return 0;
}

QRgb ParseColour(const char* text) { return static_cast<QRgb>(std::strtoul(text, nullptr, 16)) & 0xFFFFFF; }

int CheckPage(QRgb present, QRgb absent)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::puts("no screen");
        return 1;
    }
    const QImage shot = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    // The page: the box of the rows holding at least 200 white pixels in a row.
    CBox page;
    for (int y = 0; y < shot.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
        int run = 0, start = 0;
        for (int x = 0; x <= shot.width(); ++x) {
            if (x < shot.width() && (line[x] & 0xFFFFFF) == 0xFFFFFF) {
                if (run++ == 0)
                    start = x;
                continue;
            }
            if (run >= 200) {
                page.left = std::min(page.left, start);
                page.right = std::max(page.right, x - 1);
                page.top = std::min(page.top, y);
                page.bottom = std::max(page.bottom, y);
            }
            run = 0;
        }
    }
    // Dark pixels on the page, and those of its top fifth, where its first rows are.
    long long dark = 0, top = 0, wanted = 0, unwanted = 0;
    const int topEnd = page.top + (page.bottom - page.top) / 5;
    for (int y = 0; y < shot.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb c = line[x] & 0xFFFFFF;
            wanted += c == present;
            unwanted += c == absent;
            if (x >= page.left && x <= page.right && y >= page.top && y <= page.bottom
                && (qRed(c) < 96 && qGreen(c) < 96 && qBlue(c) < 96)) {
                ++dark;
                top += y <= topEnd;
            }
        }
    }
    std::printf("page %d,%d - %d,%d: %lld dark (%lld at the top), %lld of %06x, %lld of %06x\n", page.left, page.top,
                page.right, page.bottom, dark, top, wanted, present, unwanted, absent);
    const bool tall = page.bottom - page.top > 400 && page.right - page.left > 250;
    return tall && dark >= 500 && top >= 200 && wanted >= 200 && unwanted == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "write") == 0)
        return WriteBmp(argv[2]) ? 0 : 1;
    QGuiApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "page") == 0)
        return CheckPage(ParseColour(argv[2]), ParseColour(argv[3]));
    return argc == 2 && std::strcmp(argv[1], "check") == 0 ? Check() : 2;
}
