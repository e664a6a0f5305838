// The command line of stripread: recordings of song-card strips back into card images.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace stripread {

// a recording gave no card image or could not be read, an image was not written, or two
// swipes of one card disagree (--all); a run stopped by Ctrl-C or SIGTERM exits with
// toolkit::InterruptedExitStatus()
constexpr int kExitNoImage = 1;
constexpr int kExitUsage = 2;    // the command line was not understood
constexpr int kExitDoubtful = 3;  // an image was written whose weakest bits are doubtful (--keep-doubtful)
// an image was written whose length alone is unsure: zero bytes may be missing at its end
constexpr int kExitLengthUnsure = 4;

// args are the arguments after the program name. Swipe lines and help go to out, messages
// to err. Returns the exit status.
int RunStripread(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The card image's file name of a recording: its name without the extension of its last path
// component, then ".bin".
std::string ImageName(const std::string& recording);

}  // namespace stripread
