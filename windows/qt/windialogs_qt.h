#pragma once
// The Qt dialogs of the window menu's models (114, 112, 111), registered as their runners.
class QWidget;
struct CPrintParamsModel;
struct CWinParamsModel;
struct CColorDlgModel;

// Each dialog on its own, for tests and the runners; true with OK.
bool RunPrintParamsDialog(QWidget* parent, CPrintParamsModel& model);
bool RunWinParamsDialog(QWidget* parent, CWinParamsModel& model);
bool RunColorDialog(QWidget* parent, CColorDlgModel& model);

// The program's runners for the three models; the start calls it once.
void RegisterWindowMenuDialogs();
