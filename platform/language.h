#pragma once
// The program speaks Chinese whatever language the desktop was set to: the
// process locale (which the C library and the text shaper follow: with an
// English one, the CJK faces give digits beside a Latin letter glyphs that
// a PDF cannot name, so they vanish from its text), the locale Qt takes for
// the system's (the dates and kinds in its file dialogs), and Qt's default
// locale (its dialogs, calendars and date formats).
//
// Called first thing in main, before the application object is made: the
// application object sets the process locale again from what this leaves,
// and the text shaper keeps the language it first sees.
void useChineseLocale();

// Installs Qt's Chinese texts (its dialogs, buttons and calendars) into the
// application; false when they are not installed on the machine.
bool installQtTranslations();

// The name of the process locale in force (LC_CTYPE), e.g. "zh_CN.UTF-8".
const char *processLocaleName();
