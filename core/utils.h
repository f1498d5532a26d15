#pragma once
// Small chores of the whole program: number and month texts, splitting texts and paths, file tests
// and copies, folders, the open-file dialog that remembers the last file, tenths of a millimetre and
// screen pixels, and fonts stored as text. Paths here are native paths (the path mapper turns the
// Windows-style paths of tables and scripts into them); texts are CP1251.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct CHostFont;
struct CHostSize;
using CHostColor = std::uint32_t;

// ---- texts ----

// "%0*u" of the value; with a fill other than '0' the leading zeros become that fill.
std::string ZeroPadNumber(unsigned value, int width, char fill = '0');
// The pieces between separators in order; the piece after the last separator is always added, so an
// empty text gives one empty piece. An empty separator gives the whole text as one piece.
void SplitString(std::string_view text, std::vector<std::string>& pieces, std::string_view separator = ",");
// The two buffers one after the other (the second may be none).
std::string JoinBuffers(const char* first, size_t firstLength, const char* second, size_t secondLength);
// The unsigned 16-bit little-endian number at p.
int ReadUShort(const void* p);
// String 500 + month for 1..12 ("%-8s" with pad); empty otherwise.
std::string MonthName(int month, bool pad = false);
// String 512 + quarter for 1..4; empty otherwise.
std::string QuarterName(int quarter);
int QuarterOfMonth(int month);

// ---- paths and files ----

// A path split into drive ("C:"), folder (up to the last separator, '\' or '/'), name and extension
// (from the last '.', the point included).
class CPathParts {
public:
    explicit CPathParts(std::string_view path);
    virtual ~CPathParts() = default;
    const std::string& Drive() const { return m_drive; }
    const std::string& Folder() const { return m_folder; }
    const std::string& Name() const { return m_name; }
    const std::string& Extension() const { return m_extension; }

private:
    std::string m_drive, m_folder, m_name, m_extension;
};

// Drive and folder of `path`, then `name` (default: the path's own name) and `extension`.
std::string MakePath(std::string_view path, std::string_view extension, const char* name = nullptr);

// True when the path exists; else, with `message`, 541 "Файл не найден!\n%s" is shown.
bool FileExists(const std::string& path, bool message = false);

// Whether another copy of the program has the file open, as the engine's open-mode lock shows. The
// table engine installs it; without it no file counts as in use.
void SetFileInUseCheck(std::function<bool(const std::string& path)> check);
bool FileInUse(const std::string& path);

// Copies source to destination through a temporary file beside it that is renamed into place, so a
// failed copy never leaves a partial destination. False when the destination is in use or any file
// operation fails.
bool CopyFileChunked(const std::string& source, const std::string& destination);
// Renames source to destination unless the source is in use; an existing destination is not replaced.
bool MoveFileChecked(const std::string& source, const std::string& destination);
// Creates every folder of the path's folder part; true when the whole path then exists.
bool MakeFolders(const std::string& path);

// The open-file dialog ("Файлы DBF (*.dbf) |*.dbf|" filters). Empty when cancelled. An accepted path
// becomes the last chosen path, proposed next time when it ends with the default extension (not for
// "NTX").
std::string AskFileName(std::string_view defaultExtension, std::string_view filter, const char* name, bool createPrompt,
                        const char* folder);
const std::string& LastChosenPath();
void SetLastChosenPath(std::string path);

// ---- units and fonts ----

// Pixels per inch of the screen, recorded when the main window first paints; 0 until then.
void SetScreenResolution(int horizontal, int vertical);
int ScreenResolutionX();
int ScreenResolutionY();
// Each gives 0 while the resolution it uses is 0.
int TenthsMmToPixelsX(int n);
int TenthsMmToPixelsY(int n);
int PixelsToTenthsMmX(int n);
int PixelsToTenthsMmY(int n);
// a * b / c rounded to the nearest, halves away from zero; -1 when c is 0.
int MulDiv(int a, int b, int c);

// "height;width;...;pitch and family;face".
std::string FontToText(const CHostFont& font);
// An empty text gives the face "System" with every number 0; fewer than 14 pieces give false and a
// cleared font.
bool TextToFont(std::string_view text, CHostFont& font);
// A negative (pixel) height becomes tenths of a point rounded to whole points and is written back.
int FontHeightToTenthPoints(CHostFont& font, int verticalResolution);
bool PickColor(CHostColor& color);
// The font dialog; the height goes in and comes out in tenths of a point (also into *size).
bool PickFont(CHostFont& font, bool effects, int* size = nullptr);
// Measures the fixed sample line in the font; returns the sample's length in characters.
int MeasureSampleText(CHostSize& size, const CHostFont& font);
