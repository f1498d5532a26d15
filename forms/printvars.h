#pragma once
// The script library's print variables (Repit, IsLast, StopBlock, SkipStr, KeepFoot, Pg_Count ...),
// found by name: forms cannot depend on the library. A name that is not registered reads false
// and takes nothing.
bool LibraryFlag(const char* name);
void SetLibraryFlag(const char* name, bool on);
void SetLibraryNumber(const char* name, int number);
