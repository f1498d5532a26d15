#include "tools/seedgen.h"

#include "xbase/codepage.h"
#include "xbase/table.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string ToCp866(std::string text)
{
    Cp1251ToCp866(text.data(), text.size());
    return text;
}

bool Failed(std::string& error, const std::string& path, const char* step, int code)
{
    error = path + ": " + step + " (код " + std::to_string(code) + ")";
    return false;
}

} // namespace

std::string SeedFilePath(const std::string& outDir, const std::string& file, const std::string& ext)
{
    std::string rel = file;
    for (char& c : rel)
        if (c == '\\')
            c = '/';
    return (fs::path(outDir) / rel).string() + ext;
}

std::string SeedIndexPath(const std::string& outDir, const std::string& file, int n)
{
    return SeedFilePath(outDir, file + std::string(n, '_'), ".NTX");
}

std::string SeedRecordImage(const CSeedTable& t, const CSeedRow& row)
{
    std::string image = " ";
    for (size_t i = 0; i < t.fields.size(); ++i) {
        const CSeedField& f = t.fields[i];
        const std::string& v = i < row.values.size() ? row.values[i] : std::string();
        std::string cell;
        switch (f.type) {
        case 'C':
            cell = f.raw ? v : ToCp866(v);
            cell.resize(f.len, ' ');
            break;
        case 'N':
            cell = std::string(f.len - v.size(), ' ') + v; // the parser made it fit
            break;
        case 'M': cell.assign(f.len, ' '); break;
        default: // D and L are ASCII and fit
            cell = v;
            cell.resize(f.len, ' ');
        }
        image += cell;
    }
    return image;
}

bool WriteSeedTable(const CSeedTable& t, const std::string& outDir, std::string& error)
{
    std::vector<CXbField> fields;
    uint32_t offset = 1;
    for (const auto& f : t.fields) {
        fields.push_back(CXbField{f.name, f.type, uint16_t(f.len), uint8_t(f.dec), offset});
        offset += f.len;
    }
    for (const auto& file : t.files) {
        std::string dbf = SeedFilePath(outDir, file, ".DBF");
        std::error_code ec;
        fs::create_directories(fs::path(dbf).parent_path(), ec);
        if (ec) {
            error = fs::path(dbf).parent_path().string() + ": папка не создается";
            return false;
        }
        // A stale memo or index file must not outlive the table it belonged to.
        fs::remove(dbf, ec);
        fs::remove(SeedFilePath(outDir, file, ".DBT"), ec);
        for (int n = 0; n < 16; ++n)
            fs::remove(SeedIndexPath(outDir, file, n), ec);

        CXbTable table;
        int rc = table.Create(dbf, fields, XbOpenMode::Exclusive);
        if (rc != XB_OK)
            return Failed(error, dbf, "таблица не создается", rc);
        table.SetTranslate(false);
        for (const auto& row : t.rows) {
            if ((rc = table.AppendBlank()) != XB_OK || (rc = table.WriteRecord(SeedRecordImage(t, row))) != XB_OK)
                return Failed(error, dbf, "строка не записывается", rc);
            for (size_t i = 0; i < t.fields.size(); ++i)
                if (t.fields[i].type == 'M' && !row.values[i].empty()
                    && (rc = table.WriteMemo(int(i), ToCp866(row.values[i]))) != XB_OK)
                    return Failed(error, dbf, "мемо не записывается", rc);
            if ((rc = table.Commit()) != XB_OK)
                return Failed(error, dbf, "строка не записывается", rc);
        }
        for (size_t n = 0; n < t.indexes.size(); ++n) {
            std::string ntx = SeedIndexPath(outDir, file, int(n));
            if ((rc = table.CreateIndex(ntx, ToCp866(t.indexes[n]))) != XB_OK)
                return Failed(error, ntx, ("индекс не строится: " + Cp1251ToUtf8(t.indexes[n])).c_str(), rc);
        }
        if ((rc = table.Close()) != XB_OK)
            return Failed(error, dbf, "таблица не закрывается", rc);
    }
    return true;
}

bool WriteSeedFolder(const std::vector<CSeedTable>& tables, const std::string& outDir, std::string& error)
{
    for (const auto& t : tables)
        if (!WriteSeedTable(t, outDir, error))
            return false;
    return true;
}

const char* SeedSourceDir() { return LARIMOS_SEED_DIR; }

std::string SeedSourceHeader(const std::string& fileName)
{
    std::ifstream in(std::string(SeedSourceDir()) + "/" + fileName, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    const size_t row = all.find("\nrow\n");
    return row == std::string::npos ? all : all.substr(0, row + 1);
}

bool GenerateProgramFolder(const std::string& seedDir, const std::string& outDir, std::string& error)
{
    std::vector<CSeedTable> tables;
    CSeedError err;
    if (!LoadSeedFolder(seedDir, tables, err)) {
        error = err.Text();
        return false;
    }
    return WriteSeedFolder(tables, outDir, error);
}
