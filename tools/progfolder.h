#pragma once
// The program folder: where the system tables live, and its generation from the seed source at the
// first start. Executables are installed where users cannot write, so the folder is a setting of
// the profile ("Folder" of section "Settings"), else the user's data folder.
//
// The first start makes the folder so that neither a second first start nor a killed one can leave
// a folder that looks complete: under an exclusive lock on kProgramFolderLock it writes the marker
// kProgramFolderMarker before the first table and removes it, once every file is on the disk, as
// its last step. A folder with the marker is generated again, never opened.
#include <string>

class CHostProfile;
class CHostUi;

inline constexpr const char* kSettingsSection = "Settings";
inline constexpr const char* kProgramFolderKey = "Folder";
inline constexpr const char* kProgramFolderLock = "LARIMOS.LCK";
inline constexpr const char* kProgramFolderMarker = "LARIMOS.GEN";

// The native folder (UTF-8): the profile's key when it is set, else defaultFolder. A profile that
// is missing or cannot be read gives the default, as a missing key does.
std::string ChooseProgramFolder(CHostProfile* profile, const std::string& defaultFolder);

// Makes the folder ready to open: a folder with the table list and no marker is taken as it is;
// a missing or empty one, or one with the marker, is generated from seedDir. A folder that holds
// other files but neither the table list nor the marker is left alone. False with the message
// (UTF-8) that says why.
bool PrepareProgramFolder(const std::string& folder, const std::string& seedDir, std::string& message);

// Both steps for the start: the failure is shown through ui and written as the same line to stderr.
bool OpenProgramFolder(CHostUi& ui, CHostProfile* profile, const std::string& defaultFolder, std::string& folder);
