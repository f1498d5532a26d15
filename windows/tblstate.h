#pragma once
// The rows of a table window and the positions it saves: a row reference, a level of the output walk
// and a whole navigation state. They are plain values; the form pages compare states to tell whether
// a page moved its source.
#include <cstdint>
#include <vector>

#include "core/value.h"

// One row: for table rows the record number (the logical position 1..n for rows loaded by count),
// for array rows the 0-based element index. Kept small: a window holds one per record.
struct CRowRef {
    uint32_t id = 0;
    bool selected = false;

    bool operator==(const CRowRef&) const = default;
};

// A script value compared by its contents (CValue::Equals), so that the level and state below can
// compare their keys and paths.
struct CHeldValue {
    CValue value;

    bool operator==(const CHeldValue& other) const { return value.Equals(other.value); }
};

// One level saved by the output walk (and by a tree walk's states).
struct CTblLevel {
    CHeldValue scopeKey;
    std::vector<CRowRef> rows;
    std::vector<int16_t> summedColumns;
    std::vector<double> totals;
    std::vector<double> selectedTotals;
    std::vector<double> remembered;
    std::vector<CHeldValue> pathValues; // their count is the depth
    int32_t currentRow = -1;
    int32_t selectedCount = 0;

    bool operator==(const CTblLevel&) const = default;
};

// A saved navigation state of a table window.
struct CTblState {
    std::vector<CTblLevel> levels; // the level stack; its size is the level count
    int32_t currentRow = -1;
    int32_t walkPosition = -1;
    int32_t selectedCount = 0;
    int32_t calledRow = -1;     // the called window's current row
    int32_t additionalRow = -1; // the additional window's current row
    bool inAdditional = false;
    bool inCalled = false;

    bool operator==(const CTblState&) const = default;
};
