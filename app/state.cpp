// The application-wide state declared in app/state.h, with its start-up values.
#include "app/state.h"

uint8_t ScreenState = ScreenSearchMenu;
int16_t CurrentUser = 0;
ReportStream ReportFile;
ReportStream OutputFile;

Search ActiveSearch;
