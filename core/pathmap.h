#pragma once
// Paths in tables and scripts are Windows-style ("C:\VEMBA\DATA\ITEMS.DBF", upper case); the files
// are on Linux with names in any case. CPathMap turns the one into the other: '\' becomes '/', a
// drive letter becomes the folder the settings give it, and each component of the path that
// exists is found without regard to case. What does not exist yet comes out upper case, so the
// files the program creates look as other copies of it expect.
//
// Paths going in are CP1251, as the program holds them; paths coming out are native (UTF-8 file
// names), for the file system only.
#include <map>
#include <string>
#include <string_view>

class CHostProfile;

// The profile section that maps drive letters: "C=/srv/vemba" and so on.
inline constexpr const char* kDrivesSection = "Drives";

class CPathMap {
public:
    // A drive letter's folder (CP1251, a native path); letters compare without regard to case.
    void SetDrive(char letter, std::string_view folder);
    // Every drive letter the profile's section maps; letters it does not name are left alone.
    void LoadDrives(CHostProfile& profile, const std::string& section = kDrivesSection);
    // The folder relative paths start from; empty: the process's working folder.
    void SetBaseFolder(std::string_view folder);

    // False for an empty path, a drive with no folder set and a network path ("\\server\share").
    bool Map(std::string_view path, std::string& native) const;
    // False when the path starts with a drive letter that has no folder set.
    bool MapsDrive(std::string_view path) const;

    // For a path that must stay inside a folder (a name read from a table or typed by the user):
    // refuses an absolute path, a drive letter and any ".." that would climb out of the folder,
    // then maps folder + path.
    bool MapInside(std::string_view folder, std::string_view path, std::string& native) const;

private:
    bool Root(std::string_view& path, std::string& root) const;

    std::map<char, std::string> m_drives; // upper-case letter -> native folder
    std::string m_base;
};

// Whether a native path lies inside a native folder (or is the folder), compared component by
// component after "." and ".." are resolved, so "/data/../etc" is not inside "/data" and
// "/database" is not inside "/data".
bool PathIsInside(std::string_view folder, std::string_view path);
