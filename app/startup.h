#pragma once
// The program's start-up: the splash window, the application title, the main
// window, the data module and the login dialog created at once, each creation
// and create handler run through the guard; every other window of the system
// is given its maker, in the fixed order, and made once, when it is first
// needed (a menu command, a lookup, FormWindow::find by its instance name).
#include "app/about.h"
#include "app/change_password.h"
#include "app/logon.h"
#include "app/mainform.h"
#include "app/splash.h"
#include "clients/client_windows.h"
#include "daily/daily_windows.h"
#include "data/dm.h"
#include "exchange/exchange_windows.h"
#include "listings/listing_windows.h"
#include "maintenance/maintenance_windows.h"
#include "matching/match_windows.h"
#include "reports/report_holders.h"

#include <QString>
#include <functional>

class QApplication;

// Maps the face names the windows ask for (黑体, SimHei, 宋体, SimSun,
// "MS Sans Serif") to installed faces and sets the program's font (12
// pixels high on every screen).
void setupFonts();
// Chinese locale for Qt's own texts, with Qt's Chinese translation when installed.
void setupLanguage(QApplication &app);

// Steps 2 to 4 of the start-up: shows and paints the splash, sets the
// application title "Velmoria", then creates Mainform, DM and form_logon, in
// order, and gives the screens, the tool windows, the report holders and
// Form_about their makers.
void createStartupWindows(QApplication &app);

// Makes now, in their order, every window not made yet (a picture of every
// screen, a check over all of them); an error of one is shown and the rest
// are made.
void makeEveryWindow();

// Makes the main window visible, maximised; its show handler then runs from
// the event loop (splash hidden, login shown modally, backup choice, start-up
// backup). A test or benchmark answers the login through
// ModalWindow::setModalHook and waits for Mainform->showHandlerDone().
void showMainWindow();

// Runs the message loop until the main window closes; returns its code.
int runMessageLoop(QApplication &app);
// Ends the message loop when it runs (the main window has closed).
void endMessageLoop();

// Frees every window and the data module, in reverse order of creation (at
// the end of the process, and between the runs of a test).
void destroyStartupWindows();

// Called after each creation step with the instance name, also when a window
// is made on its first need (a test records the order and the user role
// after each step).
void setStartupObserver(std::function<void(const QString &instance)> observer);
