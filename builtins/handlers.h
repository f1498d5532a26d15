#pragma once
// The registration of each group of built-ins, in the order the library registers them.
class CEval;

void RegisterTextFunctions(CEval& eval);    // texts and numbers, amounts in words
void RegisterFlowFunctions(CEval& eval);    // sequences, loops, code blocks, arrays
void RegisterTableFunctions(CEval& eval);   // the current work area and the script's table set
void RegisterFileFunctions(CEval& eval);    // whole files, shell, prompt line
void RegisterStreamFunctions(CEval& eval);  // line streams and the printer port
void RegisterDateFunctions(CEval& eval);    // dates, the working period, numbering
void RegisterMessageFunctions(CEval& eval); // message boxes, questions, value lists
void RegisterConstFunctions(CEval& eval);   // the list of constants
void RegisterWaitFunctions(CEval& eval);    // waiting, the word processor's macros
void RegisterFormFunctions(CEval& eval);    // the form window's rows and cells
void RegisterWindowFunctions(CEval& eval);  // window objects and their methods
void RegisterColumnFunctions(CEval& eval);  // the active table window's walk, cells and columns
void RegisterPromptFunctions(CEval& eval);  // windows run for a value, a pick, printing, the period
