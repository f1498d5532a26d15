// larimos-seedgen [--seed DIR] [--force] OUTDIR: writes the program folder (system tables, the
// template, master copies and the first firm) from the seed source. A folder that already holds a
// table list is left alone without --force: rewriting it would reset users, passwords and data.
#include "tools/seedgen.h"

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    std::string seedDir = SeedSourceDir(), outDir;
    bool force = false, bad = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--seed" && i + 1 < argc)
            seedDir = argv[++i];
        else if (a == "--force")
            force = true;
        else if (outDir.empty() && !a.empty() && a[0] != '-')
            outDir = a;
        else
            bad = true;
    }
    if (bad || outDir.empty()) {
        std::fprintf(stderr, "usage: larimos-seedgen [--seed DIR] [--force] OUTDIR\n");
        return 2;
    }
    if (!force && std::filesystem::exists(SeedFilePath(outDir, "BASES", ".DBF"))) {
        std::fprintf(stderr, "larimos-seedgen: %s already holds a program folder (--force rewrites it)\n",
                     outDir.c_str());
        return 1;
    }
    std::string error;
    if (!GenerateProgramFolder(seedDir, outDir, error)) {
        std::fprintf(stderr, "larimos-seedgen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
