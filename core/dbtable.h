#pragma once
// CDbTable: one open table of the program over the engine's CXbTable, addressed by its number in the
// table registry. It owns the field list, the record buffer (the current record, CP1251 in the
// program, CP866 in the file, converted per field), its index list and current order, a filter that
// the program evaluates, relations to child tables and the table's event sink.
//
// Every operation that calls the engine first selects the table; engine errors are handled here,
// after the engine call returned (see dbregistry.h): busy asks whether to retry, a damaged index is
// rebuilt through an exclusive reopen, anything else offers to end the program.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/codeblock.h"
#include "core/dbevents.h"
#include "core/dbfield.h"
#include "core/tableaccess.h"
#include "core/value.h"

class CXbTable;
class CDbTable;
class CDbTree;         // the tree walker, owned by its table
class CBaseVersions;   // the table versions of the data folders (core/bsreg.h)
class CDbFileProgress; // what a merge shows while it works (core/dbfileops.h)

// A relation of a parent table to a child table: the child stands on the parent's key.
struct CDbRelation {
    CDbTable* child = nullptr; // in the registry, not owned
    CEvalBlock keyBlock;
    std::string keyText;     // a field name of the parent, or an expression
    int16_t fieldIndex = -1; // the parent's field named by keyText; -1: the block is run
};

// What SaveAndClose keeps for Reopen.
struct CDbSavedState {
    std::string filterText;
    std::string filePath;
    std::vector<std::string> indexNames;
    std::vector<CDbRelation> relations;
    uint32_t recordNumber = 0;
    int16_t useCount = 0;
    uint8_t order = 0;
    uint8_t indexCount = 0;
    bool shared = true;
};

// The description a table gets from its row of the table list.
struct CDbTableDef {
    int number = 0;
    std::string alias;
    std::string description; // shown in the busy messages
    int indexCount = 0;
    bool shared = true;
    double version = 0;
    int group = 0;
    std::string nameBlock;   // gives the file path from a number
    std::string validBlock;  // may the table be opened (table-use sets)
    std::string appendBlock; // run after an append: |copy, value|; .F. refuses
    std::string deleteBlock; // run before a delete; .F. refuses
};

// Scan callbacks: false stops the scan.
using CDbScanCallback = bool (*)(CDbTable* table, CValue* block, CValue* a1, CValue* a2, CValue* a3);

class CDbTable : public CTableFields {
public:
    CDbTable();
    ~CDbTable() override;
    CDbTable(const CDbTable&) = delete;
    CDbTable& operator=(const CDbTable&) = delete;

    // Takes the table-list description (number, alias, blocks); compiles the blocks when an
    // interpreter exists. False when a block does not compile (the others are still taken).
    bool Define(const CDbTableDef& def);
    // Takes the sink (owned); the sink's table pointer is set to this table.
    void SetEvents(std::unique_ptr<CDbEvents> events);
    CDbEvents* Events() const { return m_events.get(); }

    // ---- open, close, record buffer (dbtable.cpp) ----
    bool Open(const std::string& file, const std::string& alias, bool shared, bool readOnly, int indexCount);
    void Close();
    bool Select(int previousArea = 0);
    void ReadRecord(bool follow);
    bool Flush();
    // For bulk copies into an exclusive table: the buffer into the engine's record without a
    // commit of its own (false on a shared table: use Flush), and the one commit after the last.
    bool StoreRecord();
    bool CommitRecords();
    std::string& GetRecordBuffer() { return m_buffer; }
    void SetRecordText(const std::string& text);
    bool IsDeleted() const { return !m_buffer.empty() && m_buffer[0] == '*'; }
    uint32_t GetRecNo() const { return m_open ? m_recNo : 0; }
    bool IsDirty() const { return m_dirty; }

    int GetFieldIndex(const char* name) const;
    int GetFieldIndex(const std::string& name) const override { return GetFieldIndex(name.c_str()); }
    int GetFieldWidth(int index) const;
    int GetFieldCount() const { return static_cast<int>(m_fields.size()); }
    const std::vector<CDbField>& Fields() const { return m_fields; }
    std::vector<CDbField>& Fields() { return m_fields; } // the sink may set raw flags in BindFields
    const std::string& GetFilePath() const { return m_filePath; }
    int TableNumber() const { return m_number; }
    bool IsAlias(const std::string& name) const;
    const std::string& GetAlias() const { return m_alias; }
    const std::string& GetDescription() const { return m_description; }
    bool HasTree() const { return m_tree != nullptr; }
    void SetTree(std::shared_ptr<CDbTree> tree) { m_tree = std::move(tree); }
    CDbTree* Tree() const { return m_tree.get(); }
    int GetOrder() const { return m_order; }
    int GetIndexCount() const { return m_openIndexCount; }
    int GetDefinedIndexCount() const { return m_indexCount; }
    const std::vector<std::string>& GetIndexNames() const { return m_indexNames; }
    bool IsTableOpen() const { return m_open; }
    bool IsOpenedShared() const { return m_openedShared; }
    bool IsReadOnly() const { return m_readOnly; }
    bool IsCurrent() const { return m_current; }
    bool HasRawFields() const { return m_rawFields; }
    int WorkArea() const { return m_workArea; }
    bool RetryFlag() const { return m_retry; }
    void SetRetryFlag(bool retry) { m_retry = retry; }
    void SetSharedByDefault(bool shared) { m_sharedByDefault = shared; }
    bool SharedByDefault() const { return m_sharedByDefault; }
    void SetDetectBinaryFields(bool on) { m_detectBinary = on; }
    void SetKeepOpenFile(bool on) { m_keepOpenFile = on; }
    bool KeepOpenFile() const { return m_keepOpenFile; }
    void SetSinkKeys(bool on) { m_sinkKeys = on; }
    bool ScanStopped() const { return m_scanStopped; }
    int16_t& UseCount() { return m_useCount; }
    double Version() const { return m_version; }
    int Group() const { return m_group; }
    CEvalBlock& NameBlock() { return m_nameBlock; }
    CEvalBlock& ValidBlock() { return m_validBlock; }
    const std::string& GetFilterText() const { return m_filterText; }
    bool FilterOn() const { return m_filterOn; }
    const std::vector<CDbRelation>& Relations() const { return m_relations; }

    // ---- navigation, filter, seek, locks (dbtable_nav.cpp) ----
    void Skip(long n, bool follow);
    void GoTop(bool follow);
    void GoBottom(bool follow);
    void GoTo(uint32_t recordNumber, bool follow);
    void Refresh(bool follow);
    bool IsEof();
    bool IsBof();
    uint32_t GetRecordCount();
    bool SkipWithProgress(int& counter, bool follow);
    bool Seek(const std::string& keyText, bool follow);
    bool SeekValue(const CValue& value, bool follow);
    void GetCurrentKey(std::string& out);
    bool KeyStartsWith(const std::string& text);
    // The current record, then each visible record after it in the current order, to take (false
    // stops), in one move of the engine: for loading many rows, which reads each record only for
    // its deletion mark. With a prefix (CP1251) the walk stops at the first key that does not
    // begin with it; a table whose keys its sink makes walks without (the caller checks). The
    // table then stands on the record take refused, or at the end; false on an error (shown).
    bool ScanForward(const std::string* keyPrefix, const std::function<bool(uint32_t recordNumber)>& take);
    // The same walk for reading many rows' fields: each record the filter lets through is in the
    // buffer, as after a move (relations followed with follow), while take runs; take moves and
    // changes nothing of this table.
    bool ScanRecords(const std::string* keyPrefix, bool follow, const std::function<bool()>& take);
    bool SinkKeys() const { return m_sinkKeys; }
    bool KeyStartsWithValue(const CValue& value);
    bool SetFilter(const std::string& text);
    bool FilterMatches();
    bool Lock(bool record);
    void Unlock(bool record);
    int Scan(CDbScanCallback callback, CValue* block, const CValue* seekValue, int order, bool skip, bool once,
             CValue* a1 = nullptr, CValue* a2 = nullptr, CValue* a3 = nullptr);
    bool ScanWhere(const CValue& condition, const CValue* seekValue, int order, bool skip, CValue* a1 = nullptr,
                   CValue* a2 = nullptr, CValue* a3 = nullptr);
    static bool ScanCodeBlock(CDbTable* table, CValue* block, CValue* a1, CValue* a2, CValue* a3);
    static bool CallSinkMethod(CDbTable* table, CValue* method, CValue* a1, CValue* a2, CValue* a3);
    bool ReplaceWhileKey(int index, const std::string& keyText, CValue& value);
    bool ReplaceWhileKeyByName(const char* name, const std::string& keyText, CValue& value);

    // ---- indexes, relations, records, maintenance (dbtable_index.cpp) ----
    bool OpenIndexes();
    bool OpenIndex(const std::string& name, bool quiet);
    void CloseIndex(int order);
    bool CreateIndex(const char* file, const std::string& keyExpression, bool lock);
    int SetOrder(int order);
    std::string GetIndexKey(int order);
    bool OpenIndexFiles(const std::vector<std::string>& names);
    void CloseAllIndexes(std::vector<std::string>& names, int& order);
    void RestoreIndexes(const std::vector<std::string>& names, int order);
    // The path of index n of this table's file: T.NTX, T_.NTX, T__.NTX ... beside T.DBF.
    std::string IndexFileName(int n) const;

    bool AddRelation(const std::string& keyText, int childNumber);
    void FollowRelations();
    void ClearRelations() { m_relations.clear(); }
    void SetRelations(const std::vector<CDbRelation>& relations) { m_relations = relations; }

    bool Append(bool copy, bool follow, CValue* value, CValue* initialValues);
    bool AppendIfEof(const CValue& first, const CValue* second);
    bool Delete();
    bool Recall();
    bool Zap();
    bool NextNumber(const char* fieldName, bool store, CValue* out, int order);

    // Deleted records shown or passed over by navigation (append-from and restructure copy them).
    void SetHideDeleted(bool hide);
    // The fields of these names (without regard to case) are kept unconverted from now on: the
    // source of an append-from into a table whose sink lists raw fields.
    void MarkRawFields(const std::vector<std::string>& names);
    // A record lock that Flush keeps until ReleaseRecordLock or Close: a journal row held for as long
    // as its process has its table open. Asks nothing; false when another open holds the record.
    bool HoldRecordLock(uint32_t recordNumber);
    // The same, asking the retry question (537) while another open holds the record.
    bool HoldRecordLockAsking(uint32_t recordNumber);
    bool HoldsRecordLock(uint32_t recordNumber) const;
    // The whole-file lock (asking 537 while refused) kept until ReleaseFileLock or Close: a
    // Lock(false)/Unlock(false) pair inside the scope leaves it held, so that an operation holding a
    // table for a batch of changes can call operations that lock the file for one change.
    bool HoldFileLock();
    void ReleaseFileLock();
    bool HoldsFileLock() const { return m_fileHeld; }
    // Appends a blank record and reads it, without the append block and the sink: the copies of
    // whole files, whose records were appended once already.
    bool AppendRaw();
    void ReleaseRecordLock(uint32_t recordNumber);

    // ---- whole-file operations (dbfileops.cpp) ----
    // The file-name block run with the mode (0 own path, 1 master copy, 2 mask of the copies), as
    // the script gives it; empty when there is no block or it fails.
    std::string FileName(int mode);
    bool Restructure(const CValue& structure);
    bool AppendFrom(const std::string& file, bool withDeleted, const std::string& filterText);
    bool MergeFiles(double version, const std::string& filterText, int mode, CBaseVersions* versions,
                    CDbFileProgress* progress);
    bool CreateFile(const std::string& targetBase, bool quiet);

    bool SaveAndClose(bool close);
    bool Reopen(bool goTo);
    bool SetExclusive(bool exclusive, bool& changed);
    bool Maintain(int kind); // 1 reindex, 2 pack

    // ---- field values and texts (dbfield.cpp) ----
    bool GetValue(int index, CValue& value) override;
    // The decoded field of the current record, decoded again whenever its bytes differ from the ones
    // it was decoded from, so that no move, write, reread or conversion of the buffer can leave a
    // stale value; none for memo fields (their text is not in the buffer) and a closed table.
    const CValue* FieldValue(int index) override;
    CValue GetFieldValue(int index);
    // Converts the caller's value where the field needs it (NIL to an empty text, ...).
    void PutValue(int index, CValue& value);
    bool PutValueAt(int index, const CValue& value) override;
    void PutValueByName(const char* name, const CValue& value);
    void PutDouble(int index, double number);
    void PutInt(int index, int number);
    void AddValue(int index, const CValue& value);
    void AddDouble(int index, double number);
    std::string GetText(int index) const;
    void ReadText(int index, std::string& out, bool append) const;
    std::string GetTrimmedText(int index) const;
    void ReadTrimmedText(int index, std::string& out, bool append) const;
    void GetTextPrefix(int index, int n, std::string& out, bool append) const;
    bool GetLogical(int index) const;
    int GetInt(int index) const;
    double GetNumber(int index) const;
    void PutText(int index, const std::string& text);
    bool GetMemo(int index, std::string& out);
    void PutMemo(int index, const std::string& text);
    std::string GetTextByName(const char* name, char* typeOut = nullptr) const;
    std::string GetTrimmedTextByName(const char* name) const;
    bool GetValueByName(const char* name, CValue& value);
    int GetIntByName(const char* name);
    double GetNumberByName(const char* name) const;
    void PutTextByName(const char* name, const std::string& text);
    double SumFields(int i1, int i2 = -1, int i3 = -1, int i4 = -1) const;
    void ConcatFields(std::string& out, int i1, int i2 = -1, int i3 = -1) const;
    std::string GetConcatText(int i1, int i2 = -1, int i3 = -1) const;
    CValue GetConcatValue(int i1, int i2 = -1, int i3 = -1) const;
    bool RecordToArray(CValue& value, int start, bool add, int count);
    bool WriteArray(const std::vector<double>& numbers, int start, bool add, int count);
    void GetStructure(CValue& value) const;

    // ---- what compiled code blocks see (core/tableaccess.h) ----
    bool IsOpen() const override { return m_open; }
    std::string Alias() const override { return m_alias; }
    uint64_t LayoutId() const override { return m_layoutId; }

    // ---- engine errors (dbregistry.cpp) ----
    // Handles an engine result: XB_OK gives true; any other code is handled for this table (retry
    // question, repair, the choice to end the program) and gives false.
    bool Check(int code, bool repair = true);
    // Runs an engine operation; after an index error that a repair mended it runs once more.
    bool Call(const std::function<int()>& op);
    // The next GoTo rereads even the record in the buffer (after a reopen).
    void ForgetRecordNumber() { m_recNo = 0; }
    // Whether an index key expression fits this table's fields.
    bool CheckKeyExpression(const std::string& text);

private:
    bool ValidIndex(int index) const { return index >= 0 && index < static_cast<int>(m_fields.size()); }
    std::string_view FieldBytes(int index) const;
    void StoreField(int index, std::string_view text);
    bool StoredForm(int index, const CValue& value, std::string& out) const;
    bool PutValueChecked(int index, CValue& value);
    void DiscardAppended();
    int OpenIndexFile(const std::string& path);
    bool LockForNumber(std::string& name, CValue& last);
    bool AskRetryBusy() const; // the busy question of a refused lock: true to try again
    bool ReachesTable(const CDbTable* target, int depth) const;
    bool RebuildNeeded() const;
    void RebuildFields();
    void DetectBinaryFields();
    void ToProgram(std::string& image) const; // non-raw fields CP866 -> CP1251 (raw-field mode)
    void ToFile(std::string& image) const;    // and back
    std::string KeyToFile(const std::string& key) const;
    bool EngineOpen(const std::string& path, int mode);
    void FinishMove(bool follow);
    bool RunTableBlock(CEvalBlock& block, CValue* result, int count, const CValue* a1, const CValue* a2);
    void ForgetOpenState();

    CDbSavedState m_saved;
    double m_version = 0;
    uint32_t m_recNo = 0;
    std::unique_ptr<CDbEvents> m_events;
    std::shared_ptr<CDbTree> m_tree; // shared_ptr: deleted through the deleter of whoever made it
    std::vector<CDbField> m_fields;
    std::vector<CDbRelation> m_relations;
    std::vector<std::string> m_indexNames;
    uint32_t m_recordCount = 0;
    CEvalBlock m_nameBlock;
    CEvalBlock m_validBlock;
    CEvalBlock m_filterBlock;
    CEvalBlock m_appendBlock;
    CEvalBlock m_deleteBlock;
    std::string m_buffer;
    std::string m_alias;
    std::string m_description;
    std::string m_filterText;
    std::string m_filePath;
    int16_t m_useCount = 0;
    int16_t m_recordLength = 0;
    int16_t m_fieldCount = 0;
    uint8_t m_number = 0;
    uint8_t m_indexCount = 0;
    uint8_t m_order = 0;
    uint8_t m_group = 0;
    int m_workArea = 0;
    uint8_t m_openIndexCount = 0;
    bool m_dirty = false;
    bool m_sinkKeys = false;
    bool m_scanStopped = false;
    bool m_retry = false;
    bool m_sharedByDefault = true;
    bool m_open = false;
    bool m_rawFields = false;
    bool m_detectBinary = false;
    bool m_keepOpenFile = false;
    bool m_current = false;
    bool m_filterOn = false;
    bool m_openedShared = true;
    bool m_readOnly = false;

    // FieldValue's decoded fields, each with what it was decoded from.
    struct CDecodedField {
        std::string bytes;
        CValue value;
        int16_t width = 0;
        char type = 0;
        uint8_t decimals = 0;
    };
    std::vector<CDecodedField> m_decoded;

    std::unique_ptr<CXbTable> m_xb;
    uint64_t m_layoutId = 0;
    std::vector<uint32_t> m_heldLocks;
    bool m_fileHeld = false;
};
