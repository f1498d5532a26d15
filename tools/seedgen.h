#pragma once
// Writes the program folder from the seed source: for every seed table and each of its files, the
// .DBF (CP866, raw fields unconverted), its .DBT when it has memo fields, and its index files
// (B.NTX, B_.NTX, B__.NTX, ...) built from the key expressions, all through the xBase engine.
#include "tools/seed.h"

#include <string>
#include <vector>

// The Linux path of a seed file inside outDir: '\' becomes '/', with the extension added.
std::string SeedFilePath(const std::string& outDir, const std::string& file, const std::string& ext);
// Index file n (0-based) of a table file base: n underscores before ".NTX".
std::string SeedIndexPath(const std::string& outDir, const std::string& file, int n);

// The record image of a row as stored (deletion byte first, CP866 except raw fields); memo fields
// are left blank, their texts are written separately.
std::string SeedRecordImage(const CSeedTable& table, const CSeedRow& row);

// Writes one table's files, replacing any that exist. False with a message (UTF-8) naming the file.
bool WriteSeedTable(const CSeedTable& table, const std::string& outDir, std::string& error);
// Every table of the list, creating the folders the files need.
bool WriteSeedFolder(const std::vector<CSeedTable>& tables, const std::string& outDir, std::string& error);

// The seed source of this build (res/seed/ of the source tree).
const char* SeedSourceDir();
// The header of one file of that source (its text before the first row), for fixtures that keep
// a table's structure and bring rows of their own.
std::string SeedSourceHeader(const std::string& fileName);
// Loads seedDir and writes the program folder into outDir: the generator's work, for tests that
// need a program folder as their fixture.
bool GenerateProgramFolder(const std::string& seedDir, const std::string& outDir, std::string& error);
