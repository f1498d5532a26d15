#pragma once
// The trade module's 30 script functions, registered in their order; a name the framework has
// already keeps the framework's entry. Functions whose rules belong to the posting, the lines and
// the trade windows answer their closed-table default here (no result, 0 or .F.).
class CEval;

void RegisterTradeFunctions(CEval& eval);
