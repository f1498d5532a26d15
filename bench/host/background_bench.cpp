// The MDI area's picture: a 4000x3000 picture over a 1920x1080 area, painted once scaled and
// painted first after a resize.
#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QMdiArea>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "host/qt/qt_frames.h"

namespace {

// CreateMainFrame takes an events object; this one ignores what it is told and leaves menu item
// states as they were passed in.
class CNoEvents : public CHostMainEvents {
public:
    void OnMainCommand(int) override {}
    void OnMainCloseRequested() override {}
    bool OnIdle(bool) override { return false; }
    void UpdateMenuItem(int, CHostMenuItemState&) override {}
    void OnMenuSelect(int) override {}
    void OnMenuHelp(int) override {}
    void OnMainActivated(bool) override {}
};

// Writes an uncompressed 24-bit BMP by hand: a 14-byte file header and a 40-byte info header, then
// the rows. The stream closes on return, so the file is complete when the caller loads it.
std::string WriteLargeBmp()
{
    // BMP rows are padded to a multiple of 4 bytes. Here a row is 12,000 bytes and needs no
    // padding; a width of 4001 would give 12,003 and need one byte more.
    const int width = 4000, height = 3000, row = width * 3;
    const std::string path =
        (std::filesystem::temp_directory_path() / ("larimos_bench_" + std::to_string(::getpid()) + ".bmp")).string();
    unsigned char header[54] = {'B', 'M'};
    // Copies the host's byte order, which must be little-endian to match the format.
    auto put32 = [&](int at, uint32_t v) { std::memcpy(header + at, &v, 4); };
    put32(2, uint32_t(54 + row * height));
    put32(10, 54);
    put32(14, 40);
    put32(18, width);
    put32(22, height);
    header[26] = 1;
    header[28] = 24;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header), 54);
    std::string line(size_t(row), '\0');
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Blue, green, red, each wrapping at 256: x = 300, y = 10 gives 44, 10, 54.
            line[size_t(x * 3)] = char(x);
            line[size_t(x * 3 + 1)] = char(y);
            line[size_t(x * 3 + 2)] = char(x + y);
        }
        out.write(line.data(), row);
    }
    return path;
}

// The application exists before the frames are made.
struct CApplication {
    CApplication()
    {
        // Qt reads the platform name while QApplication is constructed, so it must be set before.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps references to argc and argv, so they must live as long as it does. It
        // is made once and shared by later fixtures.
        static int argc = 1;
        static char name[] = "bench_host";
        static char* argv[] = {name, nullptr};
        if (!qApp)
            new QApplication(argc, argv);
    }
};

// The base is constructed before the members, so the application exists when the frames member is
// made.
struct CAreaFixture : CApplication {
    CAreaFixture()
    {
        frames.CreateMainFrame({"Bench", {}}, events);
        frames.ShowMainFrame({false, false, {0, 0, 1920, 1200}});
        QWidget* viewport = frames.MdiArea()->viewport();
        frames.MdiArea()->setFixedSize(1920, 1080);
        // Lets the pending layout settle before the viewport's size is used for the image.
        QCoreApplication::processEvents();
        path = WriteLargeBmp();
        frames.SetBackground(0, path);
        image = QImage(viewport->size(), QImage::Format_RGB32);
    }
    ~CAreaFixture() { std::filesystem::remove(path); }
    // Renders into an image kept between calls and reallocated only when the viewport's size has
    // changed.
    void Paint()
    {
        QWidget* viewport = frames.MdiArea()->viewport();
        if (image.size() != viewport->size())
            image = QImage(viewport->size(), QImage::Format_RGB32);
        viewport->render(&image);
    }

    // Declared before frames so that it outlives them.
    CNoEvents events;
    CQtFrames frames;
    std::string path;
    QImage image;
};

void BM_PaintScaledPicture(benchmark::State& state)
{
    CAreaFixture f;
    // An untimed paint first, so the loop does not include first-paint work.
    f.Paint();
    for (auto _ : state)
        f.Paint();
    state.counters["width"] = f.image.width();
    state.counters["height"] = f.image.height();
}
BENCHMARK(BM_PaintScaledPicture)->Unit(benchmark::kMillisecond);

void BM_FirstPaintAfterResize(benchmark::State& state)
{
    CAreaFixture f;
    // The area starts 1920 wide, so the first pass must go to 1900; widths then alternate and no
    // pass sets the size it already has.
    bool wide = false;
    for (auto _ : state) {
        f.frames.MdiArea()->setFixedSize(wide ? 1920 : 1900, 1080);
        wide = !wide;
        QCoreApplication::processEvents();
        f.Paint();
    }
}
BENCHMARK(BM_FirstPaintAfterResize)->Unit(benchmark::kMillisecond);

} // namespace
