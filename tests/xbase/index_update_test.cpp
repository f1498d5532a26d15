// A record change is taken by all its indexes or by none: an index that lacks the record's old
// entry refuses the change before anything is written.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "tests/xbase/xbfault.h"
#include "xbase/keyexpr.h"
#include "xbase/ntx.h"

namespace {

const std::vector<CXbField>& Fields()
{
    static const std::vector<CXbField> fields = {XbF("CODE", 'C', 6), XbF("NAME", 'C', 12)};
    return fields;
}

std::string Image(int code, const char* name)
{
    char c[32];
    std::snprintf(c, sizeof c, " %06d%-12s", code, name);
    return c;
}

TEST(XbIndexUpdate, AnIndexMissingTheOldEntryRefusesTheChangeAndNothingChanges)
{
    CTempDir dir;
    std::vector<CXbField> fields; // with their offsets
    {
        CXbTable t;
        ASSERT_EQ(t.Create(dir.File("T.DBF"), Fields()), XB_OK);
        ASSERT_EQ(t.CreateIndex(dir.File("T1.NTX"), "CODE"), XB_OK);
        ASSERT_EQ(t.CreateIndex(dir.File("T2.NTX"), "NAME"), XB_OK);
        for (int i = 1; i <= 50; ++i) {
            ASSERT_EQ(t.AppendBlank(), XB_OK);
            ASSERT_EQ(t.WriteRecord(Image(i, ("N" + std::to_string(i)).c_str())), XB_OK);
        }
        fields = t.Fields();
        ASSERT_EQ(t.Close(), XB_OK);
    }
    {
        // The second index loses record 5's entry.
        const int fd = ::open(dir.File("T2.NTX").c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        CNtxIndex ntx;
        ASSERT_EQ(ntx.Open(fd, fields, false), XB_OK);
        char key[12];
        std::memcpy(key, Image(5, "N5").data() + 7, 12);
        ASSERT_EQ(ntx.Erase(key, 5), XB_OK);
        ntx.Close();
        ::close(fd);
    }
    const std::vector<std::string> files = {"T.DBF", "T1.NTX", "T2.NTX"};
    const std::vector<std::string> before = XbSnapshot(dir, files);
    for (XbOpenMode mode : {XbOpenMode::Exclusive, XbOpenMode::Shared}) {
        CXbTable t;
        ASSERT_EQ(t.Open(dir.File("T.DBF"), mode), XB_OK);
        ASSERT_EQ(t.OpenIndex(dir.File("T1.NTX")), XB_OK);
        ASSERT_EQ(t.OpenIndex(dir.File("T2.NTX")), XB_OK);
        ASSERT_EQ(t.LockRecord(5), XB_OK);
        ASSERT_EQ(t.GoTo(5), XB_OK);
        ASSERT_EQ(t.WriteRecord(Image(500, "CHANGED")), XB_OK);
        EXPECT_EQ(t.Commit(), XB_INDEX_MISSING);
        EXPECT_EQ(std::string(t.RecordData(), t.RecordLength()), Image(5, "N5")); // the stored record again
        ASSERT_EQ(t.Close(), XB_OK);
        const std::vector<std::string> now = XbSnapshot(dir, files);
        EXPECT_TRUE(now == before) << XbSnapshotDifference(files, before, now);
    }
}

} // namespace

namespace {

// DESCEND of a text as other programs store it: each byte b as 256 - b.
std::string Descended(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(256 - static_cast<unsigned char>(c));
    return s;
}

} // namespace

// An index of another program, its keys written by hand from the expression's meaning: our key
// computation walks, seeks and updates it as its own.
TEST(XbIndexUpdate, AnIndexOfAnotherProgramsExpressionIsUsedAsItStands)
{
    CTempDir dir;
    const std::string expr = "STRZERO(FIELD->QTY,5)+DESCEND(g->CODE)+Left(_FIELD->CODE,1)";
    const std::vector<std::pair<std::string, int>> rows = {{"AB ", 7}, {"AC ", 7}, {"B  ", 3}, {"Z  ", 12}};
    std::vector<CXbField> fields;
    {
        CXbTable t;
        ASSERT_EQ(t.Create(dir.File("G.DBF"), {XbF("CODE", 'C', 3), XbF("QTY", 'N', 5)}), XB_OK);
        for (const auto& [code, qty] : rows) {
            char image[16];
            std::snprintf(image, sizeof image, " %s%5d", code.c_str(), qty);
            ASSERT_EQ(t.AppendBlank(), XB_OK);
            ASSERT_EQ(t.WriteRecord(image), XB_OK);
        }
        fields = t.Fields();
        ASSERT_EQ(t.Close(), XB_OK);
    }
    {
        CXbKeyExpr key;
        ASSERT_EQ(key.Compile(expr, fields, "G"), XB_OK) << key.Error();
        ASSERT_EQ(key.Length(), 9);
        const int fd = ::open(dir.File("G.NTX").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        CNtxIndex ntx;
        ASSERT_EQ(ntx.Create(fd, std::move(key), false, false), XB_OK);
        CNtxKeyList keys(9);
        for (uint32_t r = 1; r <= rows.size(); ++r) {
            char qty[8];
            std::snprintf(qty, sizeof qty, "%05d", rows[r - 1].second);
            const std::string k = qty + Descended(rows[r - 1].first) + rows[r - 1].first.substr(0, 1);
            keys.Add(k.data(), r);
        }
        ASSERT_EQ(ntx.Build(keys), XB_OK);
        ntx.Close();
        ::close(fd);
    }
    CXbTable t;
    ASSERT_EQ(t.Open(dir.File("G.DBF"), XbOpenMode::Shared), XB_OK);
    ASSERT_EQ(t.OpenIndex(dir.File("G.NTX")), XB_OK);
    EXPECT_EQ(t.KeyExpression(), expr); // kept as written
    std::vector<uint32_t> order;
    ASSERT_EQ(t.GoTop(), XB_OK);
    for (XbError err = XB_OK; err == XB_OK && !t.Eof(); err = t.Skip())
        order.push_back(t.RecNo());
    EXPECT_EQ(order, (std::vector<uint32_t>{3, 2, 1, 4})); // 3, then 7 with the codes descending, 12
    bool found = false;
    ASSERT_EQ(t.Seek("00007", &found), XB_OK);
    EXPECT_TRUE(found);
    EXPECT_EQ(t.RecNo(), 2u);
    // The record's old entry is where our computation puts it: the change goes through.
    ASSERT_EQ(t.LockRecord(4), XB_OK);
    ASSERT_EQ(t.GoTo(4), XB_OK);
    ASSERT_EQ(t.WriteRecord(" Z      1"), XB_OK);
    ASSERT_EQ(t.Commit(), XB_OK);
    ASSERT_EQ(t.Unlock(), XB_OK);
    ASSERT_EQ(t.GoTop(), XB_OK);
    EXPECT_EQ(t.RecNo(), 4u);
}
