#pragma once
// Sinks of the framework's tables that live above shell (the window and column descriptions of
// windows/) register their makers here; the table-list load asks these first.
#include <functional>
#include <memory>

class CDbEvents;

using CTableEventsMaker = std::function<std::unique_ptr<CDbEvents>()>;
// Replaces the maker of table `number`; an empty maker removes it.
void RegisterTableEvents(int number, CTableEventsMaker maker);
// The registered sink of the table, or none.
std::unique_ptr<CDbEvents> MakeRegisteredTableEvents(int number);
