#include "forms/printrun.h"

#include "forms/blankrender.h"
#include "forms/blankwin.h"

CBlankPrintRun::CBlankPrintRun(CBlankWin& form, CBlankRenderer& renderer) : m_form(form), m_renderer(renderer) {}

void CBlankPrintRun::Prepare() {}

void CBlankPrintRun::Begin(CHostCanvas& /*canvas*/, bool /*toRtf*/) {}

bool CBlankPrintRun::ContinuePrinting(bool /*preview*/) const { return false; }

bool CBlankPrintRun::PrintPage(CHostCanvas& /*canvas*/, int& /*page*/, bool /*preview*/) { return false; }

void CBlankPrintRun::End() {}

bool CBlankPrintRun::Run(CHostPageDevice& /*device*/, const std::string& /*title*/) { return false; }

bool CBlankPrintRun::LayOut(CHostCanvas& /*canvas*/, int /*page*/) { return false; }
