#pragma once
// A system form (the default form of a table window): its rows before the first block are drawn as
// the page's header, and the source window prints its own rows below them in the form's font.
class CBlankPrintRun;
class CBlankRenderer;
class CBlankWin;
class CHostCanvas;

// The printer's metrics of the form's font: the source's printed row height and the width scale.
void MeasureSystemFont(CBlankWin& form, CHostCanvas& canvas);
// One page of a system form.
void RenderSystemPage(CBlankWin& form, CBlankRenderer& renderer, CHostCanvas& canvas);
// Plugs both into the run's page loop.
void InstallSystemForm(CBlankPrintRun& run, CBlankWin& form, CBlankRenderer& renderer);
