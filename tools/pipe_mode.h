// How `kalder -a` is called and run: its options (those that editors
// pass to an ispell-compatible checker) and the loop that reads standard
// input a line at a time and answers each line at once.
//
//   kalder -v | -vv                        the banner, then exit 0
//   kalder -a [-d FILE] [-p FILE] [-m] [-B] [-C] [-S] [-t] [-n] [-H]
//             [-i utf-8 | --encoding=utf-8]
//
// -d names the dictionary, -p the request list that added words go to
// (default: KALDER.ADD beside the dictionary); the others change nothing
// here. An option's value may also follow its letter directly (-dFILE).
#ifndef DORVANT_TOOLS_PIPE_MODE_H_
#define DORVANT_TOOLS_PIPE_MODE_H_

#include <cstdio>
#include <string>

#include "dictionary_file.h"
#include "platform/platform.h"

namespace dorvant::kalder {

struct PipeOptions {
  bool banner_only = false;  // -v, -vv
  std::string dictionary = "KALDER.DIC";
  std::string personal;  // "" until given: beside the dictionary
};

// Whether the arguments ask for the pipe mode or its banner: -a, -v or
// -vv among them.
bool wants_pipe_mode(int argc, char** argv);

// Reads the arguments; false with the reason for one that is not
// understood.
bool parse_pipe_options(int argc, char** argv, PipeOptions& options,
                        std::string* error);

// The request list beside the dictionary at path.
std::string list_beside(const std::string& dictionary);

// Writes the banner, then answers every line of in on out until in ends,
// notes on err; the personal list is saved at "#" and at the end. 0, or 2
// when out cannot be written.
int run_pipe(const PipeOptions& options, const DictionaryFile& file,
             Platform& platform, std::FILE* in, std::FILE* out,
             std::FILE* err, const char* version);

}  // namespace dorvant::kalder

#endif  // DORVANT_TOOLS_PIPE_MODE_H_
