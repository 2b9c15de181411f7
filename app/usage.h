// What the door says about its own command line: the usage summary of --help and -h, the
// version of --version, and the one usage line for a start without arguments. All of it
// goes to a standard stream before anything touches the screen.
#pragma once
#include <cstdio>

void PrintUsageLine(FILE *stream);
void PrintUsage(FILE *stream);  // the usage line, the arguments and switches, the settings, the docs
// Every setting of the configuration file: name, type, default, meaning.
void PrintSettings(FILE *stream);
void PrintVersion(FILE *stream);

// 1 for --help or -h, 2 for --version anywhere on the command line, else 0.
int InformationRequest(int argc, char **argv);
