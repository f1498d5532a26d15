#include "core/pathmap.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "host/testing/memory_profile.h"
#include "xbase/codepage.h"

namespace fs = std::filesystem;

namespace {

std::string W(std::string_view utf8) { return Utf8ToCp1251(utf8); }

class PathMap : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "pathmap-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        for (const char* dir : {"data/Sub Folder", "Mixed", "data/Мои Документы"})
            fs::create_directories(root / dir);
        for (const char* file : {"data/items.dbf", "data/Sub Folder/Мой Файл.txt", "Mixed/ABC.ntx", "-dash",
                                 "two  spaces.txt", "data/Мои Документы/ОТЧЕТ.rtf", "Mixed/.hidden"})
            std::ofstream(root / file) << "x";
        map.SetDrive('c', W(root.string()));
        map.SetBaseFolder(W(root.string()));
    }
    void TearDown() override { fs::remove_all(root); }

    std::string Mapped(std::string_view utf8)
    {
        std::string native;
        EXPECT_TRUE(map.Map(W(utf8), native)) << utf8;
        return native;
    }
    std::string Under(std::string_view relative) { return (root / relative).string(); }

    fs::path root;
    CPathMap map;
};

TEST_F(PathMap, FindsExistingFilesWithoutRegardToCase)
{
    struct {
        const char* windows;
        const char* native;
    } const cases[] = {
        {"Data\\ITEMS.DBF", "data/items.dbf"},
        {"C:\\DATA\\ITEMS.DBF", "data/items.dbf"},
        {"c:/data/Items.Dbf", "data/items.dbf"},
        {"C:\\DATA\\SUB FOLDER\\МОЙ ФАЙЛ.TXT", "data/Sub Folder/Мой Файл.txt"},
        {"C:\\DATA\\мои документы\\отчет.RTF", "data/Мои Документы/ОТЧЕТ.rtf"},
        {"C:\\MIXED\\.\\abc.NTX", "Mixed/ABC.ntx"},
        {"C:\\DATA\\SUB FOLDER\\..\\ITEMS.DBF", "data/Sub Folder/../items.dbf"},
        {"C:\\\\DATA\\\\ITEMS.DBF", "data/items.dbf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Mapped(c.windows), Under(c.native)) << c.windows;
}

TEST_F(PathMap, NothingThatExistsIsRefused)
{
    int seen = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string native = entry.path().string();
        const std::string relative = fs::relative(entry.path(), root).string();
        std::string windows = "C:\\" + relative;
        std::replace(windows.begin(), windows.end(), '/', '\\');
        std::string upper = W(windows);
        for (char& ch : upper)
            ch = static_cast<char>(UpperCp1251(static_cast<unsigned char>(ch)));
        EXPECT_EQ(Mapped(native), native);
        EXPECT_EQ(Mapped(windows), native);
        std::string fromUpper;
        ASSERT_TRUE(map.Map(upper, fromUpper));
        EXPECT_EQ(fromUpper, native) << windows;
        ++seen;
    }
    EXPECT_EQ(seen, 11); // four folders, seven files
}

TEST_F(PathMap, WhatDoesNotExistComesOutUpperCase)
{
    struct {
        const char* windows;
        const char* native;
    } const cases[] = {
        {"C:\\data\\new.dbf", "data/NEW.DBF"},
        {"C:\\data\\новый.dbf", "data/НОВЫЙ.DBF"},
        {"c:\\data\\year\\2026\\items.ntx", "data/YEAR/2026/ITEMS.NTX"},
        {"C:\\DATA\\", "data/"},
        {"C:\\data\\work\\", "data/WORK/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Mapped(c.windows), Under(c.native)) << c.windows;
}

TEST_F(PathMap, AnExactMatchWinsOverOtherCases)
{
    std::ofstream(root / "data/ITEMS.DBF") << "y";
    EXPECT_EQ(Mapped("C:\\DATA\\items.dbf"), Under("data/items.dbf"));
    EXPECT_EQ(Mapped("C:\\DATA\\ITEMS.DBF"), Under("data/ITEMS.DBF"));
    EXPECT_EQ(Mapped("C:\\DATA\\Items.dbf"), Under("data/ITEMS.DBF")); // first in byte order
}

TEST_F(PathMap, UnknownDrivesAndNetworkPathsAreRefused)
{
    std::string native = "unchanged";
    for (const char* path : {"", "D:\\DATA\\ITEMS.DBF", "\\\\server\\share\\ITEMS.DBF", "//server/share"})
        EXPECT_FALSE(map.Map(path, native)) << path;
    EXPECT_EQ(native, "unchanged");
    map.SetDrive('D', W(root.string() + "/data"));
    EXPECT_EQ(Mapped("d:ITEMS.DBF"), Under("data/items.dbf"));
}

TEST_F(PathMap, DriveLettersComeFromTheProfile)
{
    CMemoryProfile profile;
    profile.SetString("Drives", "F", W(root.string() + "/Mixed"));
    profile.SetString("Drives", "G", "");
    CPathMap fromSettings;
    fromSettings.LoadDrives(profile);
    std::string native;
    ASSERT_TRUE(fromSettings.Map("f:\\ABC.NTX", native));
    EXPECT_EQ(native, Under("Mixed/ABC.ntx"));
    EXPECT_FALSE(fromSettings.Map("G:\\X", native));
    EXPECT_FALSE(fromSettings.Map("C:\\X", native));
}

TEST_F(PathMap, MapInsideKeepsNamesInTheirFolder)
{
    std::string native;
    EXPECT_TRUE(map.MapInside("C:\\DATA", "ITEMS.DBF", native));
    EXPECT_EQ(native, Under("data/items.dbf"));
    EXPECT_TRUE(map.MapInside("C:\\DATA\\", "SUB FOLDER\\..\\ITEMS.DBF", native));
    EXPECT_TRUE(map.MapInside(W(Under("data")), "NEW.DBF", native));
    EXPECT_EQ(native, Under("data/NEW.DBF"));
    for (const char* escape : {"..\\MIXED\\ABC.NTX", "SUB FOLDER\\..\\..\\-dash", "../-dash", "/etc/passwd",
                               "\\etc\\passwd", "C:\\-dash", "c:-dash", "\\\\server\\share", ""})
        EXPECT_FALSE(map.MapInside("C:\\DATA", escape, native)) << escape;
}

TEST(PathIsInside, ComparesWholeComponentsAfterResolvingDots)
{
    struct {
        const char* folder;
        const char* path;
        bool inside;
    } const cases[] = {
        {"/data", "/data/items.dbf", true},
        {"/data", "/data", true},
        {"/data/", "/data/./a/b/", true},
        {"/data", "/data/a/../b", true},
        {"/data", "/database/x", false},
        {"/data", "/data/../etc/passwd", false},
        {"/data", "/", false},
        {"data", "/data/x", false},
        {"data", "data/x", true},
        {"data", "data/../../x", false},
        {"/", "/anything/at/all", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathIsInside(c.folder, c.path), c.inside) << c.folder << " " << c.path;
}

} // namespace
