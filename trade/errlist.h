#pragma once
// CErrListEvents: the sink of the check-error list (table 40). The recompute of documents and the
// posting of lines record the problems they find here, one row per document number or item code;
// the journal opens the list as window 40 when a check ends with errors.
//
// TP is 1 for a document error, 2 for a line error; the meaning of ERR1..ERR4 is the producer's.
#include <string>

#include "core/dbevents.h"

class CValue;

class CErrListEvents : public CDbEvents {
public:
    static constexpr int kTable = 40;
    static constexpr int kDocumentError = 1, kLineError = 2;

    // The sink of table 40; none before it is bound.
    static CErrListEvents* List();

    void BindFields() override;
    // Records an error: the row of the number (appended with its type and date when missing) gets
    // each flag given as true; flags already set stay set. With empty-on-first-add on and keep
    // off, the list is emptied first and the flag cleared. False when the table is not open or a
    // write fails.
    bool AddError(const std::string& number, int type, const CValue& date, bool flag1, bool flag2, bool flag3,
                  bool flag4);

    // Empties the list (row by row while other users may have it open).
    bool Clear();
    // No row in the list.
    bool IsEmpty();

    int m_dnum = -1, m_ddate = -1, m_err1 = -1, m_err2 = -1, m_err3 = -1, m_err4 = -1, m_tp = -1;
    // Set by the command that posts the current document's lines; cleared by a full re-post.
    bool m_emptyOnFirstAdd = false;
    // Set by the journal while it reopens after a rebuild: nothing is emptied then.
    bool m_keep = false;
};
