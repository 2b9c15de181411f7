// The application-wide state declared in app/state.h, with its start-up values.
#include "app/state.h"

uint8_t ScreenState = ScreenSearchMenu;
int16_t CurrentUser = 0;
ReportStream ReportFile;
ReportStream OutputFile;
char WorkBuffer[WorkBufferSize];

uint8_t SearchType = SearchByNameOrAlias;
char SearchPattern[SearchPatternSize];
uint8_t SearchAnywhere = 0;
int16_t SearchNumber = 0;
int16_t LevelCompare = 0;
